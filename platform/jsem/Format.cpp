// The platform's printf-style formatter (see Format.hpp). Reals are formatted
// from their shortest decimal digits (std::to_chars), rounded half up on
// those digits; nothing goes through printf, iostreams or the C locale.
#include "jsem/Format.hpp"

#include <charconv>
#include <cmath>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"

namespace jsem {
namespace {

// ---------------------------------------------------------------------------
// Decimal digits of a real

// |v| = 0.d[0]d[1]...d[n-1] x 10^point; n == 0 is zero. No leading zero, and
// no trailing zero after rounding.
struct Decimal {
    // Holds ASCII digits with no terminator, so only `n` says where they end. The shortest form of
    // a double has at most 17 digits, which fits. 123.45 is stored as "12345" with n 5 and point
    // 3.
    char d[32];
    int n = 0;
    int point = 0;
};

// The magnitude must be finite and not negative: formatReal strips the sign and deals with NaN and
// infinity first. The scan below relies on finding an 'e', which the text of an infinity would not
// have.
Decimal shortest(double magnitude) {
    Decimal dec;
    if (magnitude == 0) return dec;
    char buf[64];
    // Without a precision argument, to_chars writes the fewest digits that read back as the same
    // double, so 123.45 arrives as "1.2345e+02" and not as its long binary expansion.
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const char* p = buf;
    while (*p != 'e') {
        if (*p != '.') dec.d[dec.n++] = *p;
        ++p;
    }
    ++p;
    // The exponent is always written with a sign, so the character after 'e' is skipped whether it
    // is '+' or '-'.
    bool negExp = *p == '-';
    ++p;
    int exp = 0;
    for (; p != res.ptr; ++p) exp = exp * 10 + (*p - '0');
    // to_chars puts one digit before the point, Decimal puts none, hence the extra one: 1.2345e+02
    // becomes 0.12345 x 10^3.
    dec.point = (negExp ? -exp : exp) + 1;
    while (dec.n > 0 && dec.d[dec.n - 1] == '0') --dec.n;
    return dec;
}

// Keeps the first `keep` digits, rounding half up on the first dropped one.
void roundTo(Decimal& dec, int keep) {
    if (keep >= dec.n) return;
    // A negative count means that even the first digit lies beyond the place after the last one
    // kept, so the value rounds to zero. 0.0004 to two decimals has point -3, giving a count of
    // -1.
    if (keep < 0) {
        dec.n = 0;
        return;
    }
    // The count may be 0 here, when the first digit itself decides: 0.006 to two decimals drops
    // the 6, rounds up and becomes 0.01 through the carry branch below. Looking at one decimal
    // digit is enough for half up, so 0.125 to two decimals gives 0.13.
    bool up = dec.d[keep] >= '5';
    dec.n = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && dec.d[i] == '9') --i;
        // Every kept digit was a 9, or none was kept, so the carry makes a new leading 1 and moves
        // the point: 9.99 to one decimal goes from "999" with point 1 to "1" with point 2, which
        // is 10.0.
        if (i < 0) {
            dec.d[0] = '1';
            dec.n = 1;
            dec.point += 1;
        } else {
            dec.d[i] = static_cast<char>(dec.d[i] + 1);
            // The nines passed over by the carry have turned into zeros, and cutting them off
            // keeps the rule of no trailing zeros.
            dec.n = i + 1;
        }
    }
    while (dec.n > 0 && dec.d[dec.n - 1] == '0') --dec.n;
}

// Positions outside the stored digits read as '0' on both sides, which supplies the zeros that
// Decimal leaves out, such as those between the point and the first digit of 0.05.
char digitAt(const Decimal& dec, int i) { return i >= 0 && i < dec.n ? dec.d[i] : '0'; }

// Appends the integer digits of a plain decimal, grouped by three with ','
// when asked.
void appendInteger(std::string& out, const char* digits, size_t count, bool group) {
    if (!group) {
        out.append(digits, count);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three, but not
        // before the first: 1234567 gets one with six left and one with three left, giving
        // 1,234,567.
        if (i > 0 && (count - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
}

// Plain notation with `decimals` digits after the point (dec already rounded).
void appendPlain(std::string& out, const Decimal& dec, int decimals, bool group) {
    // Zero is recognised by `n` alone, since rounding to zero leaves `point` at its former value.
    // Numbers below one also get a single 0 before the point.
    if (dec.n == 0 || dec.point <= 0) {
        out.push_back('0');
    } else if (!group && dec.point <= dec.n) {
        out.append(dec.d, static_cast<size_t>(dec.point));
    } else {
        // Here the number may have more integer digits than are stored: 1200 is "12" with point 4,
        // so digitAt fills in the last two.
        std::string ints;
        ints.reserve(static_cast<size_t>(dec.point));
        for (int i = 0; i < dec.point; ++i) ints.push_back(digitAt(dec, i));
        appendInteger(out, ints.data(), ints.size(), group);
    }
    if (decimals > 0) {
        out.push_back('.');
        if (dec.n == 0) {
            out.append(static_cast<size_t>(decimals), '0');
        } else {
            // The index starts at `point`, which is negative for small numbers: 0.05 has point -1,
            // so index -1 gives '0' and index 0 gives '5'.
            for (int i = 0; i < decimals; ++i) out.push_back(digitAt(dec, dec.point + i));
        }
    }
}

// Scientific notation d.ddd e+nn with `decimals` digits after the point.
void appendScientific(std::string& out, const Decimal& dec, int decimals) {
    out.push_back(digitAt(dec, 0));
    if (decimals > 0) {
        out.push_back('.');
        for (int i = 1; i <= decimals; ++i) out.push_back(digitAt(dec, i));
    }
    // Zero gets exponent 0 explicitly, because its `point` says nothing about its size.
    int exp = dec.n == 0 ? 0 : dec.point - 1;
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    unsigned mag = static_cast<unsigned>(exp < 0 ? -exp : exp);
    // The exponent has at least two digits, as in e+05, and a three-digit one is written in full,
    // as in e+100.
    if (mag < 10) out.push_back('0');
    char buf[8];
    auto res = std::to_chars(buf, buf + sizeof buf, mag);
    out.append(buf, res.ptr);
}

// ---------------------------------------------------------------------------
// Specifiers

struct Spec {
    bool minus = false, zero = false, comma = false, plus = false, space = false, hash = false;
    bool relative = false;
    int index = 0; // explicit argument index (1-based), 0 when none
    // -1 means not given, for the width and the precision alike. A precision of 0 is a real
    // request and must stay distinct from none.
    int width = -1;
    int precision = -1;
    char conv = 0;
    // This is a view into the caller's format, so a Spec must not outlive that text.
    std::string_view text; // the specifier as written, for messages
};

// Quotes the whole format after the reason, so that the message shows which call went wrong.
[[noreturn]] void fail(const std::string& what, std::string_view format) {
    throw InvalidArgument(what + " in format \"" + std::string(format) + "\"");
}

[[noreturn]] void failSpec(const Spec& s, const std::string& what, std::string_view format) {
    fail("'" + std::string(s.text) + "': " + what, format);
}

// Gives the words that follow "given" in formatOne's message about an argument of the wrong kind.
const char* kindName(FormatArg::Kind k) {
    switch (k) {
    case FormatArg::Kind::Integer: return "an integer";
    case FormatArg::Kind::Real: return "a real";
    case FormatArg::Kind::Text: return "a text";
    case FormatArg::Kind::Boolean: return "a truth value";
    case FormatArg::Kind::Character: return "a character";
    case FormatArg::Kind::Null: return "no value";
    }
    return "an argument";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits as a non-negative int (saturating far beyond any
// sensible width).
int readNumber(std::string_view f, size_t& i) {
    long long v = 0;
    while (i < f.size() && isDigit(f[i])) {
        // Digits stop being added once the value reaches 100000000, so the result is at most
        // 999999999 and fits an int. The remaining digits are still consumed, which keeps the
        // parse in step.
        if (v < 100000000) v = v * 10 + (f[i] - '0');
        ++i;
    }
    return static_cast<int>(v);
}

// Parses the specifier that starts after the '%' at f[start - 1].
Spec parseSpec(std::string_view f, size_t& i) {
    // On entry `i` is just past the '%', and on return just past the conversion letter. `begin`
    // includes the '%', so messages quote the specifier as written.
    size_t begin = i - 1;
    Spec s;
    // An argument index: digits followed by '$'.
    {
        // Looks ahead without moving `i`, because the same digits may turn out to be a flag and a
        // width: "%2$d" has an index, "%08d" does not.
        size_t j = i;
        while (j < f.size() && isDigit(f[j])) ++j;
        if (j > i && j < f.size() && f[j] == '$') {
            size_t k = i;
            s.index = readNumber(f, k);
            i = j + 1;
            if (s.index == 0) {
                s.text = f.substr(begin, i - begin);
                failSpec(s, "argument index 0 (indices start at 1)", f);
            }
        }
    }
    // Flags may come in any order, each at most once, with '<' treated as one of them. The first
    // character that is not a flag ends the loop.
    for (; i < f.size(); ++i) {
        char c = f[i];
        bool* flag = nullptr;
        switch (c) {
        case '-': flag = &s.minus; break;
        // A leading zero is taken as a flag here, so a width never starts with 0: "%010d" is the
        // zero flag with width 10.
        case '0': flag = &s.zero; break;
        case ',': flag = &s.comma; break;
        case '+': flag = &s.plus; break;
        case ' ': flag = &s.space; break;
        case '#': flag = &s.hash; break;
        case '<': flag = &s.relative; break;
        case '(':
            s.text = f.substr(begin, i + 1 - begin);
            failSpec(s, "the flag '(' is not supported", f);
        default: break;
        }
        if (flag == nullptr) break;
        if (*flag) {
            s.text = f.substr(begin, i + 1 - begin);
            failSpec(s, std::string("repeated flag '") + c + "'", f);
        }
        *flag = true;
    }
    if (i < f.size() && isDigit(f[i])) s.width = readNumber(f, i);
    if (i < f.size() && f[i] == '.') {
        ++i;
        if (i >= f.size() || !isDigit(f[i])) {
            s.text = f.substr(begin, i - begin);
            failSpec(s, "a precision needs digits after '.'", f);
        }
        s.precision = readNumber(f, i);
    }
    // The text may run out after any of the parts above, and this one test catches all of those
    // cases before the conversion letter is read.
    if (i >= f.size()) {
        s.text = f.substr(begin);
        failSpec(s, "the format ends inside a specifier", f);
    }
    // Any character is accepted as the conversion at this point; checkSpec refuses the unknown
    // ones.
    s.conv = f[i++];
    s.text = f.substr(begin, i - begin);
    // Checked last so that the quoted text covers the complete specifier. Both forms choose the
    // argument, so they cannot be combined.
    if (s.relative && s.index != 0) failSpec(s, "both an argument index and '<'", f);
    return s;
}

// The checks the platform makes before formatting.
void checkSpec(const Spec& s, std::string_view f) {
    // Both this helper and the next throw when their condition holds, so the first unsuitable part
    // in the order listed below is the one reported.
    auto refuse = [&](bool bad, const char* flag) {
        if (bad) failSpec(s, std::string("the flag '") + flag + "' does not apply to %" + s.conv, f);
    };
    auto noPrecision = [&]() {
        if (s.precision >= 0) failSpec(s, std::string("a precision does not apply to %") + s.conv, f);
    };
    // Rules shared by every conversion except %n. They run after the refusals, so a flag that does
    // not apply at all is reported as such and not as lacking a width.
    auto common = [&]() {
        if ((s.minus || s.zero) && s.width < 0) failSpec(s, "the flags '-' and '0' need a width", f);
        if (s.minus && s.zero) failSpec(s, "the flags '-' and '0' together", f);
        if (s.plus && s.space) failSpec(s, "the flags '+' and ' ' together", f);
    };
    switch (s.conv) {
    case 's': case 'S': case 'b': case 'B': case 'c': case 'C':
        refuse(s.zero, "0");
        refuse(s.comma, ",");
        refuse(s.plus, "+");
        refuse(s.space, " ");
        refuse(s.hash, "#");
        // %s and %b do take a precision, which cuts their text; only %c refuses it.
        if (s.conv == 'c' || s.conv == 'C') noPrecision();
        common();
        break;
    case 'd':
        refuse(s.hash, "#");
        noPrecision();
        common();
        break;
    case 'x': case 'X': case 'o':
        refuse(s.comma, ",");
        refuse(s.plus, "+");
        refuse(s.space, " ");
        noPrecision();
        common();
        break;
    case 'e': case 'E':
        refuse(s.comma, ",");
        refuse(s.hash, "#");
        common();
        break;
    case 'f':
        refuse(s.hash, "#");
        common();
        break;
    // The ',' flag is accepted but shows only when the value comes out in plain notation; the
    // scientific form has a single integer digit.
    case 'g': case 'G':
        refuse(s.hash, "#");
        common();
        break;
    // A width, with or without '-', is allowed, so "%5%" gives four blanks and a percent sign.
    case '%':
        refuse(s.zero, "0");
        refuse(s.comma, ",");
        refuse(s.plus, "+");
        refuse(s.space, " ");
        refuse(s.hash, "#");
        refuse(s.relative, "<");
        noPrecision();
        common();
        if (s.index != 0) failSpec(s, "%% takes no argument", f);
        break;
    case 'n':
        if (s.minus || s.zero || s.comma || s.plus || s.space || s.hash || s.relative || s.index != 0)
            failSpec(s, "%n takes no flags", f);
        if (s.width >= 0) failSpec(s, "%n takes no width", f);
        noPrecision();
        break;
    // Because everything else is refused here, the later code can treat its default branch as the
    // real conversions.
    default:
        failSpec(s, std::string("unknown conversion '") + s.conv + "'", f);
    }
}

// ---------------------------------------------------------------------------
// Fields

// The number of characters (UTF-16 units) of UTF-8 text.
size_t charCount(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) {
        // Continuation bytes are not counted, so a two-byte "é" is one character, while a
        // four-byte sequence is counted here and once more below.
        if ((c & 0xC0) != 0x80) ++n;
        if (c >= 0xF0) ++n; // a character outside the basic plane is a pair
    }
    return n;
}

// The first `limit` characters (UTF-16 units) of UTF-8 text; a pair that
// would be split is left out.
std::string_view firstChars(std::string_view s, size_t limit) {
    size_t units = 0;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        size_t u = c >= 0xF0 ? 2 : 1;
        // Stops before a character that would pass the limit, so with a limit of 1 a text starting
        // with a four-byte character yields nothing.
        if (units + u > limit) break;
        units += u;
        i += len;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && len > 1) {
            ++i; // stray continuation bytes of a malformed sequence stay with it
            --len;
        }
    }
    // A sequence cut short at the end of the text can leave `i` beyond it; substr clamps the
    // count.
    return s.substr(0, i);
}

// Only the bytes 'a' to 'z' change, and no byte of a multi-byte UTF-8 sequence falls in that
// range. `from` protects the output written before this field.
void upperAscii(std::string& s, size_t from) {
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
}

// Bodies are built in their lower-case form and converted afterwards when this holds, so prefixes
// and words change too: 0xff becomes 0XFF and "Infinity" becomes "INFINITY".
bool upperConv(char c) { return c == 'S' || c == 'B' || c == 'C' || c == 'X' || c == 'E' || c == 'G'; }

// Appends the field body (already complete, characters from `from` on) padded
// to the width with blanks.
void justify(std::string& out, size_t from, const Spec& s) {
    if (s.width < 0) return;
    // The width is measured in characters, not bytes, so "é" in a field of 5 gets four blanks. A
    // body already at or over the width is left whole.
    size_t len = charCount(std::string_view(out).substr(from));
    size_t w = static_cast<size_t>(s.width);
    if (len >= w) return;
    size_t pad = w - len;
    if (s.minus)
        out.append(pad, ' ');
    else
        out.insert(from, pad, ' ');
}

// Zero padding: zeros inserted at `at` until the field from `from` fills the
// width (the field is ASCII here).
void zeroPad(std::string& out, size_t from, size_t at, const Spec& s) {
    // `at` lies behind any sign or prefix, so -42 with "%06d" becomes -00042. Once the zeros have
    // filled the width, the later call to justify adds nothing.
    if (!s.zero || s.width < 0) return;
    size_t len = out.size() - from;
    size_t w = static_cast<size_t>(s.width);
    if (len < w) out.insert(at, w - len, '0');
}

// Encodes without checking the value; formatCharacter has refused surrogates and values above
// 0x10FFFF. For 0xE9 the two bytes are C3 A9.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void appendDecimal(std::string& out, uint64_t mag, bool group) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, mag);
    appendInteger(out, buf, static_cast<size_t>(res.ptr - buf), group);
}

// A minus takes precedence over the '+' and ' ' flags, which only affect values that are not
// negative.
void appendSign(std::string& out, bool neg, const Spec& s) {
    if (neg)
        out.push_back('-');
    else if (s.plus)
        out.push_back('+');
    else if (s.space)
        out.push_back(' ');
}

void formatInteger(std::string& out, const Spec& s, const FormatArg& a) {
    size_t from = out.size();
    int64_t v = a.integer();
    if (s.conv == 'd') {
        bool neg = v < 0;
        // The negation is done in unsigned arithmetic because the smallest int64_t has no positive
        // counterpart; its magnitude comes out as 9223372036854775808.
        uint64_t mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        appendSign(out, neg, s);
        size_t at = out.size();
        appendDecimal(out, mag, s.comma);
        // Zeros are added after grouping and get no commas themselves: 1234567 with "%,010d"
        // becomes 01,234,567.
        zeroPad(out, from, at, s);
    } else {
        uint64_t bits = static_cast<uint64_t>(v);
        int width = a.bits() > 0 ? a.bits() : 64;
        // Cuts the sign extension down to the argument's own size, so -1 prints as ff for 8 bits
        // and ffffffff for 32. The test also avoids a shift by 64, which is undefined.
        if (width < 64) bits &= (uint64_t{1} << width) - 1;
        // Written before `at` is taken, so zeros go between prefix and digits: 255 with "%#08x"
        // becomes 0x0000ff.
        if (s.hash) out += s.conv == 'o' ? "0" : "0x";
        size_t at = out.size();
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, bits, s.conv == 'o' ? 8 : 16);
        out.append(buf, res.ptr);
        zeroPad(out, from, at, s);
    }
    if (upperConv(s.conv)) upperAscii(out, from);
    justify(out, from, s);
}

void formatReal(std::string& out, const Spec& s, double v) {
    size_t from = out.size();
    // NaN gets neither sign nor zeros, whatever the flags; only blanks fill its width.
    if (std::isnan(v)) {
        out += "NaN";
    } else {
        // signbit sees the sign of negative zero, which a comparison with 0 would miss, so -0.0
        // prints with its minus.
        bool neg = std::signbit(v);
        appendSign(out, neg, s);
        size_t at = out.size();
        // Infinity takes a sign but skips the zero padding below, so the '0' flag leaves it filled
        // with blanks.
        if (std::isinf(v)) {
            out += "Infinity";
        } else {
            Decimal dec = shortest(std::fabs(v));
            char c = s.conv;
            if (c == 'f') {
                int decimals = s.precision < 0 ? 6 : s.precision;
                // The digits to keep are those before the point plus the decimals: 123.456 with
                // two decimals keeps 3 + 2 digits and becomes 123.46.
                roundTo(dec, dec.point + decimals);
                appendPlain(out, dec, decimals, s.comma);
            } else if (c == 'e' || c == 'E') {
                int decimals = s.precision < 0 ? 6 : s.precision;
                roundTo(dec, decimals + 1);
                appendScientific(out, dec, decimals);
            } else {
                // For %g the precision counts significant digits, not decimals, and 0 is treated
                // as 1.
                int p = s.precision < 0 ? 6 : s.precision == 0 ? 1 : s.precision;
                if (dec.n == 0) {
                    appendPlain(out, dec, p - 1, s.comma);
                } else {
                    // Rounding must come before the choice of notation, since a carry can change
                    // the exponent: 999999.5 at six digits rounds to 10^6, whose exponent 6 is no
                    // longer below 6, and prints as 1.00000e+06.
                    roundTo(dec, p);
                    int exp = dec.point - 1;
                    // Plain notation gets `p - 1 - exp` decimals so that p significant digits
                    // remain, trailing zeros included: 0.0001 at six digits has exponent -4 and
                    // prints as 0.000100000.
                    if (exp < -4 || exp >= p)
                        appendScientific(out, dec, p - 1);
                    else
                        appendPlain(out, dec, p - 1 - exp, s.comma);
                }
            }
            zeroPad(out, from, at, s);
        }
    }
    if (upperConv(s.conv)) upperAscii(out, from);
    justify(out, from, s);
}

// The text of any argument for %s.
void appendText(std::string& out, const FormatArg& a) {
    switch (a.kind()) {
    case FormatArg::Kind::Integer: {
        int64_t v = a.integer();
        if (v < 0) out.push_back('-');
        appendDecimal(out, v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), false);
        break;
    }
    case FormatArg::Kind::Real:
        // %s on a real uses numberText instead of the Decimal code, so the default of six decimals
        // plays no part. A float goes through floatValue() and not through its value as a double.
        out += a.isFloat() ? numberText(a.floatValue()) : numberText(a.real());
        break;
    case FormatArg::Kind::Text: out += a.text(); break;
    case FormatArg::Kind::Boolean: out += a.integer() != 0 ? "true" : "false"; break;
    // The value is appended as a single byte, without UTF-8 encoding.
    case FormatArg::Kind::Character: out.push_back(static_cast<char>(a.integer())); break;
    case FormatArg::Kind::Null: out += "null"; break;
    }
}

void formatGeneral(std::string& out, const Spec& s, const FormatArg& a) {
    size_t from = out.size();
    if (s.conv == 'b' || s.conv == 'B') {
        // Only a false Boolean and Null give "false"; every other argument counts as true,
        // including the integer 0 and an empty text.
        bool b = a.kind() == FormatArg::Kind::Boolean ? a.integer() != 0 : a.kind() != FormatArg::Kind::Null;
        out += b ? "true" : "false";
    } else {
        appendText(out, a);
    }
    // The cut comes before the padding, so "abc" with "%6.2s" becomes four blanks and "ab". It
    // applies to %b as well, where "%.1b" of a true value gives "t".
    if (s.precision >= 0) {
        std::string_view field = std::string_view(out).substr(from);
        out.resize(from + firstChars(field, static_cast<size_t>(s.precision)).size());
    }
    if (upperConv(s.conv)) upperAscii(out, from);
    justify(out, from, s);
}

void formatCharacter(std::string& out, const Spec& s, const FormatArg& a, std::string_view f) {
    size_t from = out.size();
    if (a.kind() == FormatArg::Kind::Character) {
        out.push_back(static_cast<char>(a.integer()));
    } else {
        // An integer is taken as a Unicode code point and written as UTF-8, unlike a Character
        // argument, which is one byte.
        int64_t cp = a.integer();
        if (a.bits() > 32 || cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            failSpec(s, "the integer " + std::to_string(cp) + " is not a character's code point", f);
        appendUtf8(out, static_cast<uint32_t>(cp));
    }
    if (upperConv(s.conv)) upperAscii(out, from);
    justify(out, from, s);
}

void formatOne(std::string& out, const Spec& s, const FormatArg& a, std::string_view f) {
    using K = FormatArg::Kind;
    K k = a.kind();
    char c = s.conv;
    if (c == 's' || c == 'S' || c == 'b' || c == 'B') {
        formatGeneral(out, s, a);
        return;
    }
    // Null is accepted by all the remaining conversions and prints as "null", cut to the precision
    // ("%.2f" gives "nu") and padded with blanks even under the '0' flag.
    if (k == K::Null) {
        size_t from = out.size();
        out += "null";
        if (s.precision >= 0 && s.precision < 4) out.resize(from + static_cast<size_t>(s.precision));
        if (upperConv(c)) upperAscii(out, from);
        justify(out, from, s);
        return;
    }
    bool ok = false;
    switch (c) {
    case 'c': case 'C':
        ok = k == K::Character || (k == K::Integer && a.bits() <= 32);
        if (ok) formatCharacter(out, s, a, f);
        break;
    case 'd': case 'x': case 'X': case 'o':
        ok = k == K::Integer;
        if (ok) formatInteger(out, s, a);
        break;
    default: // e E f g G
        // Kinds are not converted into one another: %f refuses an integer just as %d refuses a
        // real, and the failure below names the kind that was given.
        ok = k == K::Real;
        if (ok) formatReal(out, s, a.real());
        break;
    }
    if (!ok) failSpec(s, std::string("given ") + kindName(k), f);
}

} // namespace

void appendFormat(std::string& out, std::string_view f, const FormatArg* args, size_t count) {
    size_t start = out.size();
    try {
        // Explicit indices and '<' do not advance this counter: "%2$s %s %<s" takes the second
        // argument, then the first, then the first again.
        size_t ordinary = 0;   // next argument of a plain specifier
        long long last = -1;   // the argument the previous specifier took
        size_t i = 0;
        while (i < f.size()) {
            size_t pct = f.find('%', i);
            if (pct == std::string_view::npos) {
                out.append(f.substr(i));
                break;
            }
            out.append(f.substr(i, pct - i));
            i = pct + 1;
            // Moves `i` past the specifier, so the loop goes on with the text behind it.
            Spec s = parseSpec(f, i);
            checkSpec(s, f);
            // %n and %% take no argument, so they leave both `ordinary` and `last` alone, and a
            // following '<' still refers to the specifier before them.
            if (s.conv == 'n') {
                out.push_back('\n');
                continue;
            }
            if (s.conv == '%') {
                size_t from = out.size();
                out.push_back('%');
                justify(out, from, s);
                continue;
            }
            size_t which;
            if (s.relative) {
                if (last < 0) failSpec(s, "'<' with no previous argument", f);
                which = static_cast<size_t>(last);
            } else if (s.index > 0) {
                which = static_cast<size_t>(s.index - 1);
            } else {
                which = ordinary++;
            }
            // Covers all three ways of choosing; surplus arguments, by contrast, are ignored.
            if (which >= count)
                failSpec(s, "missing argument (" + std::to_string(count) + " given)", f);
            last = static_cast<long long>(which);
            formatOne(out, s, args[which], f);
        }
    } catch (...) {
        // Drops whatever this call has appended, so after a failure `out` has the same content as
        // before.
        out.resize(start);
        throw;
    }
}

// Builds the specifier directly, without parseSpec or checkSpec. A negative precision means the
// default of six digits and a negative width means no padding; otherwise blanks go on the left.
void appendGeneralReal(std::string& out, double v, int precision, int width) {
    Spec s;
    s.conv = 'g';
    s.precision = precision;
    s.width = width;
    formatReal(out, s, v);
}

std::string formatArgs(std::string_view format, const std::vector<FormatArg>& args) {
    std::string out;
    appendFormat(out, format, args.data(), args.size());
    return out;
}

} // namespace jsem
