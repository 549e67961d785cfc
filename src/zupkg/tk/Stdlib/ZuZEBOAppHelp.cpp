/*
 * Builds the Japanese help texts from fixed strings and joins them by level. Each long text is a
 * function-local static, put together on the first call and then returned by reference, so all
 * callers share one string for the life of the program.
 */
#include "zupkg/tk/Stdlib/ZuZEBOAppHelp.hpp"

#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/zupinfo/HelpSG.hpp"

namespace zupkg::tk::Stdlib {

namespace {
// The platform's line separator as a system property.
const std::string kLineSeparator = "\n";
} // namespace

const std::string& HelpZEBOAPP_HEAD::ls() {
    return kLineSeparator;
}

const std::string& HelpZEBOAPP_HEAD::msg() {
    static const std::string text = "このアプリケーションは「画像処理工学」の講義の教材です．" + ls();
    return text;
}

const std::string& HelpZEBOAPP_FOOT::ls() {
    return kLineSeparator;
}

const std::string& HelpZEBOAPP_FOOT::msg() {
    static const std::string text = [] {
        const std::string& l = ls();
        // "カンレト" and "aling" are the texts as they have always been shown.
        return ZuZEBOAppHelp::itemMark(0) + "　ウインドウの操作（複数のウインドウを開いている場合）" + l + l +
               "- window -> resize" + l +
               "   カンレトウインドウ以降のウインドウの大きさを，カレントウインドウに合わせる．" + l + l +
               "- window -> aling" + l + "   カンレトウインドウ以降のウインドウを揃えて配置する．" + l + l +
               "- window -> toFront" + l + "   全てのウインドウを前面に移動する．" + l + l;
    }();
    return text;
}

// Taken from ZuIOMacro, whereas the texts above break their lines with this file's own "\n".
const std::string& ZuZEBOAppHelp::LSEP() {
    return fund::io::ZuIOMacro::LSEP;
}

std::string ZuZEBOAppHelp::itemMark(int32_t) {
    return "＊";
}

// Level 1 is the single special case: 0, 2 and negative levels all give the longer text.
std::string ZuZEBOAppHelp::toHelpString(int32_t level) {
    if (level == 1) return HelpZEBOAPP_HEAD::msg();
    return HelpZEBOAPP_FOOT::msg() + LSEP() + fund::zupinfo::HelpSG::msg();
}

} // namespace zupkg::tk::Stdlib
