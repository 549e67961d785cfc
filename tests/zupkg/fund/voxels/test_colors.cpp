// Packed colours: channels, packing, luminance, the colour spaces, every
// pseudo-colour map and its inverse, colour volumes and the default model.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "jsem/NumberText.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"

using namespace voxeltest;
using M = ZuVoxelMacro;

namespace {

// Red takes the lowest byte, so rgb(10, 20, 30) is 0x1e140a. Nothing is masked here: arguments
// must lie in 0 to 255, or they spill into the next channel.
int32_t rgb(int32_t r, int32_t g, int32_t b) {
    return r | g << 8 | b << 16;
}

const int32_t kRed = 0xff, kGreen = 0xff00, kBlue = 0xff0000, kWhite = 0xffffff;

} // namespace

TEST(Colors, Channels) {
    // From the top byte down this holds alpha 0x80, blue 0xc0, green 0xe0 and red 0xf0. The top
    // bit is set, so the word is negative as an int32_t and a sign-carrying shift would spoil
    // alpha.
    const int32_t v = static_cast<int32_t>(0x80c0e0f0u);
    EXPECT_EQ(M::int2red(v), 0xf0);
    EXPECT_EQ(M::int2green(v), 0xe0);
    EXPECT_EQ(M::int2blue(v), 0xc0);
    EXPECT_EQ(M::int2alpha(v), 0x80); // a zero-filling shift: not negative
    EXPECT_EQ(M::int2band1(v), 0xf0);
    EXPECT_EQ(M::int2band2(v), 0xe0);
    EXPECT_EQ(M::int2band3(v), 0xc0);
    EXPECT_EQ(M::int2band4(v), 0x80);
    const int32_t expected[] = {0xf0, 0xe0, 0xc0, 0x80};
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(M::int2rgba(v, c), expected[c]);
    // Channel numbers outside 0 to 3 select nothing and give the whole word back.
    EXPECT_EQ(M::int2rgba(v, 7), v);
    EXPECT_EQ(M::int2rgba(v, -1), v);
    std::vector<double> out(3);
    // The result is the caller's own vector, returned by reference, so calls can be chained
    // without a copy.
    EXPECT_EQ(&M::int2rgb(v, out), &out);
    EXPECT_EQ(out, (std::vector<double>{240, 224, 192}));
    std::vector<double> tooShort(2);
    EXPECT_THROW(M::int2rgb(v, tooShort), jsem::IndexError);
    EXPECT_EQ(tooShort, (std::vector<double>{240, 224})); // written up to the failure
}

TEST(Colors, LuminanceOfThePrimaries) {
    // The weights are 0.299, 0.587 and 0.114, which add up to 1, so white stays 255. The primaries
    // give 76.245, 149.685 and 29.07 before rounding.
    EXPECT_EQ(M::int2y(kWhite), 255);
    EXPECT_EQ(M::int2y(kRed), 76);
    EXPECT_EQ(M::int2y(kGreen), 150);
    EXPECT_EQ(M::int2y(kBlue), 29);
    EXPECT_EQ(M::int2y(0), 0);
    EXPECT_EQ(M::int2y(static_cast<int32_t>(0xff000000u)), 0); // alpha plays no part
}

// Python's round() also takes halves to even, on the same double sums.
TEST(Colors, LuminanceAgreesWithPython) {
    std::ostringstream colours;
    std::vector<int32_t> values;
    for (int32_t i = 0; i < 4000; ++i) {
        // The unsigned product wraps without undefined behaviour, and the odd multiplier keeps the
        // low 24 bits distinct for all 4000 indices while scattering them over the colour cube.
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u) & 0xffffff;
        values.push_back(v);
        colours << v << "\n";
    }
    auto r = testsupport::runPython("import sys\n"
                                    "for line in sys.stdin:\n"
                                    "    v = int(line)\n"
                                    "    r, g, b = v & 255, (v >> 8) & 255, (v >> 16) & 255\n"
                                    "    print(round(0.299 * r + 0.587 * g + 0.114 * b))\n",
                                    {}, colours.str());
    // Checked first, so that a script that failed to run is reported with its own error text and
    // not as a wrong luminance.
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    for (int32_t v : values) {
        // If the script printed too few lines, the extraction fails and y keeps -1, which no
        // luminance equals.
        int32_t y = -1;
        lines >> y;
        ASSERT_EQ(M::int2y(v), y) << std::hex << v;
    }
}

TEST(Colors, Packing) {
    // The plain form masks each channel to its low byte: 300 becomes 0x2c, -1 becomes 0xff and 256
    // becomes 0.
    EXPECT_EQ(M::rgb2int(300, -1, 256), 0xff2c);
    // The safe form clamps instead: 300 and 256 become 255, and -1 becomes 0.
    EXPECT_EQ(M::rgb2intSafe(300, -1, 256), 0xff00ff);
    EXPECT_EQ(M::rgb2intSafe(10, 20, 30), rgb(10, 20, 30));
    // The four-channel form does not mask, so a red of 256 carries into the lowest bit of green.
    EXPECT_EQ(M::rgba2int(256, 0, 0, 0), 256);
    EXPECT_EQ(M::rgba2int(1, 2, 3, 255), static_cast<int32_t>(0xff030201u));
    EXPECT_EQ(M::rgba2int(0, 0, 0, 256), 0); // carries out of the word
    EXPECT_EQ(M::band2int(1, 2, 3, 4), M::rgba2int(1, 2, 3, 4));
    // A single band is reduced to its low byte and repeated in red, green and blue: 0x1c8 gives
    // 0xc8 three times, with the top byte left zero.
    EXPECT_EQ(M::band2int(0x1c8), 0xc8c8c8);
    EXPECT_EQ(M::band2int(-1), 0xffffff);

    // The vector form rounds first and clamps after, unlike the masking integer form. NaN becomes
    // 0, and values far beyond the int range end at 0 or 255 according to their sign.
    struct Case {
        std::vector<double> in;
        int32_t packed;
    } cases[] = {{{0.5, 1.5, 2.5}, rgb(0, 2, 2)}, // halves to even
                 {{-3, 255.4, 300}, rgb(0, 255, 255)},
                 {{NAN, 1e300, -1e300}, rgb(0, 255, 0)},
                 {{254.5, 253.5, 0.49}, rgb(254, 254, 0)}};
    for (const auto& c : cases)
        EXPECT_EQ(M::rgb2int(c.in), c.packed);
    EXPECT_THROW(M::rgb2int(std::vector<double>{1, 2}), jsem::IndexError);
}

TEST(Colors, ColourSpaces) {
    std::vector<double> out(3);
    // The three results are luminance, red minus luminance and blue minus luminance. Pure red has
    // luminance 76.245, which leaves 178.755 and -76.245.
    M::rgb2yc1c2({255, 0, 0}, out);
    EXPECT_DOUBLE_EQ(out[0], 0.299 * 255);
    EXPECT_DOUBLE_EQ(out[1], 255 - 0.299 * 255);
    EXPECT_DOUBLE_EQ(out[2], -0.299 * 255);

    // Integer colours come back exactly through both spaces.
    for (int32_t i = 0; i < 2000; ++i) {
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(i) * 2246822519u) & 0xffffff;
        std::vector<double> c(3), ycc(3), ysh(3), back(3), again(3);
        M::int2rgb(v, c);
        M::rgb2yc1c2(c, ycc);
        M::yc1c22ysh(ycc, ysh);
        // The second component is the length of the colour-difference pair and the third its
        // angle. The red difference is the first argument of atan2, so the angle is measured from
        // the blue-difference axis, and the inverse has to use the same order.
        EXPECT_NEAR(ysh[1], std::hypot(ycc[1], ycc[2]), 1e-9);
        EXPECT_NEAR(ysh[2], std::atan2(ycc[1], ycc[2]), 1e-12);
        M::ysh2yc1c2(ysh, back);
        EXPECT_NEAR(back[1], ycc[1], 1e-9);
        EXPECT_NEAR(back[2], ycc[2], 1e-9);
        M::yc1c22rgb(back, again);
        // Equality is exact although the steps before it agree only within a tolerance, so the
        // last conversion must land on whole channel values.
        ASSERT_EQ(again, c) << std::hex << v;
    }
    // No clamping on the way back.
    M::yc1c22rgb({300, 0, 0}, out);
    EXPECT_EQ(out, (std::vector<double>{300, 300, 300}));
    // One array may serve as input and output.
    std::vector<double> same = {0, 0, 255};
    // All inputs must be read before the first result is stored. Luminance 29.07 replaces red in
    // slot 0, and if it were then taken for red, the second result would be 0 instead of -29.07.
    M::rgb2yc1c2(same, same);
    EXPECT_DOUBLE_EQ(same[1], -0.114 * 255);
    EXPECT_DOUBLE_EQ(same[2], 255 - 0.114 * 255);
}

TEST(Colors, LabelPalette) {
    EXPECT_EQ(M::int2PseudoColor(63), kWhite);
    EXPECT_EQ(M::int2PseudoColor(1), rgb(85, 0, 0));
    EXPECT_EQ(M::int2PseudoColor(0), 0);
    // Each channel has two bits, red lowest, in steps of 85. From the low end the pairs here are
    // 10, 01 and 10, giving 170, 85 and 170.
    EXPECT_EQ(M::int2PseudoColor(0b100110), rgb(170, 85, 170));
    EXPECT_EQ(M::int2PseudoColor(64 + 5), M::int2PseudoColor(5)); // low six bits only
    // The second argument picks the map: 1 is the label palette and 2 the rainbow. Other numbers,
    // as in the last two checks, return the value unchanged, negative ones included.
    EXPECT_EQ(M::int2PseudoColor(5, 1), M::int2PseudoColor(5));
    EXPECT_EQ(M::int2PseudoColor(100, 2), M::int2PseudoColor2(100.0));
    EXPECT_EQ(M::int2PseudoColor(12345, 0), 12345);
    EXPECT_EQ(M::int2PseudoColor(-7, 3), -7);
}

// The breakpoints are 1, 3, 5 and 7 ninths of 255. Each full segment is two ninths wide, about
// 56.67, and at a slope of 4.5 that moves one channel through exactly 255 levels. Below 1 the map
// is black. NaN is below no breakpoint, so it ends in the last, red segment.
TEST(Colors, RainbowMap) {
    struct Case {
        double t;
        int32_t colour;
    } cases[] = {
        {0.5, 0},
        {-5, 0},
        {1, rgb(123, 0, 255)},
        {85.0 / 3, rgb(0, 0, 255)},
        {50, rgb(0, 98, 255)}, // 4.5 * 21.666... = 97.5 -> 98 (halves to even)
        {85, rgb(0, 255, 255)},
        {100, rgb(0, 255, 187)}, // 187.49999999999997: the breakpoint is a computed double
        {425.0 / 3, rgb(0, 255, 0)},
        {170, rgb(128, 255, 0)}, // 4.5 * 28.333... = 127.5 -> 128
        {595.0 / 3, rgb(255, 255, 0)},
        {255, rgb(255, 0, 0)},
        {300, rgb(255, 54, 0)}, // rint(-202.5) = -202, masked
        {NAN, rgb(255, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M::int2PseudoColor2(c.t), c.colour) << c.t;
    EXPECT_EQ(M::int2PseudoColor2(85), rgb(0, 255, 255));
    EXPECT_EQ(M::int2PseudoColor2(0), 0);

    // Scaled forms.
    EXPECT_EQ(M::int2PseudoColor2(5, 5, 5), kRed); // 0 / 0 is NaN: red
    EXPECT_EQ(M::int2PseudoColor2(5.0, 5.0, 5.0), kRed);
    // Values below the range are scaled to 0, which is black, and values above it to 255, which is
    // red.
    EXPECT_EQ(M::int2PseudoColor2(-1, 0, 100), 0);
    EXPECT_EQ(M::int2PseudoColor2(101, 0, 100), kRed);
    // The scaled position is (50 - 0) / 100 * 255 = 127.5, kept as a fraction and not cut to a
    // whole number.
    EXPECT_EQ(M::int2PseudoColor2(50, 0, 100), M::int2PseudoColor2(127.5));
    EXPECT_EQ(M::int2PseudoColor2(0.25, 0.0, 0.5), M::int2PseudoColor2(127.5));
    // Extreme integer ranges are scaled in doubles, without wrapping.
    EXPECT_EQ(M::int2PseudoColor2(INT32_MAX, INT32_MIN, INT32_MAX), M::int2PseudoColor2(255.0));
    // The reversed scale.
    EXPECT_EQ(M::int2PseudoColor3(0, 0, 255), kRed);
    EXPECT_EQ(M::int2PseudoColor3(255, 0, 255), 0);
    // Reversing mirrors the value within its range: 30 in 10 to 110 becomes 10 + 110 - 30 = 90.
    EXPECT_EQ(M::int2PseudoColor3(30, 10, 110), M::int2PseudoColor2(90, 10, 110));
}

TEST(Colors, ShiftedScaleAndItsInverse) {
    // The value runs backwards over the upper eight ninths of the rainbow. Here 0 lands at 28.33 +
    // 226.67 = 255, red, and 255 lands at 28.33, where blue begins. Larger values are held at that
    // point, and negative ones are black.
    EXPECT_EQ(M::int2PseudoColor4(0, 0, 255), kRed);
    EXPECT_EQ(M::int2PseudoColor4(255, 0, 255), kBlue);
    EXPECT_EQ(M::int2PseudoColor4(1000, 0, 255), kBlue);
    EXPECT_EQ(M::int2PseudoColor4(-1, 0, 255), 0);
    // With a lower end of 10 and a range of 10, the position is 11.11 + 8.89 = 20, the upper end,
    // hence red.
    EXPECT_EQ(M::int2PseudoColor4(10, 10, 20), kRed);
    EXPECT_EQ(M::pseudoColor42Int(kBlue), 255);
    EXPECT_EQ(M::pseudoColor42Int(kRed), 0);
    // The purple part of the rainbow is never reached, so no value maps there.
    for (int32_t t = 0; t < 256; ++t) {
        // One step of t moves the rainbow position by 8/9, so within a segment a channel changes
        // by 4.5 * 8 / 9 = 4 levels.
        int32_t c = M::int2PseudoColor4(t, 0, 255);
        EXPECT_GE(M::int2green(c) + M::int2blue(c) + (M::int2red(c) == 255 ? 255 : 0), 255) << t;
        // The inverse finds a value of exactly the same colour (the first one).
        int32_t back = M::pseudoColor42Int(c);
        EXPECT_EQ(M::int2PseudoColor4(back, 0, 255), c) << t;
        EXPECT_LE(back, t);
    }
    // Black is 255 away from every colour of the scale: the tie keeps 0.
    EXPECT_EQ(M::pseudoColor42Int(0), 0);
    // An unreachable colour finds the nearest: purple is nearest to blue.
    EXPECT_EQ(M::pseudoColor42Int(rgb(60, 0, 255)), 255);
}

TEST(Colors, VolumesSplitAndJoin) {
    auto colour = patternImage(Depth::BP32, 5, 4, 3);
    auto slow = std::make_shared<SlowImage>(static_cast<const ZuConstVoxels&>(*colour));
    // The casts give both list entries one pointer type, without which the braced list would not
    // compile.
    for (const ZuConstVoxels* src :
         {static_cast<const ZuConstVoxels*>(colour.get()), static_cast<const ZuConstVoxels*>(slow.get())}) {
        auto planes = M::decomposeColorImage(*src);
        // The planes come in the order red, green, blue, and composing relies on the same order.
        ASSERT_EQ(planes.size(), 3u);
        for (const auto& p : planes) {
            EXPECT_EQ(p->xsize(), 5);
            EXPECT_EQ(p->zsize(), 3);
            EXPECT_EQ(p->depth(), Depth::BP16);
        }
        EXPECT_EQ(planes[2]->getValue(4, 3, 2), M::int2blue(colour->getValue(4, 3, 2)));
        auto joined = M::composeColorImage(planes);
        // Planes that bulk code cannot see into give the same volume.
        std::vector<std::shared_ptr<SlowImage>> slowPlanes;
        for (const auto& p : planes)
            slowPlanes.push_back(std::make_shared<SlowImage>(static_cast<const ZuConstVoxels&>(*p)));
        auto slowJoined = M::composeColorImage(slowPlanes);
        for (int32_t z = 0; z < 3; ++z)
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 5; ++x) {
                    // There is no fourth plane, so the top byte is lost in the split and only the
                    // low 24 bits can be compared.
                    ASSERT_EQ(joined->getValue(x, y, z), colour->getValue(x, y, z) & 0xffffff);
                    ASSERT_EQ(slowJoined->getValue(x, y, z), joined->getValue(x, y, z));
                }
    }
    // Other depths are split by their values too.
    auto grey = patternImage(Depth::BP8, 3, 1, 1);
    // Grey values are not copied into all three planes: the first takes bits 0 to 7 of what
    // getValue returns and the second bits 8 to 15.
    auto g = M::decomposeColorImage(*grey);
    EXPECT_EQ(g[0]->getValue(2, 0, 0), grey->getValue(2, 0, 0) & 0xff);
    EXPECT_EQ(g[1]->getValue(2, 0, 0), (grey->getValue(2, 0, 0) >> 8) & 0xff);
}

TEST(Colors, ComposeTakesItsSizesFromTheBluePlane) {
    auto big = std::make_shared<ZuMemoryVoxelBufferm>(4, 4, 1, Depth::BP16);
    auto small = std::make_shared<ZuMemoryVoxelBufferm>(2, 2, 1, Depth::BP16);
    big->setValue(1, 1, 0, 300); // masked to its low byte
    small->setValue(1, 1, 0, 7);
    std::vector<std::shared_ptr<ZuMemoryVoxelBufferm>> planes = {big, big, small};
    // The last plane is 2 x 2, so the result is too, and the larger planes are read only in that
    // corner. The value 300 leaves 300 - 256 = 44 in red and green.
    auto joined = M::composeColorImage(planes);
    EXPECT_EQ(joined->xsize(), 2);
    EXPECT_EQ(joined->getValue(1, 1, 0), rgb(44, 44, 7));
    // Planes that do not cover the box fail where they end.
    std::vector<std::shared_ptr<ZuMemoryVoxelBufferm>> uncovered = {small, small, big};
    // Now the last plane asks for a 4 x 4 box, and the first two run out after two columns.
    EXPECT_THROW(M::composeColorImage(uncovered), jsem::IndexError);
    std::vector<std::shared_ptr<ZuMemoryVoxelBufferm>> two = {big, big};
    EXPECT_THROW(M::composeColorImage(two), jsem::IndexError);
}

TEST(Colors, DefaultColourModel) {
    const ZuColorModel& m = M::getDefaultColorModel();
    // Both calls must return the same shared object, not equal copies.
    EXPECT_EQ(&m, &M::getDefaultColorModel());
    EXPECT_EQ(m.getPixelSize(), 32);
    EXPECT_EQ(m.getRedMask(), 0xffu);
    EXPECT_EQ(m.getGreenMask(), 0xff00u);
    EXPECT_EQ(m.getBlueMask(), 0xff0000u);
    EXPECT_FALSE(m.hasAlpha());
    EXPECT_EQ(M::getDefaultImageType(), 4);
    // Red from the low byte, shown opaque in the platform's packing.
    EXPECT_EQ(static_cast<uint32_t>(m.getRGB(0x123456)), 0xff563412u);
    // The top byte 0x7f is ignored because the model has no alpha. Red moves from the low byte to
    // bits 16 to 23, and the result gets full opacity.
    EXPECT_EQ(static_cast<uint32_t>(m.getRGB(static_cast<int32_t>(0x7f0000ffu))), 0xffff0000u);
    // A 5-6-5 model scales its channels to 8 bits.
    ZuColorModel rgb565(16, 0xf800, 0x07e0, 0x001f);
    EXPECT_EQ(static_cast<uint32_t>(rgb565.getRGB(0xffff)), 0xffffffffu);
    // Red is 16 out of a five-bit maximum of 31, and 16 * 255 / 31 = 131.6 rounds to 132.
    EXPECT_EQ(rgb565.getRed(0x8000), 132);
    // The set bits of 0xf0f are not in one run, so the mask describes no channel and the
    // constructor refuses it.
    EXPECT_THROW(ZuColorModel(32, 0xf0f, 0, 0), jsem::InvalidArgument);
}

// The rainbow and the shifted scale beside the same table written in Python
// (whose round() also takes halves to even) over a dense sweep.
TEST(Colors, PseudoColoursAgreeWithPython) {
    std::ostringstream input;
    std::vector<double> ts;
    // Sixteenths from -2.5 to 312.4375 are exact doubles, and the sweep passes both ends of the
    // map.
    for (int32_t i = -40; i < 5000; ++i)
        ts.push_back(i / 16.0);
    // These add the breakpoints themselves, the double just above 85 / 3, a value just below 1,
    // and magnitudes whose product with 4.5 leaves the int range.
    for (double t : {85.0 / 3, 85.0, 425.0 / 3, 595.0 / 3, 1e9, -1e9, 0.999999, 28.333333333333336})
        ts.push_back(t);
    // The text must read back as the same double. A digit lost at a breakpoint would put the
    // script in another segment than the C++ code.
    for (double t : ts)
        input << jsem::numberText(t) << "\n";
    // The script prints one rainbow colour for each input line, then the shifted colours for three
    // fixed ranges. The two loops after it read one stream, so their order, ranges and step of 3
    // must match the script's.
    auto r = testsupport::runPython("import sys, math\n"
                                    "def ch(x):\n"
                                    "    x = round(x)\n"
                                    "    x = max(-2**31, min(2**31 - 1, x))\n"
                                    "    return x & 255\n"
                                    "def rainbow(t):\n"
                                    "    b1, b2, b3, b4, k = 85.0 / 3, 85.0, 425.0 / 3, 595.0 / 3, 4.5\n"
                                    "    if t < 1: return 0\n"
                                    "    if t < b1: return ch(-k * (t - b1)) | 255 << 16\n"
                                    "    if t < b2: return ch(k * (t - b1)) << 8 | 255 << 16\n"
                                    "    if t < b3: return 255 << 8 | ch(-k * (t - b3)) << 16\n"
                                    "    if t < b4: return ch(k * (t - b3)) | 255 << 8\n"
                                    "    return 255 | ch(-k * (t - 255)) << 8\n"
                                    "def scaled(v, lo, hi, rng):\n"
                                    "    s = 0.0 if v < lo else 255.0 if v > hi else (v - lo) / rng * 255\n"
                                    "    return rainbow(s)\n"
                                    "def shifted(v, lo, hi):\n"
                                    "    if v < 0: return 0\n"
                                    "    rng = float(hi - lo)\n"
                                    "    base = lo + rng / 9\n"
                                    "    p = base + float(hi - v) * 8 / 9\n"
                                    "    return scaled(p if base < p else base, lo, hi, rng)\n"
                                    "for line in sys.stdin:\n"
                                    "    print(rainbow(float(line)))\n"
                                    "for lo, hi in ((0, 255), (10, 4095), (-100, 900)):\n"
                                    "    for v in range(-5, 1200, 3):\n"
                                    "        print(shifted(v, lo, hi))\n",
                                    {}, input.str());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    for (double t : ts) {
        int32_t expected = -1;
        lines >> expected;
        ASSERT_EQ(M::int2PseudoColor2(t), expected) << t;
    }
    // The ranges also reach the odd corners: from -100 to 900 a value of -5 is inside the range
    // and still black, and from 10 to 4095 a value of 1 lies below the range and is red.
    for (auto [lo, hi] : {std::pair{0, 255}, std::pair{10, 4095}, std::pair{-100, 900}})
        for (int32_t v = -5; v < 1200; v += 3) {
            int32_t expected = -1;
            lines >> expected;
            ASSERT_EQ(M::int2PseudoColor4(v, lo, hi), expected) << v << " " << lo << " " << hi;
        }
}
