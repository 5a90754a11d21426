#pragma once
// One named setting of a user or a target.
#include <string>

#include "utils/record.h"

namespace dast {

struct ConfigurationEntry {
    utils::Uuid subject{};  // the user or target the setting belongs to
    std::string name{};
    utils::Json value{};
};
QRV_RECORD(ConfigurationEntry, subject, name, value)

}  // namespace dast
