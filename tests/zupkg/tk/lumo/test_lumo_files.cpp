// The viewer window's file hooks: what each name opens, and saves of the
// shown region checked by outside readers (Pillow, gzip, numpy).
#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/PillowSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/tk/lumo/LMThreadForVideoPixels.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/VideoStub.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::bbox::ZuBBox2i;
using zupkg::fund::uimg::ZuUniversalImage;

// Loads a saved file into a fresh image. A failed read is recorded but the image is still
// returned, since gtest's ASSERT cannot be used in a function with a result; callers check the
// sizes themselves.
std::shared_ptr<ZuUniversalImage> readBack(const std::string& path) {
    auto image = std::make_shared<ZuUniversalImage>();
    EXPECT_EQ(image->readVoxelsLocal(path), 1) << path;
    return image;
}

// Gives each test its own temporary folder and counts windows through the shared list. Tests
// compare the count before and after a call, because other windows may already be in the list.
class LumoFiles : public LumoTest {
protected:
    testsupport::TempDir dir;
    std::string folder() const { return dir.path().string(); }
    int32_t windows() const { return ZuLumoFrame::lumoFrames()->size(); }
    // The newest window of the list.
    ZuLumoFrame* newest() const { return ZuLumoFrame::lumoFrameAt(windows() - 1); }
};

TEST_F(LumoFiles, MarksTablesOpenNoWindow) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    // One ending is in capitals, so the check of the name must not depend on case.
    for (const char* name : {"marks.CSV", "points.fcsv"}) {
        std::ofstream(dir.file(name))
            << "id,x,y,z,mark_color,mark_type,mark_size\ncase01,3,4,0,255,cross,2\n";
        // The table is shared by all windows. Clearing it first proves that the table found
        // afterwards came from this call.
        ZuLumoFrame::markShare().reset();
        const int32_t before = windows();
        w->openFile(folder(), name);
        ASSERT_TRUE(ZuLumoFrame::markShare()) << name;
        EXPECT_EQ(windows(), before) << name;
    }
    // A table that cannot be read leaves a new table and a report.
    windowtest::DebugCapture debug;
    // Reports may go to Qt's messages or to stderr, so the search below covers both.
    testing::internal::CaptureStderr();
    w->openFile(folder(), "missing.csv");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ZuLumoFrame::markShare());
    EXPECT_NE((debug.text() + err).find("missing.csv"), std::string::npos) << debug.text() << err;
}

TEST_F(LumoFiles, ImagesAndNamedRawVolumesOpenInNewWindows) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    // An MI file whose name holds "csv" but does not end in it.
    auto source = volume(3, 2, 2, Depth::BP16, {-5, 0, 7, 300, 2, 9});
    // Opening must go by the end of the name; a search for "csv" anywhere in it would take this
    // image for a table of marks.
    ZuUniversalImage(*source).writeVoxels(zupkg::fund::voxels::Path(dir.file("table.csv.mi")));
    w->openFile(folder(), "table.csv.mi");
    ZuLumoFrame* opened = newest();
    ASSERT_NE(opened, w);
    EXPECT_EQ(opened->windowTitle().toStdString(),
              "LM" + std::to_string(opened->indexLM()) + ": " + dir.file("table.csv.mi"));
    EXPECT_EQ(opened->getValue(0, 1, 0), 300);
    // The helper repeats its six values through the volume: voxel 1,1,1 has index 6 + 3 + 1 = 10,
    // and 10 % 6 = 4 picks the 2.
    EXPECT_EQ(opened->getValue(1, 1, 1), 2);
    EXPECT_EQ(opened->getValue(0, 0, 0), -5);

    // A big-endian signed 16-bit raw volume made by numpy; sizes from the name.
    const std::string raw = dir.file("ct_5_3_2_s_b_0.raw");
    // The file has no header, so the reader depends on the name alone for its layout. Many of the
    // values are negative and fill both bytes, so a wrong sign or byte order would change them.
    const auto made = testsupport::runPython("import sys, numpy as np\n"
                                             "a = (np.arange(30).reshape(2, 3, 5) * 37 - 500).astype('>i2')\n"
                                             "a.tofile(sys.argv[1])\n",
                                             {raw});
    // A failed script stops the test here with its own error text, instead of later as a file that
    // will not open.
    ASSERT_EQ(made.status, 0) << made.err;
    w->openFile(folder(), "ct_5_3_2_s_b_0.raw");
    ZuLumoFrame* rw = newest();
    ASSERT_NE(rw, opened);
    ASSERT_EQ(rw->xsize(), 5);
    ASSERT_EQ(rw->ysize(), 3);
    ASSERT_EQ(rw->zsize(), 2);
    EXPECT_EQ(rw->depth(), Depth::BP16);
    // x runs fastest, then y, then z. For i = 17 the voxel is 2,0,1 and holds 17 * 37 - 500 = 129.
    for (int32_t i = 0; i < 30; ++i)
        EXPECT_EQ(rw->getValue(i % 5, i / 5 % 3, i / 15), i * 37 - 500) << i;
    // The calling window is unchanged.
    EXPECT_EQ(w->xsize(), 4);
}

TEST_F(LumoFiles, WhatCannotBeOpenedIsReportedAndOpensNothing) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    std::ofstream(dir.file("junk.dat")) << "no image here\n";
    // The file itself exists, so the failure comes from the device named in it, and the report has
    // to carry that number.
    std::ofstream(dir.file("zuvideo_pixels_device_123456789012.txt")) << "\n";
    struct Case {
        std::string name, report;
    };
    // Each kind of failure has its own report. An empty name stands for the folder itself.
    const Case cases[] = {
        {"junk.dat", ZuLumoFrame::NOT_FOUND_MESSAGE},
        {"", "DICOM folders cannot be opened as images"},
        {"zuvideo_pixels_device_123456789012.txt", "123456789012"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a report from an earlier one cannot satisfy this
        // check.
        windowtest::DebugCapture debug;
        testing::internal::CaptureStderr();
        const int32_t before = windows();
        w->openFile(folder(), c.name);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(windows(), before) << c.name;
        EXPECT_NE((debug.text() + err).find(c.report), std::string::npos)
            << c.name << ": " << debug.text() << err;
    }
    EXPECT_TRUE(w->isVisible());
}

// The path is joined from folder and name. A separator is added where the folder lacks one, but
// the text is otherwise left as given and not tidied.
TEST_F(LumoFiles, TitlesKeepThePathAsChosen) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    std::filesystem::create_directory(dir.file("sub"));
    const std::string mi = dir.file("sub/ct.mi");
    ZuUniversalImage(*volume(3, 2, 1, Depth::BP16, {4})).writeVoxels(zupkg::fund::voxels::Path(mi));
    const std::string sub = dir.file("sub");
    struct Case {
        const char* how;
        // Held as a function so that the file is opened inside the loop, after the windows have
        // been counted.
        std::function<void()> open;
        std::string title;
    };
    const Case cases[] = {
        // The file dialog gives the folder with its separator at the end.
        {"folder with its separator", [&] { w->openFile(sub + "/", "ct.mi"); }, mi},
        // A drop gives it without one.
        {"folder without a separator", [&] { w->openFile(sub, "ct.mi"); }, mi},
        // What the user typed stays as typed, a doubled separator included.
        {"folder given with //", [&] { w->openFile(folder() + "//sub/", "ct.mi"); },
         folder() + "//sub/ct.mi"},
        {"the real file dialog",
         [&] {
             // The answer must be arranged before the menu item is triggered, because a modal
             // dialog does not return until it is closed.
             windowtest::answerModal(
                 [&](QWidget* d) { windowtest::acceptFile(static_cast<QFileDialog*>(d), mi); });
             for (QAction* item : w->findChildren<QAction*>())
                 if (item->text().startsWith("mi, mi.gz") && item->parent() != nullptr &&
                     item->text().endsWith("...")) {
                     item->trigger(); // file > open > mi, mi.gz, ...
                     // Stops at the first match. Triggering a second item would start another
                     // dialog with no answer prepared for it.
                     break;
                 }
         },
         mi},
        {"a drop",
         [&] {
             // The list stays in a local variable so that it outlives the drop, which gets a bare
             // pointer.
             auto files = windowtest::fileList({mi});
             EXPECT_TRUE(windowtest::dropOnto(w, files.get()));
         },
         mi},
    };
    for (const Case& c : cases) {
        const int32_t before = windows();
        c.open();
        ASSERT_EQ(windows(), before + 1) << c.how;
        // Windows are numbered from 0, so the new one's number equals the count before it was
        // opened.
        EXPECT_EQ(newest()->windowTitle().toStdString(), "LM" + std::to_string(before) + ": " + c.title)
            << c.how;
        EXPECT_EQ(newest()->imageName, c.title) << c.how;
        // A right title does not prove that the file was read; the voxel value does.
        EXPECT_EQ(newest()->getValue(2, 1, 0), 4) << c.how;
    }
}

TEST_F(LumoFiles, ACameraPseudoFilePlaysInANewWindow) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    auto stub = std::make_shared<VideoStub>(4);
    // The factory hands out the same stub for every name, and the test keeps a share in it to see
    // when playing has stopped.
    zupkg::tk::lumo::LMThreadForVideoPixels::setSourceFactory([stub](const std::string&) { return stub; });
    const int32_t before = windows();
    // The camera's name is found anywhere in the path, ".txt" included.
    w->openFile(folder(), "zuvideo_pixels_device_0.txt");
    // Playing needs the event loop to run, so the test drives it in short steps. The loop ends at
    // the first stop, or after 60000 rounds so that a hang becomes a failure.
    for (int i = 0; i < 60000 && stub->stops == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The factory is shared by the whole program. It is reset before the checks, since a failing
    // ASSERT would leave the test and pass the stub on to later ones.
    zupkg::tk::lumo::LMThreadForVideoPixels::setSourceFactory({});
    EXPECT_EQ(stub->stops, 1);
    ASSERT_EQ(windows(), before + 1);
    EXPECT_EQ(newest()->windowTitle().toStdString(),
              "LM" + std::to_string(before) + ": " + dir.file("zuvideo_pixels_device_0.txt"));
    EXPECT_EQ(newest()->varea->getValue(0, 0, 0), 3); // the last frame stays shown
}

TEST(LumoMessages, TheNotFoundMessageIsStoredInIso2022Jp) {
    // Python encodes the text independently of the C++ source. Hex is used on both sides because
    // the encoding contains escape bytes that would be hard to read in a failure message.
    const auto py = testsupport::runPython("import sys\n"
                                           "m = b'Appropriate image classes are not found. (' + "
                                           "'適切な画像クラスが見付かりません．'.encode('iso2022_jp') + "
                                           "b')'\n"
                                           "sys.stdout.write(m.hex())\n");
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(testsupport::toHex(ZuLumoFrame::NOT_FOUND_MESSAGE), py.out);
}

TEST_F(LumoFiles, DisplaySaveWritesTheColoursShown) {
    std::vector<double> values;
    for (int i = 0; i < 6 * 5; ++i)
        values.push_back(i * 8);
    ZuLumoFrame* w = window(6, 5, 1, Depth::BP8, values);
    // Everything above 100 now shows as white, so a save of the raw voxels, which go up to 29 * 8
    // = 232, would not match the picture.
    w->contrl->grgb[0]->contBar2->setValue(100); // contrast changed: saved as shown
    *w->varea->getClipBox() = ZuBBox2i(1, 1, 4, 3);
    w->saveFile(folder(), "shot.bmp");
    const auto picture = testsupport::pillowPicture(dir.file("shot.bmp"), "RGB");
    // The inclusive box 1..4 by 1..3 is 4 x 3 pixels.
    ASSERT_EQ(picture.width, 4);
    ASSERT_EQ(picture.height, 3);
    for (size_t i = 0; i < picture.pixels(); ++i) {
        // Pixels come row by row and are moved back by the box's corner: i = 5 is window point
        // 2,2.
        const int32_t x = 1 + int32_t(i % 4), y = 1 + int32_t(i / 4);
        EXPECT_EQ(picture.packed(i), w->varea->getDisplayValue(x, y) & 0xffffff) << x << "," << y;
    }
}

TEST_F(LumoFiles, MemorySaveWritesEverySliceOfTheBox) {
    std::vector<double> values;
    // The values run from -100 to 167, so the sign must survive the save as well.
    for (int i = 0; i < 6 * 5 * 3; ++i)
        values.push_back(i * 3 - 100);
    ZuLumoFrame* w = window(6, 5, 3, Depth::BP16, values);
    *w->varea->getClipBox() = ZuBBox2i(2, 1, 4, 4);
    for (const char* name : {"m.mi", "m.mi.gz"}) {
        // save2File() writes voxels with their own depth and all slices, where saveFile() writes
        // the shown colours of one slice.
        w->save2File(folder(), name);
        auto back = readBack(dir.file(name));
        ASSERT_EQ(back->xsize(), 3);
        ASSERT_EQ(back->ysize(), 4);
        ASSERT_EQ(back->zsize(), 3);
        EXPECT_EQ(back->depth(), Depth::BP16);
        for (int32_t z = 0; z < 3; ++z)
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 3; ++x)
                    EXPECT_EQ(back->getValue(x, y, z), w->getValue(x + 2, y + 1, z)) << name;
    }
    // The reader above belongs to the same library as the writer, so gzip itself checks the
    // compressed file.
    const auto gz = testsupport::runCommand({"gzip", "-t", dir.file("m.mi.gz")});
    EXPECT_EQ(gz.status, 0) << gz.err;
    // The window's own state is untouched.
    EXPECT_EQ(w->varea->getClipBox()->x0, 2);
}

TEST_F(LumoFiles, SavedBoxesAreOrderedClippedAndNeverEmpty) {
    ZuLumoFrame* w = window(6, 5, 2, Depth::BP16, {1, 2, 3, 4, 5, 6, 7});
    struct Case {
        ZuBBox2i box;
        int32_t xs, ys; // 0: refused
    };
    // Corners are put in order first and then cut to the 6 x 5 slice: 3..20 becomes 3..5, and
    // -4..1 becomes 0..1, two columns. A box with nothing left inside must be refused, not saved
    // as an empty image.
    const Case cases[] = {
        {{4, 3, 1, 1}, 4, 3},                             // reversed: as ordered
        {{3, 2, 20, 20}, 3, 3},                           // past the edge: cut to the slice
        {{-4, -1, 1, 0}, 2, 1}, {{10, 10, 12, 12}, 0, 0}, // wholly outside: refused
        {{-5, 0, -1, 4}, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        *w->varea->getClipBox() = c.box;
        // A different name for each case, so that a file from an earlier one cannot upset the
        // checks for a missing file.
        const std::string name = "b" + std::to_string(n++) + ".mi";
        windowtest::DebugCapture debug;
        testing::internal::CaptureStderr();
        // Both ways of saving go through the same box, so each case checks the two together.
        w->save2File(folder(), name);
        w->saveFile(folder(), "d" + name);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.xs == 0) {
            EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
            EXPECT_FALSE(std::filesystem::exists(dir.file("d" + name))) << name;
            EXPECT_NE((debug.text() + err).find("Nothing to save"), std::string::npos) << debug.text() << err;
            continue;
        }
        auto back = readBack(dir.file(name));
        EXPECT_EQ(back->xsize(), c.xs) << name;
        EXPECT_EQ(back->ysize(), c.ys) << name;
        EXPECT_EQ(back->zsize(), 2) << name;
        auto shown = readBack(dir.file("d" + name));
        EXPECT_EQ(shown->xsize(), c.xs) << name;
        // The voxel file has both slices, the display file just the one shown.
        EXPECT_EQ(shown->zsize(), 1) << name;
        // Repeats the ordering and the lower cut to find where the saved region starts: x from 4
        // and 1 gives 1, x from -4 and 1 gives 0.
        const int32_t x0 = std::max(0, std::min(c.box.x0, c.box.x1)),
                      y0 = std::max(0, std::min(c.box.y0, c.box.y1));
        // Compares the last voxel of the last slice, so that a wrong size or offset shows. For the
        // reversed box this is window voxel 4,3,1.
        EXPECT_EQ(back->getValue(c.xs - 1, c.ys - 1, 1), w->getValue(x0 + c.xs - 1, y0 + c.ys - 1, 1))
            << name;
        EXPECT_EQ(shown->getValue(0, 0, 0), w->varea->getDisplayValue(x0, y0)) << name;
    }
}

TEST_F(LumoFiles, AnUnknownTypeWritesNothing) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    windowtest::DebugCapture debug;
    testing::internal::CaptureStderr();
    w->saveFile(folder(), "result.xyz");
    w->save2File(folder(), "result.xyz");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE((debug.text() + err).find("Unknown Image Type : " + dir.file("result.xyz")), std::string::npos)
        << debug.text() << err;
    // The type is refused before a file is created, so not even an empty one may remain.
    EXPECT_FALSE(std::filesystem::exists(dir.file("result.xyz")));
}

} // namespace
