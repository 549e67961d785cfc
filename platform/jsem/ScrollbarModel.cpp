/*
 * Normalises the range from its lower end up, so that the final clamp of the value has bounds in
 * order.
 */
#include "jsem/ScrollbarModel.hpp"

#include <algorithm>
#include <limits>

namespace jsem {

ScrollbarModel::ScrollbarModel(int32_t value, int32_t visible, int32_t minimum, int64_t maximum) {
    setValues(value, visible, minimum, maximum);
}

void ScrollbarModel::setValues(int32_t value, int32_t visible, int32_t minimum, int64_t maximum) {
    constexpr int64_t intMax = std::numeric_limits<int32_t>::max();
    // minimum + 1 must still be an int.
    if (minimum == intMax) minimum = static_cast<int32_t>(intMax - 1);
    if (maximum <= minimum) maximum = int64_t{minimum} + 1;
    // With minimum -10 and maximum 2147483647 the maximum drops to 2147483637; a positive minimum
    // can still leave it above INT_MAX, which the next line cuts.
    if (maximum - minimum > intMax) maximum = int64_t{minimum} + intMax;
    maximum = std::min(maximum, intMax);
    const int64_t span = maximum - minimum;
    int64_t v = std::clamp<int64_t>(visible, 1, span);
    minimum_ = minimum;
    maximum_ = static_cast<int32_t>(maximum);
    visible_ = static_cast<int32_t>(v);
    // Last, because the clamp reads the three fields just stored.
    setValue(value);
}

void ScrollbarModel::setValue(int32_t value) {
    value_ = std::clamp(value, minimum_, largestValue());
}

} // namespace jsem
