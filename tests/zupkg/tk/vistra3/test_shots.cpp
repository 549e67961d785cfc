// Screenshots and action scripts in real windows: numbered BMP files read
// back by Pillow, one shot per motion button, and scripts whose grabs become
// the slices of one MI image, each slice compared with the frame grabbed at
// the same point of a replay.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "scene/Transform3D.hpp"
#include "support/PillowSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/tk/vistra3/ZuCsvIO.hpp"
#include "zupkg/tk/vistra3/ZuVSController.hpp"
#include "zupkg/tk/vistra3/ZuVSException.hpp"
#include "zupkg/tk/vistra3/ZuVistraArea.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

namespace {

namespace fs = std::filesystem;
using zupkg::fund::debug::ZuDebug;
using zupkg::fund::debug::ZuTextAreaFrame;
using zupkg::fund::uimg::ZuUniversalImage;
using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::tk::vistra3::ZuCsvIO;
using zupkg::tk::vistra3::ZuVistraArea;
using zupkg::tk::vistra3::ZuVistraFrame;
using zupkg::tk::vistra3::ZuVSException;
using Depth = ZuConstVoxels::Depth;
using Text = std::optional<std::string>;

// The values of slice z, x fastest.
std::vector<int32_t> sliceOf(const ZuConstVoxels& v, int32_t z) {
    std::vector<int32_t> out;
    // The cast comes before the multiplication, so the product is formed in size_t and not in the
    // narrower type of the side lengths.
    out.reserve(static_cast<size_t>(v.xsize()) * v.ysize());
    for (int32_t y = 0; y < v.ysize(); ++y)
        for (int32_t x = 0; x < v.xsize(); ++x)
            out.push_back(v.getValue(x, y, z));
    return out;
}

// Copies slice 0 of a new grab into a plain vector. The copy stays as it was when the area moves
// later, so a test can hold several frames of one area and compare them.
std::vector<int32_t> frameOf(ZuVistraArea& area) {
    return sliceOf(*area.getPixels(), 0);
}

// Answers every file dialog that opens while it lives: `answer` gets the
// dialog while it is shown and must close it. Titles and modes are kept.
class DialogAnswerer {
public:
    // A modal dialog blocks the test body in a nested event loop, but timers still fire there, so
    // polling can reach the dialog from inside. The lambda holds `this`, so the object has to stay
    // where it was built. It must exist before the call that opens the dialog.
    explicit DialogAnswerer(std::function<void(QFileDialog&)> answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(20);
    }
    // The count comes from the recorded titles; poll() adds one title for each dialog it answers.
    int seen() const { return static_cast<int>(titles.size()); }

    std::vector<QString> titles;
    std::vector<QFileDialog::AcceptMode> modes;

private:
    void poll() {
        // The cast gives null both when no modal widget is open and when the modal one is not a
        // file dialog; either way the poll waits for the next tick.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->property("answered").toBool()) return;
        // The mark is set before the answer runs, so a later tick that still finds this dialog
        // active does not answer or record it twice.
        dialog->setProperty("answered", true);
        titles.push_back(dialog->windowTitle());
        modes.push_back(dialog->acceptMode());
        answer_(*dialog);
    }
    // Declared before the timer, so it is destroyed after it: no tick can find the answer already
    // gone.
    std::function<void(QFileDialog&)> answer_;
    QTimer timer_;
};

// The path is captured by value because the returned function is kept by a DialogAnswerer and
// outlives the argument, which is often a temporary.
std::function<void(QFileDialog&)> choose(const std::string& path) {
    return [path](QFileDialog& d) {
        d.selectFile(QString::fromStdString(path));
        // QFileDialog hides its accept(); QDialog's reaches it.
        static_cast<QDialog&>(d).accept();
    };
}

void cancel(QFileDialog& d) {
    d.reject();
}

// Error windows carry the title "VS". Tests compare the count before and after a step instead of
// expecting a fixed number. Each comparison adds 0 or 1 to the sum.
int visibleVSWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->isVisible() && w->windowTitle() == "VS";
    return n;
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // A directory iterator gives no particular order, so the names are sorted to be comparable
    // with literal lists. The scene.csv that SetUp copies is part of each listing of the test
    // folder.
    std::sort(names.begin(), names.end());
    return names;
}

// Windows made from the scene fixture in a temporary folder, the per-motion
// flag and the failure mode pinned, and every window closed afterwards.
class ShotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag is static and so shared by every window in the process. Its value is kept here
        // for TearDown, as is the failure mode, which selectExceptionTreater hands back when it
        // sets the new one.
        flag = ZuVistraFrame::motionの度に保存する;
        ZuVistraFrame::motionの度に保存する = false;
        mode = ZuDebug::selectExceptionTreater(0);
        // Once the window count of an earlier test has reached 0, the
        // application has been asked to quit, and Qt ends every nested loop
        // (a modal dialog's) at once until the main loop has run again.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        // Each test works on its own copy, so it may append rows to the scene, and scripts that
        // write beside the scene file write into the temporary folder.
        fs::copy_file(testsupport::dataPath("zupkg/tk/vistra3/shot/scene.csv"), dir.path() / "scene.csv");
    }
    void TearDown() override {
        ZuVistraFrame::motionの度に保存する = flag;
        ZuDebug::selectExceptionTreater(mode);
        // topLevelWidgets() returns a list of its own, so closing windows inside the loop does not
        // disturb the iteration. Widgets that are neither frames nor "VS" windows are left alone.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (qobject_cast<ZuVistraFrame*>(w) || w->windowTitle() == "VS")) w->close();
        QTest::qWait(1);
        // Qt holds back deleteLater() requests until control returns to a suitable loop level,
        // which may not happen between tests. Sending the DeferredDelete events by hand destroys
        // such objects now, before the next test lists the top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the fixture and waits up to 5 seconds for the window system to expose it, because
    // display() alone does not mean that the window can be grabbed yet. Callers do not delete the
    // window; TearDown closes it if the test has not.
    ZuVistraFrame* openScene() {
        ZuVistraFrame* w = ZuCsvIO::readVistraFrame((dir.path() / "scene.csv").string());
        EXPECT_NE(w, nullptr);
        w->display();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
        return w;
    }

    // A window with no scene file behind it, for the screenshot tests. The coloured cube and the
    // red sphere off the centre make a rotation visible, which the test of two differing shots
    // relies on.
    ZuVistraFrame* smallWindow(const std::string& title) {
        ZuVistraFrame* w = ZuVistraFrame::create(title, 120, 90, false);
        w->addColorCube(0, 0, 0, 0.5);
        w->addSphere(1, 0.5, 0, 0.3, {1, 0, 0, 0});
        w->display();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
        return w;
    }

    // The caller does not say whether the file is compressed: the script tests read plain and gzip
    // output through this same call.
    static std::unique_ptr<ZuUniversalImage> readImage(const std::string& path) {
        auto image = std::make_unique<ZuUniversalImage>();
        image->readVoxels(Text(path));
        return image;
    }

    // Pillow's RGB bytes of a BMP file.
    std::string pillowRgb(const std::string& bmp) {
        const auto picture = testsupport::pillowPicture(bmp, "RGB");
        EXPECT_EQ(picture.format, "BMP");
        // The size goes in front of the bytes so that swapped sides cannot pass: 120 by 90 and 90
        // by 120 both give 32400 bytes of RGB.
        std::string s = std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
        for (int32_t v : picture.samples)
            s += static_cast<char>(v);
        return s;
    }
    // The same text for packed frame values (red in the low byte).
    static std::string rgbOf(const ZuConstVoxels& frame) {
        std::string s = std::to_string(frame.xsize()) + " " + std::to_string(frame.ysize()) + "\n";
        for (int32_t v : sliceOf(frame, 0)) {
            // Low byte first gives the R, G, B order that Pillow uses: 0x336699 becomes the bytes
            // 99, 66, 33. The top byte of the value is dropped.
            s += static_cast<char>(v & 0xff);
            s += static_cast<char>((v >> 8) & 0xff);
            s += static_cast<char>((v >> 16) & 0xff);
        }
        return s;
    }

    testsupport::TempDir dir;
    bool flag = false;
    int32_t mode = 1;
};

// --- action scripts ---

TEST_F(ShotTest, ScriptSlicesAreTheFramesAfterEachMotion) {
    ZuVistraFrame* w = openScene();
    ZuVistraArea& area = *w->area();
    // The script leaves the object where its last motion put it, so the starting transform is kept
    // for the replay.
    const scene::Transform3D o0 = area.getObjectTransform();
    const std::vector<int32_t> before = frameOf(area);

    // The line grabs after the translation and again after the rotation, so slice 0 must show the
    // first motion alone and slice 1 both.
    w->shotByAction(std::string("action,out.mi,TOX,0.5,SS,ROY,0.785,SS"));

    // In the scene file's folder, the area's size, one slice per SS.
    const auto image = readImage((dir.path() / "out.mi").string());
    const auto grabbed = area.getPixels();
    EXPECT_EQ(grabbed->xsize(), 400);
    EXPECT_EQ(grabbed->ysize(), 300);
    ASSERT_EQ(image->xsize(), grabbed->xsize());
    ASSERT_EQ(image->ysize(), grabbed->ysize());
    ASSERT_EQ(image->zsize(), 2);
    EXPECT_EQ(image->depth(), Depth::BP32);

    // The replay: the same motions from the same start, grabbed at the same points.
    area.setObjectTransform(o0);
    area.transObjectX(0.5);
    // Grabbed before the rotation is applied; this is the point of the first SS.
    const std::vector<int32_t> afterTranslation = frameOf(area);
    area.rotObjectY(0.785);
    const std::vector<int32_t> afterRotation = frameOf(area);
    EXPECT_TRUE(sliceOf(*image, 0) == afterTranslation) << "slice 0";
    EXPECT_TRUE(sliceOf(*image, 1) == afterRotation) << "slice 1";
    // These two checks give the slice comparisons their weight: if the motions changed nothing,
    // equal slices would prove neither their order nor the moment of each grab.
    EXPECT_TRUE(afterTranslation != before) << "the translation shows";
    EXPECT_TRUE(afterRotation != afterTranslation) << "the rotation shows";
}

TEST_F(ShotTest, ScriptsThatRun) {
    struct Case {
        const char* line;
        const char* output; // the file written, or nullptr for none
        bool gzip;
        int slices;
        // The object and view transforms the script leaves, from the identity.
        std::function<scene::Transform3D()> objectStep;
        std::function<scene::Transform3D()> viewStep;
    };
    using T = scene::Transform3D;
    // Stands for a transform the script leaves alone: multiplying by the identity keeps the
    // starting value.
    const auto none = [] { return T(); };
    // Command words and the gz ending are taken in either case, spaces around elements and a
    // trailing comma are accepted, and without an SS nothing is written. ROT_VIEW_X is expected to
    // turn the object and leave the view platform as it was.
    const Case cases[] = {
        {"action,a.mi.GZ,SS", "a.mi.GZ", true, 1, none, none},
        {"action,b.mi.gz,TVY,0.7,SS,SS", "b.mi.gz", true, 2, none, [] { return T::translation(0, 0.7, 0); }},
        {"action,c.Gz,ss", "c.Gz", true, 1, none, none},
        {"Action, d.mi, SS", "d.mi", false, 1, none, none},
        {"action,e.mi,TOX,0.5,W,10,TOZ,-0.4", nullptr, false, 0,
         [] { return T::translation(0.5, 0, 0) * T::translation(0, 0, -0.4); }, none},
        {"action,f.mi,ROT_VIEW_X,0.1", nullptr, false, 0, [] { return T::rotationX(0.1); }, none},
        {"action,g.mi,RVZ,0.25,Wait,1,w,0.9,TVX,2,", nullptr, false, 0, none,
         [] { return T::rotationZ(0.25) * T::translation(2, 0, 0); }},
        {"action,,TOY,3", nullptr, false, 0, [] { return T::translation(0, 3, 0); }, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ZuVistraFrame* w = openScene();
        ZuVistraArea& area = *w->area();
        const T o0 = area.getObjectTransform();
        const T v0 = area.getViewPlatformTransform();
        // Files of earlier cases stay in the folder, so the listing is taken anew for each case.
        const auto filesBefore = filesIn(dir.path());
        // An unexpected dialog would block the test for good. It is rejected here and then shows
        // up in the count, which must be 0.
        DialogAnswerer noDialog([](QFileDialog& d) { d.reject(); });

        w->shotByAction(std::string(c.line));

        EXPECT_EQ(noDialog.seen(), 0);
        // Motions multiply on the right in script order: the e.mi line must end at the start times
        // a shift of 0.5 in x, times a shift of -0.4 in z. The tolerance absorbs rounding in the
        // products.
        EXPECT_TRUE(area.getObjectTransform().epsilonEquals(o0 * c.objectStep(), 1e-12));
        EXPECT_TRUE(area.getViewPlatformTransform().epsilonEquals(v0 * c.viewStep(), 1e-12));
        if (c.output == nullptr) {
            EXPECT_EQ(filesIn(dir.path()), filesBefore) << "nothing is written";
        } else {
            const std::string path = (dir.path() / c.output).string();
            const std::string bytes = testsupport::readAll(path);
            // Stops the test before substr looks at a file too short to hold the two magic bytes.
            ASSERT_GE(bytes.size(), 2u);
            EXPECT_EQ(bytes.substr(0, 2) == "\x1f\x8b", c.gzip) << "gzip magic";
            if (c.gzip) {
                // The magic covers just the first two bytes; gzip -t reads the stream to its end
                // and checks its checksum. The gzip program has to be installed.
                EXPECT_EQ(testsupport::runCommand({"gzip", "-t", path}).status, 0);
            }
            const auto image = readImage(path);
            EXPECT_EQ(image->zsize(), c.slices);
            // Every slice here is the picture the script ended with.
            const std::vector<int32_t> last = frameOf(area);
            for (int z = 0; z < c.slices; ++z)
                EXPECT_TRUE(sliceOf(*image, z) == last) << "slice " << z;
        }
        w->close();
    }
}

TEST_F(ShotTest, BadScriptsFailBeforeWritingAndGiveTheFlagBack) {
    struct Case {
        // An empty optional asks the window for the action row of its own scene file, and the
        // fixture has none.
        Text line;
        std::optional<std::string> message; // none: the failure has no message
        bool moved;                         // whether a motion ran before the failure
    };
    // Elements count from 1, with "action" as the first. In "action,out.mi,SS,TOX" the missing
    // number would be element 5, one past the last. An unknown command is reported when it is
    // reached, not beforehand: with TOX,0.5 ahead of FOO the object has already moved.
    const Case cases[] = {
        {std::string("action,out.mi,SS,FOO"), std::string("Unknown Action Command : FOO"), false},
        {std::string("action,out.mi,TOX,0.5,SS,FOO,1"), std::string("Unknown Action Command : FOO"), true},
        {std::string("actions,out.mi,SS"), std::nullopt, false},
        {std::string("5,out.mi,SS"),
         std::string(
             "action command line, element 1: the text \"action\" is expected, but the element is \"5\""),
         false},
        {std::string(",out.mi,SS"),
         std::string(
             "action command line, element 1: the text \"action\" is expected, but the element is empty"),
         false},
        {std::string("action,3,SS"),
         std::string(
             "action command line, element 2: an output file name is expected, but the element is \"3\""),
         false},
        {std::string("action,out.mi,SS,,SS"),
         std::string("action command line, element 4: a command is expected, but the element is empty"),
         false},
        {std::string("action,out.mi,SS,2.5"),
         std::string("action command line, element 4: a command is expected, but the element is \"2.5\""),
         false},
        {std::string("action,out.mi,SS,TOX"),
         std::string("action command line, element 5: a number is expected after TOX, but the line ends"),
         false},
        {std::string("action,out.mi,TOX,abc,SS"),
         std::string("action command line, element 4: a number is expected after TOX, but the element is the "
                     "text \"abc\""),
         false},
        {std::string("action,out.mi,ROY,true"),
         std::string(
             "action command line, element 4: a number is expected after ROY, but the element is \"true\""),
         false},
        {std::string("action,out.mi,SS,W,-5,SS"),
         std::string("action command line, element 5: a wait of -5 milliseconds is negative"), false},
        {std::nullopt, std::string("the window has no action command line"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.value_or("(none)"));
        ZuVistraFrame* w = openScene();
        const scene::Transform3D o0 = w->area()->getObjectTransform();
        // An older file of the output's name is left as it was.
        testsupport::writeAll(dir.file("out.mi"), "older");
        // Taken after out.mi is written, so the older file belongs to the expected listing.
        const auto filesBefore = filesIn(dir.path());
        // Both values are tried, because a script that left the flag at one fixed value would
        // still pass a single round.
        for (bool on : {true, false}) {
            ZuVistraFrame::motionの度に保存する = on;
            // A motion made before the failure stays applied, so the second round has to start
            // from the same place again.
            w->area()->setObjectTransform(o0);
            try {
                w->shotByAction(c.line);
                ADD_FAILURE() << "the script ran";
            } catch (const ZuVSException& e) {
                // Both sides are optional, so a case without a message passes only if the
                // exception has none, not if its text is empty.
                EXPECT_EQ(e.message(), c.message);
            }
            EXPECT_EQ(ZuVistraFrame::motionの度に保存する, on);
            // The comparison is exact, with no tolerance: a script that fails before its first
            // motion must leave the transform untouched.
            EXPECT_EQ(!(w->area()->getObjectTransform() == o0), c.moved) << "motions before stay applied";
        }
        EXPECT_EQ(filesIn(dir.path()), filesBefore);
        // The listing alone would not reveal an overwritten file, since its name stays the same.
        EXPECT_EQ(testsupport::readAll(dir.file("out.mi")), "older");
        w->close();
    }
}

TEST_F(ShotTest, ScriptMenuItemRunsTheSceneFilesActionRow) {
    // The row is appended before the window opens, because the scene is read once, in openScene().
    testsupport::writeAll(dir.file("scene.csv"),
                          testsupport::readAll(dir.file("scene.csv")) + "action, menu.mi, TOX, 0.25, SS\n");
    ZuVistraFrame* w = openScene();
    ASSERT_TRUE(w->actionLine().has_value());
    w->shotByActionMenuItem->trigger();
    // The script has finished when trigger() returns, so its output can be read at once. The
    // relative name is resolved against the scene file's folder.
    const auto image = readImage(dir.file("menu.mi"));
    EXPECT_EQ(image->zsize(), 1);
    EXPECT_TRUE(sliceOf(*image, 0) == frameOf(*w->area()));
}

TEST_F(ShotTest, EmptyOutputNameAsksForANewFileToSave) {
    ZuVistraFrame* w = openScene();
    const std::string chosen = dir.file("chosen.mi");
    DialogAnswerer answer(choose(chosen));
    // The SS is what brings up the dialog: an empty output name in a script without a grab opens
    // none.
    w->shotByAction(std::string("action,,SS"));
    ASSERT_EQ(answer.seen(), 1);
    EXPECT_EQ(answer.titles[0], "FILE: ");
    EXPECT_EQ(answer.modes[0], QFileDialog::AcceptSave) << "a new file can be named";
    const auto image = readImage(chosen);
    EXPECT_TRUE(sliceOf(*image, 0) == frameOf(*w->area()));
}

// The image closes the standard output once written to it, as writes to the
// standard output do, so this runs once per process.
TEST_F(ShotTest, CancelledOutputDialogWritesToStandardOutput) {
    ZuVistraFrame* w = openScene();
    const std::string captured = dir.file("stdout.mi");
    // Text that the test runner has buffered so far must reach the real output before descriptor 1
    // is turned to the file, or it would end up in the captured image.
    std::fflush(stdout);
    // This duplicate is the way back to the real output, and it works even if descriptor 1 is
    // closed in the meantime.
    const int saved = ::dup(1);
    const int target = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(saved, 0);
    ASSERT_GE(target, 0);
    ::dup2(target, 1);
    ::close(target);
    // Descriptor 1 has to be given back on the failure path too, or the runner's later output
    // would go into the file. The exception is then passed on for the runner to report.
    try {
        DialogAnswerer answer(cancel);
        w->shotByAction(std::string("action,,SS"));
        EXPECT_EQ(answer.seen(), 1);
    } catch (...) {
        ::dup2(saved, 1);
        ::close(saved);
        throw;
    }
    // Flushed while descriptor 1 still leads to the file, before the real output is put back.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    const auto image = readImage(captured);
    EXPECT_EQ(image->zsize(), 1);
    EXPECT_TRUE(sliceOf(*image, 0) == frameOf(*w->area()));
}

// --- screenshots ---

TEST_F(ShotTest, ShotsAreNumberedAndTheDialogAsksOncePerWindow) {
    ZuVistraFrame* a = smallWindow("A");
    ZuVistraFrame* b = smallWindow("B");
    DialogAnswerer answer(
        [this](QFileDialog& d) { choose(dir.file(d.windowTitle().startsWith("A") ? "pic" : "other"))(d); });
    a->shotImage();
    EXPECT_EQ(pillowRgb(dir.file("pic-00000.bmp")), rgbOf(*a->area()->getPixels()));
    // The turn makes the second picture differ from the first, so the inequality below shows that
    // the second shot is a new grab and that it left the first file alone.
    a->area()->rotObjectX(0.3);
    a->shotImage();
    EXPECT_EQ(pillowRgb(dir.file("pic-00001.bmp")), rgbOf(*a->area()->getPixels()));
    b->shotImage();
    EXPECT_EQ(pillowRgb(dir.file("other-00000.bmp")), rgbOf(*b->area()->getPixels()));
    EXPECT_TRUE(pillowRgb(dir.file("pic-00000.bmp")) != pillowRgb(dir.file("pic-00001.bmp")));

    ASSERT_EQ(answer.seen(), 2) << "once per window";
    EXPECT_EQ(answer.titles[0], "A : input file prefix");
    EXPECT_EQ(answer.titles[1], "B : input file prefix");
    EXPECT_EQ(answer.modes[0], QFileDialog::AcceptSave);
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"other-00000.bmp", "pic-00000.bmp", "pic-00001.bmp", "scene.csv"}));
}

TEST_F(ShotTest, EveryMotionButtonShotWhileTheFlagIsOn) {
    ZuVistraFrame* w = smallWindow("M");
    // With folder and prefix given beforehand, no dialog opens on the first shot.
    w->setShotDirFileName(dir.path().string(), std::string("m"));
    // The menu item toggles the flag, which SetUp left off, so this first trigger turns it on and
    // the one further down turns it off.
    w->shotByMotionMenuItem->trigger();
    ASSERT_TRUE(ZuVistraFrame::motionの度に保存する);
    const auto buttons = w->controller()->motionButtons();
    for (QPushButton* b : {buttons[0], buttons[4], buttons[9]}) {
        QTest::mouseClick(b, Qt::LeftButton);
        // The folder holds scene.csv and the shots so far. After the first click there are 2
        // files, and 2 - 2 gives m-00000.bmp. The fixed zeros work for up to ten shots.
        const std::string last = "m-0000" + std::to_string(filesIn(dir.path()).size() - 2) + ".bmp";
        EXPECT_EQ(pillowRgb(dir.file(last)), rgbOf(*w->area()->getPixels())) << last;
    }
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"m-00000.bmp", "m-00001.bmp", "m-00002.bmp", "scene.csv"}));

    // Off again: a click moves without a shot.
    w->shotByMotionMenuItem->trigger();
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(filesIn(dir.path()).size(), 4u);
}

TEST_F(ShotTest, CancelledPrefixDialogWritesNothingAndAsksAgain) {
    ZuVistraFrame* w = smallWindow("C");
    const int vsBefore = visibleVSWindows();
    {
        // The inner block ends this answerer before the second one starts; with both timers alive,
        // the cancelling one could take the later dialog.
        DialogAnswerer answer(cancel);
        w->shotImage();
        EXPECT_EQ(answer.seen(), 1);
    }
    EXPECT_EQ(visibleVSWindows(), vsBefore) << "no error window";
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"scene.csv"});
    DialogAnswerer answer(choose(dir.file("later")));
    w->shotImage();
    EXPECT_EQ(answer.seen(), 1) << "asked again";
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"later-00000.bmp", "scene.csv"}))
        << "the cancelled shot used no number";
}

TEST_F(ShotTest, FailedShotOpensAnErrorWindowAndUsesItsNumber) {
    ZuVistraFrame* w = smallWindow("F");
    const std::string missing = (dir.path() / "no such folder").string();
    // Giving the folder directly avoids the dialog, so the failure arises in writing the file and
    // not in choosing it.
    w->setShotDirFileName(missing, std::string("f"));
    const int vsBefore = visibleVSWindows();
    w->shotImage();
    EXPECT_EQ(visibleVSWindows(), vsBefore + 1);
    bool described = false;
    for (QWidget* t : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<ZuTextAreaFrame*>(t);
        if (frame != nullptr && frame->isVisible() && frame->windowTitle() == "VS") {
            const std::string text = frame->getText();
            // Other "VS" windows may be visible too, so one window with the right text is enough.
            // The path is searched for in full, with the number the failed shot took.
            described = described || (text.starts_with("jsem.FileNotFound: ") &&
                                      text.find(missing + "/f-00000.bmp") != std::string::npos);
        }
    }
    EXPECT_TRUE(described) << "the window names the failure's kind and the file";
    EXPECT_FALSE(fs::exists(missing));

    // A new folder does not restart the numbering: the failed shot took 00000, so the next file is
    // f-00001.bmp.
    w->setShotDirFileName(dir.path().string(), std::string("f"));
    w->shotImage();
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"f-00001.bmp", "scene.csv"}));
}

} // namespace
