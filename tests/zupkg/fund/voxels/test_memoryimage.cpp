// The in-memory image: its storage by depth, forwarding, sharing, copies,
// the depth change and the block transfer.
#include <gtest/gtest.h>

#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer1.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer64D.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

using namespace voxeltest;

// Every depth with a storage is paired with the exact class it must produce. Reading 0 at the far
// corner (3, 2, 1) of a 4 x 3 x 2 image shows that the sizes reached the storage and that it
// starts zeroed.
TEST(MemoryImage, PicksItsStorageByDepth) {
    struct Case {
        Depth depth;
        const std::type_info& storage;
    } cases[] = {{Depth::BP1, typeid(ZuMemoryVoxelBuffer1)},
                 {Depth::BP8, typeid(ZuMemoryVoxelBuffer8)},
                 {Depth::BP16, typeid(ZuMemoryVoxelBuffer16)},
                 {Depth::BP32, typeid(ZuMemoryVoxelBuffer32)},
                 {Depth::BP64D, typeid(ZuMemoryVoxelBuffer64D)}};
    for (const auto& c : cases) {
        ZuMemoryVoxelBufferm image(4, 3, 2, c.depth);
        EXPECT_EQ(image.depth(), c.depth);
        EXPECT_EQ(image.xsize(), 4);
        EXPECT_EQ(image.ysize(), 3);
        EXPECT_EQ(image.zsize(), 2);
        EXPECT_EQ(image.getValue(3, 2, 1), 0);
        auto s = storageOf(image);
        ASSERT_NE(s, nullptr);
        // typeid gives the dynamic class only for an expression of polymorphic class type, so the
        // shared pointer is first dereferenced into a reference.
        const ZuVoxelBuffer& ref = *s;
        EXPECT_EQ(typeid(ref), c.storage) << c.depth;
    }
    // Nine 1-bit voxels take two bytes, so the array reports 2 along x while the image still
    // answers in voxels.
    ZuMemoryVoxelBufferm bits(9, 1, 1, Depth::BP1);
    EXPECT_EQ(bits.xsize(), 9);
    EXPECT_EQ(std::get<ZuArray3<int8_t>>(storageOf(bits)->getBuffer()).xsize(), 2);
}

TEST(MemoryImage, ADepthWithoutStorageFailsAndKeepsThePreviousOne) {
    try {
        ZuMemoryVoxelBufferm image(4, 3, 2, Depth::BPU);
        FAIL();
    } catch (const ZuVoxelMakingFailureException& e) {
        EXPECT_EQ(e.message(), "invalid depth : BPU");
    }
    // A refused remake must leave the earlier storage in place: the width stays 2 and does not
    // become 4.
    ZuMemoryVoxelBufferm image(2, 2, 1, Depth::BP8);
    EXPECT_THROW(image.makeVoxels(4, 4, 4, Depth::BPU), ZuVoxelMakingFailureException);
    EXPECT_EQ(image.xsize(), 2);
}

TEST(MemoryImage, SizesBelowOneGiveAStorageWithoutData) {
    // With a width of 0 the image does get a storage object, hence isAvailable() is true, but that
    // storage holds no array and its size queries throw.
    ZuMemoryVoxelBufferm image(0, 3, 2, Depth::BP16);
    EXPECT_TRUE(image.isAvailable());
    EXPECT_THROW(image.xsize(), jsem::NullReference);
    // A default-made image lacks even the storage object, so getBuffer() answers with the empty
    // alternative and the value, depth and clone calls throw.
    ZuMemoryVoxelBufferm none;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none.getBuffer()));
    EXPECT_THROW(none.getValue(0, 0, 0), jsem::NullReference);
    EXPECT_THROW(none.depth(), jsem::NullReference);
    EXPECT_THROW(none.clone(), jsem::NullReference);
}

TEST(MemoryImage, ChangesDepthWithoutScaling) {
    ZuMemoryVoxelBufferm image(3, 1, 1, Depth::BP16);
    // Narrowing keeps the low byte and reads it as signed: 300 is 0x12C and leaves 0x2C, which is
    // 44, while 255 is 0xFF and reads back as -1.
    image.setValue(0, 0, 0, 300);
    image.setValue(1, 0, 0, -1);
    image.setValue(2, 0, 0, 255);
    image.chgDepth(Depth::BP8);
    EXPECT_EQ(image.depth(), Depth::BP8);
    EXPECT_EQ(image.getValue(0, 0, 0), 44);
    EXPECT_EQ(image.getValue(1, 0, 0), -1);
    EXPECT_EQ(image.getValue(2, 0, 0), -1);
    // The storage is now an in-memory image of its own.
    auto inner = storageOf(image);
    const ZuVoxelBuffer& ref = *inner;
    EXPECT_EQ(typeid(ref), typeid(ZuMemoryVoxelBufferm));

    ZuMemoryVoxelBufferm bytes(4, 1, 1, Depth::BP8);
    // Any non-zero value becomes a set bit, and reading a bit returns its mask within the byte: x
    // = 3 gives 1 << 3 = 8, neither 1 nor the 5 stored here.
    bytes.setValue(3, 0, 0, 5);
    bytes.chgDepth(Depth::BP1);
    EXPECT_EQ(bytes.getValue(0, 0, 0), 0);
    EXPECT_EQ(bytes.getValue(3, 0, 0), 8);

    // The same depth still rebuilds; doubles survive a change to BP64D and back.
    ZuMemoryVoxelBufferm doubles(1, 1, 1, Depth::BP64D);
    doubles.setDoubleValue(0, 0, 0, 2.5);
    doubles.chgDepth(Depth::BP64D);
    EXPECT_EQ(doubles.getDoubleValue(0, 0, 0), 2.5);
    EXPECT_NE(storageOf(doubles), nullptr);
}

TEST(MemoryImage, ADepthChangeToNoStorageIsWrappedAndChangesNothing) {
    ZuMemoryVoxelBufferm image(1, 1, 1, Depth::BP16);
    image.setValue(0, 0, 0, 7);
    // The pointer is kept so that the check after the failure can prove it is the same storage
    // object, not an equal one built anew.
    auto before = storageOf(image);
    try {
        image.chgDepth(Depth::BPU);
        FAIL();
    } catch (const zupkg::fund::debug::ZuExceptionWrapper& e) {
        // Through chgDepth the making failure arrives as the cause of a wrapper, whereas
        // makeVoxels throws it directly. A handler for ZuVoxelMakingFailureException alone would
        // miss this one.
        ASSERT_NE(e.cause(), nullptr);
        EXPECT_STREQ(e.cause()->typeName(), "zupkg.fund.voxels.ZuVoxelMakingFailureException");
    }
    EXPECT_EQ(storageOf(image), before);
    EXPECT_EQ(image.getValue(0, 0, 0), 7);
}

TEST(MemoryImage, CopiesKeepDoublesOfDoubleImages) {
    ZuMemoryVoxelBufferm doubles(2, 1, 1, Depth::BP64D);
    doubles.setDoubleValue(0, 0, 0, 2.5);
    // A copy that went through integers would turn -0.25 into 0 and 2.5 into 2, so both values
    // reveal a lost double path.
    doubles.setDoubleValue(1, 0, 0, -0.25);
    ZuMemoryVoxelBufferm copy(doubles);
    EXPECT_EQ(copy.getDoubleValue(0, 0, 0), 2.5);
    EXPECT_EQ(copy.getDoubleValue(1, 0, 0), -0.25);
    ZuMemoryVoxelBufferm made;
    // The cast selects the overload that copies values from an image. The target has no storage
    // yet, so the call also has to create one of the source's depth.
    made.makeVoxels(static_cast<const ZuConstVoxels&>(doubles));
    EXPECT_EQ(made.getDoubleValue(0, 0, 0), 2.5);
    EXPECT_EQ(doubles.clone()->getDoubleValue(1, 0, 0), -0.25);
    // A double copied into an integer image travels as its integer.
    ZuMemoryVoxelBuffer32 ints(doubles);
    EXPECT_EQ(ints.getValue(0, 0, 0), 2);
}

TEST(MemoryImage, DoubleAccessorsReachTheStorage) {
    ZuMemoryVoxelBufferm image(1, 1, 1, Depth::BP64D);
    image.setDoubleValue(0, 0, 0, 2.5);
    auto s = storageOf(image);
    EXPECT_EQ(s->getDoubleValue(0, 0, 0), 2.5);
    // Writing through the storage handle and reading through the image shows that the image keeps
    // no values of its own beside the storage.
    s->setDoubleValue(0, 0, 0, -1.125);
    EXPECT_EQ(image.getDoubleValue(0, 0, 0), -1.125);
    // Other depths keep the float-bit rule of their storage.
    ZuMemoryVoxelBufferm ints(1, 1, 1, Depth::BP32);
    // At BP32 the double is stored as the bits of a float: 2.5f is 0x40200000, which getValue
    // returns as 1075838976 and getDoubleValue turns back into 2.5.
    ints.setDoubleValue(0, 0, 0, 2.5);
    EXPECT_EQ(ints.getValue(0, 0, 0), 1075838976);
    EXPECT_EQ(ints.getDoubleValue(0, 0, 0), 2.5);
}

TEST(MemoryImage, ImagesMadeFromOneStorageShareItUntilCloned) {
    auto shared = std::make_shared<ZuMemoryVoxelBuffer16>(2, 2, 1);
    ZuMemoryVoxelBufferm a(shared);
    ZuMemoryVoxelBufferm b(2, 2, 1, Depth::BP8);
    // The second image gives up its own 8-bit storage and takes the shared one, so from here a, b
    // and shared all work on the same values.
    b.makeVoxels(std::static_pointer_cast<ZuVoxelBuffer>(shared));
    a.setValue(1, 1, 0, 1234);
    EXPECT_EQ(b.getValue(1, 1, 0), 1234);
    EXPECT_EQ(shared->getValue(1, 1, 0), 1234);
    // The clone is taken between two writes. It keeps 1234, while the later -5 reaches b through
    // the shared storage.
    auto copy = a.clone();
    a.setValue(1, 1, 0, -5);
    EXPECT_EQ(b.getValue(1, 1, 0), -5);
    EXPECT_EQ(copy->getValue(1, 1, 0), 1234);
    // The copy constructor copies as well.
    ZuMemoryVoxelBufferm deep(a);
    a.setValue(0, 0, 0, 9);
    EXPECT_EQ(deep.getValue(0, 0, 0), 0);
}

TEST(MemoryImage, ReadingABlockReplacesTheStorage) {
    ZuMemoryVoxelBufferm image(3, 3, 3, Depth::BP32);
    // The explicit length is needed because the literal starts with a zero byte, where a plain C
    // string would end. Values are big-endian pairs: 00 01 is 1, ff ff is -1, 80 00 is -32768 and
    // 7f ff is 32767.
    auto in = dataOver(std::string("\x00\x01\xff\xff\x80\x00\x7f\xff", 8));
    EXPECT_EQ(image.readBuffer(2, 2, 1, Depth::BP16, *in), ZuConstVoxels::RW_FINISHED);
    EXPECT_EQ(image.depth(), Depth::BP16);
    EXPECT_EQ(image.xsize(), 2);
    EXPECT_EQ(image.zsize(), 1);
    EXPECT_EQ(image.getValue(0, 0, 0), 1);
    EXPECT_EQ(image.getValue(1, 0, 0), -1);
    EXPECT_EQ(image.getValue(0, 1, 0), -32768);
    EXPECT_EQ(image.getUnsignedValue(1, 1, 0), 32767);
}

TEST(MemoryImage, RefusesAByteOrderChangeOfItsOwn) {
    ZuMemoryVoxelBufferm image(1, 1, 1, Depth::BP16);
    EXPECT_THROW(image.chgByteOrder(), jsem::UnsupportedOperation);
    // The 16-bit storage can swap its bytes even though the image around it refuses. The call is
    // checked simply by not throwing.
    storageOf(image)->chgByteOrder();
}

TEST(MemoryImage, HasNoFileFormat) {
    testsupport::TempDir dir;
    std::string path = dir.file("image.raw");
    ZuMemoryVoxelBufferm image(1, 1, 1, Depth::BP8);
    // The file has content before the refused calls, so a write that opened and truncated it
    // before refusing would show in the last comparison.
    testsupport::writeAll(path, "some bytes");
    try {
        image.readVoxels(path);
        FAIL();
    } catch (const jsem::UnsupportedOperation& e) {
        EXPECT_EQ(e.message(), "in ZuAbstVoxels");
    }
    EXPECT_THROW(image.writeVoxels(path), jsem::UnsupportedOperation);
    EXPECT_EQ(testsupport::readAll(path), "some bytes"); // the refusal leaves the old file
}

TEST(MemoryImage, AnImageCopiedOntoItselfReadsItsNewZeroedStorage) {
    // The copy reads the image after its storage has been replaced.
    auto image = patternImage(Depth::BP16, 5, 2, 1);
    image->makeVoxels(static_cast<const ZuConstVoxels&>(*image));
    EXPECT_EQ(ZuVoxelMacro::obtainMinMaxValues(*image), (std::vector<int32_t>{0, 0}));
    ZuMemoryVoxelBuffer32 storage(3, 1, 1);
    // If the old values were read before the array was replaced, the minimum and maximum would be
    // 9 rather than 0.
    ZuVoxelMacro::fillValue(storage, 9);
    storage.makeVoxels(static_cast<const ZuConstVoxels&>(storage));
    EXPECT_EQ(ZuVoxelMacro::obtainMinMaxValues(storage), (std::vector<int32_t>{0, 0}));
    // Copying from its own storage copies the values.
    auto values = patternImage(Depth::BP32, 5, 2, 1);
    auto own = storageOf(*values);
    ZuMemoryVoxelBufferm copy(values->xsize(), 1, 1, Depth::BP8);
    copy.makeVoxels(std::static_pointer_cast<ZuVoxelBuffer>(own));
    // Here the source storage is also held by own and by values, so giving the copy a new storage
    // leaves the source array intact and its values can still be read.
    copy.makeVoxels(static_cast<const ZuConstVoxels&>(*own));
    EXPECT_EQ(blockOf(copy), blockOf(*values));
}

TEST(MemoryImage, FormatClassesKeepTheTypedPaths) {
    RawFormat format(4, 4, 4, Depth::BP16);
    // The optional is filled for a format class and empty for a plain in-memory image, which is
    // how a caller tells the two apart.
    EXPECT_TRUE(format.directVoxels().has_value());
    EXPECT_FALSE(ZuMemoryVoxelBufferm().directVoxels().has_value());
}
