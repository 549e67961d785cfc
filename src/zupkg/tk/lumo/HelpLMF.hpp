// The viewer's help text, printed by -h, -help, -v and -version and shown
// by the help menu item. Item marks and the indent of every line come from
// process-wide settings, so that another help text can embed this one at a
// deeper level: message(i, indent) sets them for every later message().
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zupkg::tk::lumo {

class HelpLMF final {
public:
    static const std::string LSEP;
    static const std::array<const char*, 8> itemMarks;
    static int32_t indexOfBaseItem;
    static std::string baseIndent;

    static std::string message();
    static std::string message(int32_t indexOfBaseItem, const std::string& baseIndent);
    // itemMarks[indexOfBaseItem + i]; an index error outside the eight.
    static std::string it(int32_t i);
    // The eight marks, each followed by a blank.
    static std::string itemOrder();
};

} // namespace zupkg::tk::lumo
