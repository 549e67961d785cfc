// The colour conversions of ZuPixelFilter: grey by the plain mean, the
// intensity, hue and saturation decomposition, and the YC1C2SH images and
// their inverse.
#include <cmath>
#include <limits>
#include <string>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelAccess.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace zupkg::tk::ImageFilter {

using fund::pixels::ZuMemoryPixelBufferm;
using namespace pixelaccess;

namespace {

using Depth = fund::voxels::ZuConstVoxels::Depth;

constexpr double kTwoPi = 6.283185307179586;

struct Rgb {
    int32_t r, g, b;
};

// Red sits in the low byte: 0x030201 gives r = 1, g = 2, b = 3. The masks drop bits 24 to 31 and
// keep a negative packed value from yielding negative components.
Rgb unpack(int32_t v) {
    return {v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff};
}

std::shared_ptr<ZuMemoryPixelBufferm> imageLike(const ZuPixelFilter::ZuConstPixels& src, Depth depth) {
    return std::make_shared<ZuMemoryPixelBufferm>(src.xsize(), src.ysize(), depth);
}

// The platform's min of reals: NaN when either is NaN.
double minOf(double a, double b) {
    // The comparison alone would return b when a is NaN, and the saturation in decomposeColor
    // would lose the NaN of its shares.
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return a <= b ? a : b;
}

// Indexed by list position, in the order in which convertRGBtoYC1C2SH adds its images.
const char* const kComponentNames[] = {"Y", "C1", "C2", "S", "Hue"};

// Fetches one image of the list, telling an empty slot from an element of another type so that the
// message names the component at fault. The returned pointer shares ownership with the list.
std::shared_ptr<const ZuPixelFilter::ZuConstPixels> component(const fund::oline3::ZuObjLine& list,
                                                              int32_t k) {
    const jsem::ObjectRef element = list.get(k);
    if (!element)
        throw jsem::NullReference("convertYC1C2SHtoRGB: the list of " + std::to_string(list.size()) +
                                  " elements holds no " + kComponentNames[k] + " image at " +
                                  std::to_string(k));
    auto image = std::dynamic_pointer_cast<const ZuPixelFilter::ZuConstPixels>(element);
    if (!image)
        throw jsem::TypeMismatch("convertYC1C2SHtoRGB: element " + std::to_string(k) + " (" +
                                 kComponentNames[k] + ") of the list is no pixel image");
    return image;
}

} // namespace

ZuPixelFilter::PixelsRef ZuPixelFilter::color2gray(const ZuConstPixels& src) {
    return color2gray(src, nullptr);
}

// A destination larger than the source is accepted, and its surplus pixels stay as they are. A
// smaller one is refused before the first write.
ZuPixelFilter::PixelsRef ZuPixelFilter::color2gray(const ZuConstPixels& src, PixelsRef dst) {
    if (!dst) dst = imageLike(src, Depth::BP16);
    const int32_t xs = src.xsize(), ys = src.ysize();
    if (dst->xsize() < xs || dst->ysize() < ys)
        throw jsem::IndexError("color2gray: the destination of " + std::to_string(dst->xsize()) + " x " +
                               std::to_string(dst->ysize()) + " pixels is smaller than the source of " +
                               std::to_string(xs) + " x " + std::to_string(ys));
    withReaderWriter(src, *dst, [&](auto rd, auto wr) {
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                const Rgb c = unpack(rd.get(x, y));
                // Integer division truncates: 10, 20 and 31 add up to 61 and give 20.
                wr.set(x, y, (c.r + c.g + c.b) / 3);
            }
    });
    return dst;
}

// Returns six BP8 images in fixed order: red, green, blue, mean intensity, hue and saturation, the
// last two scaled to 255.
std::vector<ZuPixelFilter::PixelsRef> ZuPixelFilter::decomposeColor(const ZuConstPixels& pixels) {
    std::vector<std::shared_ptr<ZuMemoryPixelBufferm>> out;
    for (int k = 0; k < 6; ++k)
        out.push_back(imageLike(pixels, Depth::BP8));
    const int32_t xs = pixels.xsize(), ys = pixels.ysize();
    withReader(pixels, [&](auto rd) {
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                const Rgb c = unpack(rd.get(x, y));
                // For a black pixel the sum is 0 and the shares are 0 / 0, so NaN runs through hue
                // and saturation while the intensity is still 0.
                const double sum = static_cast<double>(c.r) + c.g + c.b;
                const double r = c.r / sum, g = c.g / sum, b = c.b / sum;
                const double third = 1.0 / 3;
                // The angle between the pixel's colour shares and the red direction, both taken
                // from the grey point. acos covers only half a turn, so the next step mirrors
                // colours with more blue than green into the other half: pure green comes out near
                // 85 and pure blue near 170 of 255.
                double h = std::acos((2 * r - g - b) /
                                     std::sqrt(6 * ((r - third) * (r - third) + (g - third) * (g - third) +
                                                    (b - third) * (b - third))));
                // Written as a negation so that NaN shares take this branch too.
                if (!(g >= b)) h = kTwoPi - h;
                // Saturation depends on the smallest share: 200, 100, 100 has shares 0.5, 0.25,
                // 0.25 and gives (1 - 0.75) * 255 = 63.75 before conversion.
                const int32_t values[6] = {c.r,
                                           c.g,
                                           c.b,
                                           jsem::d2i(sum / 3),
                                           jsem::d2i(h / kTwoPi * 255),
                                           jsem::d2i((1 - 3 * minOf(minOf(r, g), b)) * 255)};
                for (size_t k = 0; k < 6; ++k)
                    out[k]->setValue(x, y, values[k]);
            }
    });
    return {out.begin(), out.end()};
}

// Builds the list that convertYC1C2SHtoRGB reads back: luminance, red minus luminance, blue minus
// luminance, then the length and angle of that difference pair. The position of each image in the
// list is what identifies it.
std::shared_ptr<fund::oline3::ZuSimpleObjLine>
ZuPixelFilter::convertRGBtoYC1C2SH(const ZuConstPixels& pixels) {
    std::vector<std::shared_ptr<ZuMemoryPixelBufferm>> out;
    for (int k = 0; k < 5; ++k)
        out.push_back(imageLike(pixels, Depth::BP32));
    const int32_t xs = pixels.xsize(), ys = pixels.ysize();
    withReader(pixels, [&](auto rd) {
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                const Rgb c = unpack(rd.get(x, y));
                // The weights add up to 1, so a grey pixel has practically zero differences and no
                // saturation.
                const double yy = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
                const double c1 = c.r - yy, c2 = c.b - yy;
                // With c1 as the first argument of atan2, c1 is S * sin(hue) and c2 is S *
                // cos(hue); the inverse depends on this order. The angle is in radians.
                const double values[5] = {yy, c1, c2, std::sqrt(c1 * c1 + c2 * c2), std::atan2(c1, c2)};
                for (size_t k = 0; k < 5; ++k)
                    out[k]->setDoubleValue(x, y, static_cast<double>(static_cast<float>(values[k])));
            }
    });
    auto list = std::make_shared<fund::oline3::ZuSimpleObjLine>();
    for (auto& image : out)
        list->add(image);
    return list;
}

// Rebuilds the colour from luminance, saturation and hue alone. The C1 and C2 images at positions
// 1 and 2 are not read, so a change made only to them has no effect.
ZuPixelFilter::PixelsRef ZuPixelFilter::convertYC1C2SHtoRGB(const fund::oline3::ZuObjLine& list,
                                                            PixelsRef dst) {
    const auto yImage = component(list, 0);
    const auto sImage = component(list, 3);
    const auto hImage = component(list, 4);
    const int32_t xs = yImage->xsize(), ys = yImage->ysize();
    // Luminance sets the output size; the other two may be larger but not smaller, since they are
    // read at the same positions.
    for (const auto* image : {sImage.get(), hImage.get()})
        if (image->xsize() < xs || image->ysize() < ys)
            throw jsem::IndexError("convertYC1C2SHtoRGB: an image of " + std::to_string(image->xsize()) +
                                   " x " + std::to_string(image->ysize()) + " pixels beside Y of " +
                                   std::to_string(xs) + " x " + std::to_string(ys));
    // 24-bit packed colours: a 16-bit image would lose blue.
    if (!dst) dst = std::make_shared<ZuMemoryPixelBufferm>(xs, ys, Depth::BP32);
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x) {
            const double yv = yImage->getDoubleValue(x, y, 0);
            const double s = sImage->getDoubleValue(x, y, 0);
            const double h = hImage->getDoubleValue(x, y, 0);
            const int32_t r = rintInt(yv + s * std::sin(h));
            const int32_t b = rintInt(yv + s * std::cos(h));
            // Green is solved from the luminance equation with red and blue already rounded, so it
            // absorbs their rounding error. For 10, 20, 30 the luminance is 18.15, and (18.15 -
            // 2.99 - 3.42) / 0.587 gives 20 again.
            const int32_t g = rintInt((yv - 0.299 * r - 0.114 * b) / 0.587);
            // The masks keep each component inside its own byte; a result outside 0 to 255 wraps,
            // so 260 is stored as 4.
            dst->setValue(x, y, (r & 255) | (g & 255) << 8 | (b & 255) << 16);
        }
    return dst;
}

} // namespace zupkg::tk::ImageFilter
