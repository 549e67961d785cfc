// The bulk copies and scans of views (the universal image, unsigned and
// cropping views, the mapped image, byte-swapped storages, and chains of
// them) give bit for bit what the per-voxel path gives. Each case builds
// the same view twice: over an in-memory image whose array bulk code can
// read, and over one that hides it (SlowImage), which takes the per-voxel
// path everywhere. Sizes leave remainders on every vector width and bit
// byte, and the crops reach the image's edges.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jsem/MemoryStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuCroppingVoxels.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer1.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer64D.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

using namespace voxeltest;
using zupkg::fund::mi::ZuMappedImage;
using zupkg::fund::uimg::ZuUniversalImage;
using zupkg::fund::winv::ZuRange;
using zupkg::fund::winv::ZuValueNormalizerImpl;
using zupkg::fund::winv::ZuVoxelArea;

namespace {

// 37 = 32 + 4 + 1: a remainder after every vector width and a part byte of bits.
constexpr int32_t kX = 37, kY = 5, kZ = 3;

using Image = std::shared_ptr<ZuVoxels>;

// What the viewer opens: the universal image over what reading the
// image's MI bytes gives. A hidden image has no bytes the reader could
// hide: it stays itself behind the universal image, its per-voxel twin.
Image fileRead(const Image& v) {
    // MI files hold no doubles.
    if (dynamic_cast<const SlowImage*>(v.get()) != nullptr || v->depth() == Depth::BP64D)
        return std::make_shared<ZuUniversalImage>(std::dynamic_pointer_cast<ZuVoxelBuffer>(v));
    jsem::MemoryOutputStream bytes;
    ZuMappedImage(static_cast<const ZuConstVoxels&>(*v)).writeVoxels(bytes);
    auto read = std::make_shared<ZuUniversalImage>();
    jsem::MemoryInputStream in(bytes.bytes());
    EXPECT_EQ(read->readVoxels(in), 1);
    return read;
}

// The image with the bytes of every stored value reversed, where a value
// has more than one.
void swapBytes(const Image& v) {
    if (v->depth() != Depth::BP1 && v->depth() != Depth::BP8) storageOf(*v)->chgByteOrder();
}

Image universal(const Image& v) {
    return std::make_shared<ZuUniversalImage>(std::dynamic_pointer_cast<ZuVoxelBuffer>(v));
}
Image mapped(const Image& v) {
    return std::make_shared<ZuMappedImage>(std::dynamic_pointer_cast<ZuVoxelBuffer>(v));
}
Image unsignedView(const Image& v) {
    return std::make_shared<ZuUnsignedVoxels>(v);
}
Image crop(const Image& v, int32_t xs, int32_t ys, int32_t zs, int32_t xe, int32_t ye, int32_t ze) {
    return std::make_shared<ZuCroppingVoxels>(v, xs, ys, zs, xe, ye, ze);
}

struct Case {
    const char* name;
    // The view over an image (the storage, which it may change).
    std::function<Image(const Image&)> view;
    // Whether the view reads its image's memory in bulk.
    bool bulk;
};

const Case kCases[] = {
    {"the storage", [](const Image& v) { return v; }, true},
    {"universal image", [](const Image& v) { return universal(v); }, true},
    {"mapped image", [](const Image& v) { return mapped(v); }, true},
    {"universal image over a file read", [](const Image& v) { return fileRead(v); }, true},
    {"unsigned", [](const Image& v) { return unsignedView(v); }, true},
    {"unsigned universal (the viewer's 8-bit open)", [](const Image& v) { return unsignedView(fileRead(v)); },
     true},
    {"unsigned of unsigned", [](const Image& v) { return unsignedView(unsignedView(v)); }, true},
    {"crop inside, odd corner", [](const Image& v) { return crop(v, 3, 1, 1, kX - 4, kY - 2, kZ - 1); },
     true},
    {"crop to the far edges", [](const Image& v) { return crop(v, 9, 2, 1, kX - 1, kY - 1, kZ - 1); }, true},
    {"crop of the last column", [](const Image& v) { return crop(v, kX - 1, 0, 0, kX - 1, kY - 1, kZ - 1); },
     true},
    {"crop of the whole image", [](const Image& v) { return crop(v, 0, 0, 0, kX - 1, kY - 1, kZ - 1); },
     true},
    {"crop of a crop",
     [](const Image& v) { return crop(crop(v, 2, 1, 0, kX - 1, kY - 1, 1), 5, 0, 1, 30, 2, 1); }, true},
    {"crop of a crop reaching past the inner box",
     [](const Image& v) { return crop(crop(v, 2, 1, 1, 10, 2, 1), 1, 0, -1, 33, 3, 0); }, true},
    {"crop of unsigned", [](const Image& v) { return crop(unsignedView(v), 1, 1, 0, 35, 3, 2); }, true},
    {"unsigned of a crop", [](const Image& v) { return unsignedView(crop(v, 1, 1, 0, 35, 3, 2)); }, true},
    {"crop of a universal image", [](const Image& v) { return crop(universal(v), 7, 0, 1, 20, 4, 2); }, true},
    {"byte-swapped storage",
     [](const Image& v) {
         swapBytes(v);
         return v;
     },
     true},
    {"unsigned over a byte-swapped storage",
     [](const Image& v) {
         swapBytes(v);
         return unsignedView(v);
     },
     true},
    // Past the image: no bulk read, the per-voxel path as ever.
    {"crop reaching past the image", [](const Image& v) { return crop(v, 30, 0, 0, kX + 3, kY - 1, 0); },
     false},
};

// The cases whose view reads in bulk; the others fail on the per-voxel
// path as ever, which the first test shows they take.
std::vector<Case> bulkCases() {
    std::vector<Case> out;
    for (const Case& c : kCases)
        if (c.bulk) out.push_back(c);
    return out;
}

// The same view over a bulk-readable image and over a hidden one.
struct Views {
    Image fast;
    Image slow;
};

Views viewsOf(const Case& c, Depth d) {
    std::shared_ptr<ZuMemoryVoxelBufferm> fast = patternImage(d, kX, kY, kZ);
    auto slow = std::make_shared<SlowImage>(static_cast<const ZuConstVoxels&>(*fast));
    return {c.view(fast), c.view(slow)};
}

std::string what(const Case& c, Depth d) {
    return std::string(c.name) + ", " + toString(d);
}

void expectSameImages(const ZuVoxelBuffer& fast, const ZuVoxelBuffer& slow, const std::string& what) {
    ASSERT_EQ(fast.depth(), slow.depth()) << what;
    ASSERT_EQ(fast.xsize(), slow.xsize()) << what;
    ASSERT_EQ(fast.ysize(), slow.ysize()) << what;
    ASSERT_EQ(fast.zsize(), slow.zsize()) << what;
    // Compared, not printed: the blocks are long.
    EXPECT_TRUE(blockOf(fast) == blockOf(slow)) << what;
}

} // namespace

TEST(BulkViews, EachCaseReachesThePathItNames) {
    for (const Case& c : kCases)
        for (Depth d : kStorageDepths) {
            SCOPED_TRACE(what(c, d));
            Views v = viewsOf(c, d);
            EXPECT_EQ(v.fast->directView().has_value(), c.bulk) << what(c, d);
            EXPECT_FALSE(v.slow->directView().has_value()) << what(c, d);
        }
    // Double reads stay per voxel where the universal image has a
    // getDoubleValue of its own.
    auto doubles = patternImage(Depth::BP64D, 2, 2, 2);
    EXPECT_FALSE(ZuUniversalImage(doubles).directVoxels().has_value());
    EXPECT_TRUE(ZuUniversalImage(patternImage(Depth::BP16, 2, 2, 2)).directVoxels().has_value());
}

TEST(BulkViews, ExtremesMatchThePerVoxelScan) {
    for (const Case& c : bulkCases())
        for (Depth d : kStorageDepths) {
            SCOPED_TRACE(what(c, d));
            Views v = viewsOf(c, d);
            EXPECT_EQ(ZuVoxelMacro::obtainMinMaxValues(*v.fast), ZuVoxelMacro::obtainMinMaxValues(*v.slow))
                << what(c, d);
            EXPECT_EQ(*ZuValueNormalizerImpl::obtainMinMaxValues(*v.fast),
                      *ZuValueNormalizerImpl::obtainMinMaxValues(*v.slow))
                << what(c, d);
        }
}

TEST(BulkViews, CopiesMatchOnEveryTargetDepth) {
    for (const Case& c : bulkCases())
        for (Depth d : kStorageDepths) {
            SCOPED_TRACE(what(c, d));
            Views v = viewsOf(c, d);
            const int32_t xs = v.fast->xsize(), ys = v.fast->ysize(), zs = v.fast->zsize();
            for (Depth t : kStorageDepths) {
                const std::string w = what(c, d) + " -> " + toString(t);
                ZuMemoryVoxelBufferm fast(xs, ys, zs, t), slow(xs, ys, zs, t);
                ZuVoxelMacro::copyVoxels(*v.fast, fast);
                ZuVoxelMacro::copyVoxels(*v.slow, slow);
                expectSameImages(fast, slow, "copyVoxels " + w);
                for (bool unsignedValues : {false, true}) {
                    // A box that starts inside and runs past the target's far edges.
                    ZuMemoryVoxelBufferm f(xs + 3, ys + 1, zs, t), g(xs + 3, ys + 1, zs, t);
                    ZuVoxelMacro::copyVoxels(*v.fast, unsignedValues, f, 1, xs + 9, 1, ys + 4, 0, zs);
                    ZuVoxelMacro::copyVoxels(*v.slow, unsignedValues, g, 1, xs + 9, 1, ys + 4, 0, zs);
                    expectSameImages(f, g, "box copy " + w + (unsignedValues ? " unsigned" : ""));
                }
            }
        }
}

TEST(BulkViews, NewStoragesFromAViewMatch) {
    for (const Case& c : bulkCases())
        for (Depth d : kStorageDepths) {
            SCOPED_TRACE(what(c, d));
            Views v = viewsOf(c, d);
            const std::string w = what(c, d);
            expectSameImages(ZuMemoryVoxelBufferm(*v.fast), ZuMemoryVoxelBufferm(*v.slow), "image copy " + w);
            expectSameImages(ZuMemoryVoxelBuffer1(*v.fast), ZuMemoryVoxelBuffer1(*v.slow), "BP1 " + w);
            expectSameImages(ZuMemoryVoxelBuffer8(*v.fast), ZuMemoryVoxelBuffer8(*v.slow), "BP8 " + w);
            expectSameImages(ZuMemoryVoxelBuffer16(*v.fast), ZuMemoryVoxelBuffer16(*v.slow), "BP16 " + w);
            expectSameImages(ZuMemoryVoxelBuffer32(*v.fast), ZuMemoryVoxelBuffer32(*v.slow), "BP32 " + w);
            expectSameImages(ZuMemoryVoxelBuffer64D(*v.fast), ZuMemoryVoxelBuffer64D(*v.slow), "BP64D " + w);
        }
}

TEST(BulkViews, RemakingAnImageFromAViewOfItselfReadsTheNewStorage) {
    // The per-voxel copy reads the storage just made, as the view does.
    for (Depth d : kStorageDepths) {
        std::shared_ptr<ZuMemoryVoxelBufferm> fast = patternImage(d, kX, kY, kZ);
        auto slow = std::make_shared<SlowImage>(static_cast<const ZuConstVoxels&>(*fast));
        fast->makeVoxels(ZuUnsignedVoxels(fast));
        slow->makeVoxels(ZuUnsignedVoxels(slow));
        expectSameImages(*fast, *slow, "unsigned view of itself, " + toString(d));
        auto mappedFast = std::make_shared<ZuMappedImage>(std::shared_ptr<ZuVoxelBuffer>(fast));
        fast->makeVoxels(ZuCroppingVoxels(mappedFast, 0, 0, 0, kX - 1, kY - 1, kZ - 1));
        slow->makeVoxels(ZuCroppingVoxels(slow, 0, 0, 0, kX - 1, kY - 1, kZ - 1));
        expectSameImages(*fast, *slow, "crop of its mapped image, " + toString(d));
    }
}

TEST(BulkViews, TheDisplayAreaShowsTheSameFirstSlice) {
    for (const Case& c : bulkCases())
        for (Depth d : kStorageDepths) {
            SCOPED_TRACE(what(c, d));
            Views v = viewsOf(c, d);
            if (v.fast->xsize() < 1) continue;
            // The default setter scans the volume, then the first slice is drawn.
            ZuVoxelArea fast(v.fast), slow(v.slow);
            EXPECT_EQ(fast.displayBuffer(), slow.displayBuffer()) << what(c, d);
        }
}

namespace {

// A volume large enough that its scan runs in several pieces: values in a
// narrow band, with outliers at both ends of an inner box and in the
// middle.
std::shared_ptr<ZuMemoryVoxelBufferm> largeImage(Depth d) {
    constexpr int32_t x = 1031, y = 101, z = 121;
    auto image = std::make_shared<ZuMemoryVoxelBufferm>(x, y, z, d);
    int32_t i = 0;
    for (int32_t k = 0; k < z; ++k)
        for (int32_t j = 0; j < y; ++j)
            for (int32_t h = 0; h < x; ++h, ++i)
                image->setValue(h, j, k, 100 + (i * 7919) % 101);
    image->setValue(1, 3, 2, 1000);
    image->setValue(x / 2, y / 2, z / 2, -7);
    image->setValue(x - 2, y - 1, z - 2, -5);
    image->setValue(x - 1, y - 1, z - 1, 9999);
    return image;
}

// The pair the window takes, from a range array.
std::pair<int32_t, int32_t> pairOf(const ZuRange& r) {
    return {(*r)[0], (*r)[1]};
}

} // namespace

TEST(BulkViews, ExtremesOfLargeViewsMatchThePerVoxelScan) {
    for (Depth d : {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP32}) {
        std::shared_ptr<ZuMemoryVoxelBufferm> fast = largeImage(d);
        auto slow = std::make_shared<SlowImage>(static_cast<const ZuConstVoxels&>(*fast));
        const int32_t x = fast->xsize(), y = fast->ysize(), z = fast->zsize();
        const std::pair<const char*, std::function<Image(const Image&)>> views[] = {
            {"the storage", [](const Image& v) { return v; }},
            {"unsigned", [](const Image& v) { return unsignedView(v); }},
            {"inner box", [&](const Image& v) { return crop(v, 1, 3, 2, x - 2, y - 1, z - 2); }},
        };
        for (const auto& [name, view] : views) {
            const std::string w = std::string(name) + ", " + toString(d);
            const Image f = view(fast), s = view(slow);
            ASSERT_TRUE(f->directView().has_value()) << w;
            EXPECT_EQ(ZuVoxelMacro::obtainMinMaxValues(*f), ZuVoxelMacro::obtainMinMaxValues(*s)) << w;
            EXPECT_EQ(*ZuValueNormalizerImpl::obtainMinMaxValues(*f),
                      *ZuValueNormalizerImpl::obtainMinMaxValues(*s))
                << w;
        }
    }
}

TEST(BulkViews, TheRangeAReadMeasuresIsTheOneAScanFinds) {
    testsupport::TempDir dir;
    for (Depth d : {Depth::BP8, Depth::BP16, Depth::BP32}) {
        // Large enough that the plain file is read on several threads.
        std::shared_ptr<ZuMemoryVoxelBufferm> image = largeImage(d);
        const std::string plain = dir.file("large.mi"), packed = dir.file("large.mi.gz");
        ZuMappedImage::write(Path(plain), *image);
        ZuMappedImage::write(Path(packed), *image);
        for (const std::string& file : {plain, packed}) {
            const std::string w = file + ", " + toString(d);
            auto read = std::make_shared<ZuUniversalImage>();
            ASSERT_EQ(read->readVoxels(Path(file)), 1) << w;
            for (const Image& v : {Image(read), unsignedView(read)}) {
                const ZuRange measured = ZuValueNormalizerImpl::rangeAsRead(*v);
                ASSERT_TRUE(measured) << w;
                EXPECT_EQ(*measured, *ZuValueNormalizerImpl::obtainMinMaxValues(*v)) << w;
                EXPECT_EQ(*v->rangeAsRead(false), pairOf(ZuValueNormalizerImpl::obtainMinMaxValues(*v))) << w;
            }
            // What was not read so, or is no longer what was read, tells none.
            EXPECT_FALSE(crop(read, 0, 0, 0, 9, 9, 0)->rangeAsRead(false)) << w;
            EXPECT_FALSE(ZuUniversalImage(image).rangeAsRead(false)) << w;
            const std::shared_ptr<ZuVoxelBuffer> storage = storageOf(*read->getImage());
            ASSERT_TRUE(storage) << w;
            if (d != Depth::BP8) {
                storageOf(*storage)->chgByteOrder();
                EXPECT_FALSE(read->rangeAsRead(false)) << w;
            }
            storage->makeVoxels(4, 4, 4, d);
            EXPECT_FALSE(read->rangeAsRead(false)) << w;
            // A class whose values are not the storage's as read.
            zupkg::fund::mi::ZuUnsignedMappedImage unsignedRead;
            unsignedRead.readVoxels(Path(file));
            EXPECT_FALSE(unsignedRead.rangeAsRead(false)) << w;
        }
    }
    // Depths whose read measures nothing: bits, and doubles.
    for (Depth d : {Depth::BP1, Depth::BP64D}) {
        auto read = std::dynamic_pointer_cast<ZuUniversalImage>(fileRead(patternImage(d, kX, kY, kZ)));
        EXPECT_FALSE(read->rangeAsRead(false)) << toString(d);
    }
    // A read from memory measures as a file's does.
    auto small = fileRead(patternImage(Depth::BP16, kX, kY, kZ));
    EXPECT_EQ(*small->rangeAsRead(true),
              pairOf(ZuValueNormalizerImpl::obtainMinMaxValues(*unsignedView(small))));
}

TEST(BulkViews, TheDisplayShowsLargeUnsignedAndCutViewsAsThePerVoxelPathDoes) {
    // Slices of more points than a 16-bit table has entries, so that the
    // refresh colours every value once and fills the box from the table.
    constexpr int32_t x = 300, y = 230;
    const std::pair<const char*, std::function<Image(const Image&)>> views[] = {
        {"unsigned", [](const Image& v) { return unsignedView(v); }},
        {"inner box of the second slice", [](const Image& v) { return crop(v, 3, 2, 1, x - 1, y - 1, 1); }},
        {"unsigned of a box", [](const Image& v) { return unsignedView(crop(v, 1, 1, 0, x - 2, y - 1, 1)); }},
        {"unsigned universal over a file read", [](const Image& v) { return unsignedView(fileRead(v)); }},
    };
    using Setter = std::function<std::shared_ptr<zupkg::fund::winv::ZuValueSetter>(const ZuConstVoxels&)>;
    const std::pair<const char*, Setter> setters[] = {
        {"the default grey", [](const ZuConstVoxels& v) { return ZuVoxelArea::defaultValueSetter(v); }},
        {"pseudo colour",
         [](const ZuConstVoxels&) {
             return std::make_shared<zupkg::fund::winv::ZuPseudoColor1DisplayValueSetter>();
         }},
        // It writes the volume too, and so promises no colour: per voxel.
        {"duplication", [](const ZuConstVoxels& v) {
             return std::make_shared<zupkg::fund::winv::ZuMemoryValueDuplicationValueSetter>(
                 ZuVoxelArea::defaultValueSetter(v));
         }}};
    for (Depth d : {Depth::BP8, Depth::BP16}) {
        std::shared_ptr<ZuMemoryVoxelBufferm> image = patternImage(d, x, y, 2);
        auto slow = std::make_shared<SlowImage>(static_cast<const ZuConstVoxels&>(*image));
        for (const auto& [name, view] : views)
            for (const auto& [setterName, setter] : setters) {
                const std::string w = std::string(name) + ", " + setterName + ", " + toString(d);
                const Image f = view(image), s = view(slow);
                ZuVoxelArea fast(f, setter(*f)), perVoxel(s, setter(*s));
                EXPECT_TRUE(fast.displayBuffer() == perVoxel.displayBuffer()) << w;
            }
    }
}
