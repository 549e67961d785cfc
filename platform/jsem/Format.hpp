// The platform's printf-style formatter, for the conversions the toolkit uses:
// %d %s %x %X %f %e %g %c %b %n %%, with width, precision and the flags
// '-', '0', ',', '+' and ' '. It is not C's printf: rounding is half-up on
// the shortest decimal digits of the value ("%1.2g" of 0.125 is "0.13"),
// %g's precision counts significant digits and keeps trailing zeros, plain
// notation is used for zero and for rounded magnitudes in [10^-4,
// 10^precision), "d.ddde+nn" otherwise. %x of a negative integer shows the
// two's complement of the argument's own width. Nothing depends on the C
// locale. A bad format or an argument of the wrong kind raises InvalidArgument.
#pragma once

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

template <class... A> std::string format(std::string_view fmt, const A&... args) {
    return formatArgs(fmt, std::vector<FormatArg>{FormatArg(args)...});
}

} // namespace jsem
