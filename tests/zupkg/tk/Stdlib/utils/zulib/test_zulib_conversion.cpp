// The value family: stretches against numpy, the rounding of each form,
// packed colours, byte packing both ways and voxel-wise arithmetic.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/ZuFreeVoxels.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"
#include "zupkg/tk/Stdlib/utils/zulib/ZuLibTestImages.hpp"

namespace {

using namespace zulibtest;
using zupkg::fund::pixels::ZuMemoryPixelBufferm;
using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::fund::voxels::ZuFreeVoxels;
using zupkg::fund::voxels::ZuVoxelMacro;
using zupkg::tk::Stdlib::ZuLib;

TEST(ZuLibConversion, StretchesEqualNumpy) {
    testsupport::TempDir dir;
    const auto src = randomImage(31, 17, 5, Depth::BP16, -20000, 30000, 21);
    testsupport::saveNpy(*src, dir.file("s.npy"));
    const auto run = testsupport::runPython(R"(
import numpy as np, sys
d = sys.argv[1] + '/'
v = np.load(d + 's.npy').astype(np.float64)
mn, mx = v.min(), v.max()
x = -128.0 + 255.0 * ((v - mn) / (mx - mn))
f = np.floor(x)
np.save(d + 'bp8.npy', (f + (x - f >= 0.5)).astype(np.int32))
u = np.load(d + 's.npy') & 0xffff
umn, umx = u.min(), u.max()
np.save(d + 'byte.npy', np.trunc((u - umn).astype(np.float32) / np.float32(umx - umn) * np.float32(255)).astype(np.int32))
r = (v - (-1000.0)) / (12000.0 - (-1000.0)) * 255
f = np.floor(r)
np.save(d + 'range.npy', np.clip(f + (r - f >= 0.5), 0, 255).astype(np.int32))
)",
                                            {dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const ZuFreeVoxels view(src);
    for (const ZuConstVoxels* from :
         {static_cast<const ZuConstVoxels*>(src.get()), static_cast<const ZuConstVoxels*>(&view)}) {
        const std::string how = from == src.get() ? "in memory" : "through a view";
        ZuMappedImage bp8(31, 17, 5, Depth::BP8);
        const auto mm = ZuLib::any2any(*from, bp8, true);
        EXPECT_EQ(mm, ZuLib::getRange(*src));
        expectEqualToArray(bp8, testsupport::loadNpy(dir.file("bp8.npy")), "any2any " + how);
        ZuMappedImage bytes(31, 17, 5, Depth::BP16);
        ZuLib::any2byte(*from, bytes, true, true);
        expectEqualToArray(bytes, testsupport::loadNpy(dir.file("byte.npy")), "any2byte " + how);
        ZuMappedImage ranged(31, 17, 5, Depth::BP16);
        ZuLib::any2byte(*from, ranged, std::vector<int32_t>{-1000, 12000});
        expectEqualToArray(ranged, testsupport::loadNpy(dir.file("range.npy")), "any2byte(range) " + how);
        // Without a stretch dst keeps the low bits of each value.
        ZuMappedImage low(31, 17, 5, Depth::BP8);
        ZuLib::any2any(*from, low, false);
        for (int32_t z = 0; z < 5; ++z)
            for (int32_t y = 0; y < 17; ++y)
                for (int32_t x = 0; x < 31; ++x)
                    ASSERT_EQ(low.getValue(x, y, z), static_cast<int8_t>(src->getValue(x, y, z))) << how;
    }
}

TEST(ZuLibConversion, TabulatedCopiesEqualThePerVoxelPathOnEveryKind) {
    const Depth sources[] = {Depth::BP8, Depth::BP16};
    const Depth targets[] = {Depth::BP8, Depth::BP16, Depth::BP32};
    for (Depth s : sources)
        for (Depth t : targets) {
            const auto src = s == Depth::BP8 ? randomImage(9, 7, 3, s, -128, 127, 40)
                                             : randomImage(9, 7, 3, s, -32768, 32767, 41);
            const auto view = std::make_shared<ZuFreeVoxels>(src);
            for (int form = 0; form < 5; ++form) {
                // Seen as volumes: as pixel images they would take the one-slice forms.
                ZuMappedImage fastImage(9, 7, 3, t);
                zupkg::fund::voxels::ZuVoxels& fast = fastImage;
                const ZuConstVoxels& source = *src;
                auto slowImage = std::make_shared<ZuMappedImage>(9, 7, 3, t);
                ZuFreeVoxels slow(slowImage); // no storage of its own: the per-voxel path
                switch (form) {
                case 0:
                    ZuLib::any2any(source, fast, true);
                    ZuLib::any2any(*view, slow, true);
                    break;
                case 1:
                    ZuLib::any2any(source, fast, false);
                    ZuLib::any2any(*view, slow, false);
                    break;
                case 2:
                    ZuLib::any2byte(source, fast, true, true);
                    ZuLib::any2byte(*view, slow, true, true);
                    break;
                case 3:
                    ZuLib::any2byte(source, fast, true, false);
                    ZuLib::any2byte(*view, slow, true, false);
                    break;
                default:
                    ZuLib::any2byte(source, fast, std::vector<int32_t>{-50, 90});
                    ZuLib::any2byte(*view, slow, std::vector<int32_t>{-50, 90});
                }
                EXPECT_EQ(ZuLib::ssd(fast, *slowImage), 0)
                    << toString(s) << " -> " << toString(t) << " form " << form;
            }
        }
}

TEST(ZuLibConversion, WindowsAndLinearMapsOverStorageEqualThePerVoxelPath) {
    for (Depth s : {Depth::BP8, Depth::BP16}) {
        const auto src = s == Depth::BP8 ? randomImage(9, 7, 3, s, -128, 127, 60)
                                         : randomImage(9, 7, 3, s, -32768, 32767, 61);
        const ZuFreeVoxels view(src);
        const std::vector<double> windows[] = {{-40.5, 100.25}, {}, {-3000, 12000.5}, {}};
        const int32_t modes[] = {1, 2, 3, 7};
        for (size_t m = 0; m < 4; ++m)
            EXPECT_EQ(ZuLib::ssd(*ZuLib::convertValues(*src, modes[m], windows[m]),
                                 *ZuLib::convertValues(view, modes[m], windows[m])),
                      0)
                << toString(s) << " mode " << modes[m];
        ZuMappedImage mapped(*src);
        auto copy = std::make_shared<ZuMappedImage>(*src);
        ZuFreeVoxels copyView(copy);
        ZuLib::linerConverter(mapped, -100, 50, 3, 77);
        ZuLib::linerConverter(copyView, -100, 50, 3, 77);
        EXPECT_EQ(ZuLib::ssd(mapped, *copy), 0) << toString(s);
        EXPECT_NE(ZuLib::ssd(mapped, *src), 0) << toString(s); // the copies are copies
    }
}

TEST(ZuLibConversion, RoundingOfEachForm) {
    const auto ramp = image(101, 1, 1, Depth::BP16, [](int32_t x, int32_t, int32_t) { return x; });
    ZuMappedImage bp8(101, 1, 1, Depth::BP8);
    EXPECT_EQ(ZuLib::any2any(*ramp, bp8, true), (std::vector<int32_t>{0, 100}));
    EXPECT_EQ(bp8.getValue(0, 0, 0), -128);
    EXPECT_EQ(bp8.getValue(100, 0, 0), 127);
    EXPECT_EQ(bp8.getValue(50, 0, 0), 0); // -0.5, half-up
    const auto flat = image(3, 1, 1, Depth::BP16, [](int32_t, int32_t, int32_t) { return 40; });
    ZuMappedImage out(3, 1, 1, Depth::BP8);
    ZuLib::any2any(*flat, out, true);
    EXPECT_EQ(out.getValue(1, 0, 0), 0);

    // Single precision, truncated: 2 / 7 * 255 = 72.86 gives 72.
    const auto seven =
        image(8, 1, 2, Depth::BP16, [](int32_t x, int32_t, int32_t z) { return z == 0 ? x : 3; });
    ZuMemoryPixelBufferm px(8, 1, Depth::BP16);
    EXPECT_EQ(
        ZuLib::any2byte(static_cast<const zupkg::fund::pixels::ZuConstPixels&>(*seven), px, false, true),
        (std::vector<int32_t>{0, 7}));
    EXPECT_EQ(px.getValue(2, 0), 72);
    EXPECT_EQ(px.getValue(7, 0), 255);
    EXPECT_EQ(px.getValue(0, 0), 0);
    // {min, max} of every slice, though only the current one is copied.
    const auto slices =
        image(2, 1, 2, Depth::BP16, [](int32_t x, int32_t, int32_t z) { return z == 0 ? x + 1 : 10; });
    ZuMemoryPixelBufferm px2(2, 1, Depth::BP16);
    EXPECT_EQ(
        ZuLib::any2byte(static_cast<const zupkg::fund::pixels::ZuConstPixels&>(*slices), px2, false, false),
        (std::vector<int32_t>{1, 10}));
    EXPECT_EQ(px2.getValue(1, 0), 2);

    // A 32-bit range wider than 2^31 still maps its maximum to 255.
    const auto wideRange = image(3, 1, 1, Depth::BP32, [](int32_t x, int32_t, int32_t) {
        return x == 0 ? -2000000000.0 : x == 1 ? 0.0 : 2000000000.0;
    });
    ZuMappedImage wideBytes(3, 1, 1, Depth::BP16);
    ZuLib::any2byte(static_cast<const ZuConstVoxels&>(*wideRange),
                    static_cast<zupkg::fund::voxels::ZuVoxels&>(wideBytes), false, true);
    EXPECT_EQ(wideBytes.getValue(0, 0, 0), 0);
    EXPECT_EQ(wideBytes.getValue(1, 0, 0), 127);
    EXPECT_EQ(wideBytes.getValue(2, 0, 0), 255);

    // Half-up and clamped: 1 / 6 * 255 = 42.5 gives 43 (rint would give 42).
    const auto six =
        image(4, 1, 1, Depth::BP16, [](int32_t x, int32_t, int32_t) { return x == 3 ? 9 : x - 1; });
    ZuMappedImage clamped(4, 1, 1, Depth::BP16);
    ZuLib::any2byte(*six, clamped, std::vector<int32_t>{0, 6});
    EXPECT_EQ(clamped.getValue(0, 0, 0), 0);   // -1 clamps
    EXPECT_EQ(clamped.getValue(2, 0, 0), 43);  // 1
    EXPECT_EQ(clamped.getValue(3, 0, 0), 255); // 9 clamps
    EXPECT_THROW(ZuLib::any2byte(*six, clamped, std::vector<int32_t>{0}), jsem::IndexError);

    // rint, halves to even, and no clamp.
    auto lin =
        image(4, 1, 1, Depth::BP16, [](int32_t x, int32_t, int32_t) { return x == 3 ? 100 : 2 * x + 1; });
    ZuLib::linerConverter(*lin, 0, 2, 0, 1);
    EXPECT_EQ(lin->getValue(0, 0, 0), 0); // 0.5
    EXPECT_EQ(lin->getValue(1, 0, 0), 2); // 1.5
    EXPECT_EQ(lin->getValue(2, 0, 0), 2); // 2.5
    EXPECT_EQ(lin->getValue(3, 0, 0), 50);
    auto wide = image(2, 1, 1, Depth::BP16, [](int32_t x, int32_t, int32_t) { return 5 + x; });
    ZuLib::linerConverter(*wide, 0, 10, 0, 1000);
    EXPECT_EQ(wide->getValue(0, 0, 0), 500);
    EXPECT_EQ(wide->getValue(1, 0, 0), 600);
}

TEST(ZuLibConversion, PackedColourModes) {
    const int32_t values[] = {50, -10, 150, 1, 63, 0, 200};
    const auto src = image(7, 1, 1, Depth::BP16, [&](int32_t x, int32_t, int32_t) { return values[x]; });
    const auto grey = ZuLib::convertValues(*src, 1, 0, 100);
    EXPECT_EQ(grey->depth(), Depth::BP32);
    EXPECT_EQ(grey->getValue(0, 0, 0), 128 * 65793); // 127.5 rounds up
    EXPECT_EQ(grey->getValue(1, 0, 0), 0);
    EXPECT_EQ(grey->getValue(2, 0, 0), 255 * 65793);
    // 255 / 6 = 42.5: half-up.
    EXPECT_EQ(ZuLib::convertValues(*src, 1, 0, 6)->getValue(3, 0, 0), 43 * 65793);
    const auto labels = ZuLib::convertValues(*src, 2);
    EXPECT_EQ(labels->getValue(4, 0, 0), 0xFFFFFF);
    EXPECT_EQ(labels->getValue(3, 0, 0), 85);
    EXPECT_EQ(labels->getValue(0, 0, 0), ZuVoxelMacro::int2PseudoColor(50));
    const auto rainbow = ZuLib::convertValues(*src, 3, 0.5, 100.4);
    // The window is rounded half-up to 1..100 first.
    EXPECT_EQ(rainbow->getValue(0, 0, 0), ZuVoxelMacro::int2PseudoColor2((50.0 - 1) / 99 * 255));
    EXPECT_EQ(rainbow->getValue(1, 0, 0), ZuVoxelMacro::int2PseudoColor2(0.0));
    EXPECT_EQ(rainbow->getValue(2, 0, 0), ZuVoxelMacro::int2PseudoColor2(255.0));
    const auto same = ZuLib::convertValues(*src, 9);
    EXPECT_EQ(same->getValue(1, 0, 0), -10);
    EXPECT_THROW(ZuLib::convertValues(*src, 1, 0), jsem::IndexError);
    EXPECT_THROW(ZuLib::convertValues(*src, 3), jsem::IndexError);
    EXPECT_NO_THROW(ZuLib::convertValues(*src, 2));

    auto& rgb = ZuLib::label2pseudo(19);
    EXPECT_EQ(rgb, (std::vector<int32_t>{255, 0, 127}));
    EXPECT_EQ(ZuLib::label2pseudo(0b101110), (std::vector<int32_t>{191, 255, 191}));
    auto& again = ZuLib::gray2color(19, 5, 7);
    EXPECT_EQ(&rgb, &again);
    EXPECT_EQ(again, (std::vector<int32_t>{255, 0, 127}));

    const int32_t colours[] = {255 | (1 << 16), 2, 0x010101, 4, 5, 0xFFFFFF};
    const int32_t greys[] = {85, 1, 1, 1, 2, 255};
    const auto packed = image(6, 1, 1, Depth::BP32, [&](int32_t x, int32_t, int32_t) { return colours[x]; });
    ZuMemoryPixelBufferm g(6, 1, Depth::BP16);
    ZuLib::color2gray(*packed, g);
    for (int32_t x = 0; x < 6; ++x)
        EXPECT_EQ(g.getValue(x, 0), greys[x]) << std::hex << colours[x];
}

// A volume that is only sizes: enough to ask for its bytes.
class SizesOnly : public ZuConstVoxels {
public:
    SizesOnly(int32_t x, int32_t y, int32_t z, Depth d) : x_(x), y_(y), z_(z), d_(d) {}
    bool checkIndex(int32_t, int32_t, int32_t) const override { return true; }
    std::shared_ptr<zupkg::fund::voxels::ZuVoxels> clone() const override { return nullptr; }
    Depth depth() const override { return d_; }
    zupkg::fund::voxels::ZuBufferHandle getBuffer() const override { return {}; }
    double getDoubleValue(int32_t, int32_t, int32_t) const override { return 0; }
    int32_t getUnsignedValue(int32_t, int32_t, int32_t) const override { return 0; }
    int32_t getValue(int32_t, int32_t, int32_t) const override { return 0; }
    int32_t writeGZippedVoxels(jsem::OutputStream&) const override { return 0; }
    int32_t writeGZippedVoxels(const zupkg::fund::voxels::Path&) const override { return 0; }
    int32_t writeVoxels(const std::filesystem::path&) const override { return 0; }
    int32_t writeVoxels(jsem::OutputStream&) const override { return 0; }
    int32_t writeVoxels(const zupkg::fund::voxels::Path&) const override { return 0; }
    int32_t xsize() const override { return x_; }
    int32_t ysize() const override { return y_; }
    int32_t zsize() const override { return z_; }

private:
    int32_t x_, y_, z_;
    Depth d_;
};

TEST(ZuLibConversion, BytesRoundTrip) {
    const struct {
        Depth depth;
        std::vector<int32_t> values;
        std::vector<uint8_t> bytes;
        std::vector<int32_t> back;
    } cases[] = {
        {Depth::BP8, {-1, 5, -128}, {0xFF, 0x05, 0x80}, {-1, 5, -128}},
        {Depth::BP16, {-2, 258, 32767}, {0xFE, 0xFF, 0x02, 0x01, 0xFF, 0x7F}, {-2, 258, 32767}},
        // Bits 24-31 are dropped.
        {Depth::BP32,
         {0x12345678, -1, 65536},
         {0x78, 0x56, 0x34, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01},
         {0x345678, 0xFFFFFF, 65536}},
    };
    for (const auto& c : cases) {
        const auto img = image(3, 1, 1, c.depth, [&](int32_t x, int32_t, int32_t) { return c.values[x]; });
        const auto bytes = ZuLib::toByteArray(*img);
        EXPECT_EQ(bytes, ZuLib::toByteArray(ZuFreeVoxels(img))) << toString(c.depth) << " by value";
        ASSERT_EQ(bytes.size(), c.bytes.size()) << toString(c.depth);
        for (size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(static_cast<uint8_t>(bytes[i]), c.bytes[i]) << toString(c.depth) << " byte " << i;
        const auto back = ZuLib::toVoxels(3, 1, 1, c.depth, bytes);
        EXPECT_EQ(back->depth(), c.depth);
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(back->getValue(x, 0, 0), c.back[x]) << toString(c.depth);
        std::vector<int8_t> shorter(bytes.begin(), bytes.end() - 1);
        EXPECT_THROW(ZuLib::toVoxels(3, 1, 1, c.depth, shorter), jsem::IndexError) << toString(c.depth);
    }
    // z outermost, x innermost.
    const auto cube =
        image(2, 2, 2, Depth::BP8, [](int32_t x, int32_t y, int32_t z) { return x + 2 * y + 4 * z; });
    const auto order = ZuLib::toByteArray(*cube);
    EXPECT_EQ(order, ZuLib::toByteArray(ZuFreeVoxels(cube)));
    for (int8_t i = 0; i < 8; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(ZuLibConversion, BytesRefuseDepthsAndHugeSizes) {
    const struct {
        Depth depth;
        const char* message;
    } refused[] = {{Depth::BP1, "invalid depth : BP1"}, {Depth::BP64D, "invalid depth : BP64D"}};
    for (const auto& r : refused) {
        const auto img = image(2, 1, 1, r.depth, [](int32_t, int32_t, int32_t) { return 1; });
        EXPECT_EQ(testsupport::messageOf([&] { ZuLib::toByteArray(*img); }), r.message);
    }
    EXPECT_EQ(testsupport::messageOf([] { ZuLib::toVoxels(8, 1, 1, Depth::BP1, std::vector<int8_t>(8)); }),
              "invalid depth : BP1");
    EXPECT_THROW(ZuLib::toByteArray(SizesOnly(1, 1, 1, Depth::BPU)),
                 zupkg::fund::voxels::ZuUnknownDepthSpecifiedException);
    // 1024 x 1024 x 1024 voxels of 3 bytes: 3 GiB, which wraps in 32 bits.
    EXPECT_THROW(ZuLib::toByteArray(SizesOnly(1024, 1024, 1024, Depth::BP32)),
                 zupkg::fund::voxels::ZuVoxelMakingFailureException);
    EXPECT_THROW(ZuLib::toByteArray(SizesOnly(1024, 1024, 1024, Depth::BP16)),
                 zupkg::fund::voxels::ZuVoxelMakingFailureException);
}

TEST(ZuLibConversion, AddAndSubWrap) {
    const auto a = image(3, 1, 1, Depth::BP32, [](int32_t x, int32_t, int32_t) {
        return x == 0 ? 2147483647.0 : x == 1 ? -2147483648.0 : 5;
    });
    const auto b = image(3, 1, 1, Depth::BP32, [](int32_t x, int32_t, int32_t) { return x == 2 ? -7 : 1; });
    ZuMappedImage sum(3, 1, 1, Depth::BP32), diff(3, 1, 1, Depth::BP32);
    ZuLib::add(*a, *b, sum);
    ZuLib::sub(*a, *b, diff);
    EXPECT_EQ(sum.getValue(0, 0, 0), INT_MIN);
    EXPECT_EQ(sum.getValue(2, 0, 0), -2);
    EXPECT_EQ(diff.getValue(1, 0, 0), INT_MAX);
    EXPECT_EQ(diff.getValue(2, 0, 0), 12);
    ZuMappedImage small(2, 1, 1, Depth::BP32);
    EXPECT_THROW(ZuLib::add(*a, *b, small), jsem::IndexError);
}

} // namespace
