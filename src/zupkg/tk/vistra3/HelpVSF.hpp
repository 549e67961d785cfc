// The displayer's help texts: HelpVSF (usage, scene rows, options, menus,
// panel) and HelpACT (the action command line), which HelpVSF embeds. Every
// line is the base indent, its content and the line separator; headings take
// their item mark from the list of marks, starting at the base item index.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zupkg::tk::vistra3 {

class HelpVSF final {
public:
    HelpVSF() = delete;

    static const std::string LSEP;
    static const std::array<std::string, 8> itemMarks;
    static inline int32_t indexOfBaseItem = 0;
    static inline std::string baseIndent;

    // The mark at indexOfBaseItem + i; a position outside the marks is an IndexError.
    static const std::string& it(int32_t i);
    // Every mark followed by one blank.
    static std::string itemOrder();
    static std::string message();
    // Keeps index and indent for later calls too.
    static std::string message(int32_t index, const std::string& indent);
};

class HelpACT final {
public:
    HelpACT() = delete;

    static const std::string LSEP;
    static const std::array<std::string, 8> itemMarks;
    static inline int32_t indexOfBaseItem = 0;
    static inline std::string baseIndent;

    static const std::string& it(int32_t i);
    static std::string itemOrder();
    static std::string message();
    static std::string message(int32_t index, const std::string& indent);
};

} // namespace zupkg::tk::vistra3
