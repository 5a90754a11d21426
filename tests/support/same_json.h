#pragma once
// Strict equality of two JSON values: the same kinds (a signed integer is
// not an unsigned one, nor a float), the same members in the same order, the
// same bits of every float. Values nest at most MAX_JSON_DEPTH levels, which
// bounds the recursion.
#include <bit>
#include <cstdint>

#include "utils/json.h"

namespace test {

inline bool same_json(const utils::Json& a, const utils::Json& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case utils::Json::value_t::number_float:
            return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
        case utils::Json::value_t::array:
        case utils::Json::value_t::object: {
            if (a.size() != b.size()) return false;
            auto x = a.items().begin();
            auto y = b.items().begin();
            for (; x != a.items().end(); ++x, ++y) {
                if (a.is_object() && x.key() != y.key()) return false;
                if (!same_json(x.value(), y.value())) return false;
            }
            return true;
        }
        default: return a == b;
    }
}

}  // namespace test
