// Cropping, copying, joining and stacking of ZuLib, with numpy slicing as the
// oracle of the box copies on every depth.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/DebugSupport.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/pixels/ZuCroppingPixels.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

namespace {

using zupkg::fund::debug::ZuDebug;
using zupkg::fund::mi::ZuMappedImage;
using zupkg::fund::pixels::ZuCroppingPixels;
using zupkg::fund::pixels::ZuMemoryPixelBufferm;
using zupkg::fund::voxels::toString;
using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::tk::Stdlib::ZuLib;
using Depth = ZuConstVoxels::Depth;

using testsupport::valuesOf;

std::vector<int32_t> sizesOf(const ZuConstVoxels& v) {
    return {v.xsize(), v.ysize(), v.zsize()};
}

// Sets the current debug mode for one test and puts the old one back.
class TreaterMode {
public:
    // selectExceptionTreater returns the mode it replaces, so this one call both switches the mode
    // and fills old_ with what the destructor must put back.
    explicit TreaterMode(int32_t mode) : old_(ZuDebug::selectExceptionTreater(mode)) {}
    ~TreaterMode() { ZuDebug::selectExceptionTreater(old_); }

private:
    int32_t old_;
};

// Counts the places where what starts in text. The search resumes one character after the last
// hit, so overlapping hits count too: "aa" is found twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// cropVoxels takes its box as a pair of inclusive ends for each axis, x then y then z. Columns
// 1..2 of the row 10, 11, 12, 13 give two voxels, 11 and 12, at the source's depth. extractVoxels
// and fill take two corners instead, so arguments cannot be carried over unchanged from one call
// to the other.
TEST(Copying, CropVoxelsCutsTheBoxIntoAParlImage) {
    ZuMemoryVoxelBufferm v(4, 1, 1, Depth::BP16);
    for (int32_t x = 0; x < 4; ++x)
        v.setValue(x, 0, 0, 10 + x);
    auto parl = ZuLib::cropVoxels(v, 1, 2, 0, 0, 0, 0);
    EXPECT_EQ(sizesOf(*parl), (std::vector<int32_t>{2, 1, 1}));
    EXPECT_EQ(parl->depth(), Depth::BP16);
    EXPECT_EQ(valuesOf(*parl), (std::vector<int32_t>{11, 12}));
}

TEST(Copying, CropVoxelsPastTheEndReportsEachVoxelAndLeavesZero) {
    ZuMemoryVoxelBufferm v(4, 2, 1, Depth::BP8);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            v.setValue(x, y, 0, 1 + x + 4 * y);
    // Both guards must be in place before the crop: quiet collects the reports that the counts
    // below read, and the mode turns a failing voxel into a report instead of an exception. They
    // are destroyed in reverse order, so the mode is restored first.
    testsupport::QuietDebug quiet;
    TreaterMode mode(ZuDebug::ET_DISPLAYING_STACK_TRACE);
    // Columns 2..5 of both rows: columns 4 and 5 lie outside.
    auto parl = ZuLib::cropVoxels(v, 2, 5, 0, 1, 0, 0);
    // Row 0 holds 1..4 and row 1 holds 5..8. Columns 2 and 3 give 3, 4 and 7, 8; columns 4 and 5
    // keep zero, and the result still has the full size of the box.
    EXPECT_EQ(valuesOf(*parl), (std::vector<int32_t>{3, 4, 0, 0, 7, 8, 0, 0}));
    EXPECT_EQ(count(quiet.text(), "jsem.IndexError"), 4u) << quiet.text();

    // Into a destination too small: the voxels that do not fit are reported.
    ZuMemoryVoxelBufferm dst(1, 1, 1, Depth::BP8);
    ZuLib::cropVoxels(v, 0, 1, 0, 0, 0, 0, dst);
    EXPECT_EQ(valuesOf(dst), (std::vector<int32_t>{1}));
    // The text accumulates over the test: four reports from the first crop plus one for the voxel
    // at x = 1, which dst cannot hold.
    EXPECT_EQ(count(quiet.text(), "jsem.IndexError"), 5u);
}

// Columns 2 and 3 of the box lie outside a row of two. Under ET_WRAPPING the failure reaches the
// caller as a wrapper exception and no image is returned, whereas in the previous test the crop
// ran to its end.
TEST(Copying, CropVoxelsEndsAtTheFirstFailureWhenTheConventionRethrows) {
    ZuMemoryVoxelBufferm v(2, 1, 1, Depth::BP8);
    TreaterMode mode(ZuDebug::ET_WRAPPING);
    EXPECT_EQ(testsupport::outcome([&] { ZuLib::cropVoxels(v, 0, 3, 0, 0, 0, 0); }),
              "zupkg.fund.debug.ZuExceptionWrapper");
}

// Each value spells its position, 100 z + 10 y + x, so 212 is the voxel at x = 2, y = 1, z = 2 and
// a swapped axis shows at once. The last argument chooses between an image of the source's sizes
// with zeros around the box and an image of just the box.
TEST(Copying, ExtractKeepsTheSourceSizesUnlessCropped) {
    ZuMemoryVoxelBufferm v(5, 4, 3, Depth::BP32);
    for (int32_t z = 0; z < 3; ++z)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x)
                v.setValue(x, y, z, 100 * z + 10 * y + x);
    auto whole = ZuLib::extractVoxels(v, 1, 1, 1, 2, 2, 2, false);
    EXPECT_EQ(sizesOf(*whole), (std::vector<int32_t>{5, 4, 3}));
    EXPECT_EQ(whole->getValue(2, 2, 2), 222);
    EXPECT_EQ(whole->getValue(0, 0, 0), 0);
    // The source holds 223 here, so the zero shows that column 3, one past the end of the box, was
    // left out.
    EXPECT_EQ(whole->getValue(3, 2, 2), 0);
    auto cut = ZuLib::extractVoxels(v, 1, 1, 1, 2, 2, 2, true);
    EXPECT_EQ(sizesOf(*cut), (std::vector<int32_t>{2, 2, 2}));
    EXPECT_EQ(valuesOf(*cut), (std::vector<int32_t>{111, 112, 121, 122, 211, 212, 221, 222}));

    // The cast picks the constructor that takes a const ZuConstVoxels&. fixZ then selects slice 1,
    // so the pixels read below are 100 + 10 y + x, and the box from corner (3, 0) to corner (4, 1)
    // gives 103, 104, 113, 114.
    ZuMemoryPixelBufferm p{static_cast<const ZuConstVoxels&>(v)};
    p.fixZ(1);
    auto pixelsWhole = ZuLib::extractPixels(p, 3, 0, 4, 1, false);
    EXPECT_EQ(sizesOf(*pixelsWhole), (std::vector<int32_t>{5, 4, 1}));
    EXPECT_EQ(pixelsWhole->getValue(4, 1, 0), 114);
    EXPECT_EQ(pixelsWhole->getValue(2, 1, 0), 0);
    auto pixelsCut = ZuLib::extractPixels(p, 3, 0, 4, 1, true);
    EXPECT_EQ(sizesOf(*pixelsCut), (std::vector<int32_t>{2, 2, 1}));
    EXPECT_EQ(valuesOf(*pixelsCut), (std::vector<int32_t>{103, 104, 113, 114}));
}

// Each failing box leaves the image in its own way: x = 3 in a width of 3, x = -1, and z = 1 in an
// image of one slice. The error arrives with its own type and no wrapper around it, and dst must
// still be all zero at the end.
TEST(Copying, BoxesOutsideTheImageFailAsTheImageReports) {
    ZuMemoryVoxelBufferm v(3, 3, 1, Depth::BP8);
    ZuMemoryVoxelBufferm dst(3, 3, 1, Depth::BP8);
    EXPECT_EQ(testsupport::outcome([&] { ZuLib::extractVoxels(v, 0, 0, 0, 3, 0, 0, true); }),
              "jsem.IndexError");
    EXPECT_EQ(testsupport::outcome([&] { ZuLib::areaCopy(v, -1, 0, 0, 0, 0, 0, dst); }), "jsem.IndexError");
    EXPECT_EQ(testsupport::outcome([&] { ZuLib::fill(dst, 1, 0, 0, 1, 0, 0, 1); }), "jsem.IndexError");
    // An empty box copies nothing and fails nowhere.
    EXPECT_EQ(testsupport::outcome([&] { ZuLib::areaCopy(v, 5, 4, 0, 0, 0, 0, dst); }), "ok");
    // The first number is the fill value, and the box runs from (9, 9, 9) back to (0, 0, 0). Its
    // start lies outside the image, but a box that starts past its end is empty and raises no
    // index error.
    EXPECT_EQ(testsupport::outcome([&] { ZuLib::fill(dst, 1, 9, 9, 9, 0, 0, 0); }), "ok");
    EXPECT_EQ(valuesOf(dst), std::vector<int32_t>(9, 0));
}

// The flag is true for one above the other and false for side by side. Sizes add up along that
// direction, and the larger one counts across it: 2 by 3 and 4 by 1 give 4 by 4 stacked and 6 by 3
// beside. Cells that neither image covers stay 0.
TEST(Copying, ConcatLaysImagesSideBySideOrOneAboveTheOther) {
    ZuMemoryPixelBufferm a(2, 3, Depth::BP8);
    ZuMemoryPixelBufferm b(4, 1, Depth::BP16);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x)
            a.setValue(x, y, 1 + x + 2 * y);
    for (int32_t x = 0; x < 4; ++x)
        b.setValue(x, 0, 300 + x); // stored with a's depth: the low byte, signed
    auto vertical = ZuLib::concat(a, true, b);
    EXPECT_EQ(vertical->depth(), Depth::BP8);
    EXPECT_EQ(sizesOf(*vertical), (std::vector<int32_t>{4, 4, 1}));
    // b's row 300..303 becomes 44..47, because 300 = 256 + 44 and a's depth keeps eight bits. The
    // zeros fill the two columns by which a is narrower.
    EXPECT_EQ(valuesOf(*vertical),
              (std::vector<int32_t>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 44, 45, 46, 47}));
    auto beside = ZuLib::concat(a, false, b);
    EXPECT_EQ(sizesOf(*beside), (std::vector<int32_t>{6, 3, 1}));
    EXPECT_EQ(valuesOf(*beside),
              (std::vector<int32_t>{1, 2, 44, 45, 46, 47, 3, 4, 0, 0, 0, 0, 5, 6, 0, 0, 0, 0}));

    ZuMemoryPixelBufferm p(2, 2, Depth::BP16);
    p.setValue(1, 1, 7);
    // concatBrank joins a band of one constant value instead of a second image: five columns of
    // 255 on the right here, one row of 9 below in the next call.
    auto band = ZuLib::concatBrank(p, false, 5, 255);
    EXPECT_EQ(sizesOf(*band), (std::vector<int32_t>{7, 2, 1}));
    EXPECT_EQ(valuesOf(*band),
              (std::vector<int32_t>{0, 0, 255, 255, 255, 255, 255, 0, 7, 255, 255, 255, 255, 255}));
    auto below = ZuLib::concatBrank(p, true, 1, 9);
    EXPECT_EQ(valuesOf(*below), (std::vector<int32_t>{0, 0, 0, 7, 9, 9}));
}

TEST(Copying, WindowsOntoOtherImagesAreReadThroughTheirOwnAccessors) {
    auto whole = std::make_shared<ZuMemoryPixelBufferm>(5, 4, Depth::BP16);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            whole->setValue(x, y, 10 * y + x);
    // Columns 1..2 of rows 2..3: a window with no z size and no storage.
    ZuCroppingPixels window(whole, 1, 2, 2, 3);
    ZuMemoryPixelBufferm b(1, 1, Depth::BP16);
    b.setValue(0, 0, 99);
    auto joined = ZuLib::concat(window, false, b);
    EXPECT_EQ(sizesOf(*joined), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(valuesOf(*joined), (std::vector<int32_t>{21, 22, 99, 31, 32, 0}));
    // The box is counted in the window's own coordinates: its column 1 is column 2 of whole and
    // its rows 0..1 are rows 2..3, hence 22 and 32.
    auto cut = ZuLib::extractPixels(window, 1, 0, 1, 1, true);
    EXPECT_EQ(valuesOf(*cut), (std::vector<int32_t>{22, 32}));
}

// merge puts the slices of its images one after another: width and height are the largest found, 3
// and 2, and the slice counts add up to 1 + 2 = 3, so slice z of b lands at z + 1. Each entry
// carries the range that is stretched onto 0..255: 500 in 0..1000 gives 127.5, cut to 127.
TEST(Copying, MergeStacksAndRescales) {
    ZuMappedImage a(2, 2, 1, Depth::BP16);
    ZuMappedImage b(3, 1, 2, Depth::BP8);
    a.setValue(1, 1, 0, 500);
    b.setValue(2, 0, 1, 20);
    b.setValue(0, 0, 0, 5);
    auto m = ZuLib::merge(0, 255, {{a, 0, 1000}, {b, 0, 10}});
    EXPECT_EQ(sizesOf(*m), (std::vector<int32_t>{3, 2, 3}));
    EXPECT_EQ(m->depth(), Depth::BP16);
    EXPECT_EQ(m->getValue(1, 1, 0), 127);
    EXPECT_EQ(m->getValue(2, 0, 2), 255); // 20 -> 510, lowered to 255
    EXPECT_EQ(m->getValue(0, 0, 1), 127); // 5 -> 127.5, toward zero
    EXPECT_EQ(m->getValue(2, 1, 1), 0);   // outside b: left 0

    // Without ranges the values are taken over as they are. b comes first this time, so its slices
    // are 0 and 1 and a's is 2; 500 survives because the result takes the 16 bits of a.
    auto plain = ZuLib::merge({std::cref(b), std::cref(a)});
    EXPECT_EQ(sizesOf(*plain), (std::vector<int32_t>{3, 2, 3}));
    EXPECT_EQ(plain->getValue(2, 0, 1), 20);
    EXPECT_EQ(plain->getValue(1, 1, 2), 500);
}

TEST(Copying, MergeDepthIsTheLargestBitCount) {
    struct Case {
        Depth first, second, expected;
    };
    const Case cases[] = {{Depth::BP8, Depth::BP16, Depth::BP16},
                          {Depth::BP1, Depth::BP8, Depth::BP8},
                          {Depth::BP32, Depth::BP8, Depth::BP32},
                          {Depth::BP1, Depth::BP1, Depth::BP1}};
    for (const Case& c : cases) {
        ZuMappedImage a(1, 1, 1, c.first);
        ZuMappedImage b(1, 1, 1, c.second);
        EXPECT_EQ(ZuLib::merge({std::cref(a), std::cref(b)})->depth(), c.expected);
        EXPECT_EQ(ZuLib::merge(0, 1, {{a, 0, 1}, {b, 0, 1}})->depth(), c.expected);
    }
    ZuMappedImage real(1, 1, 1, Depth::BP64D);
    EXPECT_EQ(testsupport::messageOf([&] { ZuLib::merge({std::cref(real)}); }), "invalid depth : BP64D");
    ZuMappedImage a(1, 1, 1, Depth::BP8);
    // The range 3..3 has length zero, which would be the divisor of the rescaling, so an
    // arithmetic error is expected.
    EXPECT_EQ(testsupport::outcome([&] { ZuLib::merge(0, 255, {{a, 3, 3}}); }), "jsem.ArithmeticError");
}

TEST(Copying, MergeRescalesWideRangesWithoutWrapping) {
    // Expected values are exact integer arithmetic: outMin + trunc((v - low)
    // * (outMax - outMin) / (high - low)), clamped. Products of 32-bit
    // operands here exceed 2^31 (and, on the last rows, 2^63).
    struct Case {
        int32_t v, low, high, outMin, outMax, expected;
    };
    const int32_t mx = INT32_MAX, mn = INT32_MIN;
    // Two rows worked out: 500000 in -1000000..1000000 gives 1500000 * 255 / 2000000 = 191.25, so
    // 191. With both ranges spanning all 32-bit values, mx gives the product (2^32 - 1)^2, too
    // large even for a signed 64-bit integer, yet the answer must be mx. The last row lies below
    // its range and is clamped to 0.
    const Case cases[] = {
        {1000000, -1000000, 1000000, 0, 255, 255},
        {-1000000, -1000000, 1000000, 0, 255, 0},
        {0, -1000000, 1000000, 0, 255, 127},
        {500000, -1000000, 1000000, 0, 255, 191},
        {-999999, -1000000, 1000000, 0, 255, 0},
        {1000000000, -1000000000, 1000000000, 0, 255, 255},
        {500000000, -1000000000, 1000000000, 0, 255, 191},
        {-500000000, -1000000000, 1000000000, 0, 255, 63},
        {20000000, 0, 100000000, 0, 255, 51},
        {mx, mn, mx, mn, mx, mx},
        {0, mn, mx, mn, mx, 0},
        {mn, mn, mx, mn, mx, mn},
        {-7, 0, 10, 0, 255, 0},
    };
    for (const Case& c : cases) {
        ZuMappedImage a(1, 1, 1, Depth::BP32);
        a.setValue(0, 0, 0, c.v);
        auto m = ZuLib::merge(c.outMin, c.outMax, {{a, c.low, c.high}});
        EXPECT_EQ(m->getValue(0, 0, 0), c.expected) << c.v << " in " << c.low << ".." << c.high;
    }
}

// A mapped image of a class of its own hands out no storage: merge reads it
// through its accessors, which the row loop must match.
class PlainMapped : public ZuMappedImage {
public:
    using ZuMappedImage::ZuMappedImage;
};

TEST(Copying, MergeReadsEachImageAsItsAccessorsDo) {
    std::mt19937 random(21);
    const Depth depths[] = {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP32};
    for (Depth first : depths)
        for (Depth second : depths) {
            ZuMappedImage a(4, 3, 2, first), b(5, 2, 1, second);
            std::uniform_int_distribution<int32_t> value(-100000, 100000);
            for (ZuMappedImage* m : {&a, &b})
                for (int32_t z = 0; z < m->zsize(); ++z)
                    for (int32_t y = 0; y < m->ysize(); ++y)
                        for (int32_t x = 0; x < m->xsize(); ++x)
                            m->setValue(x, y, z, value(random));
            // The copies are made after the filling, so they hold the same values as a and b. A
            // difference between the merged stacks then comes from the way the voxels are read.
            PlainMapped slowA(a), slowB(b);
            // The second range runs downwards, from 7 to -300, so its length is negative and the
            // scale is reversed.
            EXPECT_EQ(valuesOf(*ZuLib::merge(-50, 300, {{a, -1000, 90000}, {b, 7, -300}})),
                      valuesOf(*ZuLib::merge(-50, 300, {{slowA, -1000, 90000}, {slowB, 7, -300}})))
                << toString(first) << " " << toString(second);
            EXPECT_EQ(valuesOf(*ZuLib::merge({std::cref(a), std::cref(b)})),
                      valuesOf(*ZuLib::merge({std::cref(slowA), std::cref(slowB)})));
        }
    // An unsigned image gives its values unsigned, and merge takes them so
    // (a 16-bit image beside it makes the stack wide enough to show it).
    zupkg::fund::mi::ZuUnsignedMappedImage u(1, 1, 1, Depth::BP8);
    u.setValue(0, 0, 0, 200);
    ZuMappedImage s(1, 1, 1, Depth::BP8);
    s.setValue(0, 0, 0, 200);
    ZuMappedImage wide(1, 1, 1, Depth::BP16);
    // std::cref<ZuMappedImage> is spelled out so that both wrappers have the same type; a plain
    // std::cref(u) would wrap the derived class.
    EXPECT_EQ(ZuLib::merge({std::cref<ZuMappedImage>(u), std::cref(wide)})->getValue(0, 0, 0), 200);
    EXPECT_EQ(ZuLib::merge({std::cref(s), std::cref(wide)})->getValue(0, 0, 0), -56);
    EXPECT_EQ(ZuLib::merge(0, 1000, {{u, 0, 1000}, {wide, 0, 1}})->getValue(0, 0, 0), 200);
}

// mkTmpVoxels hands out one shared image, kept in ZuLib::tmpVoxels, so two users with images of
// the same sizes and depth write into the same voxels. Without a fill value the old contents stay;
// with one, the whole image is set to it.
TEST(Copying, ScratchImagesAreReusedWhileTheyFit) {
    ZuMemoryVoxelBufferm v16(3, 2, 2, Depth::BP16);
    ZuMemoryVoxelBufferm v8(3, 2, 2, Depth::BP8);
    auto& first = ZuLib::mkTmpVoxels(v16);
    first.setValue(1, 1, 1, 42);
    auto& second = ZuLib::mkTmpVoxels(v16);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.getValue(1, 1, 1), 42); // what the last user left
    auto& filled = ZuLib::mkTmpVoxels(v16, 3);
    EXPECT_EQ(&filled, &first);
    EXPECT_EQ(valuesOf(filled), std::vector<int32_t>(12, 3));
    // The depth differs, so a new zeroed image takes the place of the stored one. first, second
    // and filled must not be read after this call.
    auto& other = ZuLib::mkTmpVoxels(v8);
    EXPECT_EQ(other.depth(), Depth::BP8);
    EXPECT_EQ(valuesOf(other), std::vector<int32_t>(12, 0));
    EXPECT_EQ(ZuLib::tmpVoxels.get(), &other);

    ZuMemoryPixelBufferm p(4, 2, Depth::BP32);
    auto& pa = ZuLib::mkTmpPixels(p);
    EXPECT_EQ(&pa, &ZuLib::mkTmpPixels(p, 5));
    EXPECT_EQ(valuesOf(pa), std::vector<int32_t>(8, 5));
    // A pixel argument of several slices never fits the one-slice scratch image.
    ZuMemoryPixelBufferm deep{ZuMemoryVoxelBufferm(4, 2, 3, Depth::BP32)};
    auto* before = ZuLib::tmpPixels.get();
    auto& pb = ZuLib::mkTmpPixels(deep);
    EXPECT_NE(&pb, before);
    EXPECT_EQ(pb.zsize(), 1);
    EXPECT_NE(&ZuLib::mkTmpPixels(deep), &pb);
}

// An image reached only through its interface: no storage handed out.
class InterfaceOnly : public ZuMemoryVoxelBufferm {
public:
    explicit InterfaceOnly(const ZuConstVoxels& src) : ZuMemoryVoxelBufferm(src) {}
    // An empty optional says that there is no storage to work on directly, which leaves the caller
    // the accessors.
    std::optional<Direct> directVoxels() const override { return std::nullopt; }
};

// The row copies over the storages and the voxel loop over the interfaces
// give the same images, on every depth and between depths.
TEST(Copying, StorageAndInterfacePathsAgree) {
    const Depth depths[] = {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP32, Depth::BP64D};
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> value(-70000, 70000);
    for (Depth from : depths)
        for (Depth to : depths) {
            ZuMemoryVoxelBufferm src(9, 6, 4, from);
            ZuMemoryVoxelBufferm dst(9, 6, 4, to);
            for (int32_t z = 0; z < 4; ++z)
                for (int32_t y = 0; y < 6; ++y)
                    for (int32_t x = 0; x < 9; ++x) {
                        src.setValue(x, y, z, value(random));
                        dst.setValue(x, y, z, value(random));
                    }
            // The slow copies must be taken before the first call. The calls then work on the same
            // two targets in turn, so each comparison covers the changes made so far.
            InterfaceOnly slowSrc(src), slowDst(dst);
            ZuLib::areaCopy(src, 1, 7, 2, 5, 0, 2, dst);
            ZuLib::areaCopy(slowSrc, 1, 7, 2, 5, 0, 2, slowDst);
            EXPECT_EQ(valuesOf(dst), valuesOf(slowDst)) << toString(from) << " to " << toString(to);
            ZuLib::cropVoxels(src, 2, 8, 1, 4, 1, 3, dst);
            ZuLib::cropVoxels(slowSrc, 2, 8, 1, 4, 1, 3, slowDst);
            EXPECT_EQ(valuesOf(dst), valuesOf(slowDst)) << toString(from) << " to " << toString(to);
            ZuLib::fill(dst, -3, 0, 0, 1, 8, 5, 1);
            ZuLib::fill(slowDst, -3, 0, 0, 1, 8, 5, 1);
            EXPECT_EQ(valuesOf(dst), valuesOf(slowDst)) << toString(to);
            EXPECT_EQ(valuesOf(*ZuLib::extractVoxels(src, 3, 0, 1, 5, 5, 3, true)),
                      valuesOf(*ZuLib::extractVoxels(slowSrc, 3, 0, 1, 5, 5, 3, true)));
        }
}

// numpy slicing of random volumes of every depth.
const char* kSlicingOracle = R"(
import sys, numpy as np
d = sys.argv[1]
src = np.load(d + "/src.npy")
before = np.load(d + "/before.npy")
x0, x1, y0, y1, z0, z1, value, bits = (int(a) for a in sys.argv[2:10])
box = (slice(z0, z1 + 1), slice(y0, y1 + 1), slice(x0, x1 + 1))
expect = {}
expect["crop"] = src[box]
e = np.zeros_like(src); e[box] = src[box]; expect["extract"] = e
e = before.copy(); e[box] = src[box]; expect["area"] = e
e = before.copy(); e[box] = value; expect["fill"] = e
expect["pixels"] = src[z0:z0 + 1, y0:y1 + 1, x0:x1 + 1]
for name, want in expect.items():
    got = np.load(d + "/" + name + ".npy")
    if bits == 1:
        want, got = want != 0, got != 0
    print(name, "ok" if got.shape == want.shape and (got == want).all() else "bad")
)";

// The two volumes and the five results go to files, and the script cuts the same box with numpy
// and compares. ZuLib's box ends are inclusive and numpy's are exclusive, which is why the script
// adds 1 to each end; its axes run z, y, x.
TEST(Copying, BoxCopiesEqualNumpySlicingOnEveryDepth) {
    struct Case {
        Depth depth;
        int32_t lo, hi;
    };
    const Case cases[] = {{Depth::BP1, 0, 1},
                          {Depth::BP8, -128, 127},
                          {Depth::BP16, -32768, 32767},
                          {Depth::BP32, -2000000000, 2000000000},
                          {Depth::BP64D, -100000, 100000}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        std::uniform_int_distribution<int32_t> value(c.lo, c.hi);
        ZuMemoryVoxelBufferm src(11, 7, 5, c.depth);
        ZuMemoryVoxelBufferm before(11, 7, 5, c.depth);
        for (int32_t z = 0; z < 5; ++z)
            for (int32_t y = 0; y < 7; ++y)
                for (int32_t x = 0; x < 11; ++x) {
                    src.setValue(x, y, z, value(random));
                    before.setValue(x, y, z, value(random));
                }
        // The box has a different length on each axis, 7, 4 and 3, so swapped axes would change
        // the shape as well as the values.
        const int32_t x0 = 3, x1 = 9, y0 = 1, y1 = 4, z0 = 2, z1 = 4, fillValue = c.hi;
        testsupport::TempDir dir;
        auto save = [&](const ZuConstVoxels& v, const std::string& name) {
            testsupport::saveNpy(v, dir.file(name + ".npy"), testsupport::NpyType::Int32);
        };
        save(src, "src");
        save(before, "before");
        save(*ZuLib::cropVoxels(src, x0, x1, y0, y1, z0, z1), "crop");
        save(*ZuLib::extractVoxels(src, x0, y0, z0, x1, y1, z1, false), "extract");
        ZuMemoryVoxelBufferm area(before);
        save(ZuLib::areaCopy(src, x0, x1, y0, y1, z0, z1, area), "area");
        ZuMemoryVoxelBufferm filled(before);
        save(ZuLib::fill(filled, fillValue, x0, y0, z0, x1, y1, z1), "fill");
        ZuMemoryPixelBufferm pixels(src);
        pixels.fixZ(z0);
        save(*ZuLib::extractPixels(pixels, x0, y0, x1, y1, true), "pixels");
        // The cropped extract equals the crop.
        EXPECT_EQ(valuesOf(*ZuLib::extractVoxels(src, x0, y0, z0, x1, y1, z1, true)),
                  valuesOf(*ZuLib::cropVoxels(src, x0, x1, y0, y1, z0, z1)));
        // More a flag than a bit count: 1 makes the script compare zero against nonzero, and 0
        // asks for exact equality on the other depths.
        const int32_t bits = c.depth == Depth::BP1 ? 1 : 0;
        // The arguments after the directory must keep the order in which the script unpacks
        // sys.argv[2:10]: x ends, y ends, z ends, fill value, bits.
        auto run = testsupport::runPython(
            kSlicingOracle, {dir.path().string(), std::to_string(x0), std::to_string(x1), std::to_string(y0),
                             std::to_string(y1), std::to_string(z0), std::to_string(z1),
                             std::to_string(fillValue), std::to_string(bits)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "crop ok\nextract ok\narea ok\nfill ok\npixels ok\n")
            << zupkg::fund::voxels::toString(c.depth);
    }
}

} // namespace
