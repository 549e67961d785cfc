/*
 * Turns a colour name into four floats by trying a fixed table of patterns, compiled once on first
 * use, against the whole name.
 */
#include "zupkg/tk/vistra3/ZuColorNameVector.hpp"

#include <array>
#include <memory>

#include "jsem/Regex.hpp"
#include "zupkg/tk/vistra3/ZuVSException.hpp"

namespace zupkg::tk::vistra3 {

namespace {
// The pattern and its colour share a row, so the position of a compiled pattern also finds the
// colour.
struct NamedColor {
    const char* pattern;
    // The fourth value is 0 in each row of the table.
    std::array<float, 4> rgba;
};

// Tried in this order; the first whole match wins.
constexpr NamedColor kColors[] = {
    {"[Ww]hite", {1.0f, 1.0f, 1.0f, 0.0f}},
    {"[Bb]lack", {0.0f, 0.0f, 0.0f, 0.0f}},
    {"[Gg]ray050", {0.5f, 0.5f, 0.5f, 0.0f}},
    {"[Rr]ed", {1.0f, 0.0f, 0.0f, 0.0f}},
    {"[Gg]reen", {0.0f, 1.0f, 0.0f, 0.0f}},
    {"[Bb]lue", {0.0f, 0.0f, 1.0f, 0.0f}},
    {"[Yy]ellow", {1.0f, 1.0f, 0.0f, 0.0f}},
    {"[Vv]iolet", {1.0f, 0.0f, 1.0f, 0.0f}},
    {"[Oo]range", {239.0f / 255.0f, 129.0f / 255.0f, 15.0f / 255.0f, 0.0f}},
    {"[Pp]ink", {239.0f / 255.0f, 143.0f / 255.0f, 15.0f / 255.0f, 0.0f}},
};

// Must keep the table's order and length, because get() uses one index for both.
const std::vector<std::shared_ptr<const jsem::Regex>>& patterns() {
    static const std::vector<std::shared_ptr<const jsem::Regex>> compiled = [] {
        std::vector<std::shared_ptr<const jsem::Regex>> out;
        for (const NamedColor& c : kColors)
            out.push_back(jsem::Regex::compile(c.pattern));
        return out;
    }();
    return compiled;
}
} // namespace

// The patterns leave only the first letter's case open: "White" is found, "WHITE" throws. An
// absent name skips the search and is reported as "null".
std::vector<float> ZuColorNameVector::get(const std::optional<std::string>& name) {
    if (name) {
        const auto& compiled = patterns();
        for (size_t i = 0; i < compiled.size(); ++i)
            if (compiled[i]->matches(*name)) return {kColors[i].rgba.begin(), kColors[i].rgba.end()};
    }
    throw ZuVSException(">>> Unknown Color Name : " + name.value_or("null") + " <<<");
}

} // namespace zupkg::tk::vistra3
