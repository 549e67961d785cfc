/*
 * Builds the about text once per process and hands out references to that single string. msg()
 * triggers the build on its first call, and the build joins the fixed lines and a closing rights
 * line, ending each with ls().
 */
#include "zupkg/fund/zupinfo/HelpSG.hpp"

#include <ctime>

namespace zupkg::fund::zupinfo {

namespace {
constexpr int kFirstYear = 2026;

int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 126 becomes 2026; the year is that of the local time zone.
    return local.tm_year + 1900;
}

std::string buildMessage() {
    const std::string& ls = HelpSG::ls();
    const char* lines[] = {
        "---",
        "---",
        "ヴィストラ・ツールキット (Vistra toolkit)",
        "Contact: the issue tracker of the Vistra toolkit",
        "",
        "このソフトウェアには不具合や不便な点があります．また，デジタル署名はし",
        "ておりません．これらの不具合，不便な点，改竄の有無などに起因する如何な",
        "る損害等にも，当方は一切の責任を持ちません．全て使用者ご自身の責任でご",
        "利用頂きますようお願い致します．",
        "",
        "This software would have bugs and inconvenience. A digital signature",
        "has not been obtained. The developers of the Vistra toolkit (VT) are not",
        "responsible for any disadvantages or damages caused by the",
        "software. Please use the software at your own risk.",
        "",
    };
    std::string text;
    // An empty entry still gets its separator and so becomes a blank line.
    for (const char* line : lines) {
        text += line;
        text += ls;
    }
    text += "Copyright (C) " + std::to_string(kFirstYear) + "-" + std::to_string(currentYear()) +
            " the Vistra toolkit developers. All rights reserved." + ls;
    return text;
}
} // namespace

const std::string& HelpSG::ls() {
    static const std::string separator = "\n";
    return separator;
}

const std::string& HelpSG::msg() {
    // Initialised once even when threads race for the first call; a process that runs past New
    // Year keeps the earlier year.
    static const std::string text = buildMessage();
    return text;
}

} // namespace zupkg::fund::zupinfo
