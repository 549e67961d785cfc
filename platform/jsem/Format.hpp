// The platform's printf-style formatter, for the conversions the toolkit uses:
// %d %s %x %X %f %e %g %c %b %n %%, with width, precision and the flags
// '-', '0', ',', '+' and ' '. It is not C's printf: rounding is half-up on
// the shortest decimal digits of the value ("%1.2g" of 0.125 is "0.13"),
// %g's precision counts significant digits and keeps trailing zeros, plain
// notation is used for zero and for rounded magnitudes in [10^-4,
// 10^precision), "d.ddde+nn" otherwise. %x of a negative integer shows the
// two's complement of the argument's own width. Nothing depends on the C
// locale. A bad format or an argument of the wrong kind raises InvalidArgument.
//
// The rest follows the platform's formatter:
// - A specifier is %[index$][flags][width][.precision]conversion; "%2$s"
//   takes the second argument, "%<s" the one the previous specifier took;
//   plain specifiers take the arguments in order, whatever the indexed ones.
// - %s (%S) gives any argument's text: reals as numberText (a float as the
//   float's own text), integers in decimal, true/false, "null" for none; the
//   precision cuts the text to that many characters (UTF-16 units, a pair is
//   never split). %b (%B) gives true/false of a truth value, "false" for
//   none and "true" for anything else. %c (%C) takes a character or an
//   integer code point (up to 32 bits), written in UTF-8.
// - %d, %x, %X, %o take integers only. %f, %e, %E, %g, %G take reals only; a
//   float is formatted as its widened double. NaN and the infinities give
//   "NaN", "Infinity" and "-Infinity" ('+' gives "+Infinity"), padded with
//   blanks even under '0'. -0.0 keeps its sign. An absent argument ("null")
//   prints "null" (cut to the precision, as any text) for every conversion
//   but %b.
// - The upper-case conversions upper-case the whole field (ASCII only).
// - Width counts characters (UTF-16 units); '0' pads with zeros after the
//   sign (and after "0x" of '#'); ',' groups the integer digits by three with
//   ','; grouping separators are not put into the zero padding. The decimal
//   point is '.' (the English default locale).
// - The flag checks are the platform's: '-' or '0' need a width, '-' with
//   '0' and '+' with ' ' are refused, %s %b %c take only '-', %x %o refuse
//   '+', ' ' and ',', %e refuses ',', %g refuses '#', %d refuses '#', and a
//   precision is refused for %d %x %o %c %% %n. %% takes '-' and a width, %n
//   nothing. Extra arguments are ignored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jsem {

class FormatArg {
public:
    enum class Kind { Integer, Real, Text, Boolean, Character, Null };

    FormatArg(int8_t v) : kind_(Kind::Integer), bits_(8), i_(v) {}
    FormatArg(int16_t v) : kind_(Kind::Integer), bits_(16), i_(v) {}
    FormatArg(int32_t v) : kind_(Kind::Integer), bits_(32), i_(v) {}
    FormatArg(int64_t v) : kind_(Kind::Integer), bits_(64), i_(v) {}
    FormatArg(long long v) : kind_(Kind::Integer), bits_(64), i_(static_cast<int64_t>(v)) {}
    // Unsigned values are held as 64-bit integers: a value of 2^63 or more
    // shows its two's complement bits with %x and a negative number with %d.
    FormatArg(unsigned int v) : kind_(Kind::Integer), bits_(64), i_(static_cast<int64_t>(v)) {}
    FormatArg(unsigned long v) : kind_(Kind::Integer), bits_(64), i_(static_cast<int64_t>(static_cast<uint64_t>(v))) {}
    FormatArg(unsigned long long v)
        : kind_(Kind::Integer), bits_(64), i_(static_cast<int64_t>(static_cast<uint64_t>(v))) {}
    FormatArg(float v) : kind_(Kind::Real), f_(static_cast<double>(v)), isFloat_(true), fv_(v) {}
    FormatArg(double v) : kind_(Kind::Real), f_(v) {}
    FormatArg(bool v) : kind_(Kind::Boolean), i_(v ? 1 : 0) {}
    FormatArg(char v) : kind_(Kind::Character), i_(static_cast<unsigned char>(v)) {}
    FormatArg(const char* v) : kind_(v ? Kind::Text : Kind::Null), s_(v ? v : "") {}
    FormatArg(std::string v) : kind_(Kind::Text), s_(std::move(v)) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), s_(v) {}

    Kind kind() const { return kind_; }
    int bits() const { return bits_; }
    int64_t integer() const { return i_; }
    double real() const { return f_; }
    bool isFloat() const { return isFloat_; }
    float floatValue() const { return fv_; }
    const std::string& text() const { return s_; }

private:
    Kind kind_;
    int bits_ = 0;
    int64_t i_ = 0;
    double f_ = 0;
    bool isFloat_ = false;
    float fv_ = 0;
    std::string s_;
};

std::string formatArgs(std::string_view format, const std::vector<FormatArg>& args);

// The same onto the end of out (nothing is appended when the format fails).
void appendFormat(std::string& out, std::string_view format, const FormatArg* args, size_t count);

// What "%<width>.<precision>g" appends for v (a negative width is none, a
// precision of 0 counts as 1), with no format to parse: for callers that
// write many reals with one format.
void appendGeneralReal(std::string& out, double v, int precision, int width = -1);

template <class... A> std::string format(std::string_view fmt, const A&... args) {
    const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
    std::string out;
    appendFormat(out, fmt, list.data(), list.size());
    return out;
}

} // namespace jsem
