// The value setters and the normaliser: the mapping's cases and extremes, a
// numpy oracle of the normalising formula, each setter's colours, which
// slices each writes, and the bulk refresh against per-voxel setValue.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "jsem/Failure.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/fund/winv/AreaTestSupport.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

namespace {

using namespace zupkg::fund::winv;
using areatest::Depth;
using areatest::volume;

using areatest::range;

// One row of the mapping table: v is normalised over the range from min to max and must give
// level, a whole number from 0 to 255. The ends may be equal, or max may lie below min.
struct NormCase {
    int32_t v, min, max, level;
};

// The rows follow level = (v - min) * 255 / (max - min), rounded and held to 0..255, where only
// the divisor wraps to 32 bits. INT_MAX in (INT_MIN, INT_MAX) shows this: (2^32 - 1) * 255 / -1 is
// hugely negative and gives 0, while a wrapped dividend of -1 would give 255. With equal ends the
// division is by zero: a value below gives minus infinity and level 0, one above gives infinity
// and 255, and 0 / 0 counts as 0.
TEST(ValueNormalizer, MapsTheRangeOntoLevels) {
    const NormCase cases[] = {
        {128, 0, 255, 128},
        {-5, 0, 255, 0},
        {300, 0, 255, 255},
        {0, 0, 255, 0},
        {255, 0, 255, 255},
        {9, 10, 10, 0},
        {10, 10, 10, 0},
        {11, 10, 10, 255},
        // half to even: 42.5 gives 42, 127.5 gives 128
        {1, 0, 6, 42},
        {3, 0, 6, 128},
        {5, 0, 2, 255},
        // a downward range
        {0, 255, 0, 255},
        {255, 255, 0, 0},
        {100, 200, 0, 128},
        // the difference wraps in 32 bits: INT_MAX - INT_MIN is -1
        {0, INT_MIN, INT_MAX, 0},
        {INT_MAX, INT_MIN, INT_MAX, 0},
        {INT_MIN, INT_MIN, INT_MAX, 0},
        // INT_MAX - (-1) is INT_MIN: (INT_MIN + 1) * 255 / INT_MIN is just below 255
        {INT_MIN, -1, INT_MAX, 255},
        {-1, -1, INT_MAX, 0},
        // INT_MIN - INT_MAX is 1
        {INT_MAX, INT_MAX, INT_MIN, 0},
        {INT_MIN, INT_MAX, INT_MIN, 0},
        {INT_MAX, 0, INT_MAX, 255},
        {INT_MAX / 2, 0, INT_MAX, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + " in (" + std::to_string(c.min) + ", " + std::to_string(c.max) +
                     ")");
        // Four ways into the same mapping must agree: two ints, a vector, an instance holding its
        // range, and the grey setter. Multiplying by 0x010101 repeats the level in all three
        // colour bytes, so 128 becomes 0x808080.
        EXPECT_EQ(ZuValueNormalizerImpl::normalizeValue(c.v, c.min, c.max), c.level);
        EXPECT_EQ(ZuValueNormalizerImpl::normalizeValue(c.v, std::vector<int32_t>{c.min, c.max}), c.level);
        EXPECT_EQ(ZuValueNormalizerImpl(c.min, c.max).normalizeValue(c.v), c.level);
        EXPECT_EQ(ZuNormalizedGrayDisplayValueSetter(c.min, c.max).convertValue(c.v), c.level * 0x010101);
    }
}

// Runs 100000 samples through the C++ mapping, then sends all of them to the numpy script in one
// call and compares the results by position. The seed is fixed, so a failing sample comes back on
// the next run.
TEST(ValueNormalizer, AgreesWithNumpyOnRandomValues) {
    std::mt19937 rng(20261227);
    std::uniform_int_distribution<int32_t> any(INT_MIN, INT_MAX);
    std::uniform_int_distribution<int32_t> small(-70000, 70000);
    std::vector<double> input;
    std::vector<int32_t> ours;
    for (int i = 0; i < 100000; ++i) {
        // The four kinds of sample take turns, 25000 each. Apart from the first, which only draws
        // raw values, each adds to min, and the bounds keep those sums inside int32_t, since
        // signed overflow would be undefined behaviour in the test itself.
        int32_t min, max, v;
        switch (i % 4) {
        case 0: // anything, the difference often wrapping
            min = any(rng), max = any(rng), v = any(rng);
            break;
        case 1: // ordinary image ranges
            // Masking with 0xffff makes even a negative draw a width of 0 to 65535, so max is
            // never below min here and stays under 135536.
            min = small(rng), max = min + (small(rng) & 0xffff), v = small(rng);
            break;
        case 2: // equal ends
            // The remainder runs from -2 to 2, so v falls below, on and above the single point of
            // the range, which reaches minus infinity, 0 / 0 and infinity.
            min = max = small(rng), v = min + (small(rng) % 3);
            break;
        default: // a value near a wide range
            // Halving keeps the sums in range: min is at least -2^30 and v adds no less than
            // -2^30, which ends exactly at INT_MIN. At the top, 1073741823 twice is 2147483646,
            // one below INT_MAX.
            min = any(rng) / 2, max = min + (any(rng) & 0x7fffffff) / 2, v = min + any(rng) / 2;
        }
        // Three numbers per sample, in the order v, min, max that the script's reshape(-1, 3)
        // expects. A double holds each int32_t exactly, so the conversion loses nothing.
        input.insert(input.end(), {double(v), double(min), double(max)});
        ours.push_back(ZuValueNormalizerImpl::normalizeValue(v, min, max));
    }
    // The oracle works in 64 bits and wraps only the divisor by hand: 2^32 - 1 plus 2^31, modulo
    // 2^32, less 2^31 is -1, as in 32-bit arithmetic. rint rounds halves to even, and NaN must be
    // replaced before the clip, because clip passes NaN through and its cast to an integer has no
    // useful value.
    const std::string script = R"(
import sys
import numpy as np
a = np.array(open(sys.argv[1]).read().split(), dtype=np.float64).astype(np.int64).reshape(-1, 3)
v, mn, mx = a[:, 0], a[:, 1], a[:, 2]
diff = ((mx - mn + 2**31) % 2**32) - 2**31
with np.errstate(all='ignore'):
    d = ((v - mn).astype(np.float64) * 255.0) / diff.astype(np.float64)
r = np.rint(d)
r = np.where(np.isnan(r), 0.0, r)
r = np.clip(r, -2.0**31, 2.0**31 - 1)
r = np.clip(r, 0, 255).astype(np.int64)
print(' '.join(str(x) for x in r))
)";
    const std::vector<double> expected = testsupport::runOracle(script, input);
    // A fatal check, because the loop below indexes expected by the positions of ours.
    ASSERT_EQ(expected.size(), ours.size());
    int wrong = 0;
    // Stops after ten mismatches, so a broken formula doesn't print a hundred thousand failures.
    for (size_t i = 0; i < ours.size() && wrong < 10; ++i)
        if (ours[i] != static_cast<int32_t>(expected[i])) {
            ++wrong;
            ADD_FAILURE() << "v " << input[3 * i] << " range (" << input[3 * i + 1] << ", "
                          << input[3 * i + 2] << "): " << ours[i] << ", numpy " << expected[i];
        }
}

// The setter keeps the caller's array and not a copy: changing (*r)[1] from 255 to 100 moves 100
// from level 100 to level 255 with no call on the setter. getMinMaxValues hands back the same
// pointer, also after setMinMaxValues. Over (0, 50), 25 gives 127.5, which rounds to the even 128.
TEST(ValueNormalizer, SharesItsRangeArray) {
    ZuRange r = range(0, 255);
    ZuNormalizedGrayDisplayValueSetter grey(r);
    EXPECT_EQ(grey.getMinMaxValues(), r);
    EXPECT_EQ(grey.normalizeValue(100), 100);
    (*r)[1] = 100;
    EXPECT_EQ(grey.normalizeValue(100), 255);
    ZuRange other = range(0, 50);
    grey.setMinMaxValues(other);
    EXPECT_EQ(grey.getMinMaxValues(), other);
    EXPECT_EQ(grey.normalizeValue(25), 128);
}

// Scans a whole volume for its smallest and largest value, as int32_t. The integer rows have
// ranges that leave out 0 where no voxel holds it, as in the row of sevens; the double rows don't,
// so 7.9 as the largest value gives (0, 7) and -7.9 as the smallest gives (-7, 0).
TEST(ValueNormalizer, ObtainsTheRangeFromTheDepthLimitsOn) {
    struct Case {
        const char* name;
        Depth depth;
        std::vector<double> values;
        int32_t min, max;
    };
    const Case cases[] = {
        {"all 7", Depth::BP8, {7}, 7, 7},
        {"signed 8", Depth::BP8, {-3, 5, 100}, -3, 100},
        {"16", Depth::BP16, {-300, 7, 30000}, -300, 30000},
        {"32", Depth::BP32, {INT_MIN, 0, 12}, INT_MIN, 12},
        // the double limits are 0 and 0, so the range holds 0; values truncate
        {"doubles", Depth::BP64D, {2.5, 7.9, 3}, 0, 7},
        {"negative doubles", Depth::BP64D, {-2.5, -7.9}, -7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = volume(3, 2, 2, c.depth, c.values);
        ZuRange r = ZuValueNormalizerImpl::obtainMinMaxValues(*v);
        EXPECT_EQ(*r, (std::vector<int32_t>{c.min, c.max}));
        EXPECT_EQ(*ZuNormalizedGrayDisplayValueSetter(*v).getMinMaxValues(), *r);
    }
}

// --- each setter's colours, written through an area ---

using Factory = std::function<std::shared_ptr<ZuValueSetter>()>;

// setter is a factory, so a row builds its own setter when it is run and shares no state with
// other rows. colour is the expected pixel, with red in the low byte.
struct ColourCase {
    const char* name;
    Factory setter;
    int32_t value;
    uint32_t colour;
};

// The mask is ANDed with the finished grey colour: 0xff keeps only the red byte, so 128 gives 0x80
// and not 0x808080, and -1 has every bit set and changes nothing.
std::shared_ptr<ZuValueSetter> maskedGrey(int32_t mask) {
    auto s = std::make_shared<ZuMaskableNormalizedGrayDisplayValueSetter>(0, 255);
    s->setBitMask(mask);
    return s;
}

// Each helper takes the ends of a range and returns a factory. The inner lambda captures by copy,
// since a and b are gone by the time the factory is called.
TEST(ValueSetters, TurnValuesIntoColours) {
    auto grey = [](int32_t a, int32_t b) {
        return [=] { return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(a, b); };
    };
    auto p2 = [](int32_t a, int32_t b) {
        return [=] { return std::make_shared<ZuPseudoColor2DisplayValueSetter>(range(a, b)); };
    };
    // Reversed mirrors the range: over (0, 100), 90 must give the colour that pseudo 2 gives 10,
    // and 50 keeps its colour. The pseudo 3 rows mirror it too, with 30 matching pseudo 2 of 70.
    auto p2r = [](int32_t a, int32_t b) {
        return [=] { return std::make_shared<ZuPseudoColor2ReversedDisplayValueSetter>(range(a, b)); };
    };
    auto p3 = [](int32_t a, int32_t b) {
        return [=] { return std::make_shared<ZuPseudoColor3DisplayValueSetter>(range(a, b)); };
    };
    // By the formula in the rows, t = 10 + (90 - v) * 8 / 9 and the level is t * 255 / 90. So 0
    // gives t = 90 and level 255, the red end, and 90 gives t = 10 and level 28.33, the blue end.
    // Values above the range stay blue, but those below it turn black.
    auto p4 = [](int32_t a, int32_t b) {
        return [=] { return std::make_shared<ZuPseudoColor4DisplayValueSetter>(range(a, b)); };
    };
    // Takes no range. The rows fit two bits per channel, red lowest, each step worth 0x55: 6 is
    // binary 000110, so red is 2 * 0x55 = 0xaa, green 0x55 and blue 0. Bits above the sixth drop
    // out, so 64 gives 0 and -1 the same white as 63.
    Factory p1 = [] { return std::make_shared<ZuPseudoColor1DisplayValueSetter>(); };
    Factory direct = [] { return std::make_shared<ZuDirectDisplayValueSetter>(); };
    // Rainbow levels worked out by hand: red low byte, blue bits 16-23.
    const ColourCase cases[] = {
        {"grey 128", grey(0, 255), 128, 0x808080},
        {"grey -5", grey(0, 255), -5, 0},
        {"grey 300", grey(0, 255), 300, 0xffffff},
        {"grey flat 9", grey(10, 10), 9, 0},
        {"grey flat 10", grey(10, 10), 10, 0},
        {"grey flat 11", grey(10, 10), 11, 0xffffff},
        {"masked grey red only", [] { return maskedGrey(0xff); }, 128, 0x80},
        {"masked grey all bits", [] { return maskedGrey(-1); }, 128, 0x808080},
        {"masked grey green", [] { return maskedGrey(0xff00); }, 255, 0xff00},
        {"pseudo 1 of 63", p1, 63, 0xffffff},
        {"pseudo 1 of 64", p1, 64, 0},
        {"pseudo 1 of 21", p1, 21, 0x555555},
        {"pseudo 1 of 6", p1, 6, 0x0055aa},
        {"pseudo 1 of -1", p1, -1, 0xffffff},
        {"pseudo 2 of 0", p2(0, 255), 0, 0},
        {"pseudo 2 of 255", p2(0, 255), 255, 0x0000ff},
        {"pseudo 2 below", p2(0, 255), -40, 0},
        {"pseudo 2 above", p2(0, 255), 900, 0x0000ff},
        // level 25.5: red (85/3 - 25.5) * 4.5 = 12.75, blue 255
        {"pseudo 2 of 10", p2(0, 100), 10, 0xff000d},
        // level 76.5: green (76.5 - 85/3) * 4.5 = 216.75, blue 255
        {"pseudo 2 of 30", p2(0, 100), 30, 0xffd900},
        // level 127.5: green 255, blue (425/3 - 127.5) * 4.5 = 63.75
        {"pseudo 2 of 50", p2(0, 100), 50, 0x40ff00},
        // level 178.5: red (178.5 - 425/3) * 4.5 = 165.75, green 255
        {"pseudo 2 of 70", p2(0, 100), 70, 0x00ffa6},
        // level 229.5: red 255, green (255 - 229.5) * 4.5 = 114.75
        {"pseudo 2 of 90", p2(0, 100), 90, 0x0073ff},
        {"reversed 0", p2r(0, 255), 0, 0x0000ff},
        {"reversed 255", p2r(0, 255), 255, 0},
        {"reversed 90", p2r(0, 100), 90, 0xff000d},
        {"reversed 50", p2r(0, 100), 50, 0x40ff00},
        {"pseudo 3 of 0", p3(0, 255), 0, 0x0000ff},
        {"pseudo 3 of 255", p3(0, 255), 255, 0},
        {"pseudo 3 of 30", p3(0, 100), 30, 0x00ffa6},
        {"pseudo 3 of 70", p3(0, 100), 70, 0xffd900},
        {"pseudo 4 of -1", p4(0, 90), -1, 0},
        {"pseudo 4 of 0", p4(0, 90), 0, 0x0000ff},
        // level 255 / 9: the blue end
        {"pseudo 4 of 90", p4(0, 90), 90, 0xff0000},
        {"pseudo 4 of 500", p4(0, 90), 500, 0xff0000},
        // t = 10 + (90 - 45) * 8 / 9 = 50: level 141.67, green 255 and blue 0
        {"pseudo 4 of 45", p4(0, 90), 45, 0x00ff00},
        {"direct", direct, 0x123456, 0x123456},
    };
    // One slice only, so the write at z 0 is on the current slice, which the grey setters need
    // before they touch the display.
    auto v = volume(2, 2, 1, Depth::BP32, {0});
    ZuVoxelArea area(v);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        area.setValueSetter(c.setter());
        area.setValue(1, 1, 0, c.value);
        EXPECT_EQ(static_cast<uint32_t>(area.getDisplayValue(1, 1)), c.colour);
        // a display setter leaves the volume alone
        EXPECT_EQ(area.getValue(1, 1, 0), 0);
    }
}

// With slice 1 current, a write to slice 2 must leave the display alone for the two grey setters
// and change it for the rest. A write to slice 1 must show for all of them.
TEST(ValueSetters, GreyWritesOnlyTheCurrentSliceTheOthersAnySlice) {
    struct Case {
        const char* name;
        Factory setter;
        bool anySlice;
    };
    const Case cases[] = {
        {"grey", [] { return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(0, 255); }, false},
        {"masked grey", [] { return std::make_shared<ZuMaskableNormalizedGrayDisplayValueSetter>(0, 255); },
         false},
        {"direct display", [] { return std::make_shared<ZuDirectDisplayValueSetter>(); }, true},
        {"direct", [] { return std::make_shared<ZuDirectValueSetter>(); }, true},
        {"pseudo 1", [] { return std::make_shared<ZuPseudoColor1DisplayValueSetter>(); }, true},
        {"pseudo 2", [] { return std::make_shared<ZuPseudoColor2DisplayValueSetter>(range(0, 255)); }, true},
        {"reversed", [] { return std::make_shared<ZuPseudoColor2ReversedDisplayValueSetter>(range(0, 255)); },
         true},
        {"pseudo 3", [] { return std::make_shared<ZuPseudoColor3DisplayValueSetter>(range(0, 255)); }, true},
        {"pseudo 4", [] { return std::make_shared<ZuPseudoColor4DisplayValueSetter>(range(0, 255)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = volume(3, 3, 3, Depth::BP32, {0});
        ZuVoxelArea area(v, c.setter());
        area.fixZ(1);
        // A marker colour that none of these setters gives for 200, so a changed pixel proves a
        // write: grey, for instance, gives 0xc8c8c8.
        area.setDisplayValue(2, 2, 0x777777);
        area.setValue(2, 2, 2, 200);
        EXPECT_EQ(area.getDisplayValue(2, 2) != 0x777777, c.anySlice);
        // Puts the marker back, or the setters that already wrote from slice 2 would pass the next
        // check without writing again.
        area.setDisplayValue(2, 2, 0x777777);
        area.setValue(2, 2, 1, 200);
        EXPECT_NE(area.getDisplayValue(2, 2), 0x777777);
        area.setValue(2, 2, 200); // the current slice
        EXPECT_NE(area.getDisplayValue(2, 2), 0x777777);
    }
}

// The duplicating setter stores the raw value in the volume and passes the write on to the setter
// it wraps, whose own rules still decide the display. The direct setter puts the raw value in
// both.
TEST(ValueSetters, MemorySettersWriteTheVolumeToo) {
    auto v = volume(3, 2, 2, Depth::BP16, {0});
    ZuVoxelArea area(v, std::make_shared<ZuNormalizedGrayDisplayValueSetter>(0, 100));
    area.setValueSetter(std::make_shared<ZuMemoryValueDuplicationValueSetter>(
        std::make_shared<ZuNormalizedGrayDisplayValueSetter>(0, 100)));
    // Stored as 50, shown as 50 * 255 / 100 = 127.5, rounded to 128.
    area.setValue(1, 1, 0, 50);
    EXPECT_EQ(v->getValue(1, 1, 0), 50);
    EXPECT_EQ(area.getDisplayValue(1, 1), 128 * 0x010101);
    // another slice: the volume, not the grey display
    area.setValue(2, 0, 1, 100);
    EXPECT_EQ(v->getValue(2, 0, 1), 100);
    EXPECT_EQ(area.getDisplayValue(2, 0), 0);

    area.setValueSetter(std::make_shared<ZuDirectValueSetter>());
    // Slice 1 is not the current one, yet the raw value still lands in the display, unlike the
    // wrapped grey above.
    area.setValue(0, 1, 1, 0x1234);
    EXPECT_EQ(v->getValue(0, 1, 1), 0x1234);
    EXPECT_EQ(area.getDisplayValue(0, 1), 0x1234);
}

// Bad parts are accepted when a setter is built or installed and are refused only when a value is
// written or normalised. Each refusal must leave the data as it was.
TEST(ValueSetters, RefuseBrokenParts) {
    auto v = volume(3, 2, 1, Depth::BP8, {1, 2, 3});
    ZuVoxelArea area(v);
    area.setValueSetter(std::make_shared<ZuMemoryValueDuplicationValueSetter>(nullptr));
    // The voxel must still hold 1 afterwards, so the missing inner setter has to be noticed before
    // the volume is written.
    EXPECT_THROW(area.setValue(0, 0, 0, 5), jsem::NullReference);
    EXPECT_EQ(v->getValue(0, 0, 0), 1);

    // Ranges with one element or none, where two are needed. Building these setters must succeed;
    // the IndexError belongs to the first use.
    const Factory shortRanged[] = {
        [] {
            return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(
                std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{5}));
        },
        [] {
            return std::make_shared<ZuMaskableNormalizedGrayDisplayValueSetter>(
                std::make_shared<std::vector<int32_t>>());
        },
        [] {
            return std::make_shared<ZuPseudoColor2DisplayValueSetter>(
                std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{5}));
        },
        [] {
            return std::make_shared<ZuPseudoColor2ReversedDisplayValueSetter>(
                std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{5}));
        },
        [] {
            return std::make_shared<ZuPseudoColor3DisplayValueSetter>(
                std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{5}));
        },
        [] {
            return std::make_shared<ZuPseudoColor4DisplayValueSetter>(
                std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{5}));
        },
    };
    for (const auto& make : shortRanged) {
        area.setValueSetter(make());
        area.setDisplayValue(0, 0, 0x42);
        EXPECT_THROW(area.setValue(0, 0, 0, 5), jsem::IndexError);
        // The bulk refresh reads the range by its own route and must fail in the same way, with
        // the marker 0x42 still in place after both attempts.
        EXPECT_THROW(area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr), jsem::IndexError);
        EXPECT_EQ(area.getDisplayValue(0, 0), 0x42);
    }
    EXPECT_THROW(ZuValueNormalizerImpl::normalizeValue(1, std::vector<int32_t>{1}), jsem::IndexError);
    EXPECT_THROW(ZuValueNormalizerImpl(ZuRange()).normalizeValue(1), jsem::NullReference);
    // coordinates outside the buffers fail there
    area.setValueSetter(std::make_shared<ZuPseudoColor1DisplayValueSetter>());
    // Row 2 is one past the last: 0 + 3 * 2 is index 6 in a display of six pixels.
    EXPECT_THROW(area.setValue(0, 2, 0, 1), jsem::IndexError);
    area.setValueSetter(std::make_shared<ZuDirectValueSetter>());
    // Column 3 is past the width, though 3 + 3 * 0 is still an index inside a flat buffer of six
    // pixels, so a check on the buffer's length alone would miss it.
    EXPECT_THROW(area.setValue(3, 0, 0, 1), jsem::Failure);
}

// --- the bulk refresh gives what per-voxel setValue gives ---

// A grey setter with a mapping of its own: the refresh must call it.
class Banded : public ZuNormalizedGrayDisplayValueSetter {
public:
    // The base class needs a range, but convertValue below doesn't use it. A refresh that applied
    // the base mapping directly would produce greys and differ from the per-voxel result.
    Banded() : ZuNormalizedGrayDisplayValueSetter(-100, 100) {}
    // Odd values turn green and even ones red. The lowest bit also tells odd from even for
    // negative values, where v % 2 would give -1.
    int32_t convertValue(int32_t v) const override { return v & 1 ? 0x00ff00 : 0x0000ff; }
};

// Runs every depth with every setter. One area is filled by the bulk refresh and the other voxel
// by voxel through setValue, and their displays must match exactly on both slices. A faster path
// in the refresh must therefore keep each setter's rounding, clamping and overrides.
TEST(ValueSetters, BulkRefreshEqualsPerVoxelSetValue) {
    const Factory setters[] = {
        [] { return std::make_shared<ZuDirectDisplayValueSetter>(); },
        [] { return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(-1000, 20000); },
        [] { return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(30, 30); },
        [] { return maskedGrey(0xff00ff); },
        [] { return std::make_shared<ZuPseudoColor1DisplayValueSetter>(); },
        [] { return std::make_shared<ZuPseudoColor2DisplayValueSetter>(range(-100, 120)); },
        [] { return std::make_shared<ZuPseudoColor2ReversedDisplayValueSetter>(range(-100, 120)); },
        [] { return std::make_shared<ZuPseudoColor3DisplayValueSetter>(range(-30000, 30000)); },
        [] { return std::make_shared<ZuPseudoColor4DisplayValueSetter>(range(0, 90)); },
        [] { return std::make_shared<Banded>(); },
        [] {
            return std::make_shared<ZuMemoryValueDuplicationValueSetter>(
                std::make_shared<ZuNormalizedGrayDisplayValueSetter>(-50, 50));
        },
    };
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> dist(-40000, 40000);
    std::vector<double> values(300 * 250 * 2);
    for (auto& x : values)
        x = dist(rng) / 3.0;
    const Depth depths[] = {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP32, Depth::BP64D};
    for (Depth depth : depths)
        for (size_t s = 0; s < std::size(setters); ++s) {
            SCOPED_TRACE(toString(depth) + " setter " + std::to_string(s));
            auto v = volume(300, 250, 2, depth, values);
            // The two areas need separate volumes, because the duplicating setter writes to the
            // volume as well as to the display.
            auto bulk = std::make_shared<areatest::ZuMemoryVoxelBufferm>(*v);
            auto setter = setters[s]();
            ZuVoxelArea byRefresh(bulk, setter);
            ZuVoxelArea byVoxel(v, setter);
            for (int32_t z = 0; z < 2; ++z) {
                // Both areas must move to slice z first: the refresh works on the current slice,
                // and the grey setters ignore writes to any other.
                byRefresh.fixZ(z);
                byVoxel.fixZ(z);
                byRefresh.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
                for (int32_t y = 0; y < 250; ++y)
                    for (int32_t x = 0; x < 300; ++x)
                        setter->setValue(byVoxel, x, y, z, v->getValue(x, y, z));
                ASSERT_EQ(byRefresh.displayBuffer(), byVoxel.displayBuffer());
            }
            // Samples every 97th voxel of both volumes, turning a flat index into coordinates:
            // 75078 gives x 78, y 0, z 1. Each voxel was only rewritten with its own value, so the
            // volumes must still agree.
            for (int32_t i = 0; i < 300 * 250 * 2; i += 97)
                ASSERT_EQ(bulk->getValue(i % 300, i / 300 % 250, i / 75000),
                          v->getValue(i % 300, i / 300 % 250, i / 75000));
        }
}

// Passing a box limits the refresh to its pixels, where nullptr covers the whole slice. Pixels
// inside must hold the grey of their voxel and those outside the colour they had before.
TEST(ValueSetters, RefreshOfASmallBoxTouchesOnlyIt) {
    const Depth depths[] = {Depth::BP8, Depth::BP16, Depth::BP32, Depth::BP64D};
    for (Depth depth : depths) {
        SCOPED_TRACE(toString(depth));
        auto v = volume(6, 5, 1, depth, {-7, 3, 100, 12, 55, -90, 21});
        ZuVoxelArea area(v, std::make_shared<ZuNormalizedGrayDisplayValueSetter>(-100, 100));
        // One marker per pixel of the 6 by 5 slice. Its level, 66, is the grey of none of the
        // listed values over (-100, 100), so an untouched pixel can't pass for a refreshed one.
        std::vector<uint32_t> before(30, 0x424242);
        // Overwrites the display after the area is built, so whatever the constructor drew there
        // can't affect the result.
        area.displayBuffer() = before;
        const ZuBBox2i box(1, 2, 3, 3);
        area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(&box);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                // box.includes decides which pixels count as inside, so the expectation follows
                // the box's own treatment of its edges. For a voxel of -7 the level is 93 * 255 /
                // 200 = 118.575, rounded to 119, and the pixel 0x777777.
                const uint32_t expected = box.includes(x, y)
                                              ? static_cast<uint32_t>(ZuValueNormalizerImpl::normalizeValue(
                                                                          v->getValue(x, y, 0), -100, 100) *
                                                                      0x010101)
                                              : 0x424242u;
                EXPECT_EQ(area.displayBuffer()[static_cast<size_t>(x + 6 * y)], expected) << x << "," << y;
            }
    }
}

} // namespace
