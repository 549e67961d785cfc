// A real written without a format: std::to_chars gives the shortest digits
// that read back (of the float itself for a float), which are then laid out
// in the platform's shape. Since the shape always shows two digits, a
// one-digit shortest gives way to a closer two-digit decimal that reads back
// as well (the smallest subnormal double is 4.9E-324, not 5.0E-324). Nothing
// here depends on the C locale.
#include "jsem/NumberText.hpp"

#include <charconv>
#include <cmath>

namespace jsem {
namespace {

// The shortest digits of v > 0 (finite) and the decimal exponent of the first
// one: v = d0.d1d2... x 10^exp.
template <class T> int shortestDigits(T v, char (&digits)[32], int& count) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    count = 0;
    while (p != end && *p != 'e') {
        if (*p != '.') digits[count++] = *p;
        ++p;
    }
    // p is at 'e', then a sign and at least two digits.
    ++p;
    bool negExp = *p == '-';
    ++p;
    int exp = 0;
    for (; p != end; ++p)
        exp = exp * 10 + (*p - '0');
    return negExp ? -exp : exp;
}

// Where the shortest decimal of v > 0 has one digit, the closest two-digit
// decimal, when it is closer still and reads back to v: only where the
// values that read back to v span more than a tenth of a unit of that digit,
// among the smallest subnormals. Returns whether digits, count and exp now
// hold it.
template <class T> bool closerTwoDigits(T v, char (&digits)[32], int& count, int& exp) {
    char buf[64];
    // Two significant digits, correctly rounded from the exact binary value.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 1);
    if (buf[2] == '0') return false; // "d.0": the one-digit decimal itself is the closest
    T back{};
    auto parsed = std::from_chars(buf, res.ptr, back);
    if (parsed.ec != std::errc() || back != v) return false;
    digits[0] = buf[0];
    digits[1] = buf[2];
    count = 2;
    const char* p = buf + 4; // after "d.de"
    const bool negExp = *p == '-';
    int x = 0;
    for (++p; p != res.ptr; ++p)
        x = x * 10 + (*p - '0');
    exp = negExp ? -x : x;
    return true;
}

template <class T> std::string shape(T v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    std::string out;
    out.reserve(32);
    if (std::signbit(v)) out.push_back('-');
    if (v == 0) {
        out += "0.0";
        return out;
    }
    char digits[32];
    int n = 0;
    int exp = shortestDigits(std::fabs(v), digits, n);
    if (n == 1) closerTwoDigits(std::fabs(v), digits, n, exp);
    if (exp >= -3 && exp < 7) {
        if (exp >= 0) {
            // exp + 1 digits before the point, padded with zeros.
            for (int i = 0; i <= exp; ++i)
                out.push_back(i < n ? digits[i] : '0');
            out.push_back('.');
            if (n > exp + 1)
                out.append(digits + exp + 1, digits + n);
            else
                out.push_back('0');
        } else {
            out += "0.";
            out.append(static_cast<size_t>(-exp - 1), '0');
            out.append(digits, digits + n);
        }
    } else {
        out.push_back(digits[0]);
        out.push_back('.');
        if (n > 1)
            out.append(digits + 1, digits + n);
        else
            out.push_back('0');
        out.push_back('E');
        char buf[8];
        auto res = std::to_chars(buf, buf + sizeof buf, exp);
        out.append(buf, res.ptr);
    }
    return out;
}

} // namespace

std::string numberText(double v) {
    return shape(v);
}
std::string numberText(float v) {
    return shape(v);
}

} // namespace jsem
