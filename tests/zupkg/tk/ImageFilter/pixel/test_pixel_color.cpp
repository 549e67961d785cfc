// The colour conversions of the pixel filters: grey by the truncated mean,
// the hue and saturation decomposition, and the YC1C2SH images and back.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "PixelTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Object.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::tk::ImageFilter::ZuPixelFilter;
using namespace pixeltest;

// Red takes bits 0 to 7, green 8 to 15 and blue 16 to 23, so rgb(1, 2, 3) is 0x030201. Arguments
// must be within 0..255, or they spill into the next channel.
int32_t rgb(int32_t r, int32_t g, int32_t b) {
    return r | g << 8 | b << 16;
}

// Rounds a double to single precision, the precision in which a BP32 image holds its real values.
double asFloat(double v) {
    return static_cast<double>(static_cast<float>(v));
}

TEST(PixelColour, GreyIsTheTruncatedMean) {
    // The sums 2, 61 and 301 divide to 0, 20 and 100 with the fraction dropped. The pixel with all
    // top bits set must give the same grey as without them, so the fourth byte stays out of the
    // mean.
    auto src = imageOf({{rgb(1, 1, 0), rgb(255, 255, 255), rgb(10, 20, 31)},
                        {rgb(0, 0, 0), rgb(200, 100, 1) | static_cast<int32_t>(0xff000000u), rgb(2, 2, 2)}});
    auto grey = ZuPixelFilter::color2gray(*src);
    EXPECT_EQ(grey->depth(), Depth::BP16);
    EXPECT_EQ(valuesOf(*grey), (std::vector<double>{0, 255, 20, 0, 100, 2}));
    auto given = std::make_shared<Image>(3, 2, Depth::BP32);
    // A given destination comes back as the same object and keeps its own depth.
    EXPECT_EQ(ZuPixelFilter::color2gray(*src, given), given);
    EXPECT_EQ(valuesOf(*given), valuesOf(*grey));
    // The destination is one column narrower than the source.
    EXPECT_THROW(ZuPixelFilter::color2gray(*src, std::make_shared<Image>(2, 2, Depth::BP16)),
                 jsem::IndexError);
}

TEST(PixelColour, DecompositionOfPrimariesGreyAndBlack) {
    auto src = imageOf({{rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(90, 90, 90), rgb(0, 0, 0)}});
    const auto parts = ZuPixelFilter::decomposeColor(*src);
    ASSERT_EQ(parts.size(), 6u);
    for (const auto& p : parts)
        EXPECT_EQ(p->depth(), Depth::BP8);
    // The names refer to the pointers inside parts, in the order the filter returns them, so parts
    // must outlive them.
    const auto& [r, g, b, intensity, hue, saturation] =
        std::tie(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    // 255 in a signed 8-bit image reads back as -1.
    EXPECT_EQ(r->getValue(0, 0), -1);
    EXPECT_EQ(r->getUnsignedValue(0, 0), 255);
    EXPECT_EQ(g->getUnsignedValue(1, 0), 255);
    EXPECT_EQ(b->getUnsignedValue(2, 0), 255);
    // A pure primary has the mean 255 / 3 = 85.
    EXPECT_EQ(valuesOf(*intensity), (std::vector<double>{85, 85, 85, 90, 0}));
    EXPECT_EQ(valuesOf(*hue), (std::vector<double>{0, 85, -86, 0, 0})); // 170 stored signed
    EXPECT_EQ(hue->getUnsignedValue(2, 0), 170);
    EXPECT_EQ(saturation->getUnsignedValue(0, 0), 255);
    EXPECT_EQ(saturation->getUnsignedValue(1, 0), 255);
    // Grey and black have three equal channels, hence saturation 0; their hue, which is undefined,
    // is given as 0.
    EXPECT_EQ(saturation->getUnsignedValue(3, 0), 0);
    EXPECT_EQ(saturation->getUnsignedValue(4, 0), 0);
}

TEST(PixelColour, YC1C2SHOfPureRed) {
    auto list = ZuPixelFilter::convertRGBtoYC1C2SH(*imageOf({{rgb(255, 0, 0)}}));
    ASSERT_EQ(list->size(), 5);
    // For pure red Y = 76.245, so C1 = R - Y = 178.755 and C2 = B - Y = -76.245. S is the length
    // of that pair, about 194.3, and H the angle atan2(C1, C2).
    const double y = 0.299 * 255;
    const double expected[5] = {asFloat(y), asFloat(255 - y), asFloat(-y), asFloat(std::hypot(255 - y, y)),
                                asFloat(std::atan2(255 - y, -y))};
    for (int32_t k = 0; k < 5; ++k) {
        auto image = std::dynamic_pointer_cast<const zupkg::fund::pixels::ZuConstPixels>(list->get(k));
        ASSERT_TRUE(image) << k;
        EXPECT_EQ(image->depth(), Depth::BP32);
        EXPECT_NEAR(image->getDoubleValue(0, 0), expected[k], 1e-4) << k;
        // Holds only if the stored value is already a single-precision number.
        EXPECT_EQ(image->getDoubleValue(0, 0),
                  static_cast<double>(static_cast<float>(image->getDoubleValue(0, 0))));
    }
    EXPECT_NEAR(std::dynamic_pointer_cast<const zupkg::fund::pixels::ZuConstPixels>(list->get(1))
                    ->getDoubleValue(0, 0),
                178.755, 1e-4);
}

TEST(PixelColour, RandomColoursSurviveTheRoundTripBlueIncluded) {
    std::mt19937 gen(1234);
    std::uniform_int_distribution<int32_t> byte(0, 255);
    auto src = std::make_shared<Image>(40, 25, Depth::BP32);
    // The source gets a random top byte, so the check for a zero top byte below shows that it is
    // dropped and not carried through.
    for (int32_t y = 0; y < 25; ++y)
        for (int32_t x = 0; x < 40; ++x)
            src->setValue(x, y, rgb(byte(gen), byte(gen), byte(gen)) | byte(gen) << 24);
    auto list = ZuPixelFilter::convertRGBtoYC1C2SH(*src);
    auto back = ZuPixelFilter::convertYC1C2SHtoRGB(*list, nullptr);
    ASSERT_EQ(back->depth(), Depth::BP32);
    for (int32_t y = 0; y < 25; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // Unsigned, so that the shift by 24 brings in zeros and not copies of the sign bit.
            const auto a = static_cast<uint32_t>(src->getValue(x, y));
            const auto b = static_cast<uint32_t>(back->getValue(x, y));
            EXPECT_EQ(b >> 24, 0u);
            for (int shift : {0, 8, 16}) {
                const int32_t ca = static_cast<int32_t>((a >> shift) & 255),
                              cb = static_cast<int32_t>((b >> shift) & 255);
                // The images between the two conversions hold rounded single-precision values, so
                // a channel may come back one off.
                EXPECT_LE(std::abs(ca - cb), 1)
                    << "channel at bit " << shift << " of (" << x << ", " << y << ")";
            }
        }
    // A given destination is used as it is: a 16-bit one holds no blue.
    auto narrow = std::make_shared<Image>(40, 25, Depth::BP16);
    EXPECT_EQ(ZuPixelFilter::convertYC1C2SHtoRGB(*list, narrow), narrow);
    EXPECT_EQ(narrow->getUnsignedValue(3, 3), back->getValue(3, 3) & 0xffff);
}

TEST(PixelColour, InverseRoundsHalvesToEvenAndWraps) {
    // Builds the five one-pixel images in list order. C1 and C2 are left 0 because the inverse
    // works from Y, S and H.
    auto make = [](double y, double s, double h) {
        auto list = std::make_shared<zupkg::fund::oline3::ZuSimpleObjLine>();
        for (double v : {y, 0.0, 0.0, s, h}) {
            auto image = std::make_shared<Image>(1, 1, Depth::BP32);
            image->setDoubleValue(0, 0, v);
            list->add(image);
        }
        return list;
    };
    // S = 0: R = B = rint(y); G from the rounded R and B.
    auto grey = ZuPixelFilter::convertYC1C2SHtoRGB(*make(100.5, 0, 0), nullptr);
    EXPECT_EQ(grey->getValue(0, 0), rgb(100, 101, 100));
    // Components beyond 255 wrap through the mask.
    auto over = ZuPixelFilter::convertYC1C2SHtoRGB(*make(300, 0, 0), nullptr);
    // Repeats the green formula with the rounded red and blue of 300. Each component is then
    // masked, so 300 is stored as 44.
    const int32_t g = static_cast<int32_t>(std::nearbyint((300 - 0.299 * 300 - 0.114 * 300) / 0.587));
    EXPECT_EQ(over->getValue(0, 0), (300 & 255) | (g & 255) << 8 | (300 & 255) << 16);
}

TEST(PixelColour, ShortOrForeignListsFail) {
    auto list = ZuPixelFilter::convertRGBtoYC1C2SH(*imageOf({{rgb(1, 2, 3)}}));
    auto four = std::make_shared<zupkg::fund::oline3::ZuSimpleObjLine>();
    for (int32_t k = 0; k < 4; ++k)
        four->add(list->get(k));
    // Four entries leave the hue, the fifth one, missing.
    EXPECT_THROW(ZuPixelFilter::convertYC1C2SHtoRGB(*four, nullptr), jsem::NullReference);
    // A copy of the list, so that replacing an entry leaves the original for the next check.
    auto foreign = std::make_shared<zupkg::fund::oline3::ZuSimpleObjLine>(*list);
    foreign->set(3, std::make_shared<jsem::String>("S"));
    EXPECT_THROW(ZuPixelFilter::convertYC1C2SHtoRGB(*foreign, nullptr), jsem::TypeMismatch);
    // C1 and C2 are not read.
    auto partial = std::make_shared<zupkg::fund::oline3::ZuSimpleObjLine>(*list);
    // A null and a text in places where S or Y would fail show that these two entries are not
    // touched.
    partial->set(1, nullptr);
    partial->set(2, std::make_shared<jsem::String>("C2"));
    EXPECT_EQ(ZuPixelFilter::convertYC1C2SHtoRGB(*partial, nullptr)->getValue(0, 0), rgb(1, 2, 3));
}

} // namespace
