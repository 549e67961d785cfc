// The help texts of the teaching application built on the toolkit: a head
// line, the window-operation help, and the text that joins them.
#pragma once

#include <cstdint>
#include <string>

namespace zupkg::tk::Stdlib {

class HelpZEBOAPP_HEAD {
public:
    static const std::string& ls();
    // The lecture line, ended by ls().
    static const std::string& msg();
};

class HelpZEBOAPP_FOOT {
public:
    static const std::string& ls();
    // How the window menu's resize, align and to-front commands act.
    static const std::string& msg();
};

class ZuZEBOAppHelp {
public:
    static const std::string& LSEP();
    // "＊" at every level.
    static std::string itemMark(int32_t level);
    // Level 1: the head text; any other level: the foot text, LSEP and the
    // toolkit's about text.
    static std::string toHelpString(int32_t level);
};

} // namespace zupkg::tk::Stdlib
