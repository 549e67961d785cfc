// The alternative storages: flat 8 and 16-bit arrays, per-slice 32-bit
// planes, the size-only storage and the 16-bit storage with its reading
// task. Blocks move between them and the ordinary storages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "jsem/DataStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"
#include "zupkg/fund/voxels/ZuDummyVoxelBuffer.hpp"
#include "zupkg/fund/voxels/ZuLinerMemoryVoxelBuffer.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuThreadyMemoryVoxelBuffer16.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/fund/voxels/ZuZPlaneMemoryVoxelBuffer32.hpp"

using namespace voxeltest;
using testsupport::fromHex;

namespace {

// Captures what is written to the standard error stream (fd 2) meanwhile.
class StderrCapture {
public:
    // Flushing first sends text that is already buffered to the real stream instead of the
    // capture. The redirection is done on the descriptor, so output that bypasses the stdio buffer
    // is caught too.
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(2);
        file_ = std::tmpfile();
        dup2(fileno(file_), 2);
    }
    // Ends the capture and returns its text. Descriptor 2 stays redirected until this runs, and
    // the call closes both the saved descriptor and the file, so each capture needs exactly one
    // call.
    std::string text() {
        // This must come before descriptor 2 is restored, or text still in the buffer would go to
        // the real stream and be missing from the result.
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        // Descriptor 2 shared its file offset with file_, so the captured writes left the position
        // at the end; without the rewind the loop would read nothing.
        std::rewind(file_);
        std::string out;
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
            out.append(buf, n);
        std::fclose(file_);
        return out;
    }

private:
    int saved_;
    std::FILE* file_;
};

// Fills x fastest with the same numbering as patternImage. The storage cuts the values to its own
// width: in a 3 by 2 by 1 image, voxel (0, 1, 0) has index 3 and gets 127.
template <class S> void fillPattern(S& s) {
    int32_t i = 0;
    for (int32_t z = 0; z < s.zsize(); ++z)
        for (int32_t y = 0; y < s.ysize(); ++y)
            for (int32_t x = 0; x < s.xsize(); ++x)
                s.setValue(x, y, z, patternValue(i++));
}

// Pass false for unsignedToo when the depths differ: a stored -1 reads as 255 unsigned from 8 bits
// but as -1 from the 32-bit planes. A failed ASSERT leaves only this helper, so the calling test
// goes on.
void expectSameValues(const ZuConstVoxels& a, const ZuConstVoxels& b, bool unsignedToo = true) {
    ASSERT_EQ(a.xsize(), b.xsize());
    ASSERT_EQ(a.ysize(), b.ysize());
    ASSERT_EQ(a.zsize(), b.zsize());
    for (int32_t z = 0; z < a.zsize(); ++z)
        for (int32_t y = 0; y < a.ysize(); ++y)
            for (int32_t x = 0; x < a.xsize(); ++x) {
                ASSERT_EQ(a.getValue(x, y, z), b.getValue(x, y, z));
                if (unsignedToo) {
                    ASSERT_EQ(a.getUnsignedValue(x, y, z), b.getUnsignedValue(x, y, z));
                }
            }
}

} // namespace

// Storing keeps the low bits and the signed read extends them. 70000 is 0x11170, so 8 bits keep
// 0x70, which is 112, and 16 bits keep 0x1170, which is 4464. -32769 ends in 0x7FFF, which is -1
// as a signed byte but 32767 as 16 bits.
TEST(LinerStorages, ValuesAndTheirWidths) {
    ZuLinerMemoryVoxelBuffer8 b8(2, 2, 2);
    ZuLinerMemoryVoxelBuffer16 b16(2, 2, 2);
    struct Case {
        int32_t stored, signed8, unsigned8, signed16, unsigned16;
    } cases[] = {{-1, -1, 255, -1, 65535},
                 {300, 44, 44, 300, 300},
                 {70000, 112, 112, 4464, 4464},
                 {-32769, -1, 255, 32767, 32767}};
    for (const auto& c : cases) {
        b8.setValue(1, 1, 1, c.stored);
        b16.setValue(1, 1, 1, c.stored);
        EXPECT_EQ(b8.getValue(1, 1, 1), c.signed8) << c.stored;
        EXPECT_EQ(b8.getUnsignedValue(1, 1, 1), c.unsigned8);
        EXPECT_EQ(b16.getValue(1, 1, 1), c.signed16);
        EXPECT_EQ(b16.getUnsignedValue(1, 1, 1), c.unsigned16);
    }
    EXPECT_EQ(b8.depth(), Depth::BP8);
    EXPECT_EQ(b16.depth(), Depth::BP16);
    EXPECT_TRUE(b8.isAvailable());
    // A default-made storage has no array at all, so access is a null failure and not an index
    // failure.
    EXPECT_FALSE(ZuLinerMemoryVoxelBuffer8().isAvailable());
    EXPECT_THROW(ZuLinerMemoryVoxelBuffer16().getValue(0, 0, 0), jsem::NullReference);
}

// Only the flat index is tested: x = xsize on row 0 is voxel (0, 1).
TEST(LinerStorages, OnlyTheFlatIndexIsTested) {
    // The index is x + 3 * y in the single slice of six values. (3, 0) gives 3 and (-1, 1) gives
    // 2, both inside the array, while (3, 1) gives 6 and (-1, 0) gives -1, which are refused.
    ZuLinerMemoryVoxelBuffer16 s(3, 2, 1);
    fillPattern(s);
    EXPECT_EQ(s.getValue(3, 0, 0), s.getValue(0, 1, 0));
    s.setValue(-1, 1, 0, 99);
    EXPECT_EQ(s.getValue(2, 0, 0), 99);
    EXPECT_THROW(s.getValue(3, 1, 0), jsem::IndexError);
    EXPECT_THROW(s.getValue(-1, 0, 0), jsem::IndexError);

    // An adopted array is used itself, whatever its length.
    auto values = ZuArray3<int8_t>::zeros(4, 1, 1);
    // The sizes ask for eight voxels but the array has four. Voxel (1, 1, 0) is index 3, the last
    // one present, and (0, 0, 1) is index 4, the first one missing.
    ZuLinerMemoryVoxelBuffer8 adopted(2, 2, 2, values);
    adopted.setValue(1, 1, 0, -7);
    EXPECT_EQ(values.data()[3], -7);
    EXPECT_THROW(adopted.getValue(0, 0, 1), jsem::IndexError);
    // Comparing the data pointers shows that getBuffer hands out the adopted array and not a copy,
    // so writes through either side are seen by the other.
    EXPECT_EQ(std::get<ZuArray3<int8_t>>(adopted.getBuffer()).data(), values.data());
    // Writing its block fails where the array ends, after what it holds.
    jsem::MemoryOutputStream sink;
    jsem::DataOutputStream data(std::make_unique<jsem::BorrowedOutputStream>(sink));
    EXPECT_THROW(adopted.writeBuffer(data), jsem::IndexError);
    data.flush();
    // The last byte, f9, is the -7 stored above as a signed byte.
    EXPECT_EQ(sink.bytes(), fromHex("000000f9"));
    adopted.makeVoxels(1, 1, 1, ZuArray3<int8_t>::zeros(1, 1, 1));
    EXPECT_EQ(adopted.xsize(), 1);
}

// The depth has to be compared before sizes or array change. The refusing calls ask for other
// sizes than 2 by 1 by 1, so a change made too early would show in xsize or in the stored 5.
TEST(LinerStorages, RefuseOtherDepthsAndKeepTheirData) {
    ZuLinerMemoryVoxelBuffer16 s16(2, 1, 1);
    s16.setValue(1, 0, 0, 5);
    struct Call {
        const char* what;
        std::function<void()> call;
    } calls16[] = {
        {"makeVoxels depth", [&] { s16.makeVoxels(2, 2, 2, Depth::BP8); }},
        {"mkVoxels depth", [&] { s16.mkVoxels(2, 2, 2, Depth::BP32); }},
        {"mkVoxels long", [&] { s16.mkVoxels(2, 2, 2, Depth::BP8, true, 1); }},
        {"makeVoxels image", [&] { s16.makeVoxels(ZuMemoryVoxelBufferm(1, 1, 1, Depth::BP8)); }},
    };
    for (const auto& c : calls16) {
        try {
            c.call();
            ADD_FAILURE() << c.what;
        } catch (const ZuVoxelMakingFailureException& e) {
            EXPECT_EQ(e.message(), "bit per pixel is not 16") << c.what;
        }
        EXPECT_EQ(s16.xsize(), 2);
        EXPECT_EQ(s16.getValue(1, 0, 0), 5);
    }
    ZuLinerMemoryVoxelBuffer8 s8;
    try {
        s8.mkVoxels(2, 2, 2, Depth::BP16);
        FAIL();
    } catch (const ZuVoxelMakingFailureException& e) {
        EXPECT_EQ(e.message(), "bit per pixel is not 8");
    }
    s8.mkVoxels(2, 2, 2, Depth::BP8, false, 0);
    EXPECT_EQ(s8.zsize(), 2);
    // This form carries no depth, so there is nothing to refuse and the storage uses its own.
    s8.mkVoxels(3, 1, 1, true, 7);
    EXPECT_EQ(s8.xsize(), 3);
    s8.makeVoxels(ZuMemoryVoxelBufferm(4, 1, 1, Depth::BP8));
    EXPECT_EQ(s8.xsize(), 4);
    EXPECT_THROW(s8.chgDepth(Depth::BP16), ZuCannotChgDepthException);
    // A one-byte voxel has no byte order to change, so this call passes quietly, while the
    // per-slice and size-only storages throw from theirs.
    EXPECT_NO_THROW(s8.chgByteOrder());
    EXPECT_THROW(s8.clone(), jsem::UnsupportedOperation);
}

// The 24 source voxels take in the whole table of 21 edge values. Voxel (2, 0, 1) has index 14 and
// holds 70000, which becomes 112 in the 8-bit copy and 4464 in the 16-bit one. One copy is made
// from an image, the other from a shared storage pointer.
TEST(LinerStorages, CopiesOfAnyDepthAreCutToTheirWidth) {
    auto src = patternImage(Depth::BP32, 4, 3, 2);
    ZuLinerMemoryVoxelBuffer8 s8(*src);
    ZuLinerMemoryVoxelBuffer16 s16(std::static_pointer_cast<ZuVoxelBuffer>(src));
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                EXPECT_EQ(s8.getValue(x, y, z), static_cast<int8_t>(src->getValue(x, y, z)));
                EXPECT_EQ(s16.getValue(x, y, z), static_cast<int16_t>(src->getValue(x, y, z)));
            }
}

// Blocks written by the ordinary storages read into the alternative ones
// with equal values, and back with equal bytes.
TEST(AlternativeStorages, BlocksMoveBetweenTheKinds) {
    // Each row pairs a depth with a maker of an empty storage, so the first read also has to
    // create the array or the planes.
    struct Case {
        Depth depth;
        std::function<std::shared_ptr<ZuVoxelBuffer>()> make;
    } cases[] = {
        {Depth::BP8, [] { return std::make_shared<ZuLinerMemoryVoxelBuffer8>(); }},
        {Depth::BP16, [] { return std::make_shared<ZuLinerMemoryVoxelBuffer16>(); }},
        {Depth::BP32, [] { return std::make_shared<ZuZPlaneMemoryVoxelBuffer32>(); }},
        {Depth::BP16, [] { return std::make_shared<ZuThreadyMemoryVoxelBuffer16>(); }},
    };
    for (const auto& c : cases) {
        auto ordinary = storageOf(*patternImage(c.depth, 5, 4, 3));
        std::string block = blockOf(*ordinary);
        auto other = c.make();
        auto in = dataOver(block);
        EXPECT_EQ(other->readBuffer(5, 4, 3, c.depth, *in), ZuConstVoxels::RW_FINISHED);
        expectSameValues(*ordinary, *other);
        EXPECT_EQ(blockOf(*other), block);
        // A stream that ends early is an end-of-file failure, and the
        // storage keeps what it held.
        auto shortIn = dataOver(block.substr(0, block.size() - 1));
        // The call asks for 6 by 4 by 3, but the bytes do not even fill 5 by 4 by 3. The new sizes
        // and data may be taken over only after the whole block has been read, or the comparison
        // below would see x size 6 or half-replaced values.
        EXPECT_THROW(other->readBuffer(6, 4, 3, c.depth, *shortIn), jsem::EndOfFile);
        expectSameValues(*ordinary, *other);
        // Only big-endian data streams carry blocks.
        jsem::MemoryInputStream raw(block);
        // The bytes are right this time and only the stream type is wrong: a plain input stream
        // has no big-endian reads, so it is refused as a type mismatch.
        EXPECT_THROW(other->readBuffer(5, 4, 3, c.depth, raw), jsem::TypeMismatch);
    }
}

// Reading a block into the per-slice storage makes planes of the sizes it
// is given, whatever planes it had, or none.
TEST(ZPlaneStorage, ReadingMakesItsPlanes) {
    auto ordinary = storageOf(*patternImage(Depth::BP32, 3, 2, 4));
    std::string block = blockOf(*ordinary);
    // The starts cover no planes, planes that are too few and too small, and planes that are too
    // many and too large.
    for (auto& start : {std::make_shared<ZuZPlaneMemoryVoxelBuffer32>(),
                        std::make_shared<ZuZPlaneMemoryVoxelBuffer32>(1, 1, 1),
                        std::make_shared<ZuZPlaneMemoryVoxelBuffer32>(9, 9, 9)}) {
        auto in = dataOver(block);
        // The unknown depth is accepted here: the storage has a single width and reads 32-bit
        // voxels whatever this argument says.
        start->readBuffer(3, 2, 4, Depth::BPU, *in);
        EXPECT_TRUE(start->isAvailable());
        expectSameValues(*ordinary, *start);
    }
}

TEST(ZPlaneStorage, AddressingCopiesAndRefusals) {
    ZuZPlaneMemoryVoxelBuffer32 s(3, 2, 2);
    fillPattern(s);
    // Within a plane the index is x + 3 * y, so (3, 0) is 3, the same as (0, 1).
    EXPECT_EQ(s.getValue(3, 0, 1), s.getValue(0, 1, 1)); // only the plane index is tested
    // Row 2 gives index 6 in a plane of six values. Each slice has an array of its own, so this
    // fails instead of running on into the next slice.
    EXPECT_THROW(s.getValue(0, 2, 0), jsem::IndexError);
    EXPECT_THROW(s.getValue(0, 0, 2), jsem::IndexError);
    EXPECT_EQ(s.getUnsignedValue(1, 1, 1), s.getValue(1, 1, 1));
    EXPECT_FALSE(ZuZPlaneMemoryVoxelBuffer32().isAvailable());
    EXPECT_THROW(ZuZPlaneMemoryVoxelBuffer32().getValue(0, 0, 0), jsem::NullReference);

    auto planes = std::get<std::shared_ptr<jsem::Object>>(s.getBuffer());
    // The planes come back as a plain object handle, so a caller has to cast it to ZuZPlanes32
    // before using them.
    auto held = std::dynamic_pointer_cast<ZuZPlanes32>(planes);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->planes.size(), 2u);
    // Voxel (1, 1) lies at 1 + 1 * 3 = 4 of its plane.
    EXPECT_EQ(held->planes[1].data()[4], s.getValue(1, 1, 1));

    // Copies of any depth.
    auto bytes = patternImage(Depth::BP8, 2, 3, 2);
    ZuZPlaneMemoryVoxelBuffer32 copy(*bytes);
    // Unsigned reads are left out: the -1 in the pattern is 255 in the 8-bit source, while the
    // 32-bit planes return the signed value for both reads.
    expectSameValues(*bytes, copy, false);

    try {
        s.makeVoxels(1, 1, 1, Depth::BP16);
        FAIL();
    } catch (const ZuVoxelMakingFailureException& e) {
        EXPECT_EQ(e.message(), "bit per pixel is not 32");
    }
    // The constructor above took an 8-bit image and widened it, but makeVoxels accepts only 32-bit
    // images. The refusal keeps the old x size of 3.
    EXPECT_THROW(s.makeVoxels(*bytes), ZuVoxelMakingFailureException);
    EXPECT_EQ(s.xsize(), 3);
    s.makeVoxels(*patternImage(Depth::BP32, 1, 1, 1));
    EXPECT_EQ(s.xsize(), 1);
    s.mkVoxels(2, 2, 2);
    // Remaking gives fresh planes of zeros; nothing of the earlier image is carried over.
    EXPECT_EQ(s.getValue(1, 1, 1), 0);
    // The failure arrives inside a wrapper, so the reason has to be read from its cause.
    try {
        s.chgByteOrder();
        FAIL();
    } catch (const zupkg::fund::debug::ZuExceptionWrapper& e) {
        ASSERT_NE(e.cause(), nullptr);
        EXPECT_EQ(e.cause()->message(), "Not implemented");
    }
    // Even 32, the depth it already has, is refused. The form taking a bit count and the form
    // taking a Depth throw different exceptions, so callers cannot catch one type for both.
    EXPECT_THROW(s.chgDepth(32), ZuCannotChgDepthException);
    EXPECT_THROW(s.chgDepth(Depth::BP8), jsem::UnsupportedOperation);
    EXPECT_THROW(s.clone(), jsem::UnsupportedOperation);
}

// The block of 4 * 3 * 2 voxels at two bytes each is 48 bytes. They are skipped, not stored, and
// the next byte read must be the 'r' of "rest".
TEST(DummyStorage, KeepsSizesReadsZerosAndSkipsBlocks) {
    ZuDummyVoxelBuffer dummy;
    EXPECT_EQ(dummy.depth(), Depth::BPU);
    EXPECT_EQ(dummy.xsize(), 0);
    auto in = dataOver(std::string(48, 'a') + "rest");
    // readBuffer reports its call on the error stream, so the capture has to start before it and
    // end before the text is compared.
    StderrCapture capture;
    EXPECT_EQ(dummy.readBuffer(4, 3, 2, Depth::BP16, *in), ZuConstVoxels::RW_FINISHED);
    EXPECT_EQ(capture.text(), "zupkg.fund.voxels.ZuDummyVoxelBuffer#readBuffer(4,3,2,BP16)\n");
    EXPECT_EQ(in->readByte(), 'r');
    EXPECT_EQ(dummy.xsize(), 4);
    EXPECT_EQ(dummy.ysize(), 3);
    EXPECT_EQ(dummy.zsize(), 2);
    EXPECT_EQ(dummy.depth(), Depth::BP16);
    dummy.setValue(1, 1, 1, 5);
    EXPECT_EQ(dummy.getValue(1, 1, 1), 0);
    // With no array behind it there is no index to test, so coordinates outside the image also
    // read as 0.
    EXPECT_EQ(dummy.getUnsignedValue(99, -1, 3), 0);
    EXPECT_TRUE(dummy.isAvailable());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(dummy.getBuffer()));
    EXPECT_EQ(ZuDummyVoxelBuffer::getUnsignedByteValue(200), 0);

    // The bytes skipped per depth keep a stream of ordinary blocks in step.
    struct Case {
        Depth depth;
        size_t bytes;
    } cases[] = {
        {Depth::BP1, 2 * 3 * 2}, {Depth::BP8, 60}, {Depth::BP32, 240}, {Depth::BP64D, 480}, {Depth::BPU, 0}};
    // One-bit rows are padded to whole bytes: 10 voxels take 2 bytes, and 3 rows in 2 slices make
    // 12. The other depths take 60 voxels times their byte width, and the unknown depth skips
    // nothing. The mark after the block shows a skip that is too short or too long.
    for (const auto& c : cases) {
        auto stream = dataOver(std::string(c.bytes, '\0') + "!");
        StderrCapture quiet;
        dummy.readBuffer(10, 3, 2, c.depth, *stream);
        // The text is not needed, but the call is: it puts the real error stream back before the
        // next round.
        quiet.text();
        EXPECT_EQ(stream->readByte(), '!') << c.depth;
    }
    // The ordinary one-bit storage confirms the padded size. Packing the 60 bits without padding
    // would need only 8 bytes.
    auto block = blockOf(*storageOf(*patternImage(Depth::BP1, 10, 3, 2)));
    EXPECT_EQ(block.size(), 12u);

    // A stream that ends before the block does is an end-of-file failure.
    auto shortIn = dataOver(std::string(47, 'a'));
    // One byte is missing from the 48 needed, and the report line is swallowed so that it does not
    // clutter the test output.
    StderrCapture quiet;
    EXPECT_THROW(dummy.readBuffer(4, 3, 2, Depth::BP16, *shortIn), jsem::EndOfFile);
    quiet.text();
}

TEST(DummyStorage, CopiesAndRefusals) {
    auto src = patternImage(Depth::BP8, 3, 2, 1);
    ZuDummyVoxelBuffer dummy(*src);
    EXPECT_EQ(dummy.xsize(), 3);
    EXPECT_EQ(dummy.depth(), Depth::BP8);
    dummy.makeVoxels(7, 1, 1, Depth::BP64D);
    EXPECT_EQ(dummy.depth(), Depth::BP64D);
    // Taking over another storage replaces the depth as well as the sizes, so the BP64D set just
    // before is gone and the copy below reports BP8.
    dummy.mkVoxels(std::static_pointer_cast<ZuVoxelBuffer>(src));
    EXPECT_EQ(dummy.xsize(), 3);
    auto copy = dummy.clone();
    EXPECT_EQ(copy->xsize(), 3);
    EXPECT_EQ(copy->depth(), Depth::BP8);
    // The storage is already BP8 at this point, so the refusal does not depend on asking for a
    // different depth.
    EXPECT_THROW(dummy.chgDepth(Depth::BP8), ZuCannotChgDepthException);
    try {
        dummy.chgByteOrder();
        FAIL();
    } catch (const zupkg::fund::debug::ZuExceptionWrapper& e) {
        ASSERT_NE(e.cause(), nullptr);
        // The wrapped cause carries no message here, unlike the per-slice storage, whose cause
        // says "Not implemented".
        EXPECT_FALSE(e.cause()->message().has_value());
    }
    jsem::MemoryOutputStream sink;
    jsem::DataOutputStream data(std::make_unique<jsem::BorrowedOutputStream>(sink));
    try {
        // There are no values to write, so the call fails instead of producing a block of zeros
        // that would pass for real data.
        dummy.writeBuffer(data);
        FAIL();
    } catch (const jsem::IOError& e) {
        EXPECT_EQ(e.message(), "Dummy Voxel Buffer is used");
    }
}

// The stream forms are refused by every class here, so the path forms are
// too, once the file has been made.
TEST(AlternativeStorages, HaveNoFileFormat) {
    testsupport::TempDir dir;
    std::vector<std::shared_ptr<ZuAbstVoxels>> storages = {
        std::make_shared<ZuDummyVoxelBuffer>(1, 1, 1, Depth::BP8),
        std::make_shared<ZuZPlaneMemoryVoxelBuffer32>(1, 1, 1),
        std::make_shared<ZuLinerMemoryVoxelBuffer8>(1, 1, 1),
        std::make_shared<ZuLinerMemoryVoxelBuffer16>(1, 1, 1),
    };
    for (const auto& s : storages) {
        std::string path = dir.file("out");
        // The file is refilled for each storage, so one storage's result cannot hide what the next
        // one does to it.
        testsupport::writeAll(path, "old");
        try {
            s->writeVoxels(path);
            ADD_FAILURE() << s->className();
        } catch (const jsem::IOError& e) {
            EXPECT_EQ(e.message(), "not implemented");
        }
        EXPECT_EQ(testsupport::readAll(path), "old") << "the refusal leaves the old file";
        jsem::MemoryInputStream in("");
        EXPECT_THROW(s->readVoxels(in), jsem::IOError);
    }
}

TEST(ThreadyStorage, IsTheOrdinary16BitStorageWithARefusingReader) {
    auto src = patternImage(Depth::BP16, 2, 2, 2);
    ZuThreadyMemoryVoxelBuffer16 s(*src);
    expectSameValues(*src, s);
    // The copy must keep its own class, not fall back to the ordinary 16-bit storage, and must own
    // its data: the 1234 written to it may not appear in the source.
    auto copy = s.clone();
    EXPECT_NE(std::dynamic_pointer_cast<ZuThreadyMemoryVoxelBuffer16>(copy), nullptr);
    copy->setValue(0, 0, 0, 1234);
    EXPECT_NE(s.getValue(0, 0, 0), 1234);
    // Sixteen bytes are exactly the eight 16-bit voxels, so the refusal cannot come from a short
    // stream. Had the block been consumed, readByte would find nothing left.
    auto in = dataOver(std::string(16, 'a'));
    // It is the form with a bit count that refuses, even for 16; the form taking Depth::BP16 reads
    // blocks normally, as the block test above shows.
    EXPECT_THROW(s.readBuffer(2, 2, 2, 16, *in), ZuVoxelMakingFailureException);
    EXPECT_EQ(in->readByte(), 'a');
    EXPECT_EQ(jsem::dottedName(typeid(s)), "zupkg.fund.voxels.ZuThreadyMemoryVoxelBuffer16");
}

// The task takes its sizes, target array and stream from fields, which must be set before run.
// Values are big-endian and x runs fastest, while the array is addressed slice first: the second
// value, fffe, is -2 and lands at (0, 0, 1), and the third, 8000, at (1, 0, 0).
TEST(ThreadyStorage, TheReaderTask) {
    ThreadyReader16 task;
    task.xs = 2;
    task.ys = 1;
    task.zs = 2;
    task.buf = ZuArray3<int16_t>::zeros(2, 1, 2);
    task.is = std::make_shared<jsem::MemoryInputStream>(fromHex("0001fffe80007fff"));
    task.run();
    EXPECT_EQ(task.buf.at(0, 0, 0), 1);
    EXPECT_EQ(task.buf.at(0, 0, 1), -2);
    EXPECT_EQ(task.buf.at(1, 0, 0), -32768);
    EXPECT_EQ(task.buf.at(1, 0, 1), 32767);

    // The early end comes out wrapped; a small array is an index failure.
    task.is = std::make_shared<jsem::MemoryInputStream>(fromHex("000100"));
    try {
        task.run();
        FAIL();
    } catch (const zupkg::fund::debug::ZuExceptionWrapper& e) {
        EXPECT_NE(dynamic_cast<const jsem::EndOfFile*>(e.cause().get()), nullptr);
    }
    task.is = std::make_shared<jsem::MemoryInputStream>(std::string(8, '\0'));
    // The stream now holds enough bytes for the four values, but each row has room for one, so the
    // second x is out of range. This failure comes out unwrapped, unlike the early end.
    task.buf = ZuArray3<int16_t>::zeros(2, 1, 1);
    EXPECT_THROW(task.run(), jsem::IndexError);
}
