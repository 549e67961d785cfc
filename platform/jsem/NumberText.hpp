// A real written without a format: the shortest decimal text that reads back
// to the same value, with at least one digit after the point, plain from
// 10^-3 up to below 10^7 and "d.dddE[-]n" outside ("1.0E-4", "1.0E7",
// "9999999.0", "-0.0", "NaN", "Infinity", "-Infinity"). A float uses the
// shortest text of the float itself, not of its widened double. The digits
// are the closest of the shortest; where the shortest has one digit, the
// closest decimal of one or two digits that reads back (the smallest
// subnormals: 4.9E-324 and 9.9E-324 for doubles, 1.4E-45 for floats).
#pragma once

#include <string>

namespace jsem {

std::string numberText(double v);
std::string numberText(float v);

} // namespace jsem
