// The record is a plain declaration; this source only makes the header
// compile on its own.
#include "identity/sso.h"
