// The records are plain declarations; this source only makes the header
// compile on its own.
#include "apihub/models.h"
