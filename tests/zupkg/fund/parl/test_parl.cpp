// PARL files: the header record's byte layout (checked against Python's
// struct module), records kept byte for byte across a read and a write,
// depth and tag failures, refusals before the first byte, the image class,
// the path forms and a table of corrupt inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/parl/ZuNotParlException.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/parl/ZuParlHdr.hpp"
#include "zupkg/fund/parl/ZuUnsignedParl.hpp"
#include "zupkg/fund/pixels/ZuInvalidZSliceException.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"

using namespace zupkg::fund::parl;
using namespace testsupport;
using testsupport::fromHex;
using testsupport::toHex;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// Gives the header alone, without values, so record bytes can be checked by offset.
std::string headerBytes(const ZuParlHdr& h) {
    return dataBytes([&](jsem::DataOutputStream& out) { h.writeHdr(out); });
}

// A 3 x 2 x 1 BP16 image holding 1 .. 6, -1 at (2, 1), with one comment.
std::shared_ptr<ZuParl> example() {
    auto p = std::make_shared<ZuParl>(3, 2, 1, Depth::BP16);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            p->setValue(x, y, 0, 1 + x + 3 * y);
    // Replaces the 6. A negative value shows that the sign survives the 16-bit form, where it is
    // written as ff ff.
    p->setValue(2, 1, 0, -1);
    p->addCmt("abc");
    return p;
}

// Big-endian bytes, the highest first, with shifts of 24, 16, 8 and 0. The cast to unsigned makes
// a negative number shift as its bit pattern, so -1 gives ff ff ff ff and 2 gives 00 00 00 02.
std::string be32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (24 - 8 * i));
    return s;
}

// A header with the given fixed fields and no record.
std::string header(int32_t bytesPerVoxel, int32_t x, int32_t y, int32_t z) {
    // The layout is 8 tag bytes, seven 4-byte fields and a closing 0 that ends the record list, 40
    // bytes in all. Tests that want records cut the text at 36, which drops the closing 0, and
    // append their own.
    return "PaRLif00" + be32(bytesPerVoxel) + be32(x) + be32(y) + be32(z) + be32(0) + be32(0) + be32(0) +
           be32(0);
}

} // namespace

TEST(ParlHeader, ExampleImageMatchesPythonStruct) {
    std::string ours = bytesOf(*example());
    // 36 bytes of fixed fields, 8 for the record's number and length, 4 for "abc" with its NUL, 4
    // for the closing 0 and 6 values of 2 bytes make 64.
    ASSERT_EQ(ours.size(), 64u);
    // The '>' in the formats means big-endian without alignment gaps, so Python builds the
    // expected bytes independently of the C++ writer.
    auto r = testsupport::runPython(R"(
import struct, sys
head = struct.pack('>8s7i', b'PaRLif00', 2, 3, 2, 1, 0, 0, 0)
rec = struct.pack('>ii4s', 1, 4, b'abc\0') + struct.pack('>i', 0)
vals = struct.pack('>6h', 1, 2, 3, 4, 5, -1)
sys.stdout.write((head + rec + vals).hex())
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(toHex(ours), r.out);

    // The other way round: Python reads our fields back.
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("a.parl"), ours);
    // The record starts at 36 and its data at 44. With n = 4 the closing 0 is at 48 and the values
    // start at 52, so a wrong record length would shift everything after it.
    r = testsupport::runPython(R"(
import struct, sys
b = open(sys.argv[1], 'rb').read()
tag, bpv, x, y, z, kind, r1, r2 = struct.unpack_from('>8s7i', b, 0)
rid, n = struct.unpack_from('>ii', b, 36)
data = b[44:44 + n]
end, = struct.unpack_from('>i', b, 44 + n)
vals = struct.unpack_from('>%dh' % (x * y * z), b, 48 + n)
print(tag.decode(), bpv, x, y, z, kind, rid, n, data.rstrip(b'\0').decode(), end, *vals)
)",
                               {dir.file("a.parl")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "PaRLif00 2 3 2 1 0 1 4 abc 0 1 2 3 4 5 -1\n");
}

TEST(ParlHeader, FourByThreeByTwoWithoutComments) {
    ZuParl p(4, 3, 2, Depth::BP16);
    EXPECT_EQ(p.xsize(), 4);
    EXPECT_EQ(p.ysize(), 3);
    EXPECT_EQ(p.zsize(), 2);
    EXPECT_EQ(p.depth(), Depth::BP16);
    EXPECT_TRUE(p.getCmts().empty());
    EXPECT_TRUE(p.isAvailable());
    std::string bytes = bytesOf(p);
    // A header without records is 40 bytes, and 4 * 3 * 2 values of 2 bytes are 48.
    ASSERT_EQ(bytes.size(), 40u + 48u);
    EXPECT_EQ(toHex(bytes.substr(0, 40)), toHex(header(2, 4, 3, 2)));
}

TEST(ParlHeader, CommentPaddingAndTextsComeBackExactly) {
    // Record length (n & ~3) + 4 for each text length; the text returns without its NULs.
    for (int n = 0; n <= 9; ++n) {
        ZuParlHdr h(1, 1, 1, Depth::BP8);
        std::string text(static_cast<size_t>(n), 'q');
        h.addCmt(text);
        std::string bytes = headerBytes(h);
        // There is at least one NUL after the text and the length is a multiple of 4: 3 characters
        // take 4 bytes, 4 take 8, and an empty text takes 4.
        int32_t expected = (n & ~3) + 4;
        // Offset 36 is where the first record begins: its number, 1 for a comment, then the padded
        // length.
        EXPECT_EQ(toHex(bytes.substr(36, 8)), toHex(be32(1) + be32(expected))) << n;
        EXPECT_EQ(bytes.size(), 40u + 8u + static_cast<size_t>(expected)) << n;
        ASSERT_EQ(h.getCmts().size(), 1u);
        EXPECT_EQ(h.getCmts()[0], text) << n;
    }
    // setData always pads, even a multiple of 4.
    ZuParlExData d;
    // 8 bytes become 12, by the same rule as for comment texts.
    d.setData(std::vector<uint8_t>(8, 7));
    EXPECT_EQ(d.getData().size(), 12u);
}

TEST(ParlHeader, ReadAndWriteAgainKeepsEveryByte) {
    // A comment, a foreign record of 3 unpadded bytes, and a non-UTF-8 comment.
    std::string file = header(1, 2, 1, 1).substr(0, 36) + be32(1) + be32(4) + std::string("abc\0", 4) +
                       be32(7) + be32(3) + "xyz" + be32(1) + be32(2) + "\xff\x41" + be32(0) + "\x05\x06";
    auto image = std::make_shared<ZuParl>();
    auto in = jsem::MemoryInputStream(file);
    ASSERT_EQ(image->readVoxels(in), 1);
    // Records must go out as they came in. Padding the 3-byte record to 4, or writing the repaired
    // text instead of the raw byte ff, would change the file.
    EXPECT_EQ(toHex(bytesOf(*image)), toHex(file));
    auto texts = image->getCmts();
    // Only records numbered 1 are returned as texts, so the one numbered 7 is left out here, while
    // getExData() below lists all three.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "abc");
    EXPECT_EQ(texts[1], "\xef\xbf\xbd"
                        "A"); // the bad byte replaced
    ASSERT_EQ(image->getExData().size(), 3u);
    EXPECT_EQ(image->getExData()[1]->getId(), 7);
    EXPECT_EQ(image->getExData()[1]->getData().size(), 3u);
    EXPECT_EQ(image->getValue(1, 0, 0), 6);
}

TEST(ParlHeader, ReadingAppendsToTheRecordsHeld) {
    ZuParlHdr h;
    h.addCmt("one");
    h.addCmt("two");
    auto in = dataInput(bytesOf(*example()));
    // The sizes and the depth are replaced, but the records are added behind the two already held.
    h.readHdr(*in);
    EXPECT_EQ(h.getCmts(), (std::vector<std::string>{"one", "two", "abc"}));
    EXPECT_EQ(h.xsize(), 3);
    EXPECT_EQ(h.depth(), Depth::BP16);
    // A 16-bit read gives the first value, 1, so readHdr() has consumed the closing 0 and nothing
    // beyond it. The values can be read from the same stream.
    EXPECT_EQ(in->readShort(), 1); // left at the first value
}

TEST(ParlHeader, ArgsAndSharedRecords) {
    ZuParlHdr h;
    std::vector<std::string> args = {"-a", "b"};
    h.addArgs(std::optional<std::string>("tool"), args);
    // Without an argument list the comment is the bare name, with no trailing space.
    h.addArgs(std::optional<std::string>("alone"), nullptr);
    std::vector<std::optional<std::string>> some = {std::nullopt, "x"};
    // A missing name leaves an empty text before the first space, while a missing argument is
    // written as the word null, hence " null x".
    h.addArgs(std::nullopt, &some);
    ZuParl image;
    // Given an object instead of a name, the comment starts with the object's dotted type name.
    h.addArgs(image, args);
    EXPECT_EQ(h.getCmts(),
              (std::vector<std::string>{"tool -a b", "alone", " null x", "zupkg.fund.parl.ZuParl -a b"}));
    image.addArgs(image, args);
    EXPECT_EQ(image.getCmts().back(), h.getCmts().back());

    // Adding its own list doubles it; the records are shared, also by clone().
    h.addExData(h.getExData());
    EXPECT_EQ(h.getExData().size(), 8u);
    // Entry 4 is the same object as entry 0, not a copy of it.
    EXPECT_EQ(h.getExData()[0], h.getExData()[4]);
    auto copy = h.clone();
    EXPECT_EQ(copy->getExData()[0], h.getExData()[0]);
    // The clone has a list of its own over the shared records, so adding to it leaves this header
    // at 8.
    copy->addCmt("more");
    EXPECT_EQ(h.getExData().size(), 8u);
}

TEST(ParlHeader, BytesPerVoxelOtherThanOneTwoFourFails) {
    struct Case {
        int32_t bytes;
        const char* message;
    } cases[] = {{0, "invalid depth : 0"},
                 {3, "invalid depth : 24"},
                 {8, "invalid depth : 64"},
                 {-1, "invalid depth : -8"},
                 {0x20000001, "invalid depth : 4294967304"}}; // would wrap to 8 in 32 bits
    for (const auto& c : cases) {
        // Starts with sizes, a depth and a comment set, so the checks below can tell which of them
        // a failed read resets.
        ZuParlHdr h(5, 5, 5, Depth::BP8);
        h.addCmt("kept");
        auto in = dataInput(header(c.bytes, 1, 1, 1));
        EXPECT_EQ(outcome([&] { h.readHdr(*in); }), "zupkg.fund.voxels.ZuUnknownDepthSpecifiedException");
        // The first stream is partly consumed, so the message is checked on a fresh one.
        auto again = dataInput(header(c.bytes, 1, 1, 1));
        EXPECT_EQ(messageOf([&] { h.readHdr(*again); }), c.message);
        // The depth is refused after the tag was accepted, and by then the old depth and sizes are
        // gone: BPU and 0 remain. The comments stay.
        EXPECT_EQ(h.depth(), Depth::BPU);
        EXPECT_EQ(h.xsize(), 0);
        EXPECT_EQ(h.getCmts().size(), 1u);
    }
    for (auto [bytes, depth] : {std::pair{1, Depth::BP8}, {2, Depth::BP16}, {4, Depth::BP32}}) {
        ZuParlHdr h;
        auto in = dataInput(header(bytes, 1, 1, 1));
        h.readHdr(*in);
        EXPECT_EQ(h.depth(), depth);
    }
}

TEST(ParlHeader, WrongOrShortTagIsNotParl) {
    std::string good = bytesOf(*example());
    // A wrong last digit, no bytes at all, one byte, seven bytes and a wrong letter case. A tag
    // cut short counts as a wrong tag, not as an early end of the data.
    std::vector<std::string> inputs = {"PaRLif01" + good.substr(8), "", "P", "PaRLif0",
                                       "paRLif00" + good.substr(8)};
    for (const auto& bytes : inputs)
        for (Feed feed : {Feed::Memory, Feed::OneByte}) {
            ZuParlHdr h(2, 2, 2, Depth::BP8);
            auto in = dataInput(bytes, feed);
            EXPECT_EQ(messageOf([&] { h.readHdr(*in); }), "invalid parl-tag") << toHex(bytes);
            // A tag failure comes before any field is touched, unlike the depth failure above,
            // which leaves the sizes at 0.
            EXPECT_EQ(h.xsize(), 2); // unchanged
            // The image wraps it, so a caller trying readers in turn sees no ZuException.
            ZuParl image;
            auto in2 = streamOf(bytes, feed);
            EXPECT_EQ(outcome([&] { image.readVoxels(*in2); }), "zupkg.fund.debug.ZuExceptionWrapper");
            auto in3 = streamOf(bytes, feed);
            EXPECT_EQ(causeName([&] { image.readVoxels(*in3); }), "zupkg.fund.parl.ZuNotParlException");
        }
}

TEST(ParlHeader, GzippedFileReadByPathIsNotParl) {
    testsupport::TempDir dir;
    std::string path = dir.file("a.parl.gz");
    // The .gz ending makes the image write compressed data. readHdr() on a path does not unpack
    // it, so it finds other bytes where the tag should be.
    example()->writeVoxels(path);
    ZuParlHdr h;
    EXPECT_EQ(messageOf([&] { h.readHdr(path); }), "invalid parl-tag");
    EXPECT_EQ(outcome([&] { h.readHdr(dir.file("missing.parl")); }), "jsem.FileNotFound");
    // The header alone from a plain file.
    example()->writeVoxels(dir.file("a.parl"));
    // The same header object is used after two failed reads. A single comment shows that neither
    // of them added anything.
    h.readHdr(dir.file("a.parl"));
    EXPECT_EQ(h.getCmts(), (std::vector<std::string>{"abc"}));
}

TEST(ParlHeader, RefusedWritesWriteNothing) {
    for (Depth d : {Depth::BP64D, Depth::BPU, Depth::BP1}) {
        ZuParlHdr h(1, 1, 1, d);
        jsem::MemoryOutputStream sink;
        // The data stream wants to own its target, so it gets a wrapper that only borrows the
        // sink, which stays readable here afterwards.
        jsem::DataOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(sink));
        EXPECT_EQ(outcome([&] { h.writeHdr(out); }), "zupkg.fund.debug.ZuExceptionWrapper");
        EXPECT_EQ(causeName([&] { h.writeHdr(out); }), "zupkg.fund.voxels.ZuUnknownDepthSpecifiedException");
        // The wrapper's message is the cause's type name, a colon and the cause's own message.
        EXPECT_EQ(messageOf([&] { h.writeHdr(out); }),
                  "zupkg.fund.voxels.ZuUnknownDepthSpecifiedException: invalid depth : " +
                      zupkg::fund::voxels::toString(d));
        // Flushing first makes sure that no bytes wait in a buffer. The count of 0 then covers all
        // three refused writes, since they went to the same stream.
        out.flush();
        EXPECT_EQ(sink.bytes().size(), 0u);
    }
    // A record numbered 0 would end the list and turn the rest into values.
    ZuParlHdr h(1, 1, 1, Depth::BP8);
    // Puts the record straight into the held list, which getExData() returns for changing.
    h.getExData().push_back(std::make_shared<ZuParlExData>());
    jsem::MemoryOutputStream sink;
    jsem::DataOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(sink));
    EXPECT_EQ(outcome([&] { h.writeHdr(out); }), "jsem.InvalidArgument");
    out.flush();
    EXPECT_EQ(sink.bytes().size(), 0u);

    // By path: no file is made, and an older one stays.
    testsupport::TempDir dir;
    // A default image has the depth BPU, which the format cannot express.
    ZuParl empty;
    EXPECT_EQ(outcome([&] { empty.writeVoxels(dir.file("e.parl")); }), "zupkg.fund.debug.ZuExceptionWrapper");
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.parl")));
    // The refusal must come before the file is opened for writing; otherwise the older content
    // would already have been cut to nothing.
    testsupport::writeAll(dir.file("e.parl"), "older");
    EXPECT_EQ(outcome([&] { empty.writeVoxels(dir.file("e.parl")); }), "zupkg.fund.debug.ZuExceptionWrapper");
    EXPECT_EQ(testsupport::readAll(dir.file("e.parl")), "older");
    ZuParl doubles(2, 2, 1, Depth::BP64D);
    EXPECT_EQ(outcome([&] { doubles.writeVoxels(dir.file("d.parl.gz")); }),
              "zupkg.fund.debug.ZuExceptionWrapper");
}

TEST(ParlImage, SignedAndUnsignedValues) {
    ZuParl s(2, 1, 1, Depth::BP8);
    ZuUnsignedParl u(2, 1, 1, Depth::BP8);
    s.setValue(0, 0, 0, -1);
    // Both images store the byte ff. The signed class reads it as -1 and the unsigned one as 255;
    // with 16 bits the same pattern gives 65535.
    u.setValue(0, 0, 0, -1);
    EXPECT_EQ(s.getValue(0, 0, 0), -1);
    EXPECT_EQ(u.getValue(0, 0, 0), 255);
    EXPECT_EQ(u.getValue(0, 0), 255);
    EXPECT_FALSE(s.isUnsigned());
    EXPECT_TRUE(u.isUnsigned());
    ZuUnsignedParl w(1, 1, 1, Depth::BP16);
    w.setValue(0, 0, 0, -1);
    EXPECT_EQ(w.getValue(0, 0, 0), 65535);
    auto c = u.clone();
    // The clone must stay of the unsigned class, or the same byte would read as -1.
    EXPECT_NE(std::dynamic_pointer_cast<ZuUnsignedParl>(c), nullptr);
    EXPECT_EQ(c->getValue(0, 0, 0), 255);
}

TEST(ParlImage, SliceChoice) {
    ZuParl p(2, 2, 2, Depth::BP8);
    p.fixZ(1);
    EXPECT_EQ(p.currentZ(), 1);
    // With two slices the valid choices are 0 and 1, so these are the nearest values on either
    // side. A refused choice leaves the former one in place.
    for (int z : {2, -1}) {
        EXPECT_EQ(outcome([&] { p.fixZ(z); }), "zupkg.fund.pixels.ZuInvalidZSliceException");
        EXPECT_EQ(p.currentZ(), 1);
    }
    ZuParl four(2, 2, 4, Depth::BP8);
    four.fixZ(3);
    four.makeVoxels(2, 2, 1, Depth::BP8);
    // Making new voxels does not reset the chosen slice: it stays 3 even though the image now has
    // a single slice.
    EXPECT_EQ(four.currentZ(), 3);
}

TEST(ParlImage, ReadingReplacesDepthAndSizesAndAppendsComments) {
    std::string file = bytesOf(*example());
    // Sizes, depth and comment all differ from the file's, so whatever is left over from before
    // would show.
    ZuParl p(7, 7, 7, Depth::BP8);
    p.addCmt("old");
    jsem::MemoryInputStream in(file);
    EXPECT_EQ(p.readVoxels(in), 1);
    EXPECT_EQ(p.depth(), Depth::BP16);
    EXPECT_EQ(p.xsize(), 3);
    EXPECT_EQ(p.getValue(2, 1, 0), -1);
    EXPECT_EQ(p.getCmts(), (std::vector<std::string>{"old", "abc"}));
    // readHdr alone changes the sizes, not the values.
    ZuParl q(5, 5, 1, Depth::BP8);
    q.setValue(4, 4, 0, 9);
    auto data = dataInput(file);
    // The sizes now come from the header, 3 x 2 x 1, while the buffer is still the old 5 x 5 x 1
    // one. That is why (4, 4, 0) can still be read.
    q.readHdr(*data);
    EXPECT_EQ(q.xsize(), 3);
    EXPECT_EQ(q.getValue(4, 4, 0), 9);
}

TEST(ParlImage, ClonesCopiesAndClear) {
    auto p = example();
    auto c = std::dynamic_pointer_cast<ZuParl>(p->clone());
    ASSERT_NE(c, nullptr);
    c->setValue(0, 0, 0, 77);
    c->addCmt("clone only");
    EXPECT_EQ(p->getValue(0, 0, 0), 1);
    EXPECT_EQ(p->getCmts().size(), 1u);
    // "clone only" has 10 characters, so its record data takes 8 + 4 = 12 bytes, and 8 more hold
    // the number and length. These 20 bytes are 40 hex digits.
    EXPECT_EQ(toHex(bytesOf(*c)).size(), toHex(bytesOf(*p)).size() + 2 * 20);
    EXPECT_EQ(c->getCmts(), (std::vector<std::string>{"abc", "clone only"}));

    // A copy, as of any image, takes the values without the records; clone() keeps the slice.
    p->addCmt("second");
    ZuParl two(2, 2, 2, Depth::BP8);
    two.fixZ(1);
    // The copy constructor gives the new image its own values but none of the records, so writing
    // 55 below leaves the source at 2.
    ZuParl same(*p);
    same.setValue(1, 0, 0, 55);
    EXPECT_EQ(p->getValue(1, 0, 0), 2);
    EXPECT_TRUE(same.getCmts().empty());
    EXPECT_EQ(same.getValue(2, 1, 0), -1);
    EXPECT_EQ(two.clone()->xsize(), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<ZuParl>(two.clone())->currentZ(), 1);
    // The plain copy starts at slice 0 again, where clone() above kept 1.
    EXPECT_EQ(ZuParl(two).currentZ(), 0);

    // The cast picks the constructor that takes any image, which leaves the records behind just as
    // the copy of a ZuParl does.
    ZuParl copy(*static_cast<const zupkg::fund::voxels::ZuConstVoxels*>(p.get()));
    EXPECT_TRUE(copy.getCmts().empty());
    EXPECT_EQ(copy.getValue(2, 1, 0), -1);

    // clear() lets go of a buffer shared with its giver without emptying it.
    auto shared = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(2, 2, 1, Depth::BP16);
    shared->setValue(1, 1, 0, 42);
    ZuParl over(std::static_pointer_cast<zupkg::fund::voxels::ZuVoxelBuffer>(shared));
    EXPECT_EQ(over.getValue(1, 1, 0), 42);
    over.clear();
    EXPECT_FALSE(over.isAvailable());
    EXPECT_EQ(shared->getValue(1, 1, 0), 42);
    // After clear() there is no buffer, so reading a value or even asking for a size fails until
    // makeVoxels() supplies a new one.
    EXPECT_EQ(outcome([&] { over.getValue(0, 0, 0); }), "jsem.NullReference");
    EXPECT_EQ(outcome([&] { over.xsize(); }), "jsem.NullReference");
    over.makeVoxels(1, 1, 1, Depth::BP8);
    EXPECT_TRUE(over.isAvailable());
    // A default image is not in the cleared state: it counts as available, with the depth BPU.
    ZuParl empty;
    EXPECT_TRUE(empty.isAvailable());
    EXPECT_EQ(empty.depth(), Depth::BPU);
}

TEST(ParlImage, DepthChangeKeepsHeaderAndBufferTogether) {
    auto p = example();
    p->chgDepth(Depth::BP32);
    EXPECT_EQ(p->depth(), Depth::BP32);
    EXPECT_EQ(p->getValue(2, 1, 0), -1);
    std::string bytes = bytesOf(*p);
    // Bytes 8 to 11 hold the bytes per voxel. They must follow the buffer's new depth, or a reader
    // would split the values wrongly.
    EXPECT_EQ(toHex(bytes.substr(8, 4)), "00000004");
    // 40 bytes of header, 12 for the record with "abc" and six values of 4 bytes.
    EXPECT_EQ(bytes.size(), 40u + 12u + 6u * 4u);

    // Over a bare storage the change is refused and nothing changes.
    auto storage = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBuffer16>(2, 1, 1);
    ZuParl over(std::static_pointer_cast<zupkg::fund::voxels::ZuVoxelBuffer>(storage));
    EXPECT_EQ(outcome([&] { over.chgDepth(Depth::BP8); }), "jsem.TypeMismatch");
    EXPECT_EQ(over.depth(), Depth::BP16);
    EXPECT_EQ(toHex(bytesOf(over).substr(8, 4)), "00000002");
}

TEST(ParlImage, WritingClosesTheStream) {
    jsem::MemoryOutputStream out;
    example()->writeVoxels(out);
    // The image closes the stream it is given, so a stream serves for one write and the next one
    // fails.
    EXPECT_TRUE(out.closed());
    EXPECT_EQ(outcome([&] { example()->writeVoxels(out); }), "jsem.IOError");
}

TEST(ParlFiles, PathGzipAndStandardStreams) {
    testsupport::TempDir dir;
    auto p = example();
    std::string plain = bytesOf(*p);
    // The three names cover a plain file and the .gz ending in both letter cases. Each is read
    // back by its path and compared with the bytes written to memory.
    for (const char* name : {"a.parl", "b.PARL.GZ", "c.parl.gz"}) {
        std::string path = dir.file(name);
        ASSERT_EQ(p->writeVoxels(path), 1);
        ZuParl back;
        ASSERT_EQ(back.readVoxels(path), 1) << name;
        EXPECT_EQ(toHex(bytesOf(back)), toHex(plain)) << name;
    }
    EXPECT_EQ(testsupport::readAll(dir.file("a.parl")), plain);
    // Unpacking with the gzip program shows that the file really is compressed, which the round
    // trip alone would not: it would also pass if both sides ignored the ending.
    auto gz = testsupport::runCommand({"gzip", "-dc", dir.file("c.parl.gz")});
    EXPECT_EQ(gz.out, plain);

    // "-": the standard output and input, in a child.
    std::string out = dir.file("stdout.bin");
    // The child reports through its exit status, where 0 stands for success. The file it fills as
    // standard output then serves as standard input for the two children below.
    EXPECT_EQ(inChildWithFd(1, out, [&] { return example()->writeVoxels("-") == 1 ? 0 : 1; }), 0);
    EXPECT_EQ(testsupport::readAll(out), plain);
    EXPECT_EQ(inChildWithFd(0, out,
                            [&] {
                                ZuParl in;
                                in.readVoxels("-");
                                return in.getValue(2, 1, 0) == -1 && in.getCmts().size() == 1 ? 0 : 1;
                            }),
              0);
    EXPECT_EQ(inChildWithFd(0, out,
                            [&] {
                                ZuParlHdr h;
                                h.readHdr("-");
                                return h.xsize() == 3 ? 0 : 1;
                            }),
              0);
}

TEST(ParlCorrupt, TruncatedAtEveryByteFailsCleanly) {
    std::string good = bytesOf(*example());
    for (Feed feed : {Feed::Memory, Feed::OneByte})
        for (size_t n = 0; n < good.size(); ++n) {
            ZuParl p;
            auto in = streamOf(good.substr(0, n), feed);
            std::string got = outcome([&] { p.readVoxels(*in); });
            // A cut within the 8 tag bytes means "not PARL", which the image wraps. From 8 up to
            // 63 the tag is whole, and the missing fields, record or values are an early end of
            // the data.
            std::string expected = n < 8 ? "zupkg.fund.debug.ZuExceptionWrapper" : "jsem.EndOfFile";
            EXPECT_EQ(got, expected) << "cut at " << n;
        }
    // The whole file one byte per read is an ordinary read.
    ZuParl p;
    // Rules out that the failures above come from short reads instead of from the missing bytes.
    auto in = streamOf(good, Feed::OneByte);
    ASSERT_EQ(p.readVoxels(*in), 1);
    EXPECT_EQ(toHex(bytesOf(p)), toHex(good));
}

TEST(ParlCorrupt, ImpossibleSizesAndLengths) {
    // The limit is 1 GiB. The case "within the limit" claims 2 * 1024 * 1024 * 256 bytes, which is
    // 512 MiB, so it passes the size check and fails only for want of data.
    ArrayLimit limit(int64_t{1} << 30);
    struct Case {
        const char* name;
        std::string bytes;
        const char* memory;  // outcome on a stream of known length
        const char* oneByte; // and on one of unknown length
    } cases[] = {
        {"negative x", header(1, -1, 1, 1), "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "zupkg.fund.voxels.ZuVoxelMakingFailureException"},
        {"product beyond 32 bits", header(4, 65536, 65536, 1),
         "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "zupkg.fund.voxels.ZuVoxelMakingFailureException"},
        {"product beyond 64 bits", header(4, 0x7fffffff, 0x7fffffff, 0x7fffffff),
         "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "zupkg.fund.voxels.ZuVoxelMakingFailureException"},
        {"within the limit, no data", header(2, 1024, 1024, 256), "jsem.EndOfFile", "jsem.EndOfFile"},
        {"negative record length", header(1, 1, 1, 1).substr(0, 36) + be32(9) + be32(-5), "jsem.NegativeSize",
         "jsem.NegativeSize"},
        {"record beyond the data", header(1, 1, 1, 1).substr(0, 36) + be32(9) + be32(0x7fffffff) + "abc",
         "jsem.EndOfFile", "jsem.EndOfFile"},
        {"zero sizes", header(1, 0, 0, 0), "ok", "ok"},
    };
    // Each case runs on both kinds of stream, because a known length lets a reader refuse a claim
    // early, while an unknown one forces it to find the end by reading.
    for (const auto& c : cases) {
        for (Feed feed : {Feed::Memory, Feed::OneByte}) {
            ZuParl p;
            auto in = streamOf(c.bytes, feed);
            EXPECT_EQ(outcome([&] { p.readVoxels(*in); }), feed == Feed::Memory ? c.memory : c.oneByte)
                << c.name;
        }
    }
}

TEST(ParlCorrupt, ClaimsBeyondAFileFailBeforeAllocating) {
    // 30 GiB of values claimed by a 40-byte file: refused by its length, not by an allocation.
    testsupport::TempDir dir;
    // 2 * 4096 * 4096 * 960 bytes are 30 GiB. The memory stream below claims the same total with 4
    // bytes per voxel and 480 slices.
    testsupport::writeAll(dir.file("big.parl"), header(2, 4096, 4096, 960));
    ZuParl p;
    EXPECT_EQ(outcome([&] { p.readVoxels(dir.file("big.parl")); }), "jsem.EndOfFile");
    jsem::MemoryInputStream in(header(4, 4096, 4096, 480));
    EXPECT_EQ(outcome([&] { p.readVoxels(in); }), "jsem.EndOfFile");
}

TEST(ParlCorrupt, RandomBytesGiveOnlyCleanOutcomes) {
    ArrayLimit limit(int64_t{1} << 28);
    // The fixed seed gives the same 400 inputs on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::string good = bytesOf(*example());
    int reads = 0;
    for (int i = 0; i < 400; ++i) {
        // Lengths run from 0 to 119, so some inputs are shorter than the tag and some longer than
        // a whole header. For odd i the prefix put in front is 12, 20, 28 or 36 bytes long, from
        // the tag and depth alone up to all the fixed fields.
        std::string bytes(static_cast<size_t>(rng() % 120), '\0');
        for (auto& b : bytes)
            b = static_cast<char>(rng());
        // Half of them behind a good tag and depth, so the fields and records are reached.
        if (i % 2 == 1) bytes = good.substr(0, 8 + 4 * (i % 8)) + bytes;
        // Some with a single byte of the good file changed.
        if (i % 5 == 0) {
            // Replaces whatever was built above, for odd i as well. A change that falls into the
            // values or the comment text still leaves a readable file.
            bytes = good;
            bytes[rng() % good.size()] = static_cast<char>(rng());
        }
        for (Feed feed : {Feed::Memory, Feed::OneByte}) {
            ZuParl p;
            auto in = streamOf(bytes, feed);
            std::string got = outcome([&] { p.readVoxels(*in); });
            // Searching backwards from position 0 can match only at the start, so this tests for
            // the prefix that marks an exception outside the program's own failures.
            EXPECT_EQ(got.rfind("foreign", 0), std::string::npos) << got << " " << toHex(bytes);
            reads += got == "ok";
        }
    }
    // Some inputs must have been read successfully; otherwise a reader that refused everything
    // would pass as well.
    EXPECT_GT(reads, 0);
}

TEST(ParlFiles, AFullDiskIsAFailure) {
    // All three are less than the 64 bytes of the example, so the write cannot complete. The
    // failure must reach the caller, whether the space ends at once, within the fixed fields or
    // behind the record.
    for (size_t room : {size_t{0}, size_t{10}, size_t{50}}) {
        FullOutputStream out(room);
        EXPECT_EQ(outcome([&] { example()->writeVoxels(out); }), "jsem.IOError") << room;
    }
}
