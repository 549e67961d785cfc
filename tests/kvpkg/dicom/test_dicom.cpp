/*
 * Tests the DICOM reader from single elements up to whole files. Small byte strings built by the
 * helpers check length fields, number readings, transfer syntaxes and rescaling, while files from
 * pydicom and dcmtk check that the image, the element list and the header text agree with what
 * those tools report. The byte order of element reading is static state in KvTag, so tests that
 * read elements directly set it first. The last test feeds cut, altered and random files to the
 * reader in a child process and limits the growth of its peak memory.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "DicomTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Random48.hpp"
#include "jsem/Stream.hpp"
#include "kvpkg/dicom/KvDicom.hpp"
#include "kvpkg/dicom/KvDicomTagData.hpp"
#include "kvpkg/dicom/KvTag.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

using namespace kvpkg::dicom;
using zupkg::fund::debug::ZuDebug;

namespace {

// Element failures are reported by the debug convention; the tests keep
// standard error quiet and count on the reader going on.
class QuietReports {
public:
    // The treater is chosen for the whole process, so the value returned here is kept and the
    // destructor puts it back; a test that fails early still restores it on leaving its scope.
    QuietReports() : saved_(ZuDebug::selectExceptionTreater(ZuDebug::ET_NO_OPERATION)) {}
    ~QuietReports() { ZuDebug::selectExceptionTreater(saved_); }

private:
    int32_t saved_;
};

KvDicomInput memory(const std::string& bytes) {
    return KvDicomInput(std::make_unique<jsem::MemoryInputStream>(bytes));
}

// Low byte first, and the masks also take negative numbers: le16(-3) gives the bytes FD FF.
std::string le16(int v) {
    return {char(v & 0xff), char((v >> 8) & 0xff)};
}
std::string le32(uint32_t v) {
    return le16(int(v & 0xffff)) + le16(int(v >> 16));
}

// A tag record reading one element's length and value from the bytes.
std::shared_ptr<KvTagNormal> readElement(const std::string& bytes) {
    // The tag number is given here, so the bytes start right behind it, with the VR or the
    // implicit length. The byte order is whatever KvTag::nrbd was last set to.
    auto tag = std::make_shared<KvTagNormal>(0x0011, 0x0011, nullptr, std::nullopt);
    auto in = memory(bytes);
    tag->readData(in);
    return tag;
}

std::vector<std::string> ourElements(const KvDicom& d) {
    std::vector<std::string> out;
    // Group -1 marks the record the reader adds for its value conversion; it stands for no element
    // of the file, and dcmdump cannot list it.
    for (const auto& t : d.readlist)
        if (t->getGroup() != -1)
            out.push_back(t->stgroup + "," + t->stelement + ":" + std::to_string(t->getLength()));
    return out;
}

// The stored values after the rescale: round(-1024 + sample) as 16 bits.
int16_t expectedValue(int i) {
    const int sample = static_cast<int16_t>((i * 997) % 65536 - 32768);
    // The sum may leave the 16-bit range and wraps: sample 0 is -32768, and -33792 becomes 31744.
    // Sample 34 is 33898 - 32768 = 1130 and gives 106.
    return static_cast<int16_t>(sample - 1024);
}

} // namespace

TEST(KvTag, LengthFieldsByTheirFirstTwoBytes) {
    QuietReports quiet;
    KvTag::nrbd->setLittleEndian();
    struct Case {
        const char* name;
        std::string bytes;
        // The length as declared, even where fewer bytes follow.
        int32_t length;
        // The most bytes the value may hold. For the huge length this is 4, the bytes of "tiny"
        // that are left in the input.
        size_t valueBytes;
    };
    // Two leading letters are taken as a VR, other bytes as a 32-bit implicit length. le32(3)
    // starts with 03 00 and is implicit; le32(0x4241) is 41 42 00 00, so it reads as VR "AB" with
    // the 16-bit length 0, and "rest" stays unread.
    const std::vector<Case> cases{
        {"implicit 32-bit", le32(3) + "abc", 3, 3},
        {"explicit US 16-bit", "US" + le16(2) + "xy", 2, 2},
        {"explicit OB reserved and 32-bit", std::string("OB\0\0", 4) + le32(2) + "zz", 2, 2},
        {"explicit SQ reserved and 32-bit", std::string("SQ\0\0", 4) + le32(1) + "q", 1, 1},
        // UT and UN carry reserved bytes and a 32-bit length too.
        {"explicit UT", std::string("UT\0\0", 4) + le32(5) + "hello", 5, 5},
        {"explicit UN", std::string("UN\0\0", 4) + le32(4) + std::string("\1\2\3\4", 4), 4, 4},
        // A 16-bit length of 8000H and more is unsigned.
        {"explicit LO of 32768", "LO" + le16(0x8000) + std::string(32768, 'L'), 32768, 32768},
        // An odd length reads exactly its bytes.
        {"explicit odd length", "SH" + le16(3) + "abcd", 3, 3},
        // An implicit length whose first bytes are letters reads as explicit "AB".
        {"implicit 4241H guessed explicit", le32(0x4241) + "rest", 0, 0},
        // The value may not run past the bytes that are there.
        {"a huge length in a small file", le32(0x7FFFFFF0) + "tiny", 0x7FFFFFF0, 4},
    };
    for (const Case& c : cases) {
        const auto tag = readElement(c.bytes);
        EXPECT_EQ(tag->getLength(), c.length) << c.name;
        // A null field would be dereferenced by the next check, so this one has to stop the test.
        ASSERT_NE(tag->getField(), nullptr) << c.name;
        EXPECT_EQ(tag->getField()->size(), std::min<size_t>(c.valueBytes, tag->getField()->size())) << c.name;
    }
    // An undefined length is reported and leaves the element without value.
    const auto undefined = readElement(std::string("SQ\0\0", 4) + le32(0xFFFFFFFF));
    EXPECT_TRUE(undefined->isEmpty());
    // FFFFFFFFH held in a signed 32-bit length is -1.
    EXPECT_EQ(undefined->getLength(), -1);
    // The end inside the length field.
    const auto cut = readElement("U");
    EXPECT_TRUE(cut->isEmpty());

    KvTag::nrbd->setBigEndian();
    // In little endian order the same four length bytes would read as 02000000H. The count 6 is
    // needed because the text starts with NUL bytes, where a plain literal would end.
    const auto big = readElement(std::string("\0\0\0\2ab", 6));
    EXPECT_EQ(big->getLength(), 2);
    // The order outlives this test, so it goes back to little endian for later element reads.
    KvTag::nrbd->setLittleEndian();
}

TEST(KvTag, NumericReadings) {
    KvTag::nrbd->setLittleEndian();
    using D = KvDicomTagData;
    // Builds a record straight from a value, without a stream; a negative length stands for the
    // number of bytes given.
    const auto value = [](VRCode vr, std::string bytes, int32_t length = -1) {
        KvTagNormal t(0x0018, 0x0050, vr, std::string("x"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
        t.setLength(length < 0 ? static_cast<int32_t>(bytes.size()) : length);
        return t.getValue();
    };
    EXPECT_EQ(value(D::DS, "0.5\\1.25"), (std::vector<double>{0.5, 1.25}));
    // The empty part behind a trailing backslash counts as 0, as does an empty value, whereas a
    // part made of blanks fails as no number.
    EXPECT_EQ(value(D::DS, "1\\2\\"), (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(value(D::DS, ""), (std::vector<double>{0.0}));
    EXPECT_EQ(value(D::IS, " 12 "), (std::vector<double>{12}));
    EXPECT_THROW(value(D::DS, "1\\  "), jsem::NumberFormatError);
    // The bytes 00 80 are 8000H, which a US value gives as a signed 16-bit number. The same low
    // bytes in a four-byte UL stay 32768.
    EXPECT_EQ(value(D::US, std::string("\0\x80", 2)), (std::vector<double>{-32768}));
    EXPECT_EQ(value(D::UL, std::string("\0\x80\0\0", 4)), (std::vector<double>{32768}));
    EXPECT_THROW(value(D::US, "\x01"), jsem::IndexError);
    // Without a VR the number of bytes decides: two are read as a 16-bit number, three give no
    // value.
    EXPECT_EQ(value(nullptr, std::string("\x02\0", 2)), (std::vector<double>{2}));
    EXPECT_EQ(value(nullptr, "abc"), std::nullopt);
    EXPECT_EQ(value(D::LO, "12"), std::nullopt);
    EXPECT_EQ(KvDicom::IntToHex4(0x7FE0), "7fe0");
    // Only the low 16 bits are written, which is why the added record of group -1 appears as
    // "ffff".
    EXPECT_EQ(KvDicom::IntToHex4(-1), "ffff");
    EXPECT_EQ(KvDicomTagData::AllTag().size(), 87u);
    // Element numbers are held as signed 16-bit values: A124H is 41252, and 41252 - 65536 =
    // -24284.
    EXPECT_EQ(KvDicomTagData::AllTag()[82]->getElement(), -24284);
}

// Six files hold the same slice: three written by pydicom and three transcoded by dcmconv, each
// from a syntax other than its target. The image is compared with the sample formula and with
// pydicom's own reading, the element list with dcmdump's.
TEST(KvDicom, EveryTransferSyntaxGivesTheSameSliceAndTheElementsDcmdumpLists) {
    QuietReports quiet;
    // A small slice, and one whose samples span many reads of the buffer.
    for (const auto& [rows, cols] : std::vector<std::pair<int, int>>{{5, 7}, {40, 70}}) {
        testsupport::TempDir dir;
        dicom_test::makeSlice(dir.file("implicit.dcm"), "i", rows, cols);
        dicom_test::makeSlice(dir.file("little.dcm"), "e", rows, cols);
        dicom_test::makeSlice(dir.file("big.dcm"), "b", rows, cols);
        dicom_test::dcmconv(dir.file("implicit.dcm"), dir.file("conv-little.dcm"), {"+te"});
        dicom_test::dcmconv(dir.file("little.dcm"), dir.file("conv-big.dcm"), {"+tb"});
        dicom_test::dcmconv(dir.file("big.dcm"), dir.file("conv-implicit.dcm"), {"+ti"});
        for (const char* name : {"implicit.dcm", "little.dcm", "big.dcm", "conv-little.dcm", "conv-big.dcm",
                                 "conv-implicit.dcm"}) {
            KvDicom d;
            d.readTag(dir.path().string(), name);
            const auto img = d.Getimg();
            ASSERT_TRUE(img) << name;
            ASSERT_EQ(img->xsize(), cols) << name;
            ASSERT_EQ(img->ysize(), rows) << name;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x)
                    ASSERT_EQ(img->getValue(x, y, 0), expectedValue(y * cols + x)) << name;
            EXPECT_EQ(d.InstanceNumber, 12) << name;
            EXPECT_EQ(d.slicelocation, -3.5) << name;
            EXPECT_EQ(d.InstanceUid, "1.2.3.4.5.6.7") << name;
            EXPECT_EQ(d.getSeriesUid(), "1.2.3.99") << name;
            // dcmdump's elements up to Pixel Data, in order, with their lengths.
            auto expected = dicom_test::dcmdumpElements(dir.file(name));
            // rfind with position 0 matches only at the start of the string, so this finds the tag
            // whatever its length.
            const auto pixel = std::find_if(expected.begin(), expected.end(), [](const std::string& e) {
                return e.rfind("7fe0,0010", 0) == 0;
            });
            ASSERT_NE(pixel, expected.end()) << name;
            // makeSlice puts an element behind the pixel data and dcmdump lists it, but the reader
            // stops at Pixel Data.
            expected.erase(pixel + 1, expected.end());
            EXPECT_EQ(ourElements(d), expected) << name;
            EXPECT_EQ(d.readlist.back()->getName().value_or(""), "MI_PIXEL_VALUE_CONVERT_FUNCTION");

            // pydicom's pixel array, under the rescale rule (round half to even,
            // low 16 bits), is what the image holds.
            const auto py = testsupport::runPython(R"(
import sys, numpy as np, pydicom
ds = pydicom.dcmread(sys.argv[1])
v = np.rint(float(ds.RescaleIntercept) + float(ds.RescaleSlope) * ds.pixel_array.astype(np.float64))
print(' '.join(str(int(t)) for t in v.astype(np.int64).astype(np.int16).ravel()))
)",
                                                   {dir.file(name)});
            ASSERT_EQ(py.status, 0) << py.err;
            // ravel gives the values row by row, so x has to be the inner loop here.
            std::istringstream values(py.out);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x) {
                    int v = 0;
                    values >> v;
                    ASSERT_EQ(img->getValue(x, y, 0), v) << name << " " << x << "," << y;
                }
        }
    }
}

TEST(KvDicom, HeaderTextLines) {
    QuietReports quiet;
    testsupport::TempDir dir;
    dicom_test::makeSlice(dir.file("s.dcm"), "e");
    KvDicom d;
    d.readTag(dir.path().string(), "s.dcm");
    // The argument appears as the second column of each line, behind the file name. Then come
    // group, element, name, VR, length and the values, each followed by a comma.
    const std::string text = d.dicomCsv(3);
    const auto has = [&](const std::string& line) {
        // The added line break ties the match to the end of a line, so further values behind the
        // expected ones would fail.
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    };
    has("s.dcm,3,0002,0000,Group Length,UL,4,136.0,");
    // The value holds a NUL byte, so the length of 56 characters is given; a plain literal would
    // end at the NUL.
    has(std::string("s.dcm,3,0002,0001,File Meta Information Version,OB,2,\0\1,", 56));
    // The backslash between the two values becomes a comma, while the length 8 is that of the
    // stored text "0.5\1.25".
    has("s.dcm,3,0028,0030,Pixel Spacing,DS,8,0.5,1.25,");
    has("s.dcm,3,0028,0010,Rows,US,2,5.0,");
    has("s.dcm,3,0020,1041,Slice Location,DS,4,-3.5,");
    // Outside the dictionary: no name, no VR; a 4-byte value reads as UL.
    has("s.dcm,3,0009,0010,, ,16,PRIVATE CREATOR ,");
    // The bytes 01 02 03 04 are 04030201H in little endian order, which is 67305985.
    has("s.dcm,3,0009,1002,, ,4,6.7305985E7,");
    // 5 x 7 samples of two bytes make 70; the samples themselves are not written out.
    has("s.dcm,3,7fe0,0010,Pixel Data,OB,70,");
    has("s.dcm,3,ffff,0001,MI_PIXEL_VALUE_CONVERT_FUNCTION, ,0,valueMI=(1.0)*(ValueDICOM)+(-1024),");
    EXPECT_EQ(text.find("7fe1"), std::string::npos); // nothing after Pixel Data is read
    // Taking the text from the last "ffff" line to its end shows that nothing follows that line.
    EXPECT_EQ(text.substr(text.rfind("s.dcm,3,ffff")),
              "s.dcm,3,ffff,0001,MI_PIXEL_VALUE_CONVERT_FUNCTION, ,0,"
              "valueMI=(1.0)*(ValueDICOM)+(-1024),\n");
}

TEST(KvDicom, TransferSyntaxTexts) {
    QuietReports quiet;
    // A minimal file: meta group with the transfer syntax, then Rows,
    // Columns and a 1 x 1 Pixel Data in explicit VR of the given order.
    const auto file = [](const std::string& syntax, bool big) {
        // Only the data set follows the chosen order. The meta group below is built with le16 in
        // both cases, since it is little endian in every DICOM file.
        const auto u16 = [big](int v) { return big ? std::string{char(v >> 8), char(v & 0xff)} : le16(v); };
        std::string s(128, '\0');
        s += "DICM";
        s += le16(2) + le16(0x10) + "UI" + le16(static_cast<int>(syntax.size())) + syntax;
        s += u16(0x28) + u16(0x10) + "US" + u16(2) + u16(1);
        s += u16(0x28) + u16(0x11) + "US" + u16(2) + u16(1);
        s += u16(0x7FE0) + u16(0x10) + std::string("OW\0\0", 4) +
             (big ? std::string("\0\0\0\2", 4) : le32(2)) + u16(0x1234);
        return s;
    };
    struct Case {
        std::string syntax;
        bool writtenBig;
        // Without rescale elements the sample comes through unchanged. Read in the wrong byte
        // order, 1234H would give 3412H.
        int expected; // the value read
    };
    // The data are in explicit VR even under the implicit syntax, because the reader tells the two
    // apart by the first two bytes of each length field. Syntax texts it does not know, "1" among
    // them, are read as little endian.
    const std::vector<Case> cases{
        {std::string("1.2.840.10008.1.2\0", 18), false, 0x1234},
        {"1.2.840.10008.1.2.2 ", true, 0x1234},
        {"1.2.840.10008.1.2.4.50", false, 0x1234},
        {"1.2.840.10008.1.2.1.99", false, 0x1234},
        // 19 bytes: compared over 18 characters, it matches the explicit little text first.
        {"1.2.840.10008.1.2.2", false, 0x1234},
        {"1", false, 0x1234},
    };
    for (const Case& c : cases) {
        KvDicom d;
        auto in = memory(file(c.syntax, c.writtenBig));
        d.readTag(in);
        ASSERT_TRUE(d.Getimg()) << c.syntax;
        EXPECT_EQ(d.Getimg()->getValue(0, 0, 0), static_cast<int16_t>(c.expected)) << c.syntax;
    }
}

TEST(KvDicom, RescaleRoundsHalvesToEvenAndWrapsTo16Bits) {
    QuietReports quiet;
    // Returns the values of a one-row image together with its header text. There is no meta group,
    // so the file is read without a named transfer syntax, in explicit little endian. An empty
    // slope or intercept leaves that element out.
    const auto slice = [](const std::string& slope, const std::string& intercept, std::vector<int> samples) {
        std::string s(128, '\0');
        s += "DICM";
        const auto el = [](int g, int e, const char* vr, const std::string& v) {
            return le16(g) + le16(e) + vr + le16(static_cast<int>(v.size())) + v;
        };
        s += el(0x28, 0x10, "US", le16(1));
        s += el(0x28, 0x11, "US", le16(static_cast<int>(samples.size())));
        if (!intercept.empty()) s += el(0x28, 0x1052, "DS", intercept);
        if (!slope.empty()) s += el(0x28, 0x1053, "DS", slope);
        std::string data;
        for (int v : samples)
            data += le16(v & 0xffff);
        s += le16(0x7FE0) + le16(0x10) + std::string("OW\0\0", 4) + le32(static_cast<uint32_t>(data.size())) +
             data;
        KvDicom d;
        auto in = memory(s);
        d.readTag(in);
        std::vector<int> out;
        for (int x = 0; x < static_cast<int>(samples.size()); ++x)
            out.push_back(d.Getimg()->getValue(x, 0, 0));
        return std::make_pair(out, d.dicomCsv(0));
    };
    // The products 1.5, 2.5 and -1.5 become 2, 2 and -2; rounding halves away from zero would give
    // 3 for the second.
    EXPECT_EQ(slice("0.5", "0 ", {3, 5, -3}).first, (std::vector<int>{2, 2, -2}));
    // The sample 40000 is stored in 16 bits and read as signed, so it is -25536 before the
    // intercept is added.
    EXPECT_EQ(slice("", "-1024", {1024, 40000}).first, (std::vector<int>{0, -25536 - 1024}));
    // Here the wrap comes after the product: 10 x 4000 = 40000 becomes -25536.
    EXPECT_EQ(slice("10", "0", {4000}).first, (std::vector<int>{-25536}));
    // Rounding -10.6 would give -11; the expected -10 has the fraction of the intercept cut off
    // before the sum.
    EXPECT_EQ(slice("1", "-10.6", {0}).first, (std::vector<int>{-10}));
    const std::string text = slice("", "", {7}).second;
    EXPECT_NE(text.find("valueMI=(1.0)*(ValueDICOM)+(0),"), std::string::npos) << text;
}

TEST(KvDicom, WrongFilesAndBrokenElements) {
    QuietReports quiet;
    {
        KvDicom d;
        // The mark behind the 128-byte preamble differs from "DICM" in its last letter only.
        auto in = memory(std::string(128, '\0') + "DICX" + std::string(16, '\0'));
        try {
            d.readTag(in);
            FAIL() << "no failure";
        } catch (const jsem::IOError& f) {
            EXPECT_EQ(f.message().value_or(""), "Input file is not a Dicom-formatted image");
        }
    }
    testsupport::TempDir dir;
    // A sequence of undefined length: reported, then its items read as elements.
    dicom_test::makeSlice(dir.file("seq.dcm"), "e", 5, 7, "seq");
    // The option -e makes dcmconv write sequences and items with undefined lengths, closed by
    // delimiter elements.
    dicom_test::dcmconv(dir.file("seq.dcm"), dir.file("useq.dcm"), {"-e"});
    KvDicom d;
    d.readTag(dir.path().string(), "useq.dcm");
    std::vector<std::string> tags;
    for (const auto& t : d.readlist)
        tags.push_back(t->stgroup + "," + t->stelement);
    const auto at = std::find(tags.begin(), tags.end(), "0008,1140");
    ASSERT_NE(at, tags.end());
    // Item start, item end and sequence end stand in the flat list like other elements, and the
    // item's own element stands between them.
    EXPECT_EQ(std::vector<std::string>(at, at + 5),
              (std::vector<std::string>{"0008,1140", "fffe,e000", "0008,1155", "fffe,e00d", "fffe,e0dd"}));
    EXPECT_TRUE(d.Getimg());
    // Sample 34 is the last of the 5 x 7 slice, so reading went on correctly through the whole
    // pixel data: 1130 - 1024 = 106.
    EXPECT_EQ(d.Getimg()->getValue(6, 4, 0), expectedValue(34));

    // 8-bit samples are read as 16-bit ones: the reading runs past the end,
    // is reported, and the image keeps what it read.
    dicom_test::makeSlice(dir.file("eight.dcm"), "e", 4, 4, "bits8 last");
    KvDicom e;
    e.readTag(dir.path().string(), "eight.dcm");
    ASSERT_TRUE(e.Getimg());
    EXPECT_EQ(e.Getimg()->getValue(0, 0, 0), static_cast<int16_t>(0x0100 - 1024)); // bytes 00 01
    EXPECT_EQ(e.InstanceNumber, 0); // the steps after the samples are not done
}

TEST(KvDicom, CorruptFilesEndInCleanFailuresWithinBoundedMemory) {
    testsupport::TempDir dir;
    dicom_test::makeSlice(dir.file("real.dcm"), "e", 16, 16);
    const std::string real = testsupport::readAll(dir.file("real.dcm"));
    std::vector<std::string> inputs;
    // Cut at every byte of the header and every 37th of the rest.
    for (size_t n = 0; n < real.size(); n += n < 600 ? 1 : 37)
        inputs.push_back(real.substr(0, n));
    // Huge declared lengths in place of each element's length.
    for (size_t p = 132; p + 8 < 600 && p + 8 < real.size(); ++p) {
        // The length is written over every byte offset in turn, not only over real length fields,
        // so the header need not be parsed to hit them all.
        std::string s = real;
        s.replace(p, 4, le32(0x7FFFFFF0));
        inputs.push_back(s);
    }
    jsem::Random48 r(99);
    for (int k = 0; k < 300; ++k) {
        // The preamble and mark are kept intact so that the random bytes behind them get past the
        // format check.
        std::string s = std::string(128, '\0') + "DICM";
        const int n = r.nextInt(400);
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(r.nextInt(4) == 0 ? 0xff : r.nextInt(256));
        inputs.push_back(s);
    }
    // The whole run happens in a child, whose peak memory it reports.
    const int status = testsupport::inChildWithFd(2, dir.file("err"), [&] {
        ZuDebug::selectExceptionTreater(ZuDebug::ET_NO_OPERATION);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        // One child reads the whole list, so memory kept from one input to the next would add to
        // the peak as well.
        for (const std::string& bytes : inputs) {
            KvDicom d;
            auto in = memory(bytes);
            try {
                d.readTag(in);
                (void)d.dicomCsv(0);
            } catch (const jsem::Failure&) {
                // every failure is the toolkit's own
            }
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is a peak and, on Linux, counts KiB, so the limit is 64 MiB of growth over the
        // level before the first input. Status 3 stands for exceeding it.
        return (after.ru_maxrss - before.ru_maxrss) < 64 * 1024 ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << testsupport::readAll(dir.file("err"));
}
