// The holder of the toolkit's about text, for ZuPkgInfo only.
#pragma once

#include <string>

namespace zupkg::fund::zupinfo {

class HelpSG {
public:
    HelpSG() = default;

    // The platform's line separator, which ends every line of the text.
    static const std::string& ls();
    // The about text, built at the first use in the process; its rights line
    // runs to the year of that use.
    static const std::string& msg();
};

} // namespace zupkg::fund::zupinfo
