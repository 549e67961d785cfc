// The help text of the named raw format.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zupkg::fund::nraw {

class Help final {
public:
    // The platform's line separator.
    static inline const std::string LSEP = "\n";
    static inline const std::array<std::string, 8> itemMarks = {"●", "◎", "○", "※", "＊", "＋", "ー", "・"};
    // Process-wide, unguarded: message(i, indent) changes them for every later caller.
    static inline int32_t indexOfBaseItem = 0;
    static inline std::string baseIndent;

    // The mark at indexOfBaseItem + i.
    static std::string it(int32_t i);
    // The text with baseIndent as indent.
    static std::string message();
    // Stores both arguments, then the text with that indent.
    static std::string message(int32_t indexOfBaseItem, const std::string& indent);
};

} // namespace zupkg::fund::nraw
