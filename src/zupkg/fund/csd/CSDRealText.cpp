#include "zupkg/fund/csd/CSDRealText.hpp"

#include <charconv>
#include <cmath>

#include "jsem/Format.hpp"

namespace zupkg::fund::csd {

namespace {

// A format this file writes itself: "%", an optional width, an optional
// ".precision", then "g".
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

struct Decimal {
    char d[32];
    int n = 0;
    int point = 0;
};

Decimal shortest(double magnitude) {
    Decimal dec;
    if (magnitude == 0) return dec;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const char* p = buf;
    while (*p != 'e') {
        if (*p != '.') dec.d[dec.n++] = *p;
        ++p;
    }
    ++p;
    const bool negExp = *p == '-';
    ++p;
    int exp = 0;
    for (; p != res.ptr; ++p)
        exp = exp * 10 + (*p - '0');
    dec.point = (negExp ? -exp : exp) + 1;
    while (dec.n > 0 && dec.d[dec.n - 1] == '0')
        --dec.n;
    return dec;
}

void roundTo(Decimal& dec, int keep) {
    if (keep >= dec.n) return;
    const bool up = dec.d[keep] >= '5';
    dec.n = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && dec.d[i] == '9')
            --i;
        if (i < 0) {
            dec.d[0] = '1';
            dec.n = 1;
            dec.point += 1;
        } else {
            dec.d[i] = static_cast<char>(dec.d[i] + 1);
            dec.n = i + 1;
        }
    }
    while (dec.n > 0 && dec.d[dec.n - 1] == '0')
        --dec.n;
}

char digitAt(const Decimal& dec, int i) {
    return i >= 0 && i < dec.n ? dec.d[i] : '0';
}

void appendPlain(std::string& out, const Decimal& dec, int decimals) {
    if (dec.n == 0 || dec.point <= 0) {
        out.push_back('0');
    } else {
        for (int i = 0; i < dec.point; ++i)
            out.push_back(digitAt(dec, i));
    }
    if (decimals > 0) {
        out.push_back('.');
        for (int i = 0; i < decimals; ++i)
            out.push_back(dec.n == 0 ? '0' : digitAt(dec, dec.point + i));
    }
}

void appendScientific(std::string& out, const Decimal& dec, int decimals) {
    out.push_back(digitAt(dec, 0));
    if (decimals > 0) {
        out.push_back('.');
        for (int i = 1; i <= decimals; ++i)
            out.push_back(digitAt(dec, i));
    }
    const int exp = dec.n == 0 ? 0 : dec.point - 1;
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    const unsigned mag = static_cast<unsigned>(exp < 0 ? -exp : exp);
    if (mag < 10) out.push_back('0');
    char buf[8];
    auto res = std::to_chars(buf, buf + sizeof buf, mag);
    out.append(buf, res.ptr);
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
    const size_t from = out.size();
    if (std::isnan(v)) {
        out += "NaN";
    } else {
        if (std::signbit(v)) out.push_back('-');
        if (std::isinf(v)) {
            out += "Infinity";
        } else {
            const int p = parsed.precision;
            Decimal dec = shortest(std::fabs(v));
            if (dec.n == 0) {
                appendPlain(out, dec, p - 1);
            } else {
                roundTo(dec, p);
                const int exp = dec.point - 1;
                if (exp < -4 || exp >= p)
                    appendScientific(out, dec, p - 1);
                else
                    appendPlain(out, dec, p - 1 - exp);
            }
        }
    }
    // Right-justified to the width; every character here is one byte.
    const size_t len = out.size() - from;
    if (parsed.width > 0 && len < static_cast<size_t>(parsed.width))
        out.insert(from, static_cast<size_t>(parsed.width) - len, ' ');
}

} // namespace zupkg::fund::csd
