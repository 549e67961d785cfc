// Named raw files: the name pattern (checked against Python's re on the same
// pattern), pixel types and byte orders (files written and read by numpy),
// the generated names, short files, sizes beyond 32 bits and the help text.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "jsem/Failure.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/nraw/Help.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

using namespace zupkg::fund::nraw;
using namespace testsupport;
using testsupport::toHex;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// The six groups joined by tabs, or NOMATCH.
std::string groupsOf(const std::string& name) {
    // matches() has to run and succeed before group() may be asked for anything. NOMATCH is the
    // same word the Python script prints, and the tabs are the same separator, so the two engines
    // can be compared as plain strings: "a_2_3_1_ub_l_4_note.raw" gives 2, 3, 1, ub, l and 4 with
    // tabs between.
    auto m = ZuNamedRaw::getMatcher(name);
    if (!m.matches()) return "NOMATCH";
    std::string out;
    for (int g = 1; g <= 6; ++g)
        out += (g > 1 ? "\t" : "") + m.group(g);
    return out;
}

} // namespace

// No expected groups are written down here: Python works them out at run time, so a new name needs
// only a new entry in the list. The names travel one per line, so a name must not contain a
// newline.
TEST(NamedRawNames, PatternAgreesWithPythonRe) {
    const std::vector<std::string> names = {
        "ct_512_512_100_us_b_0.raw",
        "a_2_3_1_ub_l_4_note.raw",
        "x_1_1_1_u_b_0.raw",
        "x_1_1_1_b_big_0.raw",
        "x_1_1_1_b_x_0.raw",
        "X_1_2_3_S_L_10.RAW",
        "scan_256_256_10_US_L_0.raw",
        "p_8_1_1__B_0.raw",
        "/data/run_12_34/ct_5_6_7_i_b_8.raw",
        "/data/d_1_2_3_b_b_0/file.raw",
        "dir_01_02/a_1_2_3_ushort_little_007_comment_9_9.raw",
        "a_1_2_3_|_|_0.raw",
        "a_1_2_3_._b_0.raw",
        "a_1_2_3_*_l_0",
        "a_1_2_3_q_b_0.raw",
        "a_1_2_3_b_b_.raw",
        "_1_2_3_b_b_0",
        "1_2_3_b_b_0.raw",
        "a_1_2_b_b_0.raw",
        "a_1_2_3_b_b_0_4_5_6_s_l_7.raw",
        "a_99999999999_2_3_b_b_0.raw",
        "a_1_2_3_uint_B_4294967296.raw",
        "ａ_1_2_3_b_b_0.raw",
        "",
    };
    // fullmatch demands that the whole name fits, as matches() does on our side, and re.ASCII
    // keeps classes such as \d and \w to ASCII characters. The [:-1] drops just the piece behind
    // the last newline, so the output has one line per name.
    std::string script = R"(
import re, sys
pattern = sys.argv[1]
for name in sys.stdin.read().split('\n')[:-1]:
    m = re.fullmatch(pattern, name, re.ASCII)
    print('NOMATCH' if m is None else '\t'.join(m.groups()))
)";
    std::string input;
    for (const auto& n : names)
        input += n + "\n";
    // The pattern goes over as an argument, taken from the class itself, so a change to it reaches
    // both engines at once.
    auto r = testsupport::runPython(script, {ZuNamedRaw::fileNamePattern}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    auto expected = linesOf(r.out);
    // An assertion, not an expectation, because the loop below indexes expected by the position in
    // names.
    ASSERT_EQ(expected.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(groupsOf(names[i]), expected[i]) << names[i];
        // checkFileName must give the same verdict as the matcher, so it is held against the same
        // Python answer.
        EXPECT_EQ(ZuNamedRaw::checkFileName(names[i]), expected[i] != "NOMATCH") << names[i];
    }
}

// Each file holds nothing but 0xff bytes, which read as -1 at 8, 16 and 32 bits and in either byte
// order. The outcome therefore shows which depth was picked, and that the unsigned names also come
// back as signed values.
TEST(NamedRawNames, TypesAndOrdersDecided) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        const char* outcome; // the failure, or depth and first value
    } cases[] = {
        {"a_1_1_1_b_b_0.raw", "BP8 -1"},
        {"a_1_1_1_ub_b_0.raw", "BP8 -1"},
        {"a_1_1_1_ubyte_b_0.raw", "BP8 -1"},
        {"a_1_1_1_usb_b_0.raw", "BP8 -1"},
        {"a_1_1_1_s_l_0.raw", "BP16 -1"},
        {"a_1_1_1_ushort_l_0.raw", "BP16 -1"},
        {"a_1_1_1_i_big_0.raw", "BP32 -1"},
        {"a_1_1_1_uint_b_0.raw", "BP32 -1"},
        {"a_1_1_1_u_b_0.raw", "unknown pixel type : u"},
        {"a_1_1_1_|_b_0.raw", "unknown pixel type : |"},
        {"a_1_1_1_b_|_0.raw", "unknown byte-order type : |"},
        {"a_1_1_1_b_x_0.raw", "unknown pixel type : null"},
    };
    for (const auto& c : cases) {
        std::string path = dir.file(c.name);
        // Four bytes are enough for the one voxel of the widest type, 32 bits; for the narrower
        // ones the rest is surplus, which readRaw accepts.
        testsupport::writeAll(path, std::string(4, '\xff'));
        std::string got;
        try {
            auto image = ZuNamedRaw::readRaw(path);
            got = zupkg::fund::voxels::toString(image->depth()) + " " +
                  std::to_string(image->getValue(0, 0, 0));
            // The caller gets a mapped image behind the general pointer type. This runs inside the
            // try, so it is checked just for the names that are accepted.
            EXPECT_NE(std::dynamic_pointer_cast<zupkg::fund::mi::ZuMappedImage>(image), nullptr);
        } catch (const jsem::IOError& e) {
            // The message is optional; a failure without one becomes an empty string and so cannot
            // pass for an expected text.
            got = e.message().value_or("");
        }
        EXPECT_EQ(got, c.outcome) << c.name;
    }
    // Type and order failures come before the file is opened.
    EXPECT_EQ(outcome([&] { ZuNamedRaw::readRaw(dir.file("none_1_1_1_q_b_0.raw")); }), "jsem.IOError");
    // This name is valid and the file is absent, so the failure is FileNotFound. The name above is
    // just as absent, yet its type q is refused first with an IOError.
    EXPECT_EQ(outcome([&] { ZuNamedRaw::readRaw(dir.file("missing_1_1_1_b_b_0.raw")); }),
              "jsem.FileNotFound");
}

TEST(NamedRawRead, ExamplesOfTheFormat) {
    testsupport::TempDir dir;
    std::string path = dir.file("a_2_3_1_ub_l_4_note.raw");
    // The length 10 is the 4 offset bytes plus 2 x 3 x 1 one-byte values. x runs fastest, then y,
    // so voxel (1, 2, 0) is value 1 + 2 * 2 = 5, the last byte, 0xff, which reads as -1.
    testsupport::writeAll(path, std::string("\x09\x09\x09\x09\x01\x02\x03\x04\x05\xff", 10));
    auto image = ZuNamedRaw::readRaw(path);
    ASSERT_EQ(image->xsize(), 2);
    ASSERT_EQ(image->ysize(), 3);
    EXPECT_EQ(image->depth(), Depth::BP8);
    EXPECT_EQ(image->getValue(0, 0, 0), 1);
    EXPECT_EQ(image->getValue(1, 2, 0), -1);

    // The seven-argument form: a name without fields takes the arguments.
    std::string plain = dir.file("plain.bin");
    // The length must be given because the text starts with NUL, where a plain C string would end.
    // Offset 2 skips the two zeros, and little-endian order turns 12 34 into 0x3412.
    testsupport::writeAll(plain, std::string("\0\0\x12\x34\x56\x78", 6));
    auto seven = ZuNamedRaw::readRaw(plain, 2, 1, 1, std::string("s"), std::string("l"), 2);
    EXPECT_EQ(seven->getValue(0, 0, 0), 0x3412);
    EXPECT_EQ(seven->getValue(1, 0, 0), 0x7856);
    // A negative size and, below, a negative offset are refused as bad arguments, although the
    // file itself exists.
    EXPECT_EQ(outcome([&] { ZuNamedRaw::readRaw(plain, -1, 1, 1, std::string("b"), std::string("b"), 0); }),
              "jsem.InvalidArgument");
    EXPECT_EQ(outcome([&] { ZuNamedRaw::readRaw(plain, 1, 1, 1, std::string("b"), std::string("b"), -1); }),
              "jsem.InvalidArgument");

    // A file shorter than its name promises fails; it no longer reads as zeros.
    std::string shortFile = dir.file("a_2_2_1_b_b_0.raw");
    // The name asks for 2 x 2 x 1 = 4 bytes and the file has 2.
    testsupport::writeAll(shortFile, "\x01\x02");
    EXPECT_EQ(outcome([&] { ZuNamedRaw::readRaw(shortFile); }), "jsem.EndOfFile");
    // Here the offset 9 alone lies beyond the end of the two-byte file.
    std::string shortOffset = dir.file("a_1_1_1_b_b_9.raw");
    testsupport::writeAll(shortOffset, "\x01\x02");
    EXPECT_EQ(outcome([&] { ZuNamedRaw::readRaw(shortOffset); }), "jsem.EndOfFile");
    // Zero sizes read an image without values; longer files are fine.
    std::string zero = dir.file("z_0_5_1_s_b_0.raw");
    // 0 x 5 x 1 values need no bytes, so the three in the file are all surplus.
    testsupport::writeAll(zero, "abc");
    EXPECT_NE(ZuNamedRaw::readRaw(zero), nullptr);
}

TEST(NamedRawRead, SizesBeyondThirtyTwoBits) {
    testsupport::TempDir dir;
    // Which failure appears depends on where the size stops fitting. 65536 x 65536 x 2 x 4 bytes
    // is 2^35, which would wrap to 0 in 32 bits and seem to fit any file. Three sizes of
    // 2147483647 at 4 bytes each exceed even 64 bits, hence InvalidArgument. 2147483648 as a
    // single field is already too large for a 32-bit int, hence NumberFormatError.
    struct Case {
        const char* name;
        const char* failure;
    } cases[] = {
        {"a_1024_1024_1024_s_b_0.raw", "jsem.EndOfFile"}, // 2 GiB wanted, 3 bytes there
        {"a_65536_65536_2_i_b_0.raw", "jsem.EndOfFile"},
        {"a_2147483647_2147483647_2147483647_i_b_0.raw", "jsem.InvalidArgument"},
        {"a_2147483648_1_1_b_b_0.raw", "jsem.NumberFormatError"},
        {"a_1_1_1_b_b_2147483648.raw", "jsem.NumberFormatError"},
    };
    for (const auto& c : cases) {
        std::string path = dir.file(c.name);
        testsupport::writeAll(path, "abc");
        EXPECT_EQ(outcome([&] { ZuNamedRaw::readRaw(path); }), c.failure) << c.name;
    }

    // A volume of more than 2^31 bits reads whole: 16385 x 8192 16-bit values in a sparse file.
    std::string big = dir.file("big_16385_8192_1_s_l_6.raw");
    // 268451840 bytes, or 2147614720 bits, just above 2^31 = 2147483648. A position counted in
    // bits would overflow a signed 32-bit int near the end of the volume.
    const int64_t bytes = int64_t{16385} * 8192 * 2;
    {
        testsupport::writeAll(big, "");
        // Growing the file fills it with zeros without writing them out. The size stops two bytes
        // short of the 6 offset bytes plus the data, leaving room for the last value.
        std::filesystem::resize_file(big, static_cast<uintmax_t>(6 + bytes - 2));
        // Append mode puts 34 12 right at the end, which makes the file exactly as long as its
        // name promises and gives the last voxel 0x1234 in little-endian order.
        FILE* f = std::fopen(big.c_str(), "ab");
        std::fwrite("\x34\x12", 1, 2, f);
        std::fclose(f);
    }
    auto image = ZuNamedRaw::readRaw(big);
    // The last voxel proves that the far end is addressed correctly; the first one lies in the
    // zero-filled part.
    EXPECT_EQ(image->getValue(16384, 8191, 0), 0x1234);
    EXPECT_EQ(image->getValue(0, 0, 0), 0);
}

TEST(NamedRawWrite, NamesAndBytes) {
    testsupport::TempDir dir;
    // The eight values run from -2 to 5 with x fastest, so the expected bytes are fe, ff, 00 up to
    // 05.
    zupkg::fund::voxels::ZuMemoryVoxelBufferm image(4, 2, 1, Depth::BP8);
    for (int i = 0; i < 8; ++i)
        image.setValue(i % 4, i / 4, 0, i - 2);
    // writeRaw is given a prefix and adds the fields itself. With no further arguments it writes
    // signed values, big-endian, at offset 0, as the name read below shows.
    ZuNamedRaw::writeRaw(image, dir.file("out"));
    EXPECT_EQ(toHex(testsupport::readAll(dir.file("out_4_2_1_B_B_0.raw"))), "feff000102030405");
    // The unsigned flag changes the letters in the name from B to UB but not the value bytes. The
    // offset 3 puts three zero bytes in front.
    ZuNamedRaw::writeRaw(image, dir.file("out"), true, std::endian::little, 3);
    EXPECT_EQ(toHex(testsupport::readAll(dir.file("out_4_2_1_UB_L_3.raw"))), "000000feff000102030405");
    zupkg::fund::voxels::ZuMemoryVoxelBufferm wide(1, 1, 2, Depth::BP32);
    wide.setValue(0, 0, 0, 0x01020304);
    wide.setValue(0, 0, 1, -2);
    // Without a byte order the machine's own is used and named in the file, so the expected name
    // and bytes have to be chosen by std::endian::native.
    ZuNamedRaw::writeRaw(wide, dir.file("w"), false, std::nullopt, 0);
    std::string native = std::endian::native == std::endian::little ? "L" : "B";
    std::string got = testsupport::readAll(dir.file("w_1_1_2_I_" + native + "_0.raw"));
    EXPECT_EQ(toHex(got), native == "L" ? "04030201feffffff" : "01020304fffffffe");
    // Reading back the same name gives the same values.
    auto back = ZuNamedRaw::readRaw(dir.file("out_4_2_1_UB_L_3.raw"));
    // The file is named unsigned, yet -2 comes back as -2 and not as 254, since reading gives
    // signed values.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(back->getValue(i % 4, i / 4, 0), i - 2);

    // No type letter for these depths: refused before any file is made.
    for (Depth d : {Depth::BP1, Depth::BP64D}) {
        zupkg::fund::voxels::ZuMemoryVoxelBufferm refused(8, 1, 1, d);
        EXPECT_EQ(outcome([&] { ZuNamedRaw::writeRaw(refused, dir.file("r")); }),
                  "zupkg.fund.voxels.ZuUnknownDepthSpecifiedException");
    }
    // An image made without sizes must be refused too; which failure it gives is left open here.
    zupkg::fund::voxels::ZuMemoryVoxelBufferm none;
    EXPECT_NE(outcome([&] { ZuNamedRaw::writeRaw(none, dir.file("r")); }), "ok");
    EXPECT_EQ(outcome([&] { ZuNamedRaw::writeRaw(image, dir.file("n"), false, std::endian::big, -1); }),
              "jsem.InvalidArgument");
    // rfind with position 0 can match only at the very start, so this asks whether a name begins
    // with "r_". None may, because the refused writes above all used the prefix r.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("r_", 0), std::string::npos) << entry.path();
    EXPECT_FALSE(std::filesystem::exists(dir.file("n_4_2_1_B_B_-1.raw")));
}

// The data makes a round trip: numpy writes files and prints their values, we read those files and
// compare, then write them back under our own names, and numpy reads these and must print the same
// lines again. The first output of numpy thus serves as the expectation for both directions.
TEST(NamedRawNumpy, EveryTypeAndOrderBothWays) {
    testsupport::TempDir dir;
    // getValue gives signed values, so unsigned data has to be viewed through signedDtype before
    // printing: a u1 of 255 is printed as -1.
    struct Type {
        const char* letters;
        const char* dtype; // numpy's type without its order
        const char* signedDtype;
        Depth depth;
        bool unsignedValues;
    } types[] = {
        {"b", "i1", "i1", Depth::BP8, false},  {"s", "i2", "i2", Depth::BP16, false},
        {"i", "i4", "i4", Depth::BP32, false}, {"ub", "u1", "i1", Depth::BP8, true},
        {"us", "u2", "i2", Depth::BP16, true}, {"ui", "u4", "i4", Depth::BP32, true},
    };
    // One line per file: path, numpy type, offset, and the native signed type the values are printed in.
    // numpy writes random values behind offset bytes 1, 2, ...
    const std::string writer = R"(
import numpy as np, sys
rng = np.random.default_rng(5)
for line in sys.stdin.read().split('\n')[:-1]:
    path, dtype, offset, view = line.split('\t')
    info = np.iinfo(np.dtype(dtype))
    a = rng.integers(info.min, info.max, size=(2, 3, 4), endpoint=True).astype(dtype)
    with open(path, 'wb') as f:
        f.write(bytes(range(1, int(offset) + 1)))
        a.tofile(f)
    print(' '.join(str(v) for v in a.astype(np.dtype(dtype).newbyteorder('=')).view(view).ravel()))
)";
    // numpy reads files we wrote.
    const std::string reader = R"(
import numpy as np, sys
for line in sys.stdin.read().split('\n')[:-1]:
    path, dtype, offset, view = line.split('\t')
    a = np.fromfile(path, dtype=dtype, offset=int(offset))
    print(' '.join(str(v) for v in a.astype(np.dtype(dtype).newbyteorder('=')).view(view).ravel()))
)";
    // name is the file numpy writes and we read; written is the file we write and numpy reads. The
    // type pointer refers into the types array, which outlives the list.
    struct File {
        const Type* type;
        bool big;
        int offset;
        std::string name, written, numpyType, view;
    };
    std::vector<File> files;
    for (const auto& t : types)
        for (bool big : {true, false})
            for (int offset : {0, 5}) {
                File f{&t, big, offset, "", "", "", ""};
                std::string order = big ? "b" : "l";
                // The name says 4, 3, 2 for x, y, z while numpy's shape is (2, 3, 4). Its last
                // axis runs fastest, so both describe the same order of bytes.
                f.name = dir.file(std::string("np_4_3_2_") + t.letters + "_" + order + "_" +
                                  std::to_string(offset) + ".raw");
                std::string prefix =
                    dir.file(std::string("back_") + t.letters + order + std::to_string(offset));
                // The name writeRaw will choose has to be predicted: U if unsigned, then the
                // letter of the depth. Type ub, little-endian, offset 5 gives
                // back_ubl5_4_3_2_UB_L_5.raw.
                std::string letter = t.depth == Depth::BP8 ? "B" : t.depth == Depth::BP16 ? "S" : "I";
                f.written = prefix + "_4_3_2_" + (t.unsignedValues ? "U" : "") + letter + "_" +
                            (big ? "B" : "L") + "_" + std::to_string(offset) + ".raw";
                // For us in big-endian order this gives >u2 with the view =i2: the stored order
                // for reading the file, the native one for printing.
                f.numpyType = std::string(big ? ">" : "<") + t.dtype;
                f.view = std::string("=") + t.signedDtype;
                files.push_back(f);
            }
    // Both scripts split each line into these four fields in this order, so a change here needs
    // the same change in both.
    auto listOf = [&](bool written) {
        std::string list;
        for (const auto& f : files)
            list += (written ? f.written : f.name) + "\t" + f.numpyType + "\t" + std::to_string(f.offset) +
                    "\t" + f.view + "\n";
        return list;
    };
    auto r = testsupport::runPython(writer, {}, listOf(false));
    ASSERT_EQ(r.status, 0) << r.err;
    auto expected = linesOf(r.out);
    ASSERT_EQ(expected.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const File& f = files[i];
        auto image = ZuNamedRaw::readRaw(f.name);
        ASSERT_EQ(image->depth(), f.type->depth);
        std::string ours;
        // z outermost and x innermost follows numpy's ravel(), so the two lists of numbers line up
        // as text.
        for (int z = 0; z < 2; ++z)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    ours += (ours.empty() ? "" : " ") + std::to_string(image->getValue(x, y, z));
        EXPECT_EQ(ours, expected[i]) << f.name;
        // Written back under our own name.
        std::string prefix = f.written.substr(0, f.written.find("_4_3_2_"));
        // Only the prefix is passed, since writeRaw would otherwise add the size fields a second
        // time.
        ZuNamedRaw::writeRaw(*image, prefix, f.type->unsignedValues,
                             f.big ? std::endian::big : std::endian::little, f.offset);
        // Hex has two digits a byte, so offset 5 must show ten zeros. The numpy source had 1, 2,
        // ... there; these bytes are not carried over.
        EXPECT_EQ(toHex(testsupport::readAll(f.written)).substr(0, 2 * static_cast<size_t>(f.offset)),
                  std::string(2 * static_cast<size_t>(f.offset), '0'));
    }
    // fromfile reads from the offset to the end of the file, so missing or surplus values would
    // also change the printed line.
    auto back = testsupport::runPython(reader, {}, listOf(true));
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(linesOf(back.out), expected);
}

// Files of several MiB are read a stretch at a time; values whose bytes such a
// boundary splits must still come out whole, in either order.
TEST(NamedRawRead, LargeFilesInEitherOrder) {
    testsupport::TempDir dir;
    // 1070427 values make 2140854 bytes at 16 bits and 4281708 at 32. With offset 3 the values
    // start at odd positions, so a boundary at a whole MiB cuts through one.
    const int32_t x = 701, y = 509, z = 3; // 1.07 M values, not a whole number of MiB
    const struct {
        const char* letter;
        int width;
        Depth depth;
    } types[] = {{"S", 2, Depth::BP16}, {"I", 4, Depth::BP32}};
    for (const auto& t : types)
        for (bool big : {true, false})
            for (int offset : {0, 3}) {
                const std::string name = dir.file(std::string("v_701_509_3_") + t.letter + "_" +
                                                  (big ? "B" : "L") + "_" + std::to_string(offset) + ".raw");
                SCOPED_TRACE(name);
                const size_t n = static_cast<size_t>(x) * y * z;
                // The product is cut to 32 bits, and as the multiplier is odd, no two indexes in
                // use share a 32-bit value; a shifted or swapped stretch therefore shows. 16-bit
                // types take the upper half: i = 1 gives 0x9e3779b1, so 0x9e37, which is -25033
                // signed.
                auto valueAt = [&](size_t i) {
                    uint32_t v = static_cast<uint32_t>(i * 2654435761u);
                    return t.width == 2 ? static_cast<int32_t>(static_cast<int16_t>(v >> 16))
                                        : static_cast<int32_t>(v);
                };
                std::string bytes(static_cast<size_t>(offset), '\x7f');
                bytes.reserve(bytes.size() + n * static_cast<size_t>(t.width));
                for (size_t i = 0; i < n; ++i) {
                    uint32_t v = static_cast<uint32_t>(valueAt(i));
                    for (int b = 0; b < t.width; ++b) {
                        // Big-endian starts with the highest byte: at width 4 the shifts are 24,
                        // 16, 8, 0, and little-endian runs the other way. The bytes are built by
                        // hand so that the test doesn't lean on writeRaw.
                        int shift = 8 * (big ? t.width - 1 - b : b);
                        bytes.push_back(static_cast<char>(v >> shift));
                    }
                }
                testsupport::writeAll(name, bytes);
                auto image = ZuNamedRaw::readRaw(name);
                ASSERT_EQ(image->depth(), t.depth);
                // Mismatches are counted and reported once, as an expectation per voxel could
                // print a million messages. i advances with the innermost loop and so follows the
                // order in which the bytes were laid down.
                size_t wrong = 0, i = 0;
                for (int32_t k = 0; k < z; ++k)
                    for (int32_t j = 0; j < y; ++j)
                        for (int32_t h = 0; h < x; ++h, ++i)
                            if (image->getValue(h, j, k) != valueAt(i)) ++wrong;
                EXPECT_EQ(wrong, 0u);
            }
}

TEST(NamedRawHelp, TextAndSharedState) {
    std::string text = ZuNamedRaw::helpMessage(2, "  ");
    auto ls = linesOf(text);
    ASSERT_EQ(ls.size(), 18u);
    EXPECT_EQ(ls[0], "  名前付き raw 画像形式");
    EXPECT_EQ(ls[1], "  ");
    EXPECT_EQ(ls[6], "  任意文字列_整数値X_整数値Y_整数値Z_文字列PT_文字列EN_整数値OF_任意文字列.raw");
    EXPECT_EQ(ls[14], "  raw は推奨拡張子を表す．");
    EXPECT_EQ(ls[16], "  画素の並び順は ZuMappedImage 形式と同じとする．");
    EXPECT_EQ(Help::it(0), "○");
    // Without arguments Help gives the text for level 2 and two spaces, and with arguments it
    // agrees with ZuNamedRaw, so the two ways to the text must be kept in step.
    EXPECT_EQ(Help::message(), text);
    EXPECT_EQ(Help::message(0, ""), ZuNamedRaw::helpMessage(0, ""));
    EXPECT_EQ(Help::it(7), "・");
    // The marks have the indexes 0 to 7; the next one fails instead of starting over.
    EXPECT_EQ(outcome([] { Help::it(8); }), "jsem.IndexError");
}
