#include "zupkg/fund/csd/CSDRealText.hpp"

#include "jsem/Format.hpp"

namespace zupkg::fund::csd {

namespace {

// A format written without the formatter parsing it: "%", an optional
// width, an optional ".precision", then "g".
struct GeneralFormat {
    bool simple = false;
    int width = -1;
    int precision = 6;
};

GeneralFormat parse(const std::string& f) {
    GeneralFormat g;
    size_t i = 0;
    if (f.size() < 2 || f[i++] != '%') return g;
    auto number = [&](int& value) {
        if (i >= f.size() || f[i] < '0' || f[i] > '9') return false;
        value = 0;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
            if (value > 1000) return false;
            value = value * 10 + (f[i++] - '0');
        }
        return true;
    };
    // A leading 0 would be the zero-padding flag: left to the formatter.
    if (i < f.size() && f[i] == '0') return g;
    number(g.width);
    if (i < f.size() && f[i] == '.') {
        ++i;
        if (!number(g.precision)) return g;
    }
    if (i + 1 != f.size() || f[i] != 'g') return g;
    if (g.precision == 0) g.precision = 1;
    g.simple = g.precision <= 30;
    return g;
}

} // namespace

void appendRealText(std::string& out, double v, const std::string& format) {
    // Rows are written one after another with one format: parse it once.
    thread_local std::string lastFormat;
    thread_local GeneralFormat parsed;
    if (format != lastFormat) {
        parsed = parse(format);
        lastFormat = format;
    }
    if (!parsed.simple) {
        const jsem::FormatArg arg(v);
        jsem::appendFormat(out, format, &arg, 1);
        return;
    }
    jsem::appendGeneralReal(out, v, parsed.precision, parsed.width);
}

} // namespace zupkg::fund::csd
