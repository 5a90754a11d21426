/*
 * A function-local static, so the local clock is read once, at the first call, and every later
 * call returns that same moment.
 */
#include "dast/models.h"

namespace dast {

const utils::DateTime& record_load_time() {
    static const utils::DateTime loaded = utils::DateTime::now_local();
    return loaded;
}

}  // namespace dast
