#include "identity/models.h"

namespace identity {

const utils::Uuid TotpProviderId = *utils::Uuid::parse_canonical("0924c9d5-7b0e-4874-9c84-d6771e5fe59d");

const utils::DateTime& program_start_time() {
    static const utils::DateTime start = utils::DateTime::now_local();
    return start;
}

namespace {
// Reads the clock while the program starts.
[[maybe_unused]] const utils::DateTime& started = program_start_time();
}  // namespace

}  // namespace identity
