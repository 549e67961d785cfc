// PNM images: reading every kind, the refusals, the byte-exact writers and
// their failures, shared storage; netpbm and Pillow check what we write.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/PillowSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/io/ZuIOException.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace {

using zupkg::fund::debug::ZuDebug;
using zupkg::fund::pixels::ZuMemoryPixelBufferm;
using zupkg::fund::pnm::ZuPnm;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

// Pins the failure convention for one test.
class DebugMode {
public:
    // Selecting a mode returns the one in force before. The destructor puts that back, even when a
    // failed assertion leaves the test early, because the setting is shared by the whole process.
    explicit DebugMode(int32_t mode) : previous_(ZuDebug::selectExceptionTreater(mode)) {}
    ~DebugMode() { ZuDebug::selectExceptionTreater(previous_); }

private:
    int32_t previous_;
};

// Returns what readVoxels returns, 1 on success, and lets its exceptions through. The cast selects
// the overload taking a general input stream.
int32_t readInto(ZuPnm& pnm, const std::string& bytes) {
    jsem::MemoryInputStream in(bytes);
    return pnm.readVoxels(static_cast<jsem::InputStream&>(in));
}

std::vector<int32_t> unsignedValues(const ZuPnm& pnm) {
    std::vector<int32_t> out;
    // x runs fastest, the same order imageOf fills in, so the two lists can be compared directly.
    for (int32_t y = 0; y < pnm.ysize(); ++y)
        for (int32_t x = 0; x < pnm.xsize(); ++x)
            out.push_back(pnm.getUnsignedValue(x, y));
    return out;
}

// An image of the depth whose values, in row order, are `values`.
std::shared_ptr<ZuPnm> imageOf(int32_t w, int32_t h, Depth depth, const std::vector<int32_t>& values) {
    auto pnm = std::make_shared<ZuPnm>(w, h, depth);
    // The index splits into column and row: with w = 3, i = 4 gives x = 1, y = 1. `values` must
    // hold at least w * h entries.
    for (int32_t i = 0; i < w * h; ++i)
        pnm->setValue(i % w, i / w, values[static_cast<size_t>(i)]);
    return pnm;
}

// What a stream writer leaves in memory, and whether it closed the stream.
struct Written {
    std::string bytes;
    // Kept because the writers differ: writeP5 leaves the stream open, while writeP6 and the
    // writers reached through writeVoxels close it.
    bool closed;
};

template <class F> Written capture(F write) {
    jsem::MemoryOutputStream out;
    write(out);
    // The bytes are copied out before the local stream goes away, and they can be read even after
    // the writer has closed it.
    return {out.bytes(), out.closed()};
}

// A stream whose every write fails, as on a full disk.
class FailingOutput : public jsem::OutputStream {
public:
    using OutputStream::write;
    // Overriding one write would hide the base class's other overloads, which the using
    // declaration keeps callable.
    void write(const void*, size_t) override { throw jsem::IOError("No space left on device"); }
};

struct ReadCase {
    const char* name;
    // Binary cases contain zero bytes, so those rows build the string with an explicit length; a
    // plain literal would stop at the first zero.
    std::string bytes;
    Depth depth;
    int32_t w, h;
    std::vector<int32_t> values; // unsigned, row order
};

TEST(Pnm, ReadsEveryKindAsItsSamplesStand) {
    DebugMode quiet(ZuDebug::ET_NO_OPERATION);
    // Ninety-nine zeros and a 2 make a token of exactly 100 bytes that still means a width of 2.
    // One byte more is refused, as RefusesWhatItCannotRead checks.
    const std::string token100 = std::string(99, '0') + "2";
    // Samples are cut to the depth, not clamped or scaled by the maxval: 70000 - 65536 = 4464 in
    // 16 bits, and 300 becomes 44 in 8. Colours pack red lowest, so 1 2 3 is 0x030201. After a
    // binary maxval exactly one white space byte is skipped, so with CR LF the LF becomes the
    // first sample, 10.
    const std::vector<ReadCase> cases = {
        {"one line", "P2 2 2 255 1 2 3 4\n", Depth::BP8, 2, 2, {1, 2, 3, 4}},
        {"comments anywhere",
         "# first\nP2\n# size next\n2 1\n255 # the rest\n7 8\n",
         Depth::BP8,
         2,
         1,
         {7, 8}},
        {"comment ended by CR LF", "P2 #c\r\n1 1 255\n9\n", Depth::BP8, 1, 1, {9}},
        {"P2 above 255 is 16-bit", "P2 3 1 256 300 70000 65535\n", Depth::BP16, 3, 1, {300, 4464, 65535}},
        {"P2 keeps low bytes", "P2 3 1 255 300 -1 +5\n", Depth::BP8, 3, 1, {44, 255, 5}},
        {"P2 maxval ignored", "P2 1 1 10 200\n", Depth::BP8, 1, 1, {200}},
        {"P3 packs red low", "P3 2 1 255 1 2 3 255 0 128\n", Depth::BP32, 2, 1, {0x030201, 0x8000FF}},
        {"P3 maxval 0", "P3 1 1 0 1 2 3 ", Depth::BP32, 1, 1, {0x030201}},
        {"P5 one LF", std::string("P5 3 1 255\n\x00\x80\xff", 14), Depth::BP8, 3, 1, {0, 128, 255}},
        {"P5 CR LF: LF is a sample", "P5 2 1 255\r\n\x07", Depth::BP8, 2, 1, {10, 7}},
        {"P5 trailing bytes unread", "P5 1 1 255\nAB", Depth::BP8, 1, 1, {65}},
        {"P5 maxval negative", "P5 1 1 -3\n\x05", Depth::BP8, 1, 1, {5}},
        {"P6",
         std::string("P6 2 1 255\n\x01\x02\x03\xff\x00\x80", 17),
         Depth::BP32,
         2,
         1,
         {0x030201, 0x8000FF}},
        {"text ends in its last sample", "P2 2 1 255 1 2", Depth::BP8, 2, 1, {1, 2}},
        {"token of 100 bytes", "P2 " + token100 + " 1 255 1 2\n", Depth::BP8, 2, 1, {1, 2}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image for each case, so no depth, size or samples can carry over from the one
        // before.
        ZuPnm pnm;
        ASSERT_EQ(readInto(pnm, c.bytes), 1);
        EXPECT_EQ(pnm.depth(), c.depth);
        EXPECT_EQ(pnm.xsize(), c.w);
        EXPECT_EQ(pnm.ysize(), c.h);
        EXPECT_EQ(pnm.zsize(), 1);
        EXPECT_EQ(unsignedValues(pnm), c.values);
    }
}

TEST(Pnm, SignedReadBackAndIgnoredZ) {
    ZuPnm pnm;
    readInto(pnm, "P2 2 1 65535 40000 200\n");
    // The 16-bit sample is read back signed: 40000 - 65536 = -25536. The 8-bit 200 below becomes
    // 200 - 256 = -56 in the same way, while getUnsignedValue gives the sample as it stood in the
    // text.
    EXPECT_EQ(pnm.getValue(0, 0), -25536);
    ZuPnm grey;
    readInto(grey, "P2 2 1 255 200 1\n");
    EXPECT_EQ(grey.getValue(0, 0), -56);
    EXPECT_EQ(grey.getUnsignedValue(0, 0), 200);
    // The third argument is ignored: z = 5 reads the same sample as z = 0, though the image has a
    // single plane.
    EXPECT_EQ(grey.getValue(1, 0, 5), 1);
}

struct FailCase {
    const char* name;
    std::string bytes;
    const char* type; // dotted name
    // Null means that only the type is checked.
    const char* message;
};

TEST(Pnm, RefusesWhatItCannotRead) {
    DebugMode quiet(ZuDebug::ET_NO_OPERATION);
    // A maxval above 255 is refused for P3, P5 and P6, while P2 switches to 16 bits instead. A #
    // opens a comment only where a token could begin, so "255#x" stays one token and fails as a
    // number. The PNG signature is cut at its CR, which is why the reported tag is \x89PNG.
    const std::vector<FailCase> cases = {
        {"P1", "P1 1 1\n1\n", "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "P[pgb]m(tag = P1) is not implemented"},
        {"P4", "P4 8 1\n\x01", "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "P[pgb]m(tag = P4) is not implemented"},
        {"lower case", "p2 1 1 255 0\n", "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "P[pgb]m(tag = p2) is not implemented"},
        {"PNG bytes", "\x89PNG\r\n\x1a\n", "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "P[pgb]m(tag = \x89PNG) is not implemented"},
        {"P3 16-bit", "P3 1 1 256 1 2 3\n", "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "Invalid max value"},
        {"P5 16-bit", "P5 1 1 65535\n\x00\x01", "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "Invalid max value"},
        {"P6 256", "P6 1 1 256\n\x01\x02\x03", "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "Invalid max value"},
        {"# glued to maxval", "P2 1 1 255#x\n0\n", "jsem.NumberFormatError", "For input string: \"255#x\""},
        {"sample not a number", "P2 1 1 255 1.5\n", "jsem.NumberFormatError", "For input string: \"1.5\""},
        {"width beyond 32 bits", "P2 4294967296 1 255 0\n", "jsem.NumberFormatError",
         "For input string: \"4294967296\""},
        {"token of 101 bytes", "P2 " + std::string(101, '1') + " 1 255\n", "jsem.IndexError", nullptr},
        {"empty input", "", "jsem.EndOfFile", nullptr},
        {"only blanks and a comment", "  \n# nothing\n", "jsem.EndOfFile", nullptr},
        {"too few text samples", "P2 2 2 255 1 2 3\n", "jsem.EndOfFile", nullptr},
        {"binary ends early", "P6 2 1 255\n\x01\x02\x03\x04", "jsem.EndOfFile", nullptr},
        {"negative width", "P5 -1 1 255\n", "zupkg.fund.voxels.ZuVoxelMakingFailureException", nullptr},
        {"beyond any storage", "P6 2000000000 2000000000 255\n",
         "zupkg.fund.voxels.ZuVoxelMakingFailureException", nullptr},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZuPnm pnm;
        // The expected type is data here, so the common base is caught and its dotted name
        // compared; EXPECT_THROW would need the type at compile time.
        try {
            readInto(pnm, c.bytes);
            ADD_FAILURE() << "no failure";
        } catch (const jsem::Failure& f) {
            EXPECT_STREQ(f.typeName(), c.type);
            if (c.message) {
                // A failure without a message compares as "(none)", so its absence shows up as an
                // ordinary mismatch.
                EXPECT_EQ(f.message().value_or("(none)"), c.message);
            }
        }
    }
}

TEST(Pnm, FailedReadKeepsWhatTheStateRulesSay) {
    DebugMode quiet(ZuDebug::ET_NO_OPERATION);
    // A failure before the storage is made keeps the old image.
    ZuPnm pnm;
    readInto(pnm, "P2 2 1 255 5 6\n");
    // The maxval of 999 is refused while the header is being handled, so the 2 x 1 image from the
    // first read stays whole.
    EXPECT_THROW(readInto(pnm, "P3 1 1 999 1 2 3\n"), zupkg::fund::voxels::ZuVoxelMakingFailureException);
    EXPECT_EQ(unsignedValues(pnm), (std::vector<int32_t>{5, 6}));
    // A failure among the samples keeps those read, zeros after them.
    EXPECT_THROW(readInto(pnm, "P5 3 1 255\n\x09\x08"), jsem::EndOfFile);
    // The new 3 x 1 storage already replaced the old image when the input ended after two samples,
    // so the third is zero.
    EXPECT_EQ(unsignedValues(pnm), (std::vector<int32_t>{9, 8, 0}));
    EXPECT_THROW(readInto(pnm, "P2 3 1 255 4 x 6\n"), jsem::NumberFormatError);
    // Reading stops at the x, so the 6 behind it is never stored. The zeros also show that the 9
    // and 8 of the previous image are gone.
    EXPECT_EQ(unsignedValues(pnm), (std::vector<int32_t>{4, 0, 0}));
    // A few header bytes promising a huge image make no huge storage.
    ZuPnm fresh;
    // The header asks for 60000 * 60000 pixels of three bytes, over ten thousand million bytes,
    // and one byte follows. The input must run out before storage is made, which isAvailable
    // confirms.
    EXPECT_THROW(readInto(fresh, "P6 60000 60000 255\n\x01"), jsem::EndOfFile);
    EXPECT_FALSE(fresh.isAvailable());
    // Text input follows the same rule, even though two samples could be parsed before the end.
    EXPECT_THROW(readInto(fresh, "P2 60000 60000 255\n1 2\n"), jsem::EndOfFile);
    EXPECT_FALSE(fresh.isAvailable());
}

TEST(Pnm, EndInsideATokenIsTreatedByTheConvention) {
    {
        // The input stops right after the 7, with no white space to end the token. In this mode
        // the end is reported as a wrapped exception.
        DebugMode rethrow(ZuDebug::ET_WRAPPING);
        ZuPnm pnm;
        EXPECT_THROW(readInto(pnm, "P2 1 1 255 7"), zupkg::fund::debug::ZuExceptionWrapper);
    }
    {
        DebugMode quiet(ZuDebug::ET_NO_OPERATION);
        ZuPnm pnm;
        // With the treater doing nothing, the unfinished token counts as complete and the image is
        // read with its 7.
        EXPECT_EQ(readInto(pnm, "P2 1 1 255 7"), 1);
        EXPECT_EQ(pnm.getValue(0, 0), 7);
    }
}

TEST(Pnm, TextWritersAreByteExact) {
    std::vector<int32_t> twelve;
    for (int32_t i = 0; i < 12; ++i)
        twelve.push_back(i);
    // Seven pixels are one more than fit on a P3 line, so the break after the sixth is exercised.
    std::vector<int32_t> colours(7, 0x030201);
    struct Case {
        const char* name;
        std::shared_ptr<ZuPnm> image;
        std::string expected;
    };
    // Each sample is followed by a blank, or by a line feed after every tenth, counted across
    // rows; a P3 line holds six pixels. The 16-bit maxval is the largest unsigned sample but at
    // least 1, so 0 200 17 gives 200 and an all-zero image gives 1.
    const std::vector<Case> cases = {
        {"3 x 2 by depth", imageOf(3, 2, Depth::BP8, {0, 1, 2, 3, 4, 5}), "P2\n3 2\n255\n0 1 2 3 4 5 "},
        {"ten to a line, across rows", imageOf(4, 3, Depth::BP8, twelve),
         "P2\n4 3\n255\n0 1 2 3 4 5 6 7 8 9\n10 11 "},
        {"a count ending on a line end", imageOf(5, 2, Depth::BP8, {1, 2, 3, 4, 5, 6, 7, 8, 9, -1}),
         "P2\n5 2\n255\n1 2 3 4 5 6 7 8 9 255\n"},
        {"16-bit with its maxval", imageOf(3, 1, Depth::BP16, {0, 200, 17}), "P2\n3 1\n200\n0 200 17 "},
        {"16-bit above 32767", imageOf(2, 1, Depth::BP16, {40000, 5}), "P2\n2 1\n40000\n40000 5 "},
        {"16-bit all zero", imageOf(2, 1, Depth::BP16, {0, 0}), "P2\n2 1\n1\n0 0 "},
        {"six pixels to a P3 line", imageOf(7, 1, Depth::BP32, colours),
         "P3\n7 1\n255\n1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3\n1 2 3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // writeVoxels picks the format by depth: P2 for 8 and 16 bits, P3 for 32.
        Written w = capture([&](jsem::OutputStream& out) { EXPECT_EQ(c.image->writeVoxels(out), 1); });
        EXPECT_EQ(w.bytes, c.expected);
        EXPECT_TRUE(w.closed);
    }
}

TEST(Pnm, WrittenTextReadsBack) {
    auto wide = imageOf(4, 1, Depth::BP16, {0, 200, 40000, 65535});
    Written w = capture([&](jsem::OutputStream& out) { wide->writeP2Short(out); });
    ZuPnm back;
    readInto(back, w.bytes);
    // The largest sample, 65535, went into the header as the maxval, and a maxval above 255 makes
    // the reader choose 16 bits.
    EXPECT_EQ(back.depth(), Depth::BP16);
    EXPECT_EQ(unsignedValues(back), (std::vector<int32_t>{0, 200, 40000, 65535}));
    // Up to 255 the 16-bit text reads back as 8-bit with the same values.
    auto narrow = imageOf(3, 1, Depth::BP16, {0, 200, 9});
    // The largest sample here is 200, so the header says 200 and the reader settles on 8 bits. The
    // depth is therefore not kept by a round trip, only the values are.
    w = capture([&](jsem::OutputStream& out) { narrow->writeP2Short(out); });
    readInto(back, w.bytes);
    EXPECT_EQ(back.depth(), Depth::BP8);
    EXPECT_EQ(unsignedValues(back), (std::vector<int32_t>{0, 200, 9}));
}

TEST(Pnm, BinaryWriters) {
    auto grey = imageOf(3, 1, Depth::BP8, {-1, 0, 65});
    Written p5 = capture([&](jsem::OutputStream& out) { grey->writeP5(out); });
    // The length is given because the second sample is a zero byte: 11 bytes of header and 3
    // samples make 14. The stored -1 is written as 0xff.
    EXPECT_EQ(p5.bytes, std::string("P5\n3 1\n255\n\xff\x00\x41", 14));
    // The stream stays open after writeP5, so closing it is left to the caller; writeP6 below
    // closes it itself.
    EXPECT_FALSE(p5.closed);
    auto colour = imageOf(2, 1, Depth::BP32, {0x030201, 0x00FF80});
    Written p6 = capture([&](jsem::OutputStream& out) { colour->writeP6(out); });
    // The low byte goes out first as red, so 0x00FF80 is written as 80 ff 00.
    EXPECT_EQ(p6.bytes, std::string("P6\n2 1\n255\n\x01\x02\x03\x80\xff\x00", 17));
    EXPECT_TRUE(p6.closed);
    // A 16-bit image written as P5 keeps the low bytes under maxval 255.
    auto wide = imageOf(1, 1, Depth::BP16, {0x1234});
    EXPECT_EQ(capture([&](jsem::OutputStream& out) { wide->writeP5(out); }).bytes, "P5\n1 1\n255\n\x34");
}

TEST(Pnm, WriterFailures) {
    // Neither depth has a PNM form here, and writeVoxels must say so by throwing instead of
    // returning a status.
    for (Depth d : {Depth::BP1, Depth::BP64D}) {
        ZuPnm pnm(2, 2, d);
        jsem::MemoryOutputStream out;
        try {
            pnm.writeVoxels(out);
            ADD_FAILURE() << "no failure";
        } catch (const zupkg::fund::io::ZuIOException& f) {
            EXPECT_EQ(f.message().value_or(""), "Unknown depth");
        }
    }
    // A stream that fails is a failure of every writer, never a success.
    auto grey = imageOf(2, 1, Depth::BP8, {1, 2});
    auto colour = imageOf(2, 1, Depth::BP32, {1, 2});
    FailingOutput bad;
    // The text writers report a failed write as ZuIOException. The two binary writers are expected
    // to fail with jsem::IOError, the type the stream itself throws.
    EXPECT_THROW(grey->writeP2(bad), zupkg::fund::io::ZuIOException);
    EXPECT_THROW(grey->writeP2Short(bad), zupkg::fund::io::ZuIOException);
    EXPECT_THROW(colour->writeP3(bad), zupkg::fund::io::ZuIOException);
    EXPECT_THROW(grey->writeP5(bad), jsem::IOError);
    EXPECT_THROW(colour->writeP6(bad), jsem::IOError);
}

TEST(Pnm, StorageSharingAndRefusals) {
    auto shared = std::make_shared<ZuMemoryPixelBufferm>(2, 2, Depth::BP8);
    ZuPnm over(shared);
    // The image works directly on the buffer it was given and makes no copy, so a store on either
    // side shows on the other.
    over.setValue(1, 1, 42);
    EXPECT_EQ(shared->getValue(1, 1), 42);
    shared->setValue(0, 1, 7);
    EXPECT_EQ(over.getValue(0, 1), 7);

    std::shared_ptr<zupkg::fund::pixels::ZuConstPixels> asConst = shared;
    // The pointer's static type is the const interface, but the object behind it can be written,
    // and stores through the image still reach it.
    ZuPnm viaConst(asConst);
    viaConst.setValue(0, 0, 9);
    EXPECT_EQ(shared->getValue(0, 0), 9);

    auto other = std::make_shared<ZuPnm>(1, 1, 8);
    // An image is not accepted as the storage of another image. The braces matter: ZuPnm(other) as
    // a statement would declare a new variable called other instead of calling the constructor.
    EXPECT_THROW(ZuPnm{other}, jsem::TypeMismatch);
    // A depth may be given as a number, as with the 8 above, but 12 names no depth and is refused
    // at construction.
    EXPECT_THROW(ZuPnm(1, 1, 12), zupkg::fund::debug::ZuException);
    try {
        over.clone();
        ADD_FAILURE() << "no failure";
    } catch (const jsem::UnsupportedOperation& f) {
        EXPECT_EQ(f.message().value_or(""), "Not implemented");
    }
    // A default image has no storage until a read provides it.
    EXPECT_FALSE(ZuPnm().isAvailable());
}

TEST(Pnm, ByPathThroughGzipAndBack) {
    testsupport::TempDir dir;
    // Most of these pixels have different values in their channels, so a channel moved on one side
    // of the trip only would change the result.
    auto image = imageOf(3, 2, Depth::BP32, {1, 2, 3, 0xFFFFFF, 0x10203, 0});
    ASSERT_EQ(image->writeVoxels(dir.file("a.ppm.gz")), 1);
    ZuPnm back;
    ASSERT_EQ(back.readVoxels(dir.file("a.ppm.gz")), 1);
    EXPECT_EQ(unsignedValues(back), unsignedValues(*image));
}

// netpbm takes every kind we write, and Pillow sees the values we meant.
TEST(Pnm, NetpbmAndPillowAcceptWhatWeWrite) {
    testsupport::TempDir dir;
    std::vector<int32_t> greys, colours;
    for (int32_t i = 0; i < 35; ++i) {
        // The multiplier spreads the greys over the byte range and wraps: i = 7 gives 259, which
        // is kept as 3.
        greys.push_back((i * 37) & 0xFF);
        // A different multiplier for each channel makes swapped channels visible: i = 1 gives 7,
        // 13 and 29, packed as 0x1D0D07.
        colours.push_back(((i * 7) & 0xFF) | (((i * 13) & 0xFF) << 8) | (((i * 29) & 0xFF) << 16));
    }
    auto grey = imageOf(7, 5, Depth::BP8, greys);
    auto colour = imageOf(7, 5, Depth::BP32, colours);
    auto wide = imageOf(7, 5, Depth::BP16, [&] {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < 35; ++i)
            v.push_back(i * 1800);
        return v;
    }());
    // Builds the expected text: the mode on the first line, then one line for each pixel, with
    // red, green and blue taken from the low byte upwards.
    auto listing = [](const char* mode, const std::vector<int32_t>& values, bool rgb) {
        std::string out = std::string(mode) + "\n";
        for (int32_t v : values)
            out += rgb ? std::to_string(v & 0xFF) + " " + std::to_string((v >> 8) & 0xFF) + " " +
                             std::to_string((v >> 16) & 0xFF) + "\n"
                       : std::to_string(v) + "\n";
        return out;
    };
    std::vector<int32_t> wides;
    for (int32_t i = 0; i < 35; ++i)
        wides.push_back(static_cast<int32_t>((int64_t{i} * 1800 * 65535 + 61200 / 2) / 61200));
    struct Case {
        const char* file;
        std::string bytes;
        std::string pamfileWord;
        std::string pillow; // mode, then one line per pixel
    };
    // Only the bytes matter here; whether the writer closed its stream is checked in the other
    // tests.
    auto text = [](auto fn) { return capture(fn).bytes; };
    const std::vector<Case> cases = {
        {"p2.pgm", text([&](jsem::OutputStream& o) { grey->writeP2(o); }), "PGM plain",
         listing("L", greys, false)},
        {"p2s.pgm", text([&](jsem::OutputStream& o) { wide->writeP2Short(o); }), "PGM plain",
         listing("I", wides, false)},
        {"p3.ppm", text([&](jsem::OutputStream& o) { colour->writeP3(o); }), "PPM plain",
         listing("RGB", colours, true)},
        {"p5.pgm", text([&](jsem::OutputStream& o) { grey->writeP5(o); }), "PGM raw",
         listing("L", greys, false)},
        {"p6.ppm", text([&](jsem::OutputStream& o) { colour->writeP6(o); }), "PPM raw",
         listing("RGB", colours, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = dir.file(c.file);
        testsupport::writeAll(path, c.bytes);
        auto info = testsupport::runCommand({"pamfile", path});
        ASSERT_EQ(info.status, 0) << info.err;
        // pamfile names the format it recognised and the size, so this checks the header
        // independently of our own reader.
        EXPECT_NE(info.out.find(c.pamfileWord), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("7 by 5"), std::string::npos) << info.out;
        auto png = testsupport::runCommand({"pnmtopng", path});
        ASSERT_EQ(png.status, 0) << png.err;
        // pnmtopng delivers the PNG on its standard output, so the captured output is saved as a
        // file for Pillow to open.
        testsupport::writeAll(path + ".png", png.out);
        // Pillow's mode, then one line of samples a pixel.
        const std::string mode = c.pillow.substr(0, c.pillow.find('\n'));
        const auto picture = testsupport::pillowPicture(path + ".png", mode);
        std::string values = mode + "\n";
        // The samples come as one flat list, so a line break is due after the last band of each
        // pixel: with three bands, i = 2 gives 3 % 3 = 0 and ends the line.
        for (size_t i = 0; i < picture.samples.size(); ++i)
            values += std::to_string(picture.samples[i]) + ((i + 1) % picture.bands ? " " : "\n");
        EXPECT_EQ(values, c.pillow);
    }
}

// Pillow writes binary PNM that we read to its values.
TEST(Pnm, ReadsWhatPillowWrites) {
    testsupport::TempDir dir;
    // The script receives the directory as its argument and saves a 5 x 3 grey and a 4 x 2 colour
    // picture, with values computed from the pixel index so that the loops below can repeat them.
    auto made = testsupport::runPython("import sys\nfrom PIL import Image\n"
                                       "g = Image.new('L', (5, 3)); g.putdata([i * 17 for i in range(15)])\n"
                                       "g.save(sys.argv[1] + '/g.pgm')\n"
                                       "c = Image.new('RGB', (4, 2));"
                                       " c.putdata([(i, 255 - i * 9, i * 31 % 256) for i in range(8)])\n"
                                       "c.save(sys.argv[1] + '/c.ppm')\n",
                                       {dir.path().string()});
    // Without the two files the rest has nothing to read, so a failed script ends the test here
    // and shows its error output.
    ASSERT_EQ(made.status, 0) << made.err;
    ZuPnm g;
    ASSERT_EQ(g.readVoxels(dir.file("g.pgm")), 1);
    EXPECT_EQ(g.depth(), Depth::BP8);
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(g.getUnsignedValue(i % 5, i / 5), i * 17);
    ZuPnm c;
    ASSERT_EQ(c.readVoxels(dir.file("c.ppm")), 1);
    EXPECT_EQ(c.depth(), Depth::BP32);
    // Red is in the low byte and blue in the third: i = 1 gives 1, 246 and 31, packed as 0x1FF601.
    // The top byte stays zero, so the signed getValue can be compared directly.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(c.getValue(i % 4, i / 4), i | ((255 - i * 9) << 8) | ((i * 31 % 256) << 16));
}

} // namespace
