/*
 * Encodes a dynamic value by handing whatever kind it currently holds to the typed encoder.
 */
#include "migrate/export_encoder.h"

#include "utils/error.h"

namespace migrate {

void MigrationEncoder::encode_value(std::string& out, const utils::Value& value) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // An Unencodable holds only its type name, so it fails with TypeError without
            // appending anything.
            if constexpr (std::is_same_v<V, utils::Unencodable>) {
                throw utils::TypeError("Object of type " + v.type_name + " is not JSON serializable");
            } else {
                encode(out, v);
            }
        },
        value.v);
}

}  // namespace migrate
