// The text of a real in a row's line: the formatter's "%[width].[precision]g"
// done without parsing the format for every value, with the formatter's own
// results (digits rounded half up from the shortest decimal, trailing zeros
// kept, plain notation for zero and for rounded magnitudes in [10^-4,
// 10^precision)). Any other format goes to the formatter itself.
#pragma once

#include <string>

namespace zupkg::fund::csd {

void appendRealText(std::string& out, double v, const std::string& format);

} // namespace zupkg::fund::csd
