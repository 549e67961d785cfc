// The help text of the operation script, in the layout the toolkit's help
// texts share (item marks, base indent).
#pragma once

#include <string>

#include "zupkg/tk/lumo/HelpLayout.hpp"

namespace zupkg::tk::lumo {

class HelpIP final : public HelpLayout<HelpIP> {
public:
    static inline const std::string TAB = "\t", TAB2 = "\t\t", TAB3 = "\t\t\t", TAB4 = "\t\t\t\t",
                                    TAB5 = "\t\t\t\t\t";
    static inline const std::string SPC = " ", SPC2 = "  ", SPC3 = "   ", SPC4 = "    ", SPC5 = "     ";

    using HelpLayout::message;
    static std::string message();
};

} // namespace zupkg::tk::lumo
