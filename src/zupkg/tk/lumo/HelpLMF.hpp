// The viewer's help texts: HelpLMF, the viewer's own, printed by -h, -help,
// -v and -version and shown by the help menu item; and the help of the tool
// windows (value extractor, pixel descriptor, mask overlayer, mask producer,
// thresholder, value editor), shown by their help items. All share one
// layout (HelpLayout): item marks, an indent before every line, and
// message(i, indent) setting both for every later message().
#pragma once

#include <string>

#include "zupkg/tk/lumo/HelpLayout.hpp"

namespace zupkg::tk::lumo {

class HelpLMF final : public HelpLayout<HelpLMF> {
public:
    using HelpLayout::message;
    static std::string message();
};

// The value extractor's list syntax.
class HelpVET final : public HelpLayout<HelpVET> {
public:
    using HelpLayout::message;
    static std::string message();
};

// The pixel-description table.
class HelpPD final : public HelpLayout<HelpPD> {
public:
    using HelpLayout::message;
    static std::string message();
};

// The mask overlayer's rows.
class HelpOM final : public HelpLayout<HelpOM> {
public:
    using HelpLayout::message;
    static std::string message();
};

// Painting masks.
class HelpMP final : public HelpLayout<HelpMP> {
public:
    using HelpLayout::message;
    static std::string message();
};

// The thresholder's modes.
class HelpTH final : public HelpLayout<HelpTH> {
public:
    using HelpLayout::message;
    static std::string message();
};

// The value editor's brush, values and push/pop.
class HelpVE final : public HelpLayout<HelpVE> {
public:
    using HelpLayout::message;
    static std::string message();
};

} // namespace zupkg::tk::lumo
