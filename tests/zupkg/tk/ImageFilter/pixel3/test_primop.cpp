// Point operations between volumes under ZuPrimop's modes, the mode words
// and the foreground-reversing view's refusals.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/ImageFilter/FBReversingVoxels.hpp"
#include "zupkg/tk/ImageFilter/ZuPrimop.hpp"

namespace {

using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::tk::ImageFilter::FBReversingVoxels;
using zupkg::tk::ImageFilter::ZuPrimop;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

// Checks ZuPrimop on small volumes, its translation of words into modes, and the calls that
// FBReversingVoxels rejects. volume fills a block with base + x + 10y + 100z, so a result can be
// traced to its position, while row and rowOf turn a list into a one-row volume and back. primop
// writes its result into the first volume and reads the second, so the tests build a new first
// operand for each mode. The mode numbers are not those of ZuPixelFilter::primop: here 1 adds and
// 0 changes nothing.
std::shared_ptr<ZuMemoryVoxelBufferm> volume(int32_t xs, int32_t ys, int32_t zs, int32_t base,
                                             Depth depth = Depth::BP32) {
    auto v = std::make_shared<ZuMemoryVoxelBufferm>(xs, ys, zs, depth);
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                v->setValue(x, y, z, base + x + 10 * y + 100 * z);
    return v;
}

// A one-row volume of the given values.
std::shared_ptr<ZuMemoryVoxelBufferm> row(const std::vector<int32_t>& values) {
    auto v = std::make_shared<ZuMemoryVoxelBufferm>(static_cast<int32_t>(values.size()), 1, 1, Depth::BP32);
    for (size_t i = 0; i < values.size(); ++i)
        v->setValue(static_cast<int32_t>(i), 0, 0, values[i]);
    return v;
}

// Reads only the line y = 0, z = 0, which is the whole volume for those made by row.
std::vector<int32_t> rowOf(const zupkg::fund::voxels::ZuConstVoxels& v) {
    std::vector<int32_t> out;
    for (int32_t x = 0; x < v.xsize(); ++x)
        out.push_back(v.getValue(x, 0, 0));
    return out;
}

TEST(Primop, CombinesOverTheCommonExtentOnly) {
    auto a = volume(10, 10, 1, 0);
    // b is narrower than a but taller and deeper, so the common extent is x below 5, y below 10
    // and z = 0. There (3, 2) becomes 23 + 1023 = 1046, while (7, 2) stays 27. Unlike the pixel
    // form, a smaller second operand is no failure.
    auto b = volume(5, 20, 3, 1000);
    ZuPrimop::primop(ZuPrimop::MODE_ADD, *a, *b);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const int32_t old = x + 10 * y;
            ASSERT_EQ(a->getValue(x, y, 0), x < 5 ? old + 1000 + x + 10 * y : old) << x << ", " << y;
        }
}

TEST(Primop, Modes) {
    // The pairs cover both mixed signs and both ends of the range. Division truncates toward zero
    // and the remainder takes the dividend's sign: -7 and 2 give -3 and -1, 7 and -2 give -3 and
    // 1. INT_MAX + 1 wraps to INT_MIN.
    const std::vector<int32_t> a{-7, 7, INT_MAX, INT_MIN, 12};
    const std::vector<int32_t> b{2, -2, 1, -1, 10};
    struct Case {
        int32_t mode;
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases{
        {0, a},
        {1, {-5, 5, INT_MIN, INT_MAX, 22}},
        {2, {-9, 9, INT_MAX - 1, INT_MIN + 1, 2}},
        {3, {-14, -14, INT_MAX, INT_MIN, 120}},
        {4, {-3, -3, INT_MAX, INT_MIN, 1}},
        {5, {-1, 1, 0, 0, 2}},
        {6, {0, 6, 1, INT_MIN, 8}},
        {7, {-5, -1, INT_MAX, -1, 14}},
        {8, a},
        {-1, a},
    };
    for (const auto& c : cases) {
        auto img = row(a);
        ZuPrimop::primop(c.mode, *img, *row(b));
        EXPECT_EQ(rowOf(*img), c.expected) << "mode " << c.mode;
    }
}

TEST(Primop, ZeroDivisorKeepsTheVoxelsCombinedBeforeIt) {
    for (int32_t mode : {ZuPrimop::MODE_DIV, ZuPrimop::MODE_SURPLUS}) {
        // z, then y, then x innermost: (0,0,0), (1,0,0), (0,1,0) ...
        auto a = volume(2, 2, 1, 20);
        auto b = volume(2, 2, 1, 3);
        // a holds 20, 21, 30, 31 and b 3, 4, 13, 14 in visiting order; this zero replaces the 13.
        // The first two voxels are therefore combined, and the last keeps 31 although its own
        // divisor is valid.
        b->setValue(0, 1, 0, 0);
        EXPECT_THROW(ZuPrimop::primop(mode, *a, *b), jsem::ArithmeticError);
        EXPECT_EQ(a->getValue(0, 0, 0), mode == 4 ? 20 / 3 : 20 % 3);
        EXPECT_EQ(a->getValue(1, 0, 0), mode == 4 ? 21 / 4 : 21 % 4);
        EXPECT_EQ(a->getValue(0, 1, 0), 30);
        EXPECT_EQ(a->getValue(1, 1, 0), 31);
    }
    // The result follows the first image's depth.
    auto bytes = volume(1, 1, 1, 100, Depth::BP8);
    ZuPrimop::primop(ZuPrimop::MODE_ADD, *bytes, *row({100}));
    // 100 + 100 = 200 does not fit in eight signed bits and reads back as 200 - 256 = -56, even
    // though the second volume is 32 bits deep.
    EXPECT_EQ(bytes->getValue(0, 0, 0), -56);
}

// Case is ignored but the whole word must match: a prefix, a longer word, a leading space or a
// second line gives mode 0, the one that changes nothing.
TEST(Primop, ModeWords) {
    struct Case {
        const char* name;
        int32_t mode;
    };
    for (const Case& c :
         {Case{"ADDITION", 1}, Case{"add", 1}, Case{"Subtract", 2}, Case{"MULTI", 3}, Case{"div", 4},
          Case{"surplus", 5}, Case{"and", 6}, Case{"AND", 6}, Case{"Or", 7}, Case{"dir", 0}, Case{"andx", 0},
          Case{"ora", 0}, Case{"", 0}, Case{"ad", 0}, Case{" add", 0}, Case{"add\nmore", 0}})
        EXPECT_EQ(ZuPrimop::string2mode(c.name), c.mode) << '"' << c.name << '"';
    // A null pointer fails, whereas an unknown word quietly gives 0.
    EXPECT_THROW(ZuPrimop::string2mode(static_cast<const char*>(nullptr)), jsem::NullReference);
}

// The view's refusals carry no message, and a written double is refused too.
TEST(FBReversing, RefusalsCarryNoMessage) {
    auto img = std::make_shared<ZuMemoryVoxelBufferm>(1, 1, 1, Depth::BP8);
    FBReversingVoxels view(img);
    try {
        view.setValue(0, 0, 0, 1);
        // Reached only if the call returns normally; without it the test would pass when nothing
        // is thrown.
        FAIL() << "no failure";
    } catch (const jsem::UnsupportedOperation& e) {
        EXPECT_FALSE(e.message().has_value());
    }
    try {
        (void)view.getUnsignedValue(0, 0, 0);
        FAIL() << "no failure";
    } catch (const jsem::UnsupportedOperation& e) {
        EXPECT_FALSE(e.message().has_value());
    }
    EXPECT_THROW(view.setDoubleValue(0, 0, 0, 1.0), jsem::UnsupportedOperation);
    // The refused writes of 1 and 1.0 must not have reached the volume behind the view.
    EXPECT_EQ(img->getValue(0, 0, 0), 0);
}

} // namespace
