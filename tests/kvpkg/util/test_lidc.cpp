/*
 * Feeds small LIDC annotation documents to the XML reader and compares the resulting CSV rows cell
 * by cell, then checks the table file on disk and the listing of a folder. Most reader tests build
 * XML with the lidc_test helpers, pass it through read(), which stores it in a temporary file and
 * parses it against a fixed slice table, and split the rows with rowsOf(). The table and its error
 * reports are tested in child processes, because they depend on the working directory and on
 * standard error.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "kvpkg/util/KvListupFilename.hpp"
#include "kvpkg/util/KvXMLtoCSV.hpp"
#include "kvpkg/util/LidcTestSupport.hpp"
#include "support/TestSupport.hpp"

using kvpkg::util::KvXMLtoCSV;

namespace {

using lidc_test::document;
using lidc_test::nodule;
using lidc_test::nonNodule;
using lidc_test::Points;
using lidc_test::roi;
using lidc_test::session;

// A square outline of side 2r + 1 around (cx, cy): every point of its rows' ends.
Points square(int cx, int cy, int r) {
    Points p;
    // Each row adds its left and right end, so r = 5 gives 11 rows and 22 points, and r = 4 gives
    // 18. The mean of the points is exactly (cx, cy), which keeps the expected centres free of
    // rounding.
    for (int y = cy - r; y <= cy + r; ++y) {
        p.push_back({cx - r, y});
        p.push_back({cx + r, y});
    }
    return p;
}

// Slice position to slice index, 2.5 apart. The z cells of a row hold the index, not the position:
// 20 is written as 4. A position such as 11 has no entry and makes the reader stop.
const std::map<double, int32_t> kSlices{{10.0, 0}, {12.5, 1}, {15.0, 2}, {17.5, 3}, {20.0, 4}};

std::vector<std::vector<std::string>> rowsOf(const KvXMLtoCSV& k) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& c : k.cdlist) {
        std::string line;
        c.writeFile(line);
        EXPECT_EQ(line.back(), '\n');
        std::vector<std::string> cells;
        // The newline is cut off first. A row also ends in a comma, but getline yields no empty
        // cell after a final separator, so the last cell is the last real value.
        std::stringstream in(line.substr(0, line.size() - 1));
        std::string cell;
        while (std::getline(in, cell, ','))
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// Parses the text as a file named a.xml, a name the failure test looks for in the report. The
// caller gets the reader by value, and err, if given, receives what was written to standard error
// meanwhile.
KvXMLtoCSV read(const std::string& xml, std::string* err = nullptr) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("a.xml"), xml);
    KvXMLtoCSV k("nodule");
    // The report of a failure goes to standard error: catch it in a file.
    const int saved = dup(2);
    FILE* f = std::fopen(dir.file("err").c_str(), "w");
    dup2(fileno(f), 2);
    k.ReadXML(dir.file("a.xml"), "LIDC001_1.2.3", kSlices);
    // Flush before descriptor 2 is switched back, or buffered text would end up on the real
    // standard error and be missing from the file.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(f);
    if (err != nullptr) *err = testsupport::readAll(dir.file("err"));
    return k;
}

} // namespace

TEST(KvXMLtoCSV, RowsCellByCell) {
    const std::string characteristics =
        "<characteristics><subtlety>5</subtlety><internalStructure>1</internalStructure><calcification>6"
        "</calcification><sphericity>4</sphericity><margin>3</margin><lobulation>2</lobulation><spiculation>1"
        "</spiculation><texture>5</texture></characteristics>"; // no malignancy
    // The nodule lies at -12.5, yet its expected slice is 1, the index of 12.5: the sign of a
    // position does not count in the lookup.
    const auto k = read(document(session(nodule(roi(-12.5, "1.9.1", {{1, 1}, {2, 2}}), characteristics) +
                                         nonNodule(20, "1.9.2", {{40, 41}}))));
    const auto rows = rowsOf(k);
    ASSERT_EQ(rows.size(), 2u);
    // Cells 0 to 17 follow the header up to malignancy, cell 18 is the number of points, and an x,
    // y, slice triple follows for each point: 19 + 2 * 3 = 25 cells. The centre of (1, 1) and (2,
    // 2) is 1.5, cut to 1. The rating that the XML lacks, malignancy, becomes -1.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"LIDC001_1.2.3",
                                                 "1",
                                                 "1",
                                                 "1",
                                                 "1.9.1",
                                                 "0",
                                                 "0",
                                                 "0",
                                                 "1",
                                                 "5",
                                                 "1",
                                                 "6",
                                                 "4",
                                                 "3",
                                                 "2",
                                                 "1",
                                                 "5",
                                                 "-1",
                                                 "2",
                                                 "1",
                                                 "1",
                                                 "1",
                                                 "2",
                                                 "2",
                                                 "1"}));
    // A non-nodule has judge_dr 0 and -1 for all nine ratings. It continues the row count and gets
    // a nodule number of its own, but keeps radiologist 0, as it comes from the same session.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"LIDC001_1.2.3",
                                                 "40",
                                                 "41",
                                                 "4",
                                                 "1.9.2",
                                                 "1",
                                                 "1",
                                                 "0",
                                                 "0",
                                                 "-1",
                                                 "-1",
                                                 "-1",
                                                 "-1",
                                                 "-1",
                                                 "-1",
                                                 "-1",
                                                 "-1",
                                                 "-1",
                                                 "1",
                                                 "40",
                                                 "41",
                                                 "4"}));
    EXPECT_EQ(
        KvXMLtoCSV::headerLine(),
        "id,x,y,z,SOP_UID,No,nodule_id,radiologist_id,judge_dr,subtlety,internalStructure,calcification,"
        "sphericity,margin,lobulation,spiculation,texture,malignancy,roi,");
}

TEST(KvXMLtoCSV, ReadingsOfOneLesionShareANoduleNumber) {
    // Four radiologists outline the same lesion on two slices; a fifth
    // reading lies 10 pixels away on another slice.
    const std::string same = nodule(roi(12.5, "s", square(100, 100, 5)) + roi(15, "s", square(100, 100, 4)));
    std::string sessions;
    // Each session counts as a new radiologist, even though the servicing ID is the same "r" in
    // all of them.
    for (int r = 0; r < 4; ++r)
        sessions += session(same);
    sessions += session(nodule(roi(20, "s", square(110, 100, 3))));
    // Single points within 2 pixels and a slice of each other: the centres join, no outline touches.
    sessions += session(nodule(roi(10, "s", {{200, 200}})));
    // The centres (200, 200) and (201, 202) differ by 1 and 2 pixels and lie on slices 0 and 1, so
    // both rows expect number 2.
    sessions += session(nodule(roi(12.5, "s", {{201, 202}})));
    // A non-nodule inside the first outline (4 pixels from its centre), then a
    // lone non-nodule that a later nodule joins.
    sessions += session(nonNodule(12.5, "s", {{96, 103}}) + nonNodule(10, "s", {{300, 300}}));
    sessions += session(nodule(roi(10, "s", {{301, 300}})));
    const auto rows = rowsOf(read(document(sessions)));
    ASSERT_EQ(rows.size(), 10u);
    std::vector<std::string> numbers, radiologists, judges, sequence;
    for (const auto& r : rows) {
        sequence.push_back(r[5]);
        numbers.push_back(r[6]);
        radiologists.push_back(r[7]);
        judges.push_back(r[8]);
    }
    // One entry per row. The eighth row, the non-nodule at (96, 103), takes number 0 from the
    // first lesion, while the one at (300, 300) opens number 3, which the last nodule then shares.
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "0", "0", "0", "1", "2", "2", "0", "3", "3"}));
    // Radiologist 7 appears twice because one session holds both non-nodules; those same two rows
    // are the zeros in judge_dr.
    EXPECT_EQ(radiologists, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "7", "8"}));
    EXPECT_EQ(judges, (std::vector<std::string>{"1", "1", "1", "1", "1", "1", "1", "0", "0", "1"}));
    // The No column counts rows across all sessions and does not restart with a new radiologist or
    // lesion.
    EXPECT_EQ(sequence, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

TEST(KvXMLtoCSV, CentresSizesAndFailures) {
    // Outlines of 10, 40 and 25 points: the centre comes from the 40-point one.
    Points ten, forty, twentyFive;
    for (int i = 0; i < 10; ++i)
        ten.push_back({i, 0});
    // x runs over 200 to 203 and y over 50 to 59, so the means are 201.5 and 54.5, cut to 201 and
    // 54.
    for (int i = 0; i < 40; ++i)
        forty.push_back({200 + i % 4, 50 + i / 4});
    for (int i = 0; i < 25; ++i)
        twentyFive.push_back({i, 9});
    const auto rows = rowsOf(read(
        document(session(nodule(roi(10, "a", ten) + roi(12.5, "b", forty) + roi(15, "c", twentyFive))))));
    ASSERT_EQ(rows.size(), 1u);
    // Cells 1 to 4 are x, y, slice and UID. The centre and its slice 1 belong to the largest
    // outline, but the UID is "c", that of the last outline read.
    EXPECT_EQ((std::vector<std::string>(rows[0].begin() + 1, rows[0].begin() + 5)),
              (std::vector<std::string>{"201", "54", "1", "c"}));
    // The point count covers all outlines of the nodule: 10 + 40 + 25.
    EXPECT_EQ(rows[0][18], "75");
    EXPECT_EQ(KvXMLtoCSV::CalcCenter({{7, 9}}).x, 7);
    EXPECT_EQ(KvXMLtoCSV::CalcCenter({{1, 1}, {2, 2}}).y, 1);

    // A position that is no slice stops the reading; earlier rows stay.
    std::string err;
    const auto k =
        read(document(session(nodule(roi(10, "a", {{1, 1}})) + nodule(roi(11, "b", {{5, 5}})))), &err);
    EXPECT_EQ(k.cdlist.size(), 1u);
    EXPECT_NE(err.find("no slice at the position 11"), std::string::npos) << err;
    // No sessions gives no rows; text that does not parse gives no rows either, but also a report
    // that names the file.
    EXPECT_TRUE(read(document("")).cdlist.empty());
    std::string bad;
    EXPECT_TRUE(read("<not xml", &bad).cdlist.empty());
    EXPECT_NE(bad.find("a.xml"), std::string::npos) << bad;
}

TEST(KvXMLtoCSV, TheTableIsReplacedThenAppendedAndWriteFailuresAreReported) {
    testsupport::TempDir dir;
    // The child changes its working directory, since the table is opened by a bare name; the
    // parent's directory stays as it was. A nonzero return value marks a failed setup step.
    const int status = testsupport::inChildWithFd(2, dir.file("err"), [&] {
        if (chdir(dir.path().c_str()) != 0) return 9;
        testsupport::writeAll("noduleXml.csv", "old\n");
        // Starting the table drops the old content and leaves just the header line, to which later
        // writes append.
        KvXMLtoCSV::writeFileStart();
        KvXMLtoCSV k("nodule");
        // The members are set by position, so reordering CancerData changes what this row means. A
        // default CharacterData prints as nine cells of -1.
        k.cdlist.push_back(KvXMLtoCSV::CancerData{{KvXMLtoCSV::Region{{{3, 4}}, 2}},
                                                  "S",
                                                  "u",
                                                  0,
                                                  0,
                                                  1,
                                                  1,
                                                  KvXMLtoCSV::CharacterData(),
                                                  {3, 4},
                                                  2,
                                                  0});
        k.writeFile();
        // Writing does not empty cdlist, so a second call appends the same row again.
        k.writeFile();
        return 0;
    });
    EXPECT_EQ(status, 0);
    const std::string row = "S,3,4,2,u,0,0,0,1,-1,-1,-1,-1,-1,-1,-1,-1,-1,1,3,4,2,\n";
    EXPECT_EQ(testsupport::readAll(dir.file("noduleXml.csv")), KvXMLtoCSV::headerLine() + "\n" + row + row);
    // A table that cannot be written is reported, not lost in silence.
    const int full = testsupport::inChildWithFd(2, dir.file("err2"), [&] {
        if (chdir(dir.path().c_str()) != 0) return 9;
        // The table from the first half must go first, because symlink fails on a name that
        // exists. /dev/full can be opened, but every write to it fails for lack of space, so the
        // error shows up only once data is written out.
        std::remove("noduleXml.csv");
        if (symlink("/dev/full", "noduleXml.csv") != 0) return 8;
        KvXMLtoCSV k("nodule");
        // One default row gives the write something to fail on. The child still returns 0: the
        // failure is reported on standard error and does not end the run.
        k.cdlist.resize(1);
        k.writeFile();
        return 0;
    });
    EXPECT_EQ(full, 0);
    EXPECT_NE(testsupport::readAll(dir.file("err2")).find("noduleXml.csv"), std::string::npos)
        << testsupport::readAll(dir.file("err2"));
}

TEST(KvListupFilename, NamesInTheFileSystemsOrderAndFoldersOnly) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("b.dcm"), "x");
    testsupport::writeAll(dir.file("a.xml"), "y");
    auto names = kvpkg::util::KvListupFilename::getNameOnly(dir.path().string());
    // The listing comes in whatever order the file system gives, so it is sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "b.dcm"}));
    const auto paths = kvpkg::util::KvListupFilename::getName(dir.path().string());
    ASSERT_EQ(paths.size(), 2u);
    // rfind with start 0 can match only at the beginning, so this tests that the path starts with
    // the folder and a slash.
    EXPECT_EQ(paths[0].rfind(dir.path().string() + "/", 0), 0u);
    // A path that exists but is a regular file is refused with an exception, not answered with an
    // empty list.
    EXPECT_THROW(kvpkg::util::KvListupFilename::getName(dir.file("b.dcm")), jsem::NullReference);
}
