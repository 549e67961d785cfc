// A 4096 x 4096 image (16.8 Mpixel) through the pseudo-colour maps and the
// conversions to and from QImage, each beside Qt doing the nearest job on the
// same pixels in the same run:
// - the rainbow, shifted-scale and label maps of a 16-bit image into packed
//   colours, beside Qt's palette conversion of an 8-bit indexed image with
//   the same colours (Format_Indexed8 to Format_RGB32);
// - a packed-colour image to a QImage and back, beside Qt's own red-blue
//   swapping conversions (Format_RGBX8888 to and from Format_RGB32);
// - an 8-bit grey image to a QImage, beside Qt's Format_Grayscale8 to
//   Format_RGB32.
// Rates are Mpixel/s; the ratio is ours over the reference. Qt splits large
// conversions over its thread pool; ours run on one thread, so Qt is held to
// one thread as well.
#include <QImage>
#include <QThreadPool>

#include <cstdio>
#include <memory>
#include <random>

#include "BenchSupport.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/pixels/ZuPixelMacro.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

namespace {

using namespace zupkg::fund::pixels;
using zupkg::fund::voxels::ZuVoxelMacro;
using Depth = ZuConstVoxels::Depth;

constexpr int32_t kSize = 4096;
constexpr double kMpixel = static_cast<double>(kSize) * kSize / 1e6;

template <class T> T* valuesOf(const ZuMemoryPixelBufferm& image) {
    return static_cast<T*>(image.directVoxels()->data);
}

// A smooth ramp with noise: values 0..4095 in a 16-bit image.
std::shared_ptr<ZuMemoryPixelBufferm> makeShorts() {
    auto image = std::make_shared<ZuMemoryPixelBufferm>(kSize, kSize, Depth::BP16);
    auto* v = valuesOf<int16_t>(*image);
    std::mt19937 rng(3);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
            v[static_cast<size_t>(y) * kSize + x] = static_cast<int16_t>(((x + y) / 2 + (rng() & 63)) & 4095);
    return image;
}

std::shared_ptr<ZuMemoryPixelBufferm> makeColours() {
    auto image = std::make_shared<ZuMemoryPixelBufferm>(kSize, kSize, Depth::BP32);
    auto* v = valuesOf<int32_t>(*image);
    std::mt19937 rng(5);
    for (size_t i = 0; i < static_cast<size_t>(kSize) * kSize; ++i)
        v[i] = static_cast<int32_t>(rng() & 0xffffff);
    return image;
}

// A display loop: every pixel through the map into a packed-colour image.
template <class Map> void mapInto(const ZuMemoryPixelBufferm& src, ZuMemoryPixelBufferm& dst, Map map) {
    const auto* in = valuesOf<int16_t>(src);
    auto* out = valuesOf<int32_t>(dst);
    for (size_t i = 0; i < static_cast<size_t>(kSize) * kSize; ++i)
        out[i] = map(in[i]);
}

double rate(double seconds) {
    return kMpixel / seconds;
}

} // namespace

int main() {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    auto shorts = makeShorts();
    auto colours = makeColours();
    ZuMemoryPixelBufferm mapped(kSize, kSize, Depth::BP32);

    // The reference: an indexed image whose palette holds the same rainbow.
    QImage indexed(kSize, kSize, QImage::Format_Indexed8);
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i) {
        int32_t c = ZuVoxelMacro::int2PseudoColor2(static_cast<double>(i));
        palette.append(qRgb(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff));
    }
    indexed.setColorTable(palette);
    {
        const auto* v = valuesOf<int16_t>(*shorts);
        for (int32_t y = 0; y < kSize; ++y) {
            uchar* line = indexed.scanLine(y);
            for (int32_t x = 0; x < kSize; ++x)
                line[x] = static_cast<uchar>(v[static_cast<size_t>(y) * kSize + x] >> 4);
        }
    }
    QImage sink;
    // Each map beside the palette conversion timed right before it, so that
    // both see the same load.
    auto palettised = [&] {
        return benchsupport::medianSeconds([&] { sink = indexed.convertToFormat(QImage::Format_RGB32); },
                                           [&] { sink = QImage(); });
    };
    double reference = palettised();
    double rainbow = benchsupport::medianSeconds([&] {
        mapInto(*shorts, mapped, [](int32_t v) { return ZuVoxelMacro::int2PseudoColor2(v, 0, 4095); });
    });
    benchsupport::report("rainbow map (int2PseudoColor2)", rate(rainbow), rate(reference), "Mpixel/s");
    reference = palettised();
    double shifted = benchsupport::medianSeconds([&] {
        mapInto(*shorts, mapped, [](int32_t v) { return ZuVoxelMacro::int2PseudoColor4(v, 0, 4095); });
    });
    benchsupport::report("shifted scale (int2PseudoColor4)", rate(shifted), rate(reference), "Mpixel/s");
    reference = palettised();
    double labels = benchsupport::medianSeconds(
        [&] { mapInto(*shorts, mapped, [](int32_t v) { return ZuVoxelMacro::int2PseudoColor(v); }); });
    benchsupport::report("label palette (int2PseudoColor)", rate(labels), rate(reference), "Mpixel/s");

    // Packed colours to a QImage: red and blue change places, as Qt's
    // RGBX8888 to RGB32 conversion does.
    QImage rgbx(reinterpret_cast<const uchar*>(valuesOf<int32_t>(*colours)), kSize, kSize, kSize * 4,
                QImage::Format_RGBX8888);
    double qtSwap = benchsupport::medianSeconds([&] { sink = rgbx.convertToFormat(QImage::Format_RGB32); },
                                                [&] { sink = QImage(); });
    double toImage = benchsupport::medianSeconds([&] { sink = ZuPixelMacro::toImage(*colours); },
                                                 [&] { sink = QImage(); });
    benchsupport::report("toImage BP32 -> RGB32", rate(toImage), rate(qtSwap), "Mpixel/s");

    QImage shown = ZuPixelMacro::toImage(*colours);
    QImage back;
    double qtBack = benchsupport::medianSeconds(
        [&] { back = shown.convertToFormat(QImage::Format_RGBX8888); }, [&] { back = QImage(); });
    std::shared_ptr<ZuMemoryPixelBufferm> pixels;
    double toPixels =
        benchsupport::medianSeconds([&] { pixels = ZuPixelMacro::toPixels(shown); }, [&] { pixels.reset(); });
    benchsupport::report("toPixels RGB32 -> BP32", rate(toPixels), rate(qtBack), "Mpixel/s");

    ZuMemoryPixelBufferm grey(kSize, kSize, Depth::BP8);
    {
        auto* g = valuesOf<int8_t>(grey);
        for (size_t i = 0; i < static_cast<size_t>(kSize) * kSize; ++i)
            g[i] = static_cast<int8_t>(i * 7);
    }
    QImage qtGrey(reinterpret_cast<const uchar*>(valuesOf<int8_t>(grey)), kSize, kSize, kSize,
                  QImage::Format_Grayscale8);
    double qtGreyRate = benchsupport::medianSeconds(
        [&] { sink = qtGrey.convertToFormat(QImage::Format_RGB32); }, [&] { sink = QImage(); });
    double toImageGrey =
        benchsupport::medianSeconds([&] { sink = ZuPixelMacro::toImage(grey); }, [&] { sink = QImage(); });
    benchsupport::report("toImage BP8 grey -> RGB32", rate(toImageGrey), rate(qtGreyRate), "Mpixel/s");
    return 0;
}
