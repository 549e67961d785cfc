#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "jsem/ScrollbarModel.hpp"

namespace {

struct BarCase {
    int32_t value, visible, minimum;
    int64_t maximum;
    int32_t wantValue, wantVisible, wantMinimum, wantMaximum;
};

TEST(ScrollbarModel, ClampsLikeThePlatform) {
    const BarCase cases[] = {
        // A slice bar of three slices: values 0 .. 2.
        {0, 1, 0, 3, 0, 1, 0, 3},
        {5, 1, 0, 3, 2, 1, 0, 3},
        // One slice: the single value 0.
        {0, 1, 0, 1, 0, 1, 0, 1},
        // An 8-wide image's ROI bar: 11 becomes 7.
        {11, 1, 1, 8, 7, 1, 1, 8},
        // A maximum not above the minimum becomes minimum + 1.
        {4, 1, 5, 5, 5, 1, 5, 6},
        {4, 1, 5, -3, 5, 1, 5, 6},
        // Grey bars of a 0..1000 image: maximum 1001.
        {1000, 1, 0, 1001, 1000, 1, 0, 1001},
        {-7, 1, 0, 1001, 0, 1, 0, 1001},
        // The visible amount is kept within 1 .. span.
        {3, 0, 0, 10, 3, 1, 0, 10},
        {3, 50, 0, 10, 0, 10, 0, 10},
        // INT_MAX + 1 from a 32-bit image: no overflow, the span capped.
        {INT_MAX, 1, 0, int64_t{INT_MAX} + 1, INT_MAX - 1, 1, 0, INT_MAX},
        {0, 1, INT_MIN, int64_t{INT_MAX} + 1, -2, 1, INT_MIN, -1},
        {INT_MAX, 1, INT_MAX, int64_t{INT_MAX} + 1, INT_MAX - 1, 1, INT_MAX - 1, INT_MAX},
    };
    for (const BarCase& c : cases) {
        const jsem::ScrollbarModel m(c.value, c.visible, c.minimum, c.maximum);
        SCOPED_TRACE(testing::Message() << "value " << c.value << " visible " << c.visible << " range "
                                        << c.minimum << ".." << c.maximum);
        EXPECT_EQ(m.value(), c.wantValue);
        EXPECT_EQ(m.visibleAmount(), c.wantVisible);
        EXPECT_EQ(m.minimum(), c.wantMinimum);
        EXPECT_EQ(m.maximum(), c.wantMaximum);
        EXPECT_EQ(m.largestValue(), c.wantMaximum - c.wantVisible);
    }
}

TEST(ScrollbarModel, SetValueStaysInRange) {
    jsem::ScrollbarModel m(0, 1, 0, 3);
    m.setValue(2);
    EXPECT_EQ(m.value(), 2);
    m.setValue(3);
    EXPECT_EQ(m.value(), 2);
    m.setValue(-1);
    EXPECT_EQ(m.value(), 0);
}

} // namespace
