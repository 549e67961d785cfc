// The pixel descriptor: reading a table inside the crop, describing pixels
// and a bad table keeping the old data.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/PixelDescriptor.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::bbox::ZuBBox2i;
using zupkg::tk::lumo::PixelDescriptor;

// Writes small tables to a temporary directory, has a viewer's descriptor read them, and then asks
// for positions through describePixel. The result is checked in the descriptor's text, which grows
// with each reading and each new described position, so the tests carry an expected string along
// with it. The descriptor also keeps state between calls: the parsed table in pdata and the last
// position, of which prevX is reset by hand where the same voxel must be described again. A viewer
// has to open the descriptor first, and a table has to be read before any position gives text.
class PixelDescriptorTest : public LumoTest {};

// The pointer comes from the viewer's own field, which closeFrame sets back to null.
PixelDescriptor* open(ZuLumoFrame* w) {
    w->openPixelDescriptor();
    return w->pdesc;
}

TEST_F(PixelDescriptorTest, CropFilterIsInclusiveAndTheLaterRowWins) {
    testsupport::TempDir dir;
    const std::string path = dir.file("pd.csv");
    testsupport::writeAll(path, "# x, y, z, reserved, text\n"
                                "5, 5, 0, 0, outside\n"
                                "10, 50, 0, 0, corner\n"
                                "10, 20, 0, 0, 2.0, 3.0, abc, 3.0\n"
                                "30, 30, 1, 0, first\n"
                                "30, 30, 1, 0, second\n"
                                "51, 10, 0, 0, right of it\n"
                                "12, 12, 0, 0, 1,, \"q\", true\n");
    ZuLumoFrame* w = window(64, 64, 2, Depth::BP16, {1});
    // Both ends of the box count: (10, 50) lies on its corner and is described, while (51, 10) is
    // one voxel too far right and (5, 5) too far left. The box is set before the table is opened.
    w->varea->setClipBox(std::make_shared<ZuBBox2i>(10, 10, 50, 50));
    PixelDescriptor* pd = open(w);
    ASSERT_NE(pd, nullptr);
    EXPECT_EQ(pd->title(), "LM" + std::to_string(w->indexLM()) + " : describe pixels");
    pd->openFile(dir.path().string(), "pd.csv");
    // Reading a table puts its path on a line of its own, ahead of all descriptions.
    std::string want = path + "\n";
    EXPECT_EQ(pd->getText(), want);
    struct Step {
        int32_t x, y, z;
        std::string appended;
    };
    // The fourth column is left out and each text field is followed by a space, so the empty field
    // in the (12, 12) row shows as two spaces after the 1. The order of the steps matters, since a
    // repeated position is compared with the one just before it.
    const Step steps[] = {
        {5, 5, 0, ""},
        {10, 50, 0, "10 50 0 corner \n"},
        {10, 50, 0, ""}, // staying appends once
        {10, 20, 0, "10 20 0 2.0 3.0 abc 3.0 \n"},
        {30, 30, 1, "30 30 1 second \n"},
        {51, 10, 0, ""},
        {30, 30, 0, ""}, // another slice
        {12, 12, 0, "12 12 0 1  \"q\" true \n"},
        {10, 50, 5, ""}, // a slice with no descriptions
    };
    for (const Step& s : steps) {
        pd->describePixel(s.x, s.y, s.z);
        want += s.appended;
        EXPECT_EQ(pd->getText(), want) << s.x << "," << s.y << "," << s.z;
    }
}

TEST_F(PixelDescriptorTest, NothingBeforeATable) {
    ZuLumoFrame* w = window(8, 8, 1, Depth::BP16, {1});
    PixelDescriptor* pd = open(w);
    // With no table read, a query must neither fail nor create pdata.
    pd->describePixel(1, 1, 0);
    EXPECT_EQ(pd->getText(), "");
    EXPECT_FALSE(pd->pdata.has_value());
}

TEST_F(PixelDescriptorTest, BadTableKeepsTheOldData) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("good.csv"), "1, 1, 0, 0, one\n");
    ZuLumoFrame* w = window(8, 8, 1, Depth::BP16, {1});
    PixelDescriptor* pd = open(w);
    pd->readTable(dir.file("good.csv"));
    const std::string text = pd->getText();
    // Four of the tables start with a good row for (1, 1, 0) whose text is "a". A reader that
    // stored rows as it went would show "a" instead of "one" after the failure.
    const char* bad[] = {"1, 1, 0, 0, a\n1.5, 2, 0, 0, b\n", "1, 1, 0, 0, a\nabc, 2, 0, 0, b\n",
                         "1, 1, 0, 0, a\n2\n", "1, 1, 0, 0, a\n, 2, 0, 0, b\n", "1, true, 0, 0, b\n"};
    int n = 0;
    for (const char* table : bad) {
        const std::string path = dir.file("bad" + std::to_string(n++) + ".csv");
        testsupport::writeAll(path, table);
        EXPECT_ANY_THROW(pd->readTable(path)) << table;
        EXPECT_EQ(pd->getText(), text) << table;
        // Forgets the last position. Without this the second round would count as staying on (1,
        // 1, 0) and append nothing.
        pd->prevX = -1;
        pd->describePixel(1, 1, 0);
        EXPECT_EQ(pd->getText(), text + "1 1 0 one \n") << table;
        // Takes the appended description away again, so each round starts from the same text.
        pd->setText(text);
    }
    // A missing file too.
    EXPECT_ANY_THROW(pd->readTable(dir.file("none.csv")));
    EXPECT_EQ(pd->getText(), text);
}

TEST_F(PixelDescriptorTest, NegativeOrMissingZFailsOnlyItsRow) {
    testsupport::TempDir dir;
    const std::string path = dir.file("z.csv");
    testsupport::writeAll(path, "1, 1, -1, 0, neg\n2, 2\n3, 3, 1000000000, 0, far\n4, 4, 0, 0, ok\n");
    ZuLumoFrame* w = window(8, 8, 1, Depth::BP16, {1});
    PixelDescriptor* pd = open(w);
    // Unlike a malformed x or y, a bad z still raises an error but leaves the new table in place,
    // including the rows that come after the failing ones.
    EXPECT_THROW(pd->readTable(path), jsem::IndexError);
    ASSERT_TRUE(pd->pdata.has_value());
    pd->describePixel(4, 4, 0);
    // A z far beyond the viewer's single slice is still a valid key of the table.
    pd->describePixel(3, 3, 1000000000);
    // Adds nothing, which shows that the row with z = -1 was dropped.
    pd->describePixel(1, 1, -1);
    EXPECT_EQ(pd->getText(), path + "\n4 4 0 ok \n3 3 1000000000 far \n");
    pd->closeFrame();
    EXPECT_EQ(w->pdesc, nullptr);
}

} // namespace
