// A cell's kind and value as one text, for comparing cuts in tests.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "jsem/Cell.hpp"

namespace celltest {

// "kind:value"; reals by their bits, so that -0.0 and 0.0 or two nearby
// reals differ.
inline std::string describe(const jsem::CellValue& v) {
    std::string s = std::to_string(static_cast<int>(v.kind)) + ":";
    switch (v.kind) {
    case jsem::CellKind::Float:
    case jsem::CellKind::Double:
        return s + std::to_string(std::bit_cast<uint64_t>(v.real));
    case jsem::CellKind::Text:
        return s + std::string(v.text);
    case jsem::CellKind::None:
        return s;
    default:
        return s + std::to_string(v.integer);
    }
}

} // namespace celltest
