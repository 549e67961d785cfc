// The layout the viewer's help texts share: item marks for headings, one
// indent before every line and one line separator after it. Each help class
// keeps its own copy of the settings, and message(i, indent) leaves them set
// for every later message(), so that one text can embed another at a deeper
// item level and indent.
//
//     class HelpXY final : public HelpLayout<HelpXY> {
//     public:
//         using HelpLayout::message;
//         static std::string message();   // built with lines() below
//     };
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "jsem/Failure.hpp"

namespace zupkg::tk::lumo {

template <class Help> class HelpLayout {
public:
    static inline const std::string LSEP = "\n";
    static inline const std::array<const char*, 8> itemMarks = {"●", "◎", "○", "※", "＊", "＋", "ー", "・"};
    static inline int32_t indexOfBaseItem = 0;
    static inline std::string baseIndent;

    // Sets the item level and the indent, then builds the text.
    static std::string message(int32_t index, const std::string& indent) {
        indexOfBaseItem = index;
        baseIndent = indent;
        return Help::message();
    }
    // The mark i levels below the base level; an index error past the eighth.
    static std::string it(int32_t i) {
        const int64_t k = int64_t{indexOfBaseItem} + i;
        if (k < 0 || k >= static_cast<int64_t>(itemMarks.size()))
            throw jsem::IndexError("Index " + std::to_string(k) + " out of bounds for length " +
                                   std::to_string(itemMarks.size()) + " of the help's item marks");
        return itemMarks[static_cast<size_t>(k)];
    }
    // The eight marks in order, each followed by a blank.
    static std::string itemOrder() {
        std::string s;
        for (const char* m : itemMarks)
            s += std::string(m) + " ";
        return s;
    }

protected:
    // Each line behind the indent and followed by the separator.
    static std::string lines(std::initializer_list<std::string_view> text) {
        std::string s;
        for (std::string_view l : text)
            line(s, l);
        return s;
    }
    static void line(std::string& s, std::string_view l) {
        s += baseIndent;
        s += l;
        s += LSEP;
    }
};

} // namespace zupkg::tk::lumo
