// The viewer window's menu tree and the commands of its hub, checked
// through the menu items themselves and against outside oracles.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/NumpyOracle.hpp"
#include "support/PillowSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/LMThreadForVideoPixels.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::bbox::ZuBBox2i;
using zupkg::fund::debug::ZuTextAreaFrame;
namespace winv = zupkg::fund::winv;

// Each test gives the dialogs its own answers and takes them away after.
class LumoMenus : public LumoTest {
protected:
    // The chooser is static, and the lambdas the tests install capture their local variables by
    // reference. It has to be cleared once the test body has ended, or a later dialog would call
    // into variables that are gone.
    void TearDown() override {
        ZuLumoFrame::setPathChooser(nullptr);
        LumoTest::TearDown();
    }
};

// Every item as "menu > submenu > label shortcut", in order; a separator is
// "-". With items, the item of each line too (none for a separator).
void dumpMenu(QMenu* menu, const std::string& path, std::vector<std::string>& out,
              std::vector<QAction*>* items = nullptr) {
    // Walks depth first and writes lines for leaves and separators; a submenu shows up just as
    // part of the path of its items. When items is given, both lists grow together, so index i
    // means the same entry in each.
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) {
            out.push_back(path + " > -");
            if (items != nullptr) items->push_back(nullptr);
            // The null pushed for a separator keeps the two lists the same length.
            continue;
        }
        const std::string label = path + " > " + item->text().toStdString();
        if (item->menu() != nullptr) {
            dumpMenu(item->menu(), label, out, items);
            continue;
        }
        std::string line = label;
        // PortableText gives the same spelling of a shortcut on each platform, such as
        // Ctrl+Shift+Y, so the expected lists can be plain strings.
        if (!item->shortcut().isEmpty())
            line += " " + item->shortcut().toString(QKeySequence::PortableText).toStdString();
        out.push_back(line);
        if (items != nullptr) items->push_back(item);
    }
}

// The item of that menu path ("window > sync"), searched by label in the
// menu bar; the sync item is found by either of its labels.
QAction* itemAt(QMainWindow* w, const std::vector<std::string>& path) {
    // Goes down one level per label and gives up with null as soon as a label is not found, so
    // callers can try another path or assert on the result.
    QList<QAction*> items = w->menuBar()->actions();
    QAction* found = nullptr;
    for (const std::string& label : path) {
        found = nullptr;
        for (QAction* item : items)
            if (item->text().toStdString() == label) found = item;
        if (found == nullptr) return nullptr;
        if (found->menu() != nullptr) items = found->menu()->actions();
    }
    return found;
}

QAction* syncItem(QMainWindow* w) {
    // The label shows the present state and changes when the item is triggered, so a fixed path
    // would find the item in one state and miss it in the other.
    QAction* on = itemAt(w, {"window", "sync", "syncOn"});
    return on != nullptr ? on : itemAt(w, {"window", "sync", "syncOff"});
}

// Flattens the whole menu bar from left to right into one list. Each entry of the bar must have a
// menu, since its pointer is used unchecked.
std::vector<std::string> menuTree(QMainWindow* w, std::vector<QAction*>* items = nullptr) {
    std::vector<std::string> out;
    for (QAction* entry : w->menuBar()->actions())
        dumpMenu(entry->menu(), entry->text().toStdString(), out, items);
    return out;
}

// The lines of the file, window and view menus in display order. Labels that follow a state are
// those of a fresh, unsynchronised window: syncOff, pseudoOff and markOff. A window created
// synchronised, or one whose items were triggered, does not match this list.
const std::vector<std::string> kFileAndWindow = {
    "file > open > mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, mpg, mp4, wmv, flv, ... Ctrl+O",
    "file > open > screen shot",
    "file > open > camera > 0",
    "file > open > camera > 1",
    "file > open > camera > 2",
    "file > open > camera > 3",
    "file > open > camera > 4",
    "file > open > clipboard",
    "file > save > mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, ... (display buffer) Ctrl+S",
    "file > save > mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, ... (memory buffer)",
    "file > save > mi: specified slices",
    "file > save > named raw",
    "file > save > sequential bmp",
    "file > save > animation gif",
    "file > save > clipboard",
    "file > info Ctrl+I",
    "file > print Ctrl+P",
    "file > -",
    "file > close Ctrl+C",
    "file > quit Ctrl+Del",
    "window > contrl panel Ctrl+L",
    "window > sync > syncOff Ctrl+Y",
    "window > sync > syncAll Ctrl+Shift+Y",
    "window > to front Ctrl+1",
    "window > align Ctrl+G",
    "window > setup Ctrl+0",
    "window > describe pixel",
    "window > crop > crop",
    "window > crop > uncrop Ctrl+U",
    "window > resize Ctrl+R",
    "window > image name Ctrl+N",
    "window > direction > X:Y:Z",
    "window > direction > X:Z:Y",
    "window > direction > Y:Z:X",
    "window > direction > -Y:Z:X",
    "window > direction > -X:Y:Z",
    "window > direction > X:-Y:Z",
    "window > rotation > Z +90",
    "window > rotation > Z -90",
    "window > rotation > Z 180",
    "view > pixel value Ctrl+V",
    "view > pseudoOff Ctrl+D",
    "view > set min/max",
    "view > inverse",
    "view > set cursor",
    "view > extract",
    "view > threshold",
    "view > convert > signed {byte, short, int} -> signed short",
    "view > convert > signed {byte, short, int} -> signed int",
    "view > convert > unsigned {byte, short, int} -> signed short",
    "view > convert > unsigned {byte, short, int} -> signed int",
    "view > convert > double -> int",
    "view > convert > double -> short",
    "view > convert > RGB 32bit -> Y (in YIQ) 16bit",
    "view > overlay mask",
    "view > markOff Ctrl+M",
};

// These lines belong between the view and help menus, so they are appended to the list above
// before the help line.
const std::vector<std::string> kEdit = {
    "edit > image process Ctrl+A",
    "edit > value edit",
    "edit > mask produce",
};

TEST_F(LumoMenus, TheMenuTreeWithTheEditMenuOnlyInEditMode) {
    for (bool edit : {false, true}) {
        // Edit mode is a static switch that is read while a window is being built. It is turned
        // off again right after, so it cannot leak into later windows, and the window just made
        // keeps its edit menu all the same.
        ZuLumoFrame::setEditMode(edit);
        ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
        ZuLumoFrame::setEditMode(false);
        std::vector<std::string> want = kFileAndWindow;
        if (edit) want.insert(want.end(), kEdit.begin(), kEdit.end());
        want.push_back("help > help Ctrl+Help");
        EXPECT_EQ(menuTree(w), want) << "edit mode " << edit;
        // The bar is checked on its own as well, because a menu without items would leave no line
        // in the tree.
        std::vector<std::string> bar;
        for (QAction* entry : w->menuBar()->actions())
            bar.push_back(entry->text().toStdString());
        const std::vector<std::string> menus =
            edit ? std::vector<std::string>{"file", "window", "view", "edit", "help"}
                 : std::vector<std::string>{"file", "window", "view", "help"};
        EXPECT_EQ(bar, menus);
    }
}

// The window made last.
ZuLumoFrame* newest() {
    // New windows go to the end of the list. If a command opened nothing, this returns an older
    // window, which is why callers first assert that the result is not the source window.
    return ZuLumoFrame::lumoFrameAt(ZuLumoFrame::lumoFrames()->size() - 1);
}

std::string titleOf(const QWidget* w) {
    return w->windowTitle().toStdString();
}

// Five triggers make one round. The type after trigger i is (i + 1) % 5: the first gives 1 with
// the label pseudo1, the fifth gives 0 with pseudoOff.
TEST_F(LumoMenus, PseudoColoursCycleBackToTheFirstSetter) {
    ZuLumoFrame* w = window(8, 8, 1, Depth::BP16, {0, 100, 200, 300});
    const auto original = w->getValueSetter();
    const std::string labels[] = {"pseudo1", "pseudo2", "pseudo3", "pseudo4", "pseudoOff"};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 5; ++i) {
            w->pseudoMI->trigger();
            EXPECT_EQ(w->pseudoMI->text().toStdString(), labels[i]);
            EXPECT_EQ(w->pseudoDisplayingType, (i + 1) % 5);
        }
        // Compares the shared pointers, so the setter must be the very object the window began
        // with and not a new one of the same kind. The second round shows that it is kept across
        // repeated cycles.
        EXPECT_EQ(w->getValueSetter(), original) << "round " << round;
    }
    // Two full rounds end at type 0, so the next triggers start again with the first and second
    // pseudo colour.
    w->pseudoMI->trigger();
    EXPECT_NE(dynamic_cast<winv::ZuPseudoColor1DisplayValueSetter*>(w->getValueSetter().get()), nullptr);
    w->pseudoMI->trigger();
    EXPECT_NE(dynamic_cast<winv::ZuPseudoColor2DisplayValueSetter*>(w->getValueSetter().get()), nullptr);
}

TEST_F(LumoMenus, DirectionAndRotationOpenTitledWindows) {
    // Three different sizes make a swapped axis visible: X:Z:Y turns 10 x 20 x 30 into 10 x 30 x
    // 20.
    ZuLumoFrame* w = ZuLumoFrame::create(volume(10, 20, 30, Depth::BP16, {1, 2, 3}), std::string("ct.mi"));
    w->dirXZYMI->trigger();
    ZuLumoFrame* turned = newest();
    ASSERT_NE(turned, w);
    EXPECT_EQ(turned->xsize(), 10);
    EXPECT_EQ(turned->ysize(), 30);
    EXPECT_EQ(turned->zsize(), 20);
    EXPECT_EQ(titleOf(turned), "LM" + std::to_string(turned->indexLM()) + ": ct.mi, X:Z:Y");
    // Rotates the source window, not the turned one, so X:Z:Y is absent from the new title. The
    // text rot follows the name without a space, hence ct.mirot.
    w->rot1MI->trigger();
    EXPECT_EQ(titleOf(newest()), "LM" + std::to_string(newest()->indexLM()) + ": ct.mirot, Z, +90");
}

// The values of a window's volume, x fastest.
std::vector<double> valuesOf(const ZuLumoFrame* w) {
    // Reads the stored volume and not the display, so value setters and clipping to a grey range
    // have no part in it. The order is that in which the tests hand their values to volume(), so
    // the result can be compared with an oracle's output directly.
    std::vector<double> out;
    const auto& v = w->varea->volume();
    for (int32_t z = 0; z < v->zsize(); ++z)
        for (int32_t y = 0; y < v->ysize(); ++y)
            for (int32_t x = 0; x < v->xsize(); ++x)
                out.push_back(v->getValue(x, y, z));
    return out;
}

// Reads the values as signed bytes and views the same bits as unsigned, so -128 stays -128 in the
// first two rows and becomes 128 in the last two. The rows come as signed to 16 bit, signed to 32
// bit, unsigned to 16 bit, unsigned to 32 bit; the test below relies on that order.
const char* kIntegerScript = R"(
import sys, numpy as np
a = np.array([int(float(t)) for t in open(sys.argv[1]).read().split()], dtype=np.int64).astype(np.int8)
u = a.view(np.uint8)
for b in (a.astype(np.int16), a.astype(np.int32), u.astype(np.int16), u.astype(np.int32)):
    print(' '.join(str(int(v)) for v in b))
)";

TEST_F(LumoMenus, SignedAndUnsignedConversionsMatchNumpy) {
    std::vector<double> bytes;
    // All 256 byte values, which exactly fill the 16 x 16 volume.
    for (int v = -128; v < 128; ++v)
        bytes.push_back(v);
    const std::vector<double> want = testsupport::runOracle(kIntegerScript, bytes);
    ASSERT_EQ(want.size(), 4 * bytes.size());
    ZuLumoFrame* w = ZuLumoFrame::create(volume(16, 16, 1, Depth::BP8, bytes), std::string("b"));
    struct Case {
        QAction* item;
        Depth depth;
    };
    // Must stay in the order of the script's output rows, because the loop takes the expected
    // values by position.
    const Case cases[] = {{w->convertSignedToShortMI, Depth::BP16},
                          {w->convertSignedToIntMI, Depth::BP32},
                          {w->convertUnsignedToShortMI, Depth::BP16},
                          {w->convertUnsignedToIntMI, Depth::BP32}};
    // Offset of the present case in the oracle's 1024 numbers: 0, 256, 512 and 768.
    size_t k = 0;
    for (const Case& c : cases) {
        c.item->trigger();
        ZuLumoFrame* made = newest();
        ASSERT_NE(made, w);
        // The depths alternate between 16 and 32 bit, so a command that opened no window would
        // leave the one from the previous case here and fail on its depth.
        EXPECT_EQ(made->depth(), c.depth);
        EXPECT_EQ(titleOf(made), "LM" + std::to_string(made->indexLM()) + ": b");
        const std::vector<double> got = valuesOf(made);
        EXPECT_EQ(got, std::vector<double>(want.begin() + long(k), want.begin() + long(k + bytes.size())))
            << c.item->text().toStdString();
        k += bytes.size();
    }
}

// The text of the report window with that title.
std::string reportText(const std::string& title) {
    // The titles carry the window number, so reports of different windows are kept apart. When
    // none is found, the returned sentence equals no real report, and the failed comparison then
    // names the missing title.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* frame = dynamic_cast<ZuTextAreaFrame*>(top);
        if (frame != nullptr && titleOf(frame) == title && frame->isVisible()) return frame->getText();
    }
    return "(no window " + title + ")";
}

// The first input number is the exponent aimed at, 3 for short and 8 for int; the rest are the
// values. The scale is n = top - trunc(log10(largest absolute value)). For 123.5 the logarithm is
// about 2.09, so n = 8 - 2 = 6 and the value becomes 123500000. The output is n followed by the
// scaled values.
const char* kDoubleScript = R"(
import sys, math, numpy as np
d = [float(t) for t in open(sys.argv[1]).read().split()]
top, vals = d[0], np.array(d[1:])
big = np.max(np.abs(vals))
k = int(math.trunc(math.log10(big))) if big > 0 else 0
n = int(top) - k
print(n, ' '.join(str(int(v)) for v in np.rint(vals * 10.0 ** n).astype(np.int64).astype(np.int32).astype(
    np.int16 if top == 3 else np.int32)))
)";

TEST_F(LumoMenus, DoubleConversionsScaleByTheLargestValueAndReportIt) {
    struct Case {
        std::vector<double> values;
        bool toShort;
        int32_t n;
    };
    // The last column is the expected scale n. The logarithm is cut towards zero, not rounded
    // down: for 0.5 it is about -0.3, which gives 0 and n = 3, while for 0.05 it is about -1.3,
    // which gives -1 and n = 3 + 1 = 4. With the latter, 0.0125 is stored as 125.
    const Case cases[] = {
        {{5.5, -1.25, 0.0, 2.0005}, true, 3},
        {{0.5, 0.25, -0.125, 0.0}, true, 3},
        {{0.05, -0.01, 0.0125, 0.0}, true, 4},
        // No logarithm of zero: the scale stays that of 1.
        {{0.0, 0.0, 0.0, 0.0}, true, 3},
        {{5.5, -1.25, 0.0, 2.0005}, false, 8},
        {{123.5, -0.5, 7.0, 1.0}, false, 6},
    };
    for (const Case& c : cases) {
        std::vector<double> input{c.toShort ? 3.0 : 8.0};
        input.insert(input.end(), c.values.begin(), c.values.end());
        const std::vector<double> want = testsupport::runOracle(kDoubleScript, input);
        ASSERT_EQ(want.size(), c.values.size() + 1);
        // Ties the hand-written n to the oracle's, so the report text further down can be built
        // from c.n.
        EXPECT_EQ(int32_t(want[0]), c.n);
        ZuLumoFrame* w = ZuLumoFrame::create(volume(2, 2, 1, Depth::BP64D, c.values), std::string("d"));
        (c.toShort ? w->convertDoubleToShortMI : w->convertDoubleToIntMI)->trigger();
        ZuLumoFrame* made = newest();
        ASSERT_NE(made, w);
        EXPECT_EQ(made->depth(), c.toShort ? Depth::BP16 : Depth::BP32);
        EXPECT_EQ(valuesOf(made), std::vector<double>(want.begin() + 1, want.end())) << c.values[0];
        const std::string kind = c.toShort ? "short" : "int";
        const std::string v = c.toShort ? "Vs" : "Vi";
        const std::string n = std::to_string(c.n);
        // The report belongs to the source window, so its title has the number of w and not of the
        // new window. The signs are fixed text in the expectation, which fits the cases here as
        // their n runs from 3 to 8; for n = 3 it reads Vs = Vd * 10^+3 and Vd = Vs * 10^-3.
        EXPECT_EQ(reportText("LM" + std::to_string(w->indexLM()) + ": convert : double -> " + kind),
                  "convert : double -> " + kind + "\n" + v + " = Vd * 10^+" + n + "\nVd = " + v + " * 10^-" +
                      n);
    }
}

// Red sits in the lowest byte, green in the middle and blue above it. Pure red 0x0000ff thus gives
// 0.299 * 255 = 76.245, stored as 76, while pure blue 0xff0000 gives 29. Reading the bytes the
// other way round would swap these two results.
const char* kLumaScript = R"(
import sys, numpy as np
v = np.array([int(float(t)) for t in open(sys.argv[1]).read().split()], dtype=np.int64)
r, g, b = v & 255, (v >> 8) & 255, (v >> 16) & 255
print(' '.join(str(int(x)) for x in np.rint(0.299 * r + 0.587 * g + 0.114 * b)))
)";

TEST_F(LumoMenus, RgbToLuminanceMatchesNumpy) {
    // Sixty mixed colours and the four added below make 64, the size of the 8 x 4 x 2 volume. For
    // i = 1 the parts are 37, 91 and 53, packed as 0x355b25. White and the pure colours check the
    // weights one by one. Two slices show that the conversion goes beyond the first.
    std::vector<double> colours;
    for (int i = 0; i < 60; ++i)
        colours.push_back(double((i * 37 % 256) | (i * 91 % 256) << 8 | (i * 53 % 256) << 16));
    colours.push_back(double(0xffffff));
    colours.push_back(double(0x0000ff));
    colours.push_back(double(0x00ff00));
    colours.push_back(double(0xff0000));
    const std::vector<double> want = testsupport::runOracle(kLumaScript, colours);
    ZuLumoFrame* w = ZuLumoFrame::create(volume(8, 4, 2, Depth::BP32, colours), std::string("rgb"));
    w->convertRGBToYMI->trigger();
    ZuLumoFrame* made = newest();
    ASSERT_NE(made, w);
    EXPECT_EQ(made->depth(), Depth::BP16);
    // This conversion does not pass the image name on: the title ends after the colon, although
    // the source is called rgb.
    EXPECT_EQ(titleOf(made), "LM" + std::to_string(made->indexLM()) + ": ");
    EXPECT_EQ(valuesOf(made), want);
}

TEST_F(LumoMenus, SequentialBmpWritesEverySliceOfTheClipBox) {
    testsupport::TempDir dir;
    ZuLumoFrame* w = window(20, 10, 3, Depth::BP16, {0, 40, 80, 120, 160, 200, 240, 17, 99});
    w->pseudoMI->trigger(); // colours, so that a swapped red and blue would show
    // Both corners belong to the box, so it is 11 - 2 + 1 = 10 wide and 8 - 3 + 1 = 6 high, the
    // size the pictures must have.
    w->varea->setClipBox(std::make_shared<ZuBBox2i>(2, 3, 11, 8));
    std::string asked;
    // Stands in for the file dialog and notes what it was asked. The answer is a folder with its
    // closing slash and the beginning of a file name; the save adds a slice number of five digits
    // and the extension, as in ct_00000.bmp.
    ZuLumoFrame::setPathChooser([&](const std::string& title, int32_t mode) {
        asked = title + "|" + std::to_string(mode);
        return ZuLumoFrame::PathPair{dir.path().string() + "/", "ct_"};
    });
    testing::internal::CaptureStderr();
    w->saveSBmpMI->trigger();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(asked, "LM" + std::to_string(w->indexLM()) + ": save, seq. bmp|1");
    // The save steps the window through its slices and leaves it on the last one.
    EXPECT_EQ(w->currentZ(), 2);
    for (int32_t z = 2; z >= 0; --z) {
        const std::string name = dir.file("ct_0000" + std::to_string(z) + ".bmp");
        EXPECT_NE(err.find("output : " + name + "\n"), std::string::npos) << err;
        const testsupport::PillowPicture p = testsupport::pillowPicture(name, "RGB");
        ASSERT_EQ(p.width, 10);
        ASSERT_EQ(p.height, 6);
        w->fixZ(z);
        // Refills the display of this slice through the window's present value setter, so the file
        // is compared with the pseudo colours and not with stored values.
        w->varea->setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
        // The picture starts at the corner of the clip box: its point 0,0 is the display's 2,3.
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(p.packed(size_t(y * 10 + x)), w->varea->getDisplayValue(x + 2, y + 3) & 0xffffff)
                    << name << " at " << x << "," << y;
    }
    // Numbering starts at 0, so three slices end at 00002.
    EXPECT_FALSE(std::filesystem::exists(dir.file("ct_00003.bmp")));

    // A cancelled dialog writes nothing, for the named raw file either.
    testsupport::TempDir none;
    ZuLumoFrame::setPathChooser([](const std::string&, int32_t) { return std::nullopt; });
    w->saveSBmpMI->trigger();
    w->saveRawMI->trigger();
    EXPECT_TRUE(std::filesystem::is_empty(none.path()));
}

TEST_F(LumoMenus, ClipboardOutAndBackInKeepsTheColours) {
    ZuLumoFrame* w = window(6, 5, 1, Depth::BP16, {0, 50, 100, 150, 200, 250, 30});
    // Grey would look the same with red and blue exchanged; the pseudo colours make such an
    // exchange visible on the way through the clipboard.
    w->pseudoMI->trigger();
    // An inclusive box of 4 x 3 points, which is also the size the pasted window must have.
    w->varea->setClipBox(std::make_shared<ZuBBox2i>(1, 1, 4, 3));
    w->clipboardSaveMI->trigger();
    w->clipboardOpenMI->trigger();
    ZuLumoFrame* pasted = newest();
    ASSERT_NE(pasted, w);
    EXPECT_EQ(titleOf(pasted), "LM" + std::to_string(pasted->indexLM()) + ": Clipboard");
    ASSERT_EQ(pasted->xsize(), 4);
    ASSERT_EQ(pasted->ysize(), 3);
    w->varea->setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
    // The pasted window stores the packed colours as its voxel values, so they are compared with
    // the source's display values, shifted by the box corner 1,1. The mask leaves out the top
    // byte.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pasted->varea->volume()->getValue(x, y, 0) & 0xffffff,
                      w->varea->getDisplayValue(x + 1, y + 1) & 0xffffff)
                << x << "," << y;
}

TEST_F(LumoMenus, AClipboardWithoutAnImageIsReportedAndTheWindowStays) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    QApplication::clipboard()->setText(QStringLiteral("no picture"));
    const int32_t before = ZuLumoFrame::lumoFrames()->size();
    windowtest::DebugCapture debug;
    testing::internal::CaptureStderr();
    w->clipboardOpenMI->trigger();
    const std::string err = testing::internal::GetCapturedStderr();
    // The report may go to the debug window or to stderr; either is enough, so both texts are
    // joined before the check.
    EXPECT_FALSE((debug.text() + err).empty());
    EXPECT_EQ(ZuLumoFrame::lumoFrames()->size(), before);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(LumoMenus, AScreenShotOpensAWindowOfTheWholeScreen) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    const int32_t before = ZuLumoFrame::lumoFrames()->size();
    w->screenShotMI->trigger();
    // The window hides itself at once, to be out of the picture, and the shot follows later from
    // the event loop. The test therefore waits for a new window instead of looking for it right
    // after the trigger.
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuLumoFrame::lumoFrames()->size() > before; }, 10000));
    ZuLumoFrame* shot = newest();
    EXPECT_EQ(titleOf(shot), "LM" + std::to_string(shot->indexLM()) + ": ScreenShot");
    // The shot has the size of the screen, so the test needs to run on a display of 1920 x 1080.
    EXPECT_EQ(shot->xsize(), 1920);
    EXPECT_EQ(shot->ysize(), 1080);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(LumoMenus, TheRoiButtonCentresABoxOnTheClick) {
    struct Case {
        int32_t x, y;
        ZuBBox2i want;
    };
    // With a size of 11 the box reaches 5 points to each side: a click at 50,20 gives 45..55 and
    // 15..25. At the low edge the start is held at 0 and the end still lies 10 further, so a click
    // at 3 gives 0..10 and not 0..8. At the high edge the end is cut: 98 gives 93..99, a box of 7
    // points.
    const Case cases[] = {{3, 3, {0, 0, 10, 10}}, {98, 98, {93, 93, 99, 99}}, {50, 20, {45, 15, 55, 25}}};
    for (const Case& c : cases) {
        ZuLumoFrame* w = window(100, 100, 1, Depth::BP16, {1});
        // The size and the click have to come before the button, which takes the box size from the
        // bar and the centre from the last click.
        w->contrl->roiBar->setValue(11);
        QTest::mouseClick(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, c.y));
        w->contrl->roi->click();
        const ZuBBox2i b = *w->varea->getClipBox();
        EXPECT_EQ(std::vector<int32_t>({b.x0, b.y0, b.x1, b.y1}),
                  std::vector<int32_t>({c.want.x0, c.want.y0, c.want.x1, c.want.y1}))
            << c.x << "," << c.y;
    }
}

TEST_F(LumoMenus, SyncAllSynchronisesEveryWindowThenNone) {
    ZuLumoFrame* a = ZuLumoFrame::create(volume(4, 4, 1, Depth::BP16, {1}), std::string("a"), true);
    ZuLumoFrame* b = ZuLumoFrame::create(volume(4, 4, 1, Depth::BP16, {1}), std::string("b"), false);
    ZuLumoFrame* c = ZuLumoFrame::create(volume(4, 4, 1, Depth::BP16, {1}), std::string("c"), false);
    // The windows start mixed, with a synchronised and the others not. The first trigger brings
    // them all on, whatever their own state was; the second, from a window that is now on, turns
    // them all off. The labels of the separate sync items must follow in both directions.
    b->syncAllMI->trigger();
    for (ZuLumoFrame* w : {a, b, c}) {
        EXPECT_TRUE(w->isSynchronized());
        EXPECT_EQ(syncItem(w)->text().toStdString(), "syncOn");
    }
    a->syncAllMI->trigger();
    for (ZuLumoFrame* w : {a, b, c}) {
        EXPECT_FALSE(w->isSynchronized());
        EXPECT_EQ(syncItem(w)->text().toStdString(), "syncOff");
    }
    // The window's own item acts on itself alone.
    syncItem(c)->trigger();
    EXPECT_TRUE(c->isSynchronized());
    EXPECT_FALSE(a->isSynchronized());
}

TEST_F(LumoMenus, PanelAndPrintPanelItemsToggle) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    // isHidden looks at the panel's own state and does not depend on whether its parent is on
    // screen, as isVisible would.
    EXPECT_TRUE(w->contrl->isHidden());
    w->contrlMI->trigger();
    EXPECT_FALSE(w->contrl->isHidden());
    w->contrlMI->trigger();
    EXPECT_TRUE(w->contrl->isHidden());
    EXPECT_FALSE(w->nameShown());
    w->imageNamePrintMI->trigger();
    EXPECT_TRUE(w->nameShown());
    // The starting mode is read and not assumed; one trigger moves on to the next mode.
    const int32_t mode = w->pixelValuePrintingType;
    w->pixelValuePrintMI->trigger();
    EXPECT_EQ(w->pixelValuePrintingType, mode + 1);
    EXPECT_FALSE(w->markOn);
    w->markMI->trigger();
    EXPECT_TRUE(w->markOn);
}

TEST_F(LumoMenus, PrintWritesTheWindowToAPdfFile) {
    testsupport::TempDir dir;
    const std::string pdf = dir.file("window.pdf");
    ZuLumoFrame* w = window(40, 30, 1, Depth::BP16, {0, 100, 200});
    // The print dialog is modal and holds up the trigger until it is closed, so the answer has to
    // be arranged beforehand. An ASSERT in the lambda ends the lambda and not the test.
    windowtest::answerModal([pdf](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(QString::fromStdString(pdf));
        // The dialog applies its own file field on accepting.
        for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
            if (field->objectName() == QStringLiteral("filename"))
                field->setText(QString::fromStdString(pdf));
        // accept is virtual, so the print dialog's own version runs even through the QDialog
        // pointer.
        static_cast<QDialog*>(dialog)->accept();
    });
    itemAt(w, {"file", "print"})->trigger();
    std::ifstream in(pdf, std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    // The file must have some content behind the signature; the size check comes first so that a
    // missing file fails here.
    ASSERT_GE(body.str().size(), 500u);
    EXPECT_EQ(body.str().substr(0, 5), "%PDF-");
    EXPECT_TRUE(w->isVisible());
}

} // namespace

namespace {

// A drag up and to the left leaves a reversed clip box: its files are those
// of the ordered box, not a failure.
TEST_F(LumoMenus, SequentialBmpOfAReversedBoxWritesTheOrderedBox) {
    testsupport::TempDir dir;
    ZuLumoFrame* w = window(20, 10, 2, Depth::BP16, {0, 40, 80, 120, 160, 200, 240, 17, 99});
    // The same corners as 2,3 and 11,8 but exchanged. Taken as they stand, the width would be 2 -
    // 11 + 1 = -8, so the save has to order them first.
    w->varea->setClipBox(std::make_shared<ZuBBox2i>(11, 8, 2, 3));
    ZuLumoFrame::setPathChooser([&](const std::string&, int32_t) {
        return ZuLumoFrame::PathPair{dir.path().string() + "/", "r_"};
    });
    testing::internal::CaptureStderr();
    w->saveSBmpMI->trigger();
    testing::internal::GetCapturedStderr();
    // File 1 is the last of the two slices, the one the save leaves the window on, so the display
    // can be compared without fixZ.
    const testsupport::PillowPicture p = testsupport::pillowPicture(dir.file("r_00001.bmp"), "RGB");
    ASSERT_EQ(p.width, 10);
    ASSERT_EQ(p.height, 6);
    w->varea->setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(p.packed(size_t(y * 10 + x)), w->varea->getDisplayValue(x + 2, y + 3) & 0xffffff);
}

} // namespace

namespace {

TEST_F(LumoMenus, FileDialogsAreTitledByWindowAndACancelDoesNothing) {
    ZuLumoFrame* w = window(4, 4, 2, Depth::BP16, {1, 2});
    const std::string lm = "LM" + std::to_string(w->indexLM());
    struct Case {
        std::vector<std::string> path;
        std::string title;
        int32_t mode;
    };
    const Case cases[] = {
        {{"file", "open", "mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, mpg, mp4, wmv, flv, ..."},
         lm + ": open",
         0},
        {{"file", "save", "mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, ... (display buffer)"},
         lm + ": save",
         1},
        {{"file", "save", "mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, ... (memory buffer)"},
         lm + ": save",
         1},
        {{"file", "save", "named raw"}, lm + ": save, raw file", 1},
        {{"file", "save", "sequential bmp"}, lm + ": save, seq. bmp", 1},
    };
    // The chooser is installed anew in each pass because it holds a reference to asked, which
    // lives for one pass.
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        ZuLumoFrame::setPathChooser([&](const std::string& title, int32_t mode) {
            asked.push_back(title + "|" + std::to_string(mode));
            return std::nullopt;
        });
        const int32_t windows = ZuLumoFrame::lumoFrames()->size();
        QAction* item = itemAt(w, c.path);
        ASSERT_NE(item, nullptr) << c.path.back();
        windowtest::DebugCapture debug;
        item->trigger();
        // The exact list also shows that the dialog was opened once and not twice. Mode 0 goes
        // with opening and mode 1 with the saves.
        EXPECT_EQ(asked, std::vector<std::string>{c.title + "|" + std::to_string(c.mode)});
        EXPECT_EQ(ZuLumoFrame::lumoFrames()->size(), windows);
        EXPECT_EQ(debug.text(), "") << c.title;
        // A sequential save that went ahead would have left the window on slice 1, so slice 0
        // shows that the cancel came before any stepping.
        EXPECT_EQ(w->currentZ(), 0) << c.title;
    }
}

} // namespace

namespace {

TEST_F(LumoMenus, UncropAndImageNameActOnEverySynchronisedWindow) {
    ZuLumoFrame* a = ZuLumoFrame::create(volume(30, 20, 1, Depth::BP16, {1}), std::string("a"), true);
    ZuLumoFrame* b = ZuLumoFrame::create(volume(30, 20, 1, Depth::BP16, {1}), std::string("b"), true);
    ZuLumoFrame* c = ZuLumoFrame::create(volume(30, 20, 1, Depth::BP16, {1}), std::string("c"), false);
    for (ZuLumoFrame* w : {a, b, c})
        w->varea->setClipBox(std::make_shared<ZuBBox2i>(5, 5, 9, 9));
    // Uncropping sets the box to the whole image, which for 30 x 20 means the inclusive corners
    // 0,0 and 29,19. It reaches b because both a and b are synchronised, and passes over c.
    itemAt(a, {"window", "crop", "uncrop"})->trigger();
    for (ZuLumoFrame* w : {a, b}) {
        const ZuBBox2i box = *w->varea->getClipBox();
        EXPECT_EQ(std::vector<int32_t>({box.x0, box.y0, box.x1, box.y1}),
                  std::vector<int32_t>({0, 0, 29, 19}));
    }
    EXPECT_EQ(c->varea->getClipBox()->x0, 5);
    // Only the window's own name type changes.
    a->imageNamePrintMI->trigger();
    EXPECT_EQ(a->imageNamePrintingType, 1);
    EXPECT_EQ(b->imageNamePrintingType, 0);
    EXPECT_TRUE(a->nameShown());
    EXPECT_FALSE(b->nameShown());
}

} // namespace

namespace {

TEST_F(LumoMenus, AFailingWriteIsReportedAndTheWindowStays) {
    ZuLumoFrame* w = window(4, 4, 2, Depth::BP16, {1, 2});
    // A folder that does not exist makes the first attempt to create a file fail, in both kinds of
    // save.
    ZuLumoFrame::setPathChooser([](const std::string&, int32_t) {
        return ZuLumoFrame::PathPair{"/nonexistent/folder/", "ct_"};
    });
    windowtest::DebugCapture debug;
    testing::internal::CaptureStderr();
    w->saveSBmpMI->trigger();
    w->saveRawMI->trigger();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string report = debug.text() + err;
    // The failure names the slice's file; the named raw file fails as well.
    EXPECT_NE(report.find("FileNotFound: /nonexistent/folder/ct_00000.bmp"), std::string::npos) << report;
    // The sequential save stops at the first slice that fails, so the second file is never named.
    EXPECT_EQ(report.find("ct_00001.bmp"), std::string::npos) << report;
    // The double underscore is right: the prefix ct_ brings one, and the raw name puts another
    // before the sizes 4, 4 and 2.
    EXPECT_NE(report.find("FileNotFound: /nonexistent/folder/ct__4_4_2_"), std::string::npos) << report;
    EXPECT_TRUE(w->isVisible());
    // The window goes on working.
    w->pseudoMI->trigger();
    EXPECT_EQ(w->pseudoMI->text().toStdString(), "pseudo1");
}

} // namespace

namespace {

TEST_F(LumoMenus, NamedRawHoldsEverySliceBigEndian) {
    testsupport::TempDir dir;
    ZuLumoFrame* w = window(4, 4, 2, Depth::BP16, {1, -2, 300, 4000, -5000});
    ZuLumoFrame::setPathChooser([&](const std::string&, int32_t) {
        return ZuLumoFrame::PathPair{dir.path().string() + "/", "ct"};
    });
    w->saveRawMI->trigger();
    // The name is built from the chosen prefix, the three sizes and further fields, so readers can
    // find the layout without a header in the file.
    std::ifstream in(dir.file("ct_4_4_2_S_B_0.raw"), std::ios::binary);
    ASSERT_TRUE(in.good()) << "files: " << std::distance(std::filesystem::directory_iterator(dir.path()), {});
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 4 * 4 * 2 = 32 voxels of two bytes each, with no header.
    ASSERT_EQ(bytes.size(), 64u);
    const std::vector<double> values = valuesOf(w);
    // Puts the high byte first: 300 is stored as 0x01 0x2c. The cast to 16 bits restores the sign,
    // so 0xff 0xfe reads as -2.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(int16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]), int16_t(values[i])) << i;
}

} // namespace

namespace {

TEST_F(LumoMenus, EveryItemAndControlHasACommand) {
    ZuLumoFrame::setEditMode(true);
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    ZuLumoFrame::setEditMode(false);
    // Every item of the menu tables, edit menu included, has its command.
    std::vector<QAction*> items;
    const std::vector<std::string> tree = menuTree(w, &items);
    std::vector<std::string> want = kFileAndWindow;
    want.insert(want.end(), kEdit.begin(), kEdit.end());
    want.push_back("help > help Ctrl+Help");
    // Has to hold before the loop: it proves that the walk found the full menu, so no item can
    // miss its check by being absent from the list.
    ASSERT_EQ(tree, want);
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] != nullptr) {
            EXPECT_TRUE(w->hasCommand(items[i])) << tree[i] << " has no command";
        }
    }
    // Controls of the panel go through the same command lookup as the menu items, though they are
    // no actions.
    for (QObject* control : std::initializer_list<QObject*>{w->contrl->syncBtn, w->contrl->uncrop,
                                                            w->contrl->roi, w->contrl->grgbCB})
        EXPECT_TRUE(w->hasCommand(control)) << control->metaObject()->className();
    // Anything else is no command.
    EXPECT_FALSE(w->hasCommand(w->contrl->zPosition));
    // Null must give a plain false, as must a control without a command.
    EXPECT_FALSE(w->hasCommand(nullptr));
}

TEST_F(LumoMenus, TheMemoryBufferSavesTheStoredValuesOfEverySlice) {
    testsupport::TempDir dir;
    // Signed 16-bit values a display would clip, over three slices.
    std::vector<double> values;
    // Spreads 90 different values over -30000 to 29999: the first is -30000, the second -22081.
    // All fit into 16 bits, so a difference after reading back comes from the save and not from
    // the input.
    for (int32_t i = 0; i < 6 * 5 * 3; ++i)
        values.push_back((i * 7919) % 60000 - 30000);
    ZuLumoFrame* w = window(6, 5, 3, Depth::BP16, values);
    // Four columns and two rows, corners included. The box limits x and y alone; all three slices
    // are to be saved.
    w->varea->setClipBox(std::make_shared<ZuBBox2i>(1, 2, 4, 3));
    // A middle slice is shown, so a save that took just the current slice, or one that moved the
    // window like the sequential save, would be noticed.
    w->fixZ(1);
    for (const std::string name : {"memory.mi", "memory.mi.gz"}) {
        std::string asked;
        ZuLumoFrame::setPathChooser([&](const std::string& title, int32_t mode) {
            asked = title + "|" + std::to_string(mode);
            return ZuLumoFrame::PathPair{dir.path().string() + "/", name};
        });
        windowtest::DebugCapture debug;
        itemAt(w, {"file", "save", "mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, ... (memory buffer)"})
            ->trigger();
        EXPECT_EQ(debug.text(), "") << name;
        EXPECT_EQ(asked, "LM" + std::to_string(w->indexLM()) + ": save|1");
        zupkg::fund::uimg::ZuUniversalImage back;
        // The file is read back through the library's own reader, which returns 1 on success.
        ASSERT_EQ(back.readVoxelsLocal(dir.file(name)), 1) << name;
        ASSERT_EQ(back.xsize(), 4);
        ASSERT_EQ(back.ysize(), 2);
        ASSERT_EQ(back.zsize(), 3);
        EXPECT_EQ(back.depth(), Depth::BP16);
        // Compared with the stored values at the box's offset 1,2. Large and negative numbers must
        // come back exactly, which display values would not allow.
        for (int32_t z = 0; z < 3; ++z)
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    ASSERT_EQ(back.getValue(x, y, z), w->getValue(x + 1, y + 2, z))
                        << name << " " << x << y << z;
    }
    // The gzipped file is the plain one in gzip's own container.
    const auto same = testsupport::runPython(
        "import gzip, sys\n"
        "print(gzip.decompress(open(sys.argv[1], 'rb').read()) == open(sys.argv[2], 'rb').read())\n",
        {dir.file("memory.mi.gz"), dir.file("memory.mi")});
    EXPECT_EQ(same.out, "True\n") << same.err;
    EXPECT_EQ(w->currentZ(), 1);
}

// The open text windows with that title.
std::vector<ZuTextAreaFrame*> textWindows(const std::string& title) {
    // Returns all matches and not just the first, so a test can tell one window from two with the
    // same title.
    std::vector<ZuTextAreaFrame*> found;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<ZuTextAreaFrame*>(top);
            t != nullptr && t->isVisible() && titleOf(t) == title)
            found.push_back(t);
    return found;
}

TEST_F(LumoMenus, HelpShowsTheViewersHelp) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    const std::string title = "LM" + std::to_string(w->indexLM()) + ": help";
    zupkg::tk::lumo::HelpLMF::message(0, "");
    itemAt(w, {"help", "help"})->trigger();
    const auto shown = textWindows(title);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->getText(), zupkg::tk::lumo::HelpLMF::message());
    EXPECT_NE(shown[0]->getText().find("● 名前"), std::string::npos);
    // Asked again, the same window comes to the front.
    itemAt(w, {"help", "help"})->trigger();
    // The lists hold pointers, so being equal means the very same window is still the single one;
    // neither a second nor a replacement was opened.
    EXPECT_EQ(textWindows(title), shown);
}

TEST_F(LumoMenus, ACameraThatCannotBeOpenedIsToldInAWindow) {
    // The real capture back end, on a camera number no test machine has.
    zupkg::tk::lumo::LMThreadForVideoPixels::setSourceFactory(nullptr);
    const char* mode = std::getenv("ZUVIDEO_PIXELS");
    // The text is copied because the pointer from getenv may no longer be valid once the variable
    // is removed. Later mode is just compared with null, to know whether there is something to
    // restore.
    const std::string saved = mode != nullptr ? mode : "";
    // A value set in the tester's environment could choose another way of reading video, so the
    // variable is removed while the test runs.
    unsetenv("ZUVIDEO_PIXELS");
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    const int32_t windows = ZuLumoFrame::lumoFrames()->size();
    const std::string title = "LM" + std::to_string(w->indexLM()) + ": camera 4";
    windowtest::DebugCapture debug;
    itemAt(w, {"file", "open", "camera", "4"})->trigger();
    // The message may come some time after the trigger, so the events are kept running for up to
    // 20 seconds until its window appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !textWindows(title).empty(); }, 20000)) << debug.text();
    const auto told = textWindows(title);
    ASSERT_EQ(told.size(), 1u);
    const std::string text = told[0]->getText();
    // Just the beginning is compared; the reason after the line break depends on the machine.
    EXPECT_EQ(text.rfind("Camera 4 (zuvideo_pixels_device_4) cannot be started:\n", 0), 0u) << text;
    // No viewer window opened for it; the report also went to the debug output.
    EXPECT_EQ(ZuLumoFrame::lumoFrames()->size(), windows);
    EXPECT_NE(debug.text().find("ZUVIDEO_PIXELS: OPENCV mode"), std::string::npos) << debug.text();
    if (mode != nullptr) setenv("ZUVIDEO_PIXELS", saved.c_str(), 1);
}

} // namespace
