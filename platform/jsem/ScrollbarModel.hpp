// The platform's scrollbar arithmetic: the maximum includes the visible
// amount, so the value runs from minimum to maximum - visible. A maximum not
// above the minimum becomes minimum + 1, the span is capped at INT_MAX, the
// visible amount is kept in 1 .. span and the value is clamped into range.
// Maxima are taken in 64 bits, so that max + visible of a 32-bit image's
// INT_MAX does not overflow. A toolkit bar shows the model with the range
// (minimum, largestValue()) and the visible amount as its page step.
#pragma once

#include <cstdint>

namespace jsem {

class ScrollbarModel {
public:
    ScrollbarModel() = default;
    ScrollbarModel(int32_t value, int32_t visible, int32_t minimum, int64_t maximum);

    void setValues(int32_t value, int32_t visible, int32_t minimum, int64_t maximum);
    // Clamped into minimum .. maximum - visible.
    void setValue(int32_t value);

    int32_t value() const { return value_; }
    int32_t visibleAmount() const { return visible_; }
    int32_t minimum() const { return minimum_; }
    int32_t maximum() const { return maximum_; }
    // The largest value the model takes: maximum - visible.
    int32_t largestValue() const { return maximum_ - visible_; }

private:
    int32_t value_ = 0;
    int32_t visible_ = 10;
    int32_t minimum_ = 0;
    int32_t maximum_ = 100;
};

} // namespace jsem
