// Isotropic resampling: spacings from DICOM header tables, the spacing
// element, and the resampled slices against numpy.
#include <gtest/gtest.h>

#include <cmath>

#include "jsem/Failure.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"
#include "zupkg/tk/Stdlib/ZuVoxelIsotropizer.hpp"

using zupkg::fund::mi::ZuMappedImage;
using zupkg::fund::mi::ZuMICsv;
using zupkg::tk::Stdlib::ZuLib;
using zupkg::tk::Stdlib::ZuVoxelIsotropizer;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// The table is filled before the function returns, because the temporary folder and its file do
// not outlive this call. The element carries the key under which ZuVoxelIsotropizer looks for a
// DICOM header.
std::shared_ptr<ZuMICsv> headerElement(const std::string& csv) {
    testsupport::TempDir tmp;
    testsupport::writeAll(tmp.file("h.csv"), csv);
    auto table = std::make_shared<zupkg::fund::csv2::ZuCsvImpl>();
    table->readCommaSeparatedCsv(tmp.file("h.csv"));
    return std::make_shared<ZuMICsv>(ZuLib::MIKEY_DICOM_HEADER, table);
}

// A DICOM value of several parts is spread over Value, Second and Third; the last column is the
// index of the slice the row belongs to.
const std::string kFields = "Tag,Name,Value,Second,Third,z\n";
// Value gives the x spacing, 0.5, and Second the y spacing, 0.625.
const std::string kSpacing = "0028-0030,Pixel Spacing,0.5,0.625,,0\n";
// Third holds the position along the slice axis. Slice 0 at 35.0 and slice 1 at 37.5 give a slice
// spacing of 2.5.
const std::string kPos0 = "0020-0032,Image Position (Patient),-100,-120,35.0,0\n";
const std::string kPos1 = "0020-0032,Image Position (Patient),-100,-120,37.5,1\n";

// A volume of values that land on halves when blended (ties go to even).
template <class Image> void fill(Image& v, int32_t scale) {
    // The remainder runs from 0 to 22, so the values lie between -5 and 17 times the scale; with
    // scale 1 they fit into 8 bits. The z * z term makes the step from slice to slice uneven.
    for (int32_t z = 0; z < v.zsize(); ++z)
        for (int32_t y = 0; y < v.ysize(); ++y)
            for (int32_t x = 0; x < v.xsize(); ++x)
                v.setValue(x, y, z, ((x * 3 + y * 5 + z * z * 7) % 23) * scale - 5 * scale);
}

// A voxel image with no contiguous storage, so the resampler takes its
// per-voxel path.
class PlainVoxels : public zupkg::fund::voxels::ZuAbstVoxels {
public:
    // Keeps a reference and copies nothing, so the image must outlive this object.
    explicit PlainVoxels(const ZuMappedImage& src) : src_(src) {}
    using ZuAbstVoxels::getValue;
    Depth depth() const override { return src_.depth(); }
    int32_t xsize() const override { return src_.xsize(); }
    int32_t ysize() const override { return src_.ysize(); }
    int32_t zsize() const override { return src_.zsize(); }
    // The only way to the samples; the size and the depth are passed on from the same image, so
    // both paths of the resampler see equal input.
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override { return src_.getValue(x, y, z); }

private:
    const ZuMappedImage& src_;
};

} // namespace

TEST(ZuVoxelIsotropizer, SpacingsFromHeaderTables) {
    struct Case {
        const char* name;
        std::string rows;
        double x, y, slice;
    } cases[] = {
        {"in order", kSpacing + kPos0 + kPos1, 0.5, 0.625, 2.5},
        {"slice 1 first", kPos1 + kSpacing + kPos0, 0.5, 0.625, 2.5},
        {"one position", kSpacing + kPos0, 0.5, 0.625, -20},
        {"no spacing", kPos0 + kPos1, -1, -1, 2.5},
        {"empty names skipped", "x,,1,2,3,0\n" + kSpacing + kPos1 + kPos0, 0.5, 0.625, 2.5},
        {"no rows", "", -1, -1, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZuVoxelIsotropizer iso(*headerElement(kFields + c.rows));
        // Exact comparison is sound here, as 0.5, 0.625 and 2.5 have exact binary forms.
        EXPECT_EQ(iso.pixelSpacingX(), c.x);
        EXPECT_EQ(iso.pixelSpacingY(), c.y);
        EXPECT_EQ(iso.sliceSpacing(), c.slice);
    }
    // The column Name is missing, so the failure comes from looking up the field, before any row
    // counts.
    EXPECT_EQ(
        testsupport::outcome([] { ZuVoxelIsotropizer(*headerElement("Tag,Label,Value,z\n" + kSpacing)); }),
        "zupkg.fund.fcsv2.ZuInvalidFieldNameException");
}

TEST(ZuVoxelIsotropizer, SpacingsFromAnImage) {
    ZuMappedImage image(2, 2, 2, Depth::BP8);
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelIsotropizer iso(image); }), "jsem.NullReference");
    image.addElement(headerElement(kFields + kSpacing + kPos0 + kPos1));
    const ZuVoxelIsotropizer iso(image);
    EXPECT_EQ(iso.sliceSpacing(), 2.5);

    // This image does have an element under the header key, but one of raw bytes and not a table,
    // which is a different failure from having none.
    ZuMappedImage other(2, 2, 2, Depth::BP8);
    other.addElement(std::make_shared<zupkg::fund::mi::ZuMIByteArray>(
        ZuLib::MIKEY_DICOM_HEADER, std::make_shared<std::vector<int8_t>>(3, int8_t{1})));
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelIsotropizer bad(other); }), "jsem.TypeMismatch");
}

TEST(ZuVoxelIsotropizer, ElementBytesRoundTripExactly) {
    // 0.1 and 1/3 have no exact binary form, so any detour through rounded decimal text would show
    // in the comparisons below.
    const ZuVoxelIsotropizer iso(0.1, 1.0 / 3.0, 2.5E-4);
    EXPECT_EQ(iso.key(), 2010);
    const std::string element =
        testsupport::dataBytes([&](jsem::DataOutputStream& out) { iso.writeElement(out); });
    // Four bytes of length and three doubles of eight bytes.
    ASSERT_EQ(element.size(), 28u);
    // The length field, 0x18, is 24 and does not count itself. The next eight bytes are 0.1 as a
    // big-endian double.
    EXPECT_EQ(testsupport::toHex(element.substr(0, 12)), "000000183fb999999999999a");

    // Inside an MI file: the key, then the element, 30 bytes.
    auto image = std::make_shared<ZuMappedImage>(1, 1, 1, Depth::BP8);
    image->addElement(std::make_shared<ZuVoxelIsotropizer>(iso));
    const std::string file = testsupport::bytesOf(*image);
    // 07da is the key 2010 in two bytes. The image writes it, not writeElement, which is why it is
    // put in front here.
    EXPECT_NE(file.find(testsupport::fromHex("07da") + element), std::string::npos);

    // Read back as raw bytes, then as spacings.
    testsupport::TempDir tmp;
    testsupport::writeAll(tmp.file("s.mi"), file);
    const auto back = ZuMappedImage::read(tmp.file("s.mi"));
    // Reading an image gives this element back as a plain byte array, so the spacings need the
    // explicit conversion below.
    const auto raw = std::dynamic_pointer_cast<zupkg::fund::mi::ZuMIByteArray>(back->getElement(2010));
    ASSERT_TRUE(raw);
    const ZuVoxelIsotropizer again(*raw);
    EXPECT_EQ(again.pixelSpacingX(), 0.1);
    EXPECT_EQ(again.pixelSpacingY(), 1.0 / 3.0);
    EXPECT_EQ(again.sliceSpacing(), 2.5E-4);
    // The numbers appear in the shortest form that reads back to the same double, with an exponent
    // for the small one.
    EXPECT_EQ(again.toString(), "zupkg.tk.Stdlib.ZuVoxelIsotropizer, 2010, 0.1, 0.3333333333333333, 2.5E-4");

    ZuVoxelIsotropizer shortRead;
    // Twenty bytes hold the length and two doubles, so the input ends just where the third would
    // begin.
    auto in = testsupport::dataInput(element.substr(0, 20));
    EXPECT_EQ(testsupport::outcome([&] { shortRead.readElement(*in); }), "jsem.EndOfFile");
}

TEST(ZuVoxelIsotropizer, SliceIndicesRoundHalvesToEven) {
    // With x spacing 1, zi is z times the slice spacing and zo is z divided by it, both rounded. 3
    // * 2.5 = 7.5 becomes 8 but 1 * 2.5 = 2.5 becomes 2; 5 / 2 = 2.5 becomes 2 but 3 / 2 = 1.5
    // becomes 2 as well.
    struct Case {
        double slice;
        int32_t z, zi, zo;
    } cases[] = {{2.5, 3, 8, 1}, {2.0, 5, 10, 2}, {2.5, 1, 2, 0},
                 {2.0, 3, 6, 2}, {1.0, 7, 7, 7},  {4.0, 6, 24, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        const ZuVoxelIsotropizer iso(1.0, 1.0, c.slice);
        EXPECT_EQ(iso.zi(c.z), c.zi);
        EXPECT_EQ(iso.zo(c.z), c.zo);
    }
}

TEST(ZuVoxelIsotropizer, ResampledSlicesMatchNumpy) {
    testsupport::TempDir tmp;
    // The same blend written independently: output slice k lies at p = k / ratio in the source and
    // mixes the slices on either side of p by distance. The upper one is held at the last slice,
    // and np.rint takes halves to even.
    const char* script = R"(
import sys
import numpy as np
s = np.load(sys.argv[1]).astype(np.float64)
ratio = float(sys.argv[2])
nz = int(s.shape[0] * ratio)
out = []
for k in range(nz):
    p = k / ratio
    z0 = int(p)
    z1 = int(min(p + 1, s.shape[0] - 1))
    w = p - z0
    out.append(np.rint((1 - w) * s[z0] + w * s[z1]))
np.save(sys.argv[3], np.array(out).astype(np.int64))
)";
    // The ratio is the slice spacing over the x spacing: 4, 4, 2.5, 2.5 and 0.5, so ten slices
    // become 40, 40, 25, 25 and 5. The last case makes the volume smaller.
    struct Case {
        Depth depth;
        int32_t scale;
        double x, slice;
    } cases[] = {{Depth::BP16, 1, 0.5, 2.0},
                 {Depth::BP8, 1, 0.5, 2.0},
                 {Depth::BP32, 1000, 0.8, 2.0},
                 {Depth::BP16, 100, 1.0, 2.5},
                 {Depth::BP16, 1, 2.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(zupkg::fund::voxels::toString(c.depth) + " " + std::to_string(c.slice / c.x));
        ZuMappedImage src(6, 4, 10, c.depth);
        fill(src, c.scale);
        // The y spacing differs from x in every case, so a ratio taken from y would give a wrong
        // number of slices.
        ZuVoxelIsotropizer iso(c.x, 0.25, c.slice);
        const auto out = iso.createIsotropicImage(src);
        // The same source without contiguous storage; both results must agree voxel by voxel.
        const auto plain = iso.createIsotropicImage(PlainVoxels(src));

        testsupport::saveNpy(src, tmp.file("s.npy"));
        // std::to_string keeps six decimals, which is enough to pass these ratios on unchanged.
        const testsupport::CommandResult r = testsupport::runPython(
            script, {tmp.file("s.npy"), std::to_string(c.slice / c.x), tmp.file("o.npy")});
        ASSERT_EQ(r.status, 0) << r.err;
        const testsupport::NpyArray expected = testsupport::loadNpy(tmp.file("o.npy"));
        ASSERT_EQ(expected.shape.size(), 3u);
        ASSERT_EQ(out->zsize(), expected.shape[0]);
        ASSERT_EQ(out->depth(), c.depth);
        // Runs on with x fastest, the order of the numpy array, so it must go up once for each
        // voxel.
        size_t i = 0;
        for (int32_t z = 0; z < out->zsize(); ++z)
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 6; ++x, ++i) {
                    EXPECT_EQ(out->getValue(x, y, z), expected.values[i]) << x << " " << y << " " << z;
                    EXPECT_EQ(plain->getValue(x, y, z), out->getValue(x, y, z));
                }
    }
}

TEST(ZuVoxelIsotropizer, FortySlicesFromTen) {
    ZuMappedImage src(3, 2, 10, Depth::BP16);
    fill(src, 1);
    auto iso = std::make_shared<ZuVoxelIsotropizer>(0.5, 0.5, 2.0);
    const auto out = iso->createIsotropicImage(src);
    ASSERT_EQ(out->zsize(), 40);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            // The ratio is 2.0 / 0.5 = 4, so slice 5 lies at 5 / 4 = 1.25: three quarters of slice
            // 1 and one quarter of slice 2.
            EXPECT_EQ(out->getValue(x, y, 5),
                      std::nearbyint(0.75 * src.getValue(x, y, 1) + 0.25 * src.getValue(x, y, 2)));
            // The last slices take slice 9 twice.
            EXPECT_EQ(out->getValue(x, y, 39),
                      std::nearbyint(0.25 * src.getValue(x, y, 9) + 0.75 * src.getValue(x, y, 9)));
        }
    // The comment holds the text of toString, then the slice counts before and after; it is
    // compared byte for byte, spelling included.
    EXPECT_EQ(out->getCmt(),
              "\nzupkg.tk.Stdlib.ZuVoxelIsotropizer, 2010, 0.5, 0.5, 2.0, slice convertion, 10, 40\n");
    // The resampler is held by a shared_ptr here, and the result carries that very object as its
    // element, not a copy.
    EXPECT_EQ(out->getElement(2010), iso);
}

TEST(ZuVoxelIsotropizer, EqualSpacingsKeepTheVolume) {
    ZuMappedImage src(4, 3, 5, Depth::BP16);
    fill(src, 1);
    // This one lives on the stack, so the result cannot share ownership of it; the element checked
    // below must be an object of its own with the same spacings.
    ZuVoxelIsotropizer iso(1, 1, 1);
    const auto out = iso.createIsotropicImage(src);
    // With a ratio of 1 each slice is taken over unchanged. The result has a comment and an
    // element that the source lacks, yet a new image made from it has the same bytes, so only the
    // voxels go into that copy.
    EXPECT_EQ(testsupport::bytesOf(ZuMappedImage(*out)), testsupport::bytesOf(src));
    EXPECT_EQ(out->getCmt(),
              "\nzupkg.tk.Stdlib.ZuVoxelIsotropizer, 2010, 1.0, 1.0, 1.0, slice convertion, 5, 5\n");
    const auto element = std::dynamic_pointer_cast<ZuVoxelIsotropizer>(out->getElement(2010));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->sliceSpacing(), 1.0);
    // The comment goes to the result; the source must stay as it was.
    EXPECT_FALSE(src.getCmt());
}

TEST(ZuVoxelIsotropizer, MissingSpacingsFail) {
    ZuMappedImage src(2, 2, 10, Depth::BP16);
    struct Case {
        double x, slice;
    } cases[] = {{-1, -100}, {0.5, -20}, {-1, 2.5}, {0, 1}, {1, 0}, {NAN, 1}, {1, NAN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.slice));
        ZuVoxelIsotropizer iso(c.x, c.x, c.slice);
        EXPECT_EQ(testsupport::messageOf([&] { iso.createIsotropicImage(src); }), "spacing not set");
        EXPECT_EQ(testsupport::outcome([&] { iso.createIsotropicImage(src); }),
                  "zupkg.fund.voxels.ZuVoxelMakingFailureException");
    }
    // A table with one image position keeps its made-up slice spacing of -20.
    ZuVoxelIsotropizer fromTable(*headerElement(kFields + kSpacing + kPos0));
    // The pixel spacing is valid here, so the refusal comes from the negative slice spacing alone.
    EXPECT_EQ(testsupport::messageOf([&] { fromTable.createIsotropicImage(src); }), "spacing not set");
}
