// Pixel images: the current slice and the two-dimensional accessors of the
// base and of the in-memory pixel image, making and copying, the index test
// at the current slice, and the float-bit rule.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "jsem/DataStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/pixels/ZuAbstPixels.hpp"
#include "zupkg/fund/pixels/ZuInvalidZSliceException.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

using namespace zupkg::fund::pixels;
namespace voxels = zupkg::fund::voxels;
using voxeltest::patternImage;
using voxeltest::storageOf;
using Depth = ZuConstVoxels::Depth;

namespace {

// A pixel image over an in-memory voxel image that counts the slices its
// accessors ask for: every 2D accessor must go through currentZ().
class StubPixels : public ZuAbstPixels {
public:
    // The image is shared, not copied, so a test can write through the accessors and look at the
    // result in the volume it passed in.
    explicit StubPixels(std::shared_ptr<voxels::ZuMemoryVoxelBufferm> image) : image(std::move(image)) {}
    using ZuAbstPixels::getUnsignedValue;
    using ZuAbstPixels::getValue;
    using ZuAbstPixels::makeVoxels;
    using ZuAbstPixels::setValue;

    int32_t xsize() const override { return image->xsize(); }
    int32_t ysize() const override { return image->ysize(); }
    int32_t zsize() const override { return image->zsize(); }
    Depth depth() const override { return image->depth(); }
    // In C++ an override of the three-argument form hides the base's two-argument overloads of the
    // same name; the using declarations above make them callable again on this type.
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override { return image->getValue(x, y, z); }
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override {
        return image->getUnsignedValue(x, y, z);
    }
    void setValue(int32_t x, int32_t y, int32_t z, int32_t v) override { image->setValue(x, y, z, v); }
    // A new image replaces the held one, and a volume shared with the test is left as it was. The
    // current slice is not touched here, so any reset seen after a make call comes from the base
    // class.
    void makeVoxels(int32_t x, int32_t y, int32_t z, Depth d) override {
        image = std::make_shared<voxels::ZuMemoryVoxelBufferm>(x, y, z, d);
    }
    void makeVoxels(const ZuConstVoxels& src) override {
        image = std::make_shared<voxels::ZuMemoryVoxelBufferm>(src);
    }

    // Public so that a test can read any slice of a remade image directly, without going through
    // the current slice.
    std::shared_ptr<voxels::ZuMemoryVoxelBufferm> image;
};

// A subclass that moves the slice by overriding currentZ() alone.
class ShiftedSlice : public StubPixels {
public:
    using StubPixels::StubPixels;
    // The position is fixed at 2 whatever fixZ was given, so an accessor that read a stored slice
    // and bypassed this virtual call would read the wrong one.
    int32_t currentZ() const override { return 2; }
};

} // namespace

TEST(AbstPixels, TwoDimensionalAccessorsActAtTheCurrentSlice) {
    auto volume = patternImage(Depth::BP32, 3, 3, 3);
    StubPixels p(volume);
    EXPECT_EQ(p.currentZ(), 0);
    EXPECT_EQ(p.getValue(1, 1), volume->getValue(1, 1, 0));
    p.fixZ(2);
    // Only the position has changed since the read above, so the same x and y now give the value
    // from slice 2.
    EXPECT_EQ(p.getValue(1, 1), volume->getValue(1, 1, 2));
    EXPECT_EQ(p.getUnsignedValue(2, 1), volume->getUnsignedValue(2, 1, 2));
    p.setValue(0, 0, 77);
    EXPECT_EQ(volume->getValue(0, 0, 2), 77);
    p.setFloatValue(0, 1, 1.5f);
    // A BP32 voxel holds the bit pattern of the float, not its value rounded to an integer.
    EXPECT_EQ(volume->getValue(0, 1, 2), std::bit_cast<int32_t>(1.5f));
    EXPECT_EQ(p.getFloatValue(0, 1), 1.5f);
    // On a 32-bit image the double is first narrowed to float: 0.1f has the bits 0x3dcccccd, which
    // is 1036831949. Reading back widens that float, so the result equals 0.1f and not 0.1.
    p.setDoubleValue(1, 0, 0.1);
    EXPECT_EQ(volume->getValue(1, 0, 2), 1036831949);
    EXPECT_EQ(p.getDoubleValue(1, 0), static_cast<double>(0.1f));

    // Overriding currentZ() moves every accessor with it.
    ShiftedSlice s(volume);
    // No fixZ call was made on this object, so slice 2 can only come from the override.
    EXPECT_EQ(s.getValue(2, 2), volume->getValue(2, 2, 2));
}

TEST(AbstPixels, MakingResetsTheSliceAndMkPixelsKeepsIt) {
    StubPixels p(patternImage(Depth::BP8, 2, 2, 5));
    p.fixZ(2);
    // The third argument is a depth given as a number, not a z size: 8 selects BP8, and the made
    // image has a single slice.
    p.makePixels(4, 3, 8);
    EXPECT_EQ(p.currentZ(), 0);
    EXPECT_EQ(p.depth(), Depth::BP8);
    EXPECT_EQ(p.xsize(), 4);
    EXPECT_EQ(p.ysize(), 3);
    EXPECT_EQ(p.zsize(), 1);

    auto five = patternImage(Depth::BP16, 2, 2, 5);
    ZuMemoryPixelBufferm src(*five);
    p.fixZ(2);
    p.mkPixels(src);
    // mkPixels leaves the position where it was, while makePixels on this base goes back to slice
    // 0. Exchanging the two changes which slice later accessors use.
    EXPECT_EQ(p.currentZ(), 2);
    p.fixZ(3);
    p.makePixels(src);
    EXPECT_EQ(p.currentZ(), 0);
    // The base hands the source over as a voxel image, so all five slices arrive. The in-memory
    // pixel image behaves differently and takes one slice.
    EXPECT_EQ(p.zsize(), 5);
    EXPECT_EQ(p.image->getValue(1, 1, 4), five->getValue(1, 1, 4));

    p.fixZ(1);
    p.makePixels(2, 2, Depth::BP32);
    EXPECT_EQ(p.currentZ(), 0);
    try {
        // No depth goes by the number 12, and the failure names the rejected number in its
        // message.
        p.makePixels(4, 3, 12);
        FAIL();
    } catch (const voxels::ZuUnknownDepthSpecifiedException& e) {
        EXPECT_EQ(e.message(), "invalid depth : 12");
    }
}

// The index test also asks whether the current slice exists, so a guard
// with it never lets an access reach the storage's index failure.
TEST(AbstPixels, CheckIndexTestsTheCurrentSlice) {
    StubPixels p(patternImage(Depth::BP8, 3, 2, 1));
    struct Case {
        int32_t z, x, y;
        bool inside;
    } cases[] = {{0, 0, 0, true},   {0, 2, 1, true},  {0, 3, 0, false}, {0, 0, 2, false},
                 {0, -1, 0, false}, {7, 0, 0, false}, {-1, 0, 0, false}};
    for (const auto& c : cases) {
        // fixZ takes any number, even 7 or -1 on a one-slice image, without complaint. The bad
        // position shows only at the index test or at the first access.
        p.fixZ(c.z);
        // The case with z = 7 and x = y = 0 is the telling one: the point lies within the 3 by 2
        // plane, yet the answer is false because the slice does not exist.
        EXPECT_EQ(p.checkIndex(c.x, c.y), c.inside) << c.z << " " << c.x << " " << c.y;
        EXPECT_EQ(p.chkIndex(c.x, c.y), c.inside);
    }
    p.fixZ(7);
    // Without the guard the same position reaches the storage and raises its index failure.
    EXPECT_THROW(p.getValue(0, 0), jsem::IndexError);
}

TEST(MemoryPixels, ConstructorsAndSlices) {
    ZuMemoryPixelBufferm a(3, 2, Depth::BP8);
    EXPECT_EQ(a.xsize(), 3);
    EXPECT_EQ(a.ysize(), 2);
    EXPECT_EQ(a.zsize(), 1);
    EXPECT_EQ(a.currentZ(), 0);

    // A copy of a voxel image keeps every slice and starts at slice 0.
    auto four = patternImage(Depth::BP16, 2, 2, 4);
    ZuMemoryPixelBufferm b(static_cast<const ZuConstVoxels&>(*four));
    EXPECT_EQ(b.zsize(), 4);
    EXPECT_EQ(b.currentZ(), 0);
    b.fixZ(3);
    // Position 3 is the last of the four slices, so this read fails if the copy dropped any of
    // them.
    EXPECT_EQ(b.getValue(1, 0), four->getValue(1, 0, 3));
    EXPECT_EQ(b.getUnsignedValue(1, 0), four->getUnsignedValue(1, 0, 3));

    // makeVoxels gives one slice whatever z size it is asked for.
    ZuMemoryPixelBufferm c;
    // A z size of 9 is accepted but reduced to 1, so code that needs several slices must start
    // from a voxel image instead.
    c.makeVoxels(4, 4, 9, Depth::BP16);
    EXPECT_EQ(c.zsize(), 1);
    c.mkVoxels(2, 2, 3, Depth::BP8);
    EXPECT_EQ(c.zsize(), 1);
    EXPECT_EQ(c.depth(), Depth::BP8);

    ZuMemoryPixelBufferm none;
    // A default-constructed image has no storage at all, so the access fails as a null reference
    // and not as an index error.
    EXPECT_THROW(none.getValue(0, 0), jsem::NullReference);
}

TEST(MemoryPixels, CheckIndexTestsZ) {
    ZuMemoryPixelBufferm p(3, 3, Depth::BP8);
    EXPECT_TRUE(p.checkIndex(1, 1, 0));
    // The three-argument test checks the z it is given, not the current slice, which is 0 here.
    EXPECT_FALSE(p.checkIndex(1, 1, 99));
    EXPECT_FALSE(p.checkIndex(1, 1, -1));
    EXPECT_FALSE(p.checkIndex(3, 1, 0));
    EXPECT_TRUE(p.checkIndex(2, 2));
    p.fixZ(1);
    // Moving to slice 1 of a one-slice image turns the two-argument test false even for (0,0).
    EXPECT_FALSE(p.checkIndex(0, 0));
    EXPECT_FALSE(p.chkIndex(0, 0));
    EXPECT_THROW(p.getValue(0, 0), jsem::IndexError);
}

TEST(MemoryPixels, FloatBitsAndDoubles) {
    ZuMemoryPixelBufferm p(2, 1, Depth::BP32);
    p.setFloatValue(0, 0, 1.5f);
    EXPECT_EQ(p.getValue(0, 0), std::bit_cast<int32_t>(1.5f));
    EXPECT_EQ(p.getFloatValue(0, 0), 1.5f);
    // A NaN keeps its own payload.
    float odd = std::bit_cast<float>(0x7fa00001);
    p.setFloatValue(1, 0, odd);
    // The bits 0x7fa00001 are a NaN with its own payload. A conversion that folded NaNs into the
    // canonical one would store 0x7fc00000 instead.
    EXPECT_EQ(p.getValue(1, 0), 0x7fa00001);

    // A double image keeps true doubles through the 2D accessors.
    ZuMemoryPixelBufferm d(1, 1, Depth::BP64D);
    d.setDoubleValue(0, 0, 2.5);
    EXPECT_EQ(d.getDoubleValue(0, 0), 2.5);
    // The integer reading of a BP64D voxel is numeric and drops the fraction, 2.5 to 2, unlike a
    // BP32 image, where it returns the float's bits.
    EXPECT_EQ(d.getValue(0, 0), 2);
}

TEST(MemoryPixels, MakingKeepsTheCurrentSlice) {
    auto three = patternImage(Depth::BP32, 3, 2, 3);
    ZuMemoryPixelBufferm src(static_cast<const ZuConstVoxels&>(*three));
    src.fixZ(2);
    ZuMemoryPixelBufferm dst;
    // Only the source's current slice, 2, is taken over, and it lands in the single slice of the
    // new image.
    dst.makePixels(src);
    EXPECT_EQ(dst.zsize(), 1);
    EXPECT_EQ(dst.depth(), Depth::BP32);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(dst.getValue(x, y), three->getValue(x, y, 2));

    // A kept slice above 0 makes the first write of the copy fail.
    dst.fixZ(1);
    // The remade image has one slice, but writing happens at the kept position 1, so the very
    // first pixel is out of range. Set the position back to 0 before making from another image.
    EXPECT_THROW(dst.makePixels(src), jsem::IndexError);
    EXPECT_EQ(dst.currentZ(), 1);
    // Making a blank image writes no pixels through the current slice, so it succeeds at position
    // 1; the read after it fails until fixZ(0).
    dst.makePixels(4, 3, Depth::BP16);
    EXPECT_EQ(dst.currentZ(), 1);
    EXPECT_THROW(dst.getValue(0, 0), jsem::IndexError);
    dst.fixZ(0);
    EXPECT_EQ(dst.getValue(3, 2), 0);

    EXPECT_THROW(dst.makePixels(4, 3, 12), voxels::ZuUnknownDepthSpecifiedException);
    // The unknown depth is rejected before the held image is replaced, so the previous BP16 image
    // is still in place.
    EXPECT_EQ(dst.depth(), Depth::BP16);
    dst.makePixels(2, 2, 1);
    EXPECT_EQ(dst.depth(), Depth::BP1);

    // Remaking from itself reads what it held.
    ZuMemoryPixelBufferm self(static_cast<const ZuConstVoxels&>(*three));
    // Source and destination are one object here, so the old values must stay reachable while the
    // new storage is filled. The position is 0, so the first slice is what survives.
    self.makePixels(self);
    EXPECT_EQ(self.getValue(2, 1), three->getValue(2, 1, 0));
}

TEST(MemoryPixels, SharedStorageSeesWritesBothWays) {
    auto storage = storageOf(*patternImage(Depth::BP16, 2, 2, 1));
    // Built from a storage pointer, the image shares that storage, in contrast to construction
    // from a voxel image, which copies the values.
    ZuMemoryPixelBufferm p(storage);
    p.setValue(1, 1, 1234);
    EXPECT_EQ(storage->getValue(1, 1, 0), 1234);
    storage->setValue(0, 1, 0, -5);
    EXPECT_EQ(p.getValue(0, 1), -5);

    ZuMemoryPixelBufferm q;
    auto pixelStorage = std::make_shared<ZuMemoryPixelBufferm>(2, 2, Depth::BP8);
    // The cast to the pixel buffer base selects the overload that adopts the given storage, so
    // writes to q reach it; the overload taking a reference copies.
    q.makePixels(std::static_pointer_cast<ZuPixelBuffer>(pixelStorage));
    q.setValue(0, 0, 9);
    EXPECT_EQ(pixelStorage->getValue(0, 0), 9);
}

TEST(MemoryPixels, CloneKeepsTheSliceAndCopiesTheValues) {
    ZuMemoryPixelBufferm p(static_cast<const ZuConstVoxels&>(*patternImage(Depth::BP8, 2, 2, 2)));
    p.fixZ(1);
    auto copy = std::dynamic_pointer_cast<ZuMemoryPixelBufferm>(p.clone());
    // An assertion, not an expectation: the pointer is dereferenced next, so a clone of the wrong
    // type has to end the test here.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->currentZ(), 1);
    EXPECT_EQ(copy->getValue(1, 1), p.getValue(1, 1));
    copy->setValue(1, 1, 3);
    // This shows separate storage only as long as the pattern's own value at this voxel is not 3.
    EXPECT_NE(p.getValue(1, 1), 3);
}

TEST(MemoryPixels, ReadsOneSliceOfABlock) {
    // Two 16-bit rows of two values, big-endian.
    auto in = voxeltest::dataOver(testsupport::fromHex("0001fffe7fff8000"));
    ZuMemoryPixelBufferm p;
    p.fixZ(0);
    // Each value is two bytes, high byte first, row by row: 0001 is 1, fffe is -2, 7fff is 32767
    // and 8000 is -32768.
    EXPECT_EQ(p.readBuffer(2, 2, Depth::BP16, *in), ZuConstVoxels::RW_FINISHED);
    EXPECT_EQ(p.zsize(), 1);
    EXPECT_EQ(p.getValue(0, 0), 1);
    EXPECT_EQ(p.getValue(1, 0), -2);
    EXPECT_EQ(p.getValue(0, 1), 32767);
    EXPECT_EQ(p.getValue(1, 1), -32768);
    auto shortIn = voxeltest::dataOver(testsupport::fromHex("0001"));
    // Four 16-bit values need eight bytes and the stream has two. The read after it still finds
    // the old value at (1,1).
    EXPECT_THROW(p.readBuffer(2, 2, Depth::BP16, *shortIn), jsem::EndOfFile);
    EXPECT_EQ(p.getValue(1, 1), -32768);
    auto more = voxeltest::dataOver("");
    // The depth is refused as a making failure even though the stream is empty, so no end-of-file
    // failure comes first.
    EXPECT_THROW(p.readBuffer(2, 2, Depth::BPU, *more), voxels::ZuVoxelMakingFailureException);
}

TEST(MemoryPixels, ReadAndWritePixelsReachTheFormatHooks) {
    // The small format of the voxel tests, seen as a pixel image.
    class PixelFormat : public ZuMemoryPixelBufferm {
    public:
        using ZuMemoryPixelBufferm::ZuMemoryPixelBufferm;

    protected:
        int32_t readVoxelsBase(jsem::DataInputStream& in) override {
            // Two declarators in one declaration are evaluated from left to right, so the width is
            // read before the height. Reading both inside the call's argument list would leave the
            // order unspecified.
            int32_t x = in.readInt(), y = in.readInt();
            readBuffer(x, y, Depth::BP8, in);
            return 7;
        }
        int32_t writeVoxelsBase(jsem::DataOutputStream& out) const override {
            out.writeInt(xsize());
            out.writeInt(ysize());
            writeBuffer(out);
            // The 5 here and the 7 above serve as markers: finding them in the results of
            // writePixels and readPixels shows that the hook's return value is passed on
            // unchanged.
            return 5;
        }
    };
    PixelFormat p(2, 1, Depth::BP8);
    p.setValue(0, 0, -3);
    p.setValue(1, 0, 100);
    jsem::MemoryOutputStream out;
    EXPECT_EQ(p.writePixels(out), 5);
    // Two big-endian 32-bit integers give the width 2 and the height 1, then come the two bytes:
    // fd is -3 and 64 is 100.
    EXPECT_EQ(testsupport::toHex(out.bytes()), "0000000200000001fd64");
    PixelFormat q;
    jsem::MemoryInputStream in(out.bytes());
    // q starts without storage; the readBuffer call inside the hook creates it from the size just
    // read.
    EXPECT_EQ(q.readPixels(in), 7);
    EXPECT_EQ(q.getValue(0, 0), -3);
    EXPECT_EQ(q.getValue(1, 0), 100);
}

TEST(PixelFailures, TheSliceFailureIsAToolkitFailure) {
    ZuInvalidZSliceException e;
    // The message is optional and is absent here, so a caller has to test for it before using the
    // text.
    EXPECT_FALSE(e.message().has_value());
    EXPECT_EQ(std::string(e.typeName()), "zupkg.fund.pixels.ZuInvalidZSliceException");
    // The check is made by the compiler: binding the reference builds only while the exception
    // derives from the toolkit's base.
    const zupkg::fund::debug::ZuException& base = e;
    (void)base;
}
