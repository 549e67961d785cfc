// The Japanese description of the MI format shown to users, built from fixed
// lines, a bullet mark per item level and an indent, so that another help
// text can nest it at any depth.
//
// The marks' starting level and the indent are shared by every caller:
// message(index, indent) keeps them for all later calls. No lock is taken.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zupkg::fund::mi {

class HelpMI final {
public:
    HelpMI() = default;

    static const std::string LSEP;
    static const std::array<std::string, 8> itemMarks;
    static inline int32_t indexOfBaseItem = 0;
    static inline std::string baseIndent;

    static inline const std::string TAB = "\t";
    static inline const std::string TAB2 = "\t\t";
    static inline const std::string TAB3 = "\t\t\t";
    static inline const std::string TAB4 = "\t\t\t\t";
    static inline const std::string TAB5 = "\t\t\t\t\t";
    static inline const std::string SPC = " ";
    static inline const std::string SPC2 = "  ";
    static inline const std::string SPC3 = "   ";
    static inline const std::string SPC4 = "    ";
    static inline const std::string SPC5 = "     ";

    // The mark i levels below the base level; an index failure past the last mark.
    static const std::string& it(int32_t i);
    static std::string message();
    // Keeps both values for later calls, then gives message().
    static std::string message(int32_t indexOfBaseItem, const std::string& baseIndent);
};

} // namespace zupkg::fund::mi
