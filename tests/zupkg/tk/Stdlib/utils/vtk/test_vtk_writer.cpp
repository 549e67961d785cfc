// Legacy VTK structured points, byte for byte and through VTK's own reader.
#include <gtest/gtest.h>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/tk/Stdlib/ZuVTKWriter.hpp"

using zupkg::fund::mi::ZuMappedImage;
using zupkg::tk::Stdlib::ZuVTKWriter;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// 4 x 2 x 1 values with -1 and 65537 among them.
const int32_t kValues[8] = {-1, 65537, 3, 40000, 7, -32768, 0, 12};

ZuMappedImage fourByTwo() {
    ZuMappedImage v(4, 2, 1, Depth::BP32);
    for (int32_t i = 0; i < 8; ++i)
        v.setValue(i % 4, i / 4, 0, kValues[i]);
    return v;
}

std::string header(const std::string& title, const std::string& form, const std::string& dims,
                   const std::string& origin, const std::string& points, const std::string& scalars,
                   const std::string& table) {
    return "# vtk DataFile Version 1.0\n" + title + "\n" + form + "\nDATASET STRUCTURED_POINTS\nDIMENSIONS " +
           dims + "\n" + origin + "\nASPECT_RATIO 1.0 1.0 1.0\nPOINT_DATA " + points + "\n" + scalars + "\n" +
           table + "\n";
}

std::string binaryBytes(const zupkg::fund::voxels::ZuConstVoxels& v,
                        const std::optional<std::string>& title) {
    return testsupport::dataBytes(
        [&](jsem::DataOutputStream& out) { ZuVTKWriter::writeParaviewBinaryShort(v, title, out); });
}

// Sizes without storage: every value is its x, so huge headers cost nothing.
class HugeVoxels : public zupkg::fund::voxels::ZuAbstVoxels {
public:
    HugeVoxels(int32_t xs, int32_t ys, int32_t zs) : xs_(xs), ys_(ys), zs_(zs) {}
    using ZuAbstVoxels::getValue;
    Depth depth() const override { return Depth::BP16; }
    int32_t xsize() const override { return xs_; }
    int32_t ysize() const override { return ys_; }
    int32_t zsize() const override { return zs_; }
    int32_t getValue(int32_t x, int32_t, int32_t) const override { return x; }

private:
    int32_t xs_, ys_, zs_;
};

// Keeps the first bytes written, then fails like a full disk.
class HeadSink : public jsem::OutputStream {
public:
    explicit HeadSink(size_t room) : room_(room) {}
    using OutputStream::write;
    void write(const void* buf, size_t n) override {
        const size_t take = std::min(n, room_ - std::min(room_, bytes.size()));
        bytes.append(static_cast<const char*>(buf), take);
        if (take < n) throw jsem::IOError("No space left on device");
    }
    std::string bytes;

private:
    size_t room_;
};

} // namespace

TEST(ZuVTKWriter, AsciiFormIsTheCubePaddedWithTheMinimum) {
    const ZuMappedImage v = fourByTwo();
    std::string out = "kept ";
    ZuVTKWriter::writeParaviewText(v, std::string("タイトル"), out);
    std::string expected = "kept " + header("タイトル", "ASCII", "4 4 4", "ORIGIN 0.0 0.0 0.0", "64",
                                            "SCALARS scalars int", "LOOKUP_TABLE default");
    for (int32_t z = 0; z < 4; ++z) {
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                expected += std::to_string(z == 0 && y < 2 ? kValues[x + 4 * y] : -32768) + " ";
        expected += "\n";
    }
    EXPECT_EQ(out, expected);

    // The same text through a byte stream.
    jsem::MemoryOutputStream bytes;
    ZuVTKWriter::writeParaviewText(v, std::string("タイトル"), bytes);
    EXPECT_EQ(bytes.bytes(), expected.substr(5));
}

TEST(ZuVTKWriter, AsciiPaddingOfAConstantImage) {
    ZuMappedImage v(3, 1, 2, Depth::BP8);
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t x = 0; x < 3; ++x)
            v.setValue(x, 0, z, 5);
    std::string out;
    ZuVTKWriter::writeParaviewText(v, std::nullopt, out);
    const std::string body = out.substr(out.find("LOOKUP_TABLE default\n") + 21);
    std::string line;
    for (int i = 0; i < 9; ++i)
        line += "5 ";
    EXPECT_EQ(body, line + "\n" + line + "\n" + line + "\n");
    EXPECT_EQ(out.substr(0, 32), "# vtk DataFile Version 1.0\nnull\n");
}

TEST(ZuVTKWriter, BinaryFormHasSixteenBitBigEndianSamples) {
    const ZuMappedImage v = fourByTwo();
    const std::string bytes = binaryBytes(v, std::string("t\u00e9\u3042"));
    const std::string head = header("t\xe9\x42", "BINARY", "4 2 1", "ORIGIN 0 0 0", "8",
                                    "SCALARS scalars short", "LOOKUP_TABLE default");
    ASSERT_EQ(bytes.size(), head.size() + 16);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(testsupport::toHex(bytes.substr(head.size())), "ffff00010003"
                                                             "9c400007"
                                                             "800000000"
                                                             "00c");
}

TEST(ZuVTKWriter, SampleVolumeWithItsLookupTable) {
    const ZuMappedImage unused(1, 1, 1, Depth::BP8);
    const std::string bytes = testsupport::dataBytes([&](jsem::DataOutputStream& out) {
        ZuVTKWriter::_writeParaviewBinaryShort(unused, std::string("s"), out);
    });
    const std::string head = header("s", "BINARY", "5 5 5", "ORIGIN 0 0 0", "125", "SCALARS scalars float",
                                    "LOOKUP_TABLE my_table 4");
    ASSERT_EQ(bytes.size(), head.size() + 4 * (16 + 1) + 125 * 4);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    const std::string one = "3f800000", zero = "00000000";
    EXPECT_EQ(testsupport::toHex(bytes.substr(head.size(), 68)),
              zero + zero + zero + one + "0a" + one + zero + zero + one + "0a" + zero + one + zero + one +
                  "0a" + zero + zero + one + one + "0a");
    // Sample (x, y, z) holds z: 25 of each.
    std::string samples;
    const char* floats[] = {"00000000", "3f800000", "40000000", "40400000", "40800000"};
    for (int z = 0; z < 5; ++z)
        for (int i = 0; i < 25; ++i)
            samples += floats[z];
    EXPECT_EQ(testsupport::toHex(bytes.substr(head.size() + 68)), samples);
}

TEST(ZuVTKWriter, PointCountsPassThirtyTwoBits) {
    {
        const HugeVoxels v(2048, 2048, 512);
        HeadSink sink(400);
        jsem::DataOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(sink));
        EXPECT_EQ(testsupport::outcome([&] {
                      ZuVTKWriter::writeParaviewBinaryShort(v, std::string("big"), out);
                      out.flush();
                  }),
                  "jsem.IOError");
        EXPECT_NE(sink.bytes.find("DIMENSIONS 2048 2048 512\n"), std::string::npos);
        EXPECT_NE(sink.bytes.find("POINT_DATA 2147483648\n"), std::string::npos) << sink.bytes;
    }
    {
        // The ASCII cube of side 1291 has 2151685171 points.
        const HugeVoxels v(1291, 1, 1);
        HeadSink sink(400);
        EXPECT_EQ(testsupport::outcome([&] { ZuVTKWriter::writeParaviewText(v, std::string("big"), sink); }),
                  "jsem.IOError");
        EXPECT_NE(sink.bytes.find("POINT_DATA 2151685171\n"), std::string::npos) << sink.bytes;
    }
}

TEST(ZuVTKWriter, VtksOwnReaderReadsBothForms) {
    testsupport::TempDir tmp;
    ZuMappedImage v(5, 3, 2, Depth::BP16);
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                v.setValue(x, y, z, (x * 7 + y * 13 + z * 31) * 41 - 900);
    const std::string ascii = tmp.file("a.vtk"), binary = tmp.file("b.vtk");
    std::string text;
    ZuVTKWriter::writeParaviewText(v, std::string("ascii"), text);
    testsupport::writeAll(ascii, text);
    testsupport::writeAll(binary, binaryBytes(v, std::string("binary")));

    const char* script = R"(
import sys
import vtk
from vtk.util.numpy_support import vtk_to_numpy
for path in sys.argv[1:]:
    r = vtk.vtkStructuredPointsReader()
    r.SetFileName(path)
    r.Update()
    data = r.GetOutput()
    values = vtk_to_numpy(data.GetPointData().GetScalars())
    print(*data.GetDimensions(), *[int(x) for x in values])
)";
    const testsupport::CommandResult r = testsupport::runPython(script, {ascii, binary});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = testsupport::linesOf(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out << r.err;

    std::string cube = "5 5 5";
    for (int32_t z = 0; z < 5; ++z)
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x)
                cube += " " + std::to_string(v.checkIndex(x, y, z) ? v.getValue(x, y, z) : -900);
    EXPECT_EQ(lines[0], cube);
    std::string own = "5 3 2";
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                own += " " + std::to_string(v.getValue(x, y, z));
    EXPECT_EQ(lines[1], own);
}
