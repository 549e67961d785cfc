// Colour names of scene files and the RGBA vectors they stand for.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zupkg::tk::vistra3 {

class ZuColorNameVector final {
public:
    ZuColorNameVector() = delete;

    // A new (red, green, blue, A) vector for the first colour pattern that
    // matches the whole name; an unknown or absent name is a ZuVSException.
    static std::vector<float> get(const std::optional<std::string>& name);
};

} // namespace zupkg::tk::vistra3
