// The public access to the toolkit's about text, which the help texts of the
// programs end with.
#pragma once

#include <string>

namespace zupkg::fund::zupinfo {

class ZuPkgInfo final {
public:
    ZuPkgInfo() = default;

    static constexpr const char* rcsId = "$Id: ZuPkgInfo.hpp,v 1.1 2026/01/01 00:00:00 $";

    // Separator lines, the toolkit's name and contact, the disclaimer in
    // Japanese and in English, and the rights line; every line ends with the
    // line separator.
    static const std::string& signature();
};

} // namespace zupkg::fund::zupinfo
