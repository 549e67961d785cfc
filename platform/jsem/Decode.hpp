// Number text to number. The grammar is checked here first; raw input never
// reaches std::from_chars (which would take "inf", "nan(...)" and refuse "+").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace jsem {

// Integer decoding: an optional sign, then "0x", "0X" or "#" for hexadecimal,
// a leading "0" followed by more characters for octal, else decimal; at least
// one digit; no blanks. Absent when malformed or outside lo .. hi. Digits
// are ASCII; the range check is exact down to the most negative value
// ("-0x80" fits -128 .. 127). "08" is malformed (a bad octal digit).
std::optional<int64_t> decodeInteger(std::string_view text, int64_t lo, int64_t hi);

// Plain decimal integer: an optional sign and decimal digits only. Absent when
// malformed or outside lo .. hi.
std::optional<int64_t> parseDecimal(std::string_view text, int64_t lo, int64_t hi);

// The real grammar: characters of code 32 or less trimmed at both ends; an
// optional sign; "NaN" or "Infinity"; or a decimal significand with optional
// exponent, or a hexadecimal significand with a mandatory binary exponent;
// each with an optional type letter f, F, d or D at the end. The value is the
// nearest double (or float, read directly, never through a double); a value
// that rounds beyond the range is an infinity and one that rounds below the
// smallest magnitude a zero, both with the text's sign. "inf", "nan", "NaNf" and "Infinityd" are
// malformed.
std::optional<double> parseDouble(std::string_view text);
std::optional<float> parseFloat(std::string_view text);

// The same, raising NumberFormatError with the message
// 'For input string: "<text>"'. For the reals <text> is the trimmed text and
// an empty one gives "empty String"; the integers quote the text as given
// ('For input string: ""' for an empty one).
int32_t parseIntOrThrow(std::string_view text);  // plain decimal, 32-bit range
int64_t parseLongOrThrow(std::string_view text); // plain decimal, 64-bit range
double parseDoubleOrThrow(std::string_view text);
float parseFloatOrThrow(std::string_view text);

} // namespace jsem
