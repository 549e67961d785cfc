// The two headerless volume formats, read from files numpy makes.
#include <gtest/gtest.h>

#include "support/DebugSupport.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/tk/Stdlib/ZuOtherImageReader.hpp"

using zupkg::tk::Stdlib::ZuOtherImageReader;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// Writes the raw file (argv 1) of the kind (argv 2) with extra trailing
// bytes (argv 3), and the samples it holds as the reader must see them (argv 4).
const char* kScript = R"(
import sys
import numpy as np
path, kind, extra, npy = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
rng = np.random.default_rng(7)
if kind == 'cadm':
    a = rng.integers(-32768, 32768, size=(2, 512, 512), dtype=np.int64).astype('<i2')
    a[0, 0, 0] = 0x1234
    a[0, 0, 1] = -1
    a[1, 511, 511] = -32768
    data = a.tobytes()
    seen = a.astype(np.int32)
else:
    a = rng.integers(0, 256, size=(2, 512, 512), dtype=np.int64).astype(np.uint8)
    a[0, 0, 0] = 200
    a[0, 0, 1] = 127
    a[1, 0, 0] = 128
    # The second half is never read: make it differ.
    data = a.tobytes() + (255 - a).tobytes()
    seen = a.astype(np.int8).astype(np.int32)
with open(path, 'wb') as f:
    f.write(data + bytes(i % 256 for i in range(extra)))
np.save(npy, seen)
)";

// Walks x fastest, then y, then z, which is the order in which numpy stores an array of shape (2,
// 512, 512), so one running index serves both sides. The shape is checked first because the index
// relies on it.
void expectSamples(const zupkg::fund::voxels::ZuConstVoxels& v, const testsupport::NpyArray& expected) {
    ASSERT_EQ(expected.shape, (std::vector<int64_t>{2, 512, 512}));
    // Mismatches are counted and checked once, since a wrong byte order could otherwise print a
    // failure for nearly each of the 524288 samples.
    size_t i = 0, wrong = 0;
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 512; ++y)
            for (int32_t x = 0; x < 512; ++x, ++i)
                if (v.getValue(x, y, z) != expected.values[i]) ++wrong;
    EXPECT_EQ(wrong, 0u);
}

} // namespace

TEST(ZuOtherImageReader, SixteenBitLittleEndianSlices) {
    // A slice takes 512 * 512 * 2 = 524288 bytes. All three tails are shorter than that, so the
    // file still holds two slices and the rest must be ignored, even when the length is odd.
    for (int extra : {0, 1, 1000}) {
        SCOPED_TRACE(extra);
        testsupport::TempDir tmp;
        const std::string path = tmp.file("v.raw");
        const auto r =
            testsupport::runPython(kScript, {path, "cadm", std::to_string(extra), tmp.file("v.npy")});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto v = ZuOtherImageReader::readVoxelsCADM(path);
        EXPECT_EQ(v->depth(), Depth::BP16);
        EXPECT_EQ(v->xsize(), 512);
        EXPECT_EQ(v->ysize(), 512);
        EXPECT_EQ(v->zsize(), 2);
        // 0x1234 is 4660 and lies in the file as the bytes 34 12; read in the other order it would
        // be 0x3412, or 13330.
        EXPECT_EQ(v->getValue(0, 0, 0), 4660);
        EXPECT_EQ(v->getValue(1, 0, 0), -1);
        // The very last sample of the last slice: it shows that the reader reaches the end of the
        // data and keeps the sign of the smallest 16-bit value.
        EXPECT_EQ(v->getValue(511, 511, 1), -32768);
        expectSamples(*v, testsupport::loadNpy(tmp.file("v.npy")));
        EXPECT_EQ(v->getCmt(), "convert from : " + path);
    }
}

TEST(ZuOtherImageReader, EightBitSlicesFromTheFirstHalf) {
    testsupport::TempDir tmp;
    const std::string path = tmp.file("k.raw");
    const auto r = testsupport::runPython(kScript, {path, "kalt", "0", tmp.file("k.npy")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Must stand before the read, because it collects the debug text that the last check looks at.
    testsupport::QuietDebug debug;
    const auto v = ZuOtherImageReader::readLiverKALTOutput(path);
    EXPECT_EQ(v->depth(), Depth::BP8);
    // The file has 4 * 262144 = 1048576 bytes. The slice count is that length divided by 524288,
    // so 2, although an 8-bit slice fills only 262144 bytes; the other 524288 bytes stay unread.
    EXPECT_EQ(v->zsize(), 2);
    // The byte 200 is kept as a signed value, 200 - 256 = -56, and getUnsignedValue gives the 200
    // back. 127 and 128 below are the two sides of the sign change.
    EXPECT_EQ(v->getValue(0, 0, 0), -56);
    EXPECT_EQ(v->getUnsignedValue(0, 0, 0), 200);
    EXPECT_EQ(v->getValue(1, 0, 0), 127);
    EXPECT_EQ(v->getValue(0, 0, 1), -128);
    expectSamples(*v, testsupport::loadNpy(tmp.file("k.npy")));
    EXPECT_EQ(v->getCmt(), "convert from : " + path);
    EXPECT_NE(debug.text().find("524288 bytes after 2 slices are not read"), std::string::npos)
        << debug.text();
}

TEST(ZuOtherImageReader, ShortAndMissingFiles) {
    testsupport::TempDir tmp;
    const std::string path = tmp.file("short.raw");
    // One byte less than a slice by either reader's count, so not a single whole slice is there.
    testsupport::writeAll(path, std::string(524287, '\x01'));
    // Both readers have the same signature, so a pointer to each can run through the same checks.
    for (auto* read : {&ZuOtherImageReader::readVoxelsCADM, &ZuOtherImageReader::readLiverKALTOutput}) {
        testsupport::QuietDebug debug;
        const auto v = read(path);
        // A file that is too short is no error: the reader still returns an object, with its
        // comment set.
        ASSERT_TRUE(v);
        EXPECT_EQ(v->getCmt(), "convert from : " + path);
        EXPECT_EQ(testsupport::outcome([&] { read(tmp.file("missing.raw")); }), "jsem.FileNotFound");
        // A folder exists but cannot be read as a file, and is reported just like a missing one.
        EXPECT_EQ(testsupport::outcome([&] { read(tmp.path().string()); }), "jsem.FileNotFound");
    }
}

TEST(ZuOtherImageReader, LengthsBeyondThirtyTwoBitsCountEverySlice) {
    // A sparse file of 4 GiB and two slices: cut to 32 bits its length would
    // say two slices; it holds 8194, more than this test lets an image take.
    testsupport::TempDir tmp;
    const std::string path = tmp.file("huge.raw");
    // The file has to exist before resize_file can lengthen it.
    testsupport::writeAll(path, "");
    // Growing the file writes no data, so on a file system with sparse files this takes hardly any
    // disk space. 2^32 / 524288 is 8192, and the two slices on top make 8194.
    std::filesystem::resize_file(path, (uint64_t{1} << 32) + 2 * 524288);
    // Two slices would fit well within this limit, and 8194 would not. A length cut to 32 bits
    // would thus give an image and no exception, and the check below would fail.
    testsupport::ArrayLimit limit(64 << 20);
    EXPECT_EQ(testsupport::outcome([&] { ZuOtherImageReader::readVoxelsCADM(path); }),
              "zupkg.fund.voxels.ZuVoxelMakingFailureException");
}
