/*
 * Tests the step from folders of slices to MI volumes, first through KvDicomMI and then through
 * the command-line tool. Slices are made with known sample values, instance numbers and series
 * UIDs; the tests then compare voxels, file names, messages and the stored header table with what
 * these lead to. The tool writes into its working folder, so each run starts in a "work" folder
 * beside the tree it reads. In-process conversions run in a child whose standard error goes to a
 * file, which also keeps the static series counter of the test process untouched.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "DicomTestSupport.hpp"
#include "kvpkg/dicom/KvDicomMI.hpp"
#include "kvpkg/util/LidcTestSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"

using namespace kvpkg::dicom;
namespace fs = std::filesystem;

namespace {
// The path of the tool under test, set by the build as a macro.
const std::string kTool = KVDICOM_EXECUTABLE;

// Sample i of a slice made with seed k, after the rescale of -1024.
int16_t valueOf(int i, int seed) {
    // The seed shifts the sample index, so slices with different seeds differ at the same pixel:
    // valueOf(0, 100) is 34164 - 32768 - 1024 = 372, while valueOf(0, 0) wraps to 31744.
    const int sample = static_cast<int16_t>(((i + seed) * 997) % 65536 - 32768);
    return static_cast<int16_t>(sample - 1024);
}

// A slice of 5 x 7 in dir/name.
void slice(const fs::path& dir, const std::string& name, int inum, double loc, int seed,
           const std::string& series = "1.2.3.99") {
    // Missing parent folders are created too, so a test can name a nested folder directly.
    fs::create_directories(dir);
    dicom_test::makeSlice((dir / name).string(), "e", 5, 7,
                          "inum=" + std::to_string(inum) + ",loc=" + std::to_string(loc) +
                              ",seed=" + std::to_string(seed) + ",series=" + series);
}

// Gives the names in dir that end in suffix, with case counting. They are sorted because a
// directory iterator promises no order.
std::vector<std::string> filesIn(const fs::path& dir, const std::string& suffix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().string().size() >= suffix.size() &&
            e.path().string().compare(e.path().string().size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

TEST(KvDicomMI, SlicesOrderedByInstanceNumberWithTheHeaderTable) {
    testsupport::TempDir dir;
    const fs::path series = dir.path() / "s";
    // Each seed is ten times the instance number, so a voxel tells which file its slice came from.
    // The files are also created out of order.
    slice(series, "3.dcm", 30, -30, 300);
    slice(series, "1.DCM", 10, -10, 100);
    slice(series, "2.dcm", 20, -20, 200);
    slice(series, "ignored.Dcm", 5, -5, 500); // not a slice: only "dcm" and "DCM"
    const int status = testsupport::inChildWithFd(2, dir.file("err"), [&] {
        zupkg::fund::debug::ZuDebug::selectExceptionTreater(0);
        // The counter is static and supplies the digits of the output name, so it is set here to
        // make the name begin with "S001".
        KvDicomMI::number = 1;
        KvDicomMI converter("S");
        auto image = converter.readDicom(series.string());
        // Each check returns its own status, so a failure seen by the parent tells which one it
        // was.
        if (!image || image->zsize() != 3) return 2;
        for (int z = 0; z < 3; ++z)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x)
                    if (image->getValue(x, y, z) != valueOf(y * 7 + x, 100 * (z + 1))) return 3;
        if (converter.outname != "S001_1.2.3.99") return 4;
        image->writeGZippedVoxels(dir.file("out.mi.gz"));
        return 0;
    });
    // The rest reads the file the child wrote, so the test stops here if the child did not finish.
    ASSERT_EQ(status, 0) << testsupport::readAll(dir.file("err"));
    EXPECT_EQ(testsupport::readAll(dir.file("err")), "S001_1.2.3.99\n");
    // The table read back: Group 0028 reads as 28.0 and Element 0010 as octal 8.
    const auto table = KvDicomMI::getDicomTag(dir.file("out.mi.gz"));
    ASSERT_GT(table->ysize(), 10);
    // The group is matched as a pattern, hence the escaped dot. Row count 5 is found only under
    // the converted forms; the spelling of the DICOM tag matches no row and gives 0.
    EXPECT_EQ(KvDicomMI::getCsvValue(*table, "28\\.0", "8"), 5.0);
    EXPECT_EQ(KvDicomMI::getCsvValue(*table, "0028", "0010"), 0.0);
    // Column 0 holds the file name and column 1 the slice index.
    EXPECT_EQ(jsem::textOf(table->get(0, 1)), "1.DCM"); // z = 0 comes from Instance Number 10
    EXPECT_EQ(jsem::textOf(table->get(1, 1)), "0");
    // A value cell that is no number fails.
    // (0020,000E), the Series Instance UID: group 0020 reads as octal 16.
    EXPECT_THROW(KvDicomMI::getCsvValue(*table, "16", "000e"), jsem::NumberFormatError);
}

TEST(KvDicomMI, FailuresAndSafeNames) {
    EXPECT_EQ(KvDicomMI::safeNamePart("1.2.840.5"), "1.2.840.5");
    // Each ".." and each slash becomes one underscore, so "../../" gives four; the single dots of
    // a UID stay.
    EXPECT_EQ(KvDicomMI::safeNamePart("../../etc/x"), "____etc_x");
    // The explicit count carries the NUL byte into the string.
    EXPECT_EQ(KvDicomMI::safeNamePart(std::string("a/b\0c", 5)), "a_b_c");
    // Three digits are a minimum, not a limit: 1000 keeps its four.
    EXPECT_EQ(KvDicomMI::decimalFormat1(7), "007");
    EXPECT_EQ(KvDicomMI::decimalFormat1(1000), "1000");
    testsupport::TempDir dir;
    const fs::path empty = dir.path() / "empty";
    fs::create_directories(empty);
    const fs::path small = dir.path() / "small";
    slice(small, "a.dcm", 1, 1, 0);
    // Instance number 2 places the 4-row slice behind the 5-row one, which sets the size of the
    // volume.
    dicom_test::makeSlice((small / "b.dcm").string(), "e", 4, 7, "inum=2");
    const int status = testsupport::inChildWithFd(2, dir.file("err"), [&] {
        zupkg::fund::debug::ZuDebug::selectExceptionTreater(0);
        KvDicomMI converter("T");
        // Both failures come back as a null image, not as an exception.
        if (converter.readDicom(empty.string())) return 2;
        if (converter.readDicom(small.string())) return 3; // a later slice smaller than the first
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(testsupport::readAll(dir.file("err")).find("smaller than the first"), std::string::npos);
}

// Entries are visited in sorted order, and the first ".dcm" file ends the visit of its folder. In
// C the folder "00" comes before "a.dcm" and becomes volume 3, C itself becomes volume 4, and "zz"
// is not reached.
TEST(KvDicomCommand, WalksTheTreeAndWritesOneVolumePerSeries) {
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "root";
    slice(root / "A", "1.dcm", 1, 1, 0, "1.2.3.1");
    slice(root / "A", "2.dcm", 2, 2, 0, "1.2.3.1");
    slice(root / "B", "1.dcm", 1, 1, 0, "1.2.3.2");
    slice(root / "C" / "00", "1.dcm", 1, 1, 0, "1.2.3.3"); // sorts before C's own slice
    slice(root / "C", "a.dcm", 1, 1, 0, "1.2.3.4");
    slice(root / "C" / "zz", "1.dcm", 1, 1, 0, "1.2.3.5"); // after C's slice: never visited
    slice(root / "D", "1.DCM", 1, 1, 0, "1.2.3.6");        // the walk needs ".dcm"
    slice(root / "E", "1.dcm", 1, 1, 0, "../escape");      // a UID that would leave the folder
    fs::create_directories(dir.path() / "work");
    // exec replaces the shell, so the status is that of the tool itself. The root is given
    // relative to the work folder.
    const auto r = testsupport::runCommand(
        {"sh", "-c", "cd '" + (dir.path() / "work").string() + "' && exec '" + kTool + "' ../root S"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(filesIn(dir.path() / "work", ".mi.gz"),
              (std::vector<std::string>{"S001_1.2.3.1.mi.gz", "S002_1.2.3.2.mi.gz", "S003_1.2.3.3.mi.gz",
                                        "S004_1.2.3.4.mi.gz", "S005___escape.mi.gz"}));
    // The messages follow the order of the visit, with the numbers counting up across folders.
    EXPECT_EQ(r.err, "read\nS001_1.2.3.1\nS002_1.2.3.2\nS003_1.2.3.3\nS004_1.2.3.4\nS005___escape\nend\n");
    // Looks in the folder above "work", where the UID "../escape" would have pointed had it been
    // used unchanged.
    EXPECT_TRUE(filesIn(dir.path(), ".mi.gz").empty());
    zupkg::fund::mi::ZuMappedImage back;
    back.readVoxels((dir.path() / "work" / "S001_1.2.3.1.mi.gz").string());
    EXPECT_EQ(back.zsize(), 2);
    // Voxel (6, 4) is sample 4 x 7 + 6 = 34, which has the value 106.
    EXPECT_EQ(back.getValue(6, 4, 1), valueOf(34, 0));

    const auto few = testsupport::runCommand({kTool, root.string()});
    EXPECT_EQ(few.status, 1);
    // "read" is printed before the arguments are checked, so it appears in a failed call as well.
    EXPECT_EQ(few.err.rfind("read\n", 0), 0u);

    // LIDC mode with no annotation: the table holds its header line alone.
    const auto lidc = testsupport::runCommand(
        {"sh", "-c", "cd '" + (dir.path() / "work").string() + "' && exec '" + kTool + "' ../root/B LIDC"});
    EXPECT_EQ(lidc.status, 0) << lidc.err;
    EXPECT_EQ(
        testsupport::readAll((dir.path() / "work" / "noduleXml.csv").string()),
        "id,x,y,z,SOP_UID,No,nodule_id,radiologist_id,judge_dr,subtlety,internalStructure,calcification,"
        "sphericity,margin,lobulation,spiculation,texture,malignancy,roi,\n");
}

namespace {
// Runs the tool in dir/work on the given arguments with the usual 8 MiB stack,
// whatever limit the test itself runs under.
testsupport::CommandResult runToolIn(const fs::path& dir, const std::string& arguments) {
    fs::create_directories(dir / "work");
    // The stack limit, in KiB, passes on to the tool through exec. The arguments are left unquoted
    // so that the shell splits them into words.
    return testsupport::runCommand(
        {"sh", "-c",
         "ulimit -s 8192 && cd '" + (dir / "work").string() + "' && exec '" + kTool + "' " + arguments});
}

std::string tableHeader() {
    return "id,x,y,z,SOP_UID,No,nodule_id,radiologist_id,judge_dr,subtlety,internalStructure,calcification,"
           "sphericity,margin,lobulation,spiculation,texture,malignancy,roi,\n";
}

} // namespace

// With 8 MiB of stack for 100,000 levels, a reader that called itself once per level would have
// about 83 bytes for each call, so the depth must not be carried on the stack.
TEST(KvDicomCommand, AnnotationsNestedAHundredThousandDeepAreRead) {
    testsupport::TempDir dir;
    const fs::path series = dir.path() / "root" / "S";
    slice(series, "1.dcm", 1, 10, 0, "1.2.3.77");
    slice(series, "2.dcm", 2, 20, 0, "1.2.3.77");
    // One reading at the top of its session and one at the bottom of a chain
    // of 100,000 nested elements (0.7 MB).
    constexpr int kDepth = 100000;
    std::string chain;
    for (int i = 0; i < kDepth; ++i)
        chain += "<a>";
    chain += lidc_test::nodule(lidc_test::roi(-20, "2.2", {{1, 4}, {2, 4}}));
    for (int i = 0; i < kDepth; ++i)
        chain += "</a>";
    const std::string xml = lidc_test::document(
        lidc_test::session(lidc_test::nodule(lidc_test::roi(10, "1.1", {{3, 2}, {5, 2}})) + chain));
    // Each level adds the seven bytes of "<a>" and "</a>", 700,000 in all; this guards against a
    // chain that was not built in full.
    ASSERT_GT(xml.size(), 700000u);
    testsupport::writeAll((series / "annotation.xml").string(), xml);

    const auto r = runToolIn(dir.path(), "../root LIDC");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "read\nLIDC\nLIDC001_1.2.3.77\nend\n");
    // The nine columns from subtlety to malignancy.
    const std::string chars = "-1,-1,-1,-1,-1,-1,-1,-1,-1,";
    // The x and y columns hold the middle of the outline in whole pixels: 3 and 5 give 4, while 1
    // and 2 give 1.5, cut to 1. The last column starts with the number of points, followed by x, y
    // and slice index for each.
    EXPECT_EQ(testsupport::readAll((dir.path() / "work" / "noduleXml.csv").string()),
              tableHeader() + "LIDC001_1.2.3.77,4,2,0,1.1,0,0,0,1," + chars + "2,3,2,0,5,2,0,\n" +
                  "LIDC001_1.2.3.77,1,4,1,2.2,1,1,0,1," + chars + "2,1,4,1,2,4,1,\n");
    EXPECT_TRUE(fs::exists(dir.path() / "work" / "LIDC001_1.2.3.77.mi.gz"));
}

TEST(KvDicomCommand, EntriesThatCannotBeExaminedAndLinkLoopsAreReportedAndSkipped) {
    struct Case {
        const char* what;
        std::vector<const char*> folders;
        // A relative target counts from the folder that holds the link, so "../c" in b means
        // root/c.
        std::vector<std::pair<const char*, const char*>> links; // link, target
        std::string messages;                                   // before the first series
    };
    // Links to folders are followed unless they lead back to a folder already on the current path.
    // From b the walk goes through x into c, and only y, which returns to b, is refused; starting
    // from c gives the mirrored message.
    const std::vector<Case> cases = {
        {"a link to itself",
         {"a"},
         {{"a/self", "self"}},
         "../root/a/self: cannot be examined (Too many levels of symbolic links), skipped\n"},
        {"a link to its own folder",
         {},
         {{"l1", "."}},
         "../root/l1: leads back to the folder ../root, not followed\n"},
        {"a link four levels down to the root",
         {"m/0/1/2"},
         {{"m/0/1/2/up", "../../../.."}},
         "../root/m/0/1/2/up: leads back to the folder ../root, not followed\n"},
        {"two links leading to each other",
         {"b", "c"},
         {{"b/x", "../c"}, {"c/y", "../b"}},
         "../root/b/x/y: leads back to the folder ../root/b, not followed\n"
         "../root/c/y/x: leads back to the folder ../root/c, not followed\n"},
        {"a link to nothing",
         {},
         {{"k", "missing"}},
         "../root/k: cannot be examined (No such file or directory), skipped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const fs::path root = dir.path() / "root";
        // The links sort before "z" and before the slice in "m", so their messages come ahead of
        // the first series.
        slice(root / "m", "1.dcm", 1, 1, 0, "1.2.3.1");
        slice(root / "z", "1.dcm", 1, 1, 0, "1.2.3.2");
        for (const char* folder : c.folders)
            fs::create_directories(root / folder);
        for (const auto& [link, target] : c.links)
            fs::create_symlink(target, root / link);
        const auto r = runToolIn(dir.path(), "../root S");
        EXPECT_EQ(r.status, 0) << r.err;
        // Two series, each once, show that the walk goes on after an entry it skips and that no
        // folder is converted again through a link.
        EXPECT_EQ(r.err, "read\n" + c.messages + "S001_1.2.3.1\nS002_1.2.3.2\nend\n");
        EXPECT_EQ(filesIn(dir.path() / "work", ".mi.gz"),
                  (std::vector<std::string>{"S001_1.2.3.1.mi.gz", "S002_1.2.3.2.mi.gz"}));
    }
}

TEST(KvDicomCommand, TooFewArgumentsGiveTheUsageLine) {
    testsupport::TempDir dir;
    for (const char* arguments : {"", "onlyOne"}) {
        SCOPED_TRACE(arguments);
        const auto r = runToolIn(dir.path(), arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "read\nusage: kvdicom rootFolder headName\n");
        EXPECT_EQ(r.out, "");
        // Nothing may be written before the arguments are found complete.
        EXPECT_TRUE(fs::is_empty(dir.path() / "work"));
    }
}

TEST(KvDicomCommand, TheVolumeOfAFixedSeriesStaysByteForByteAsItWas) {
    // Five slices, explicit and implicit, one larger than the first in
    // instance order (cropped), out of order in their names; the MI bytes
    // are the ones the converter wrote before its copies went in bulk.
    testsupport::TempDir dir;
    // fs::copy creates the target folder itself but not its parent. Without options it copies the
    // files directly in the folder and leaves subfolders out.
    fs::create_directories(dir.path() / "root");
    fs::copy(testsupport::dataPath("kvpkg/dicom/series"), dir.path() / "root" / "series");
    const auto r = runToolIn(dir.path(), "../root F");
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path written = dir.path() / "work" / "F001_1.2.840.777.1.mi.gz";
    const std::string gz = testsupport::readAll(written.string());
    // The gzip header holds a zero time field, so the file does not change with the moment of
    // writing.
    EXPECT_EQ(testsupport::toHex(gz.substr(0, 10)), "1f8b0800000000000000");
    // The volumes are compared unpacked, since the compressed bytes may differ between zlib builds
    // for the same content.
    const auto plain = testsupport::runCommand({"gzip", "-dc", written.string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // A mismatch under EXPECT_TRUE prints no contents, where EXPECT_EQ would print both volumes.
    EXPECT_TRUE(plain.out ==
                testsupport::readAll(testsupport::dataPath("kvpkg/dicom/F001_1.2.840.777.1.mi").string()));
}
