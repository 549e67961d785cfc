/*
 * Forwards to the holder of the about text and returns its reference uncopied.
 */
#include "zupkg/fund/zupinfo/ZuPkgInfo.hpp"

#include "zupkg/fund/zupinfo/HelpSG.hpp"

namespace zupkg::fund::zupinfo {

const std::string& ZuPkgInfo::signature() {
    return HelpSG::msg();
}

} // namespace zupkg::fund::zupinfo
