// The help text of the operation script, in the layout the toolkit's help
// texts share (item marks, base indent).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "zupkg/fund/io/ZuIOMacro.hpp"

namespace zupkg::tk::lumo {

class HelpIP {
public:
    static inline const std::string LSEP = fund::io::ZuIOMacro::LSEP;
    static inline const std::string TAB = "\t", TAB2 = "\t\t", TAB3 = "\t\t\t", TAB4 = "\t\t\t\t",
                                    TAB5 = "\t\t\t\t\t";
    static inline const std::string SPC = " ", SPC2 = "  ", SPC3 = "   ", SPC4 = "    ", SPC5 = "     ";
    static inline const std::array<std::string, 8> itemMarks{"●", "◎", "○", "※", "＊", "＋", "ー", "・"};
    static inline int32_t indexOfBaseItem = 0;
    static inline std::string baseIndent;

    static const std::string& it(int32_t i) { return itemMarks.at(static_cast<size_t>(indexOfBaseItem + i)); }
    static std::string itemOrder();
    static std::string message(int32_t indexOfBaseItem, const std::string& baseIndent);
    static std::string message();
};

} // namespace zupkg::tk::lumo
