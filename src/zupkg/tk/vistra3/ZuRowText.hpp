// The cell texts that the scene record writers share: reals in their
// shortest round-trip form, cells joined by ", ".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"

namespace zupkg::tk::vistra3::rowtext {

inline constexpr const char* kSeparator = ", ";

// The numbers joined by ", ".
inline std::string numbers(std::initializer_list<double> values) {
    std::string s;
    for (double v : values) {
        if (!s.empty()) s += kSeparator;
        s += jsem::numberText(v);
    }
    return s;
}

inline std::string integers(std::initializer_list<int32_t> values) {
    std::string s;
    for (int32_t v : values) {
        if (!s.empty()) s += kSeparator;
        s += std::to_string(v);
    }
    return s;
}

// The four components (red, green, blue, A) of a colour vector.
inline std::string components(const std::vector<float>& colour) {
    if (colour.size() < 4)
        throw jsem::IndexError("a colour vector has four elements, this one " +
                               std::to_string(colour.size()));
    std::string s;
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) s += kSeparator;
        s += jsem::numberText(colour[i]);
    }
    return s;
}

} // namespace zupkg::tk::vistra3::rowtext
