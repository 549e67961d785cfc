// Number text to number (see Decode.hpp). The optional-returning forms are on
// the hot path of table reading: they allocate nothing and raise nothing.
// std::from_chars only ever sees text whose first character already rules out
// everything it would take beyond the platform's grammar ("inf", "nan(...)",
// a second sign), and must read all of it.
#include "jsem/Decode.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "jsem/Failure.hpp"

namespace jsem {
namespace {

inline int digitValue(char c, int radix) {
    int d;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    else
        return -1;
    return d < radix ? d : -1;
}

// The digits p .. end in the radix as a signed value within lo .. hi.
std::optional<int64_t> digitsValue(const char* p, const char* end, int radix, bool neg, int64_t lo, int64_t hi) {
    if (p == end) return std::nullopt;
    // The magnitude may reach 2^63 (the most negative value).
    const uint64_t limit = neg ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    const uint64_t r = static_cast<uint64_t>(radix);
    uint64_t mag = 0;
    for (; p != end; ++p) {
        int d = digitValue(*p, radix);
        if (d < 0) return std::nullopt;
        // Overflow tests instead of a division per digit: this runs for every
        // cell of every table.
        if (__builtin_mul_overflow(mag, r, &mag) || __builtin_add_overflow(mag, static_cast<uint64_t>(d), &mag) ||
            mag > limit)
            return std::nullopt;
    }
    int64_t v = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

inline bool isDec(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline bool isHex(char c) { return isDec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters of code 32 or less cut at both ends.
std::string_view trimmed(std::string_view t) {
    size_t b = 0, e = t.size();
    while (b < e && static_cast<unsigned char>(t[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(t[e - 1]) <= 0x20) --e;
    return t.substr(b, e - b);
}

// Reads the decimal digits of an exponent, saturating far beyond any real's
// range. Returns false when there is none.
bool readExponent(const char*& p, const char* end, long long& exp) {
    bool neg = false;
    if (p != end && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
    }
    if (p == end || !isDec(*p)) return false;
    long long v = 0;
    for (; p != end && isDec(*p); ++p)
        if (v < 1000000000LL) v = v * 10 + (*p - '0');
    exp = neg ? -v : v;
    return true;
}

// The significand and exponent of a number text (after the sign and before
// the type letter), checked by hand: digits with an optional point (one digit
// at least), then for a hexadecimal significand a mandatory binary exponent,
// else an optional decimal one. On success, `scale` is the power (of 10, or
// of 2 for hexadecimal) just above the first non-zero digit, within a few
// units: it tells an overflow from an underflow.
bool scanSignificand(const char* begin, const char* stop, bool hex, long long& scale) {
    const char* q = begin;
    if (hex)
        while (q != stop && isHex(*q)) ++q;
    else
        while (q != stop && isDec(*q)) ++q;
    const char* intEnd = q;
    const char* fracBegin = q;
    if (q != stop && *q == '.') {
        fracBegin = ++q;
        if (hex)
            while (q != stop && isHex(*q)) ++q;
        else
            while (q != stop && isDec(*q)) ++q;
    }
    const char* fracEnd = q;
    if (intEnd == begin && fracEnd == fracBegin) return false;
    long long exp = 0;
    if (hex) {
        if (q == stop || (*q != 'p' && *q != 'P')) return false;
        ++q;
        if (!readExponent(q, stop, exp)) return false;
    } else if (q != stop && (*q == 'e' || *q == 'E')) {
        ++q;
        if (!readExponent(q, stop, exp)) return false;
    }
    if (q != stop) return false;
    // Digits before the first non-zero one (all of them for a zero).
    long long zeros = 0;
    const char* c = begin;
    while (c != intEnd && *c == '0') ++c, ++zeros;
    if (c == intEnd) {
        c = fracBegin;
        while (c != fracEnd && *c == '0') ++c, ++zeros;
        if (c == fracEnd) zeros = -1; // no non-zero digit
    }
    scale = zeros < 0 ? std::numeric_limits<long long>::min()
                      : (static_cast<long long>(intEnd - begin) - zeros) * (hex ? 4 : 1) + exp;
    return true;
}

template <class T> std::optional<T> parseReal(std::string_view text) {
    std::string_view t = trimmed(text);
    const char* p = t.data();
    const char* end = p + t.size();
    if (p == end) return std::nullopt;
    bool neg = false;
    if (*p == '+' || *p == '-') {
        neg = *p == '-';
        ++p;
    }
    size_t rest = static_cast<size_t>(end - p);
    if (rest == 3 && p[0] == 'N' && p[1] == 'a' && p[2] == 'N') return std::numeric_limits<T>::quiet_NaN();
    if (rest == 8 && std::string_view(p, 8) == "Infinity")
        return neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    // An optional type letter at the very end.
    const char* stop = end;
    if (stop != p) {
        char last = stop[-1];
        if (last == 'f' || last == 'F' || last == 'd' || last == 'D') --stop;
    }
    if (stop == p) return std::nullopt;

    const bool hex = stop - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const char* digitsBegin = hex ? p + 2 : p;
    T value{};
    std::from_chars_result res;
    if (hex) {
        long long scale;
        if (!scanSignificand(digitsBegin, stop, true, scale)) return std::nullopt;
        res = std::from_chars(digitsBegin, stop, value, std::chars_format::hex);
    } else {
        // Starting with a digit or a point, the text can only be taken by
        // from_chars as digits with an optional point (one digit at least)
        // and an optional exponent (left unread when it has no digit), which
        // is the platform's decimal form; so it is valid exactly when
        // from_chars reads all of it. This saves a second pass.
        if (!isDec(*p) && *p != '.') return std::nullopt;
        res = std::from_chars(digitsBegin, stop, value, std::chars_format::general);
        if (res.ptr != stop) return std::nullopt;
    }
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the largest magnitude, or below half the smallest.
        long long scale;
        if (!scanSignificand(digitsBegin, stop, hex, scale)) return std::nullopt;
        value = scale > 0 ? std::numeric_limits<T>::infinity() : T(0);
    } else if (res.ec != std::errc() || res.ptr != stop) {
        return std::nullopt;
    }
    return neg ? -value : value;
}

[[noreturn]] void formatError(std::string_view text) {
    throw NumberFormatError("For input string: \"" + std::string(text) + "\"");
}

template <class T> T realOrThrow(std::string_view text) {
    if (auto v = parseReal<T>(text)) return *v;
    std::string_view t = trimmed(text);
    if (t.empty()) throw NumberFormatError("empty String");
    formatError(t);
}

} // namespace

std::optional<int64_t> decodeInteger(std::string_view text, int64_t lo, int64_t hi) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (p == end) return std::nullopt;
    bool neg = false;
    if (*p == '-' || *p == '+') {
        neg = *p == '-';
        ++p;
    }
    if (p == end) return std::nullopt;
    int radix = 10;
    if (*p == '#') {
        radix = 16;
        ++p;
    } else if (*p == '0' && end - p >= 2 && (p[1] == 'x' || p[1] == 'X')) {
        radix = 16;
        p += 2;
    } else if (*p == '0' && end - p >= 2) {
        radix = 8;
        ++p;
    }
    return digitsValue(p, end, radix, neg, lo, hi);
}

std::optional<int64_t> parseDecimal(std::string_view text, int64_t lo, int64_t hi) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (p == end) return std::nullopt;
    bool neg = false;
    if (*p == '-' || *p == '+') {
        neg = *p == '-';
        ++p;
    }
    return digitsValue(p, end, 10, neg, lo, hi);
}

std::optional<double> parseDouble(std::string_view text) { return parseReal<double>(text); }
std::optional<float> parseFloat(std::string_view text) { return parseReal<float>(text); }

int32_t parseIntOrThrow(std::string_view text) {
    if (auto v = parseDecimal(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))
        return static_cast<int32_t>(*v);
    formatError(text);
}

int64_t parseLongOrThrow(std::string_view text) {
    if (auto v = parseDecimal(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()))
        return *v;
    formatError(text);
}

double parseDoubleOrThrow(std::string_view text) { return realOrThrow<double>(text); }
float parseFloatOrThrow(std::string_view text) { return realOrThrow<float>(text); }

} // namespace jsem
