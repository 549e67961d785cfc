// The viewer window's menu bar and its command hub, one table of item to
// command: file and window commands, depth conversions, pseudo colours,
// cameras, clipboard and screen shots.
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

#include "gui/Placement.hpp"
#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/bmp/ZuBmp.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/pixels/ZuPixelMacro.hpp"
#include "zupkg/fund/videop/ZuVideoPixelMacro.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/LMThreadForVideoPixels.hpp"

namespace zupkg::tk::lumo {

using fund::pixels::ZuMemoryPixelBufferm;
using fund::pixels::ZuPixelMacro;
using fund::voxels::ZuVoxelMacro;

namespace {

ZuLumoFrame::PathChooser& pathChooser() {
    // One chooser shared by all windows, made on first use and empty until setPathChooser fills
    // it.
    static ZuLumoFrame::PathChooser chooser;
    return chooser;
}

// An item with no shortcut, or with Ctrl (and the extra modifiers) plus key.
QAction* addItem(QMenu* menu, const char* label, QKeyCombination key = QKeyCombination()) {
    QAction* item = menu->addAction(QString::fromUtf8(label));
    // A default key combination carries Key_unknown, and a bare 0 counts as no key too. Otherwise
    // Ctrl is added to the modifiers given: Key_O becomes Ctrl+O, and Shift with Y becomes
    // Ctrl+Shift+Y.
    if (key.key() != Qt::Key_unknown && key.key() != Qt::Key(0))
        item->setShortcut(
            QKeySequence(QKeyCombination(key.keyboardModifiers() | Qt::ControlModifier, key.key())));
    return item;
}

// The directory as the dialog gave it, with its separator, then the name.
std::string joined(const std::string& directory, const std::string& name) {
    // Both "/a/" and "/a" with "b" give "/a/b". An empty directory gives the name alone, not a
    // path from the root.
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The inclusive box ordered and cut to the slice; empty when nothing is left.
fund::bbox::ZuBBox2i orderedInside(const fund::bbox::ZuBBox2i& b, int32_t xsize, int32_t ysize) {
    // Corners may come in either order. In a 100 x 200 slice, (90,5)-(10,300) becomes
    // (10,5)-(90,199). A box from x 120 to 150 becomes 120 to 99, a negative width, which callers
    // must raise to 0.
    return fund::bbox::ZuBBox2i(std::max(0, std::min(b.x0, b.x1)), std::max(0, std::min(b.y0, b.y1)),
                                std::min(xsize - 1, std::max(b.x0, b.x1)),
                                std::min(ysize - 1, std::max(b.y0, b.y1)));
}

} // namespace

void ZuLumoFrame::setPathChooser(PathChooser chooser) {
    // Replaces the chooser for every window; an empty one brings the dialog back.
    pathChooser() = std::move(chooser);
}

std::optional<ZuLumoFrame::PathPair> ZuLumoFrame::choosePath(const std::string& title, int32_t mode) {
    // A chooser that is set takes the place of the dialog entirely, even when it returns no path.
    if (pathChooser()) return pathChooser()(title, mode);
    return obtainPath(title, mode);
}

// --- the menu bar ---

void ZuLumoFrame::makeMenuBar() {
    // Collects the items this class must listen to itself. Items made with addItem directly are
    // left to the base; putting one of them here as well would connect it twice.
    std::vector<QAction*> own;
    // Use this for a new item that the base does not know, or its trigger will not reach the
    // command table.
    auto add = [&](QMenu* menu, const char* label, QKeyCombination key = QKeyCombination()) {
        QAction* item = addItem(menu, label, key);
        own.push_back(item);
        return item;
    };

    auto* file = new QMenu(QStringLiteral("file"), this);
    QMenu* open = file->addMenu(QStringLiteral("open"));
    openMI =
        addItem(open, "mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, mpg, mp4, wmv, flv, ...", Qt::Key_O);
    screenShotMI = add(open, "screen shot");
    QMenu* camera = open->addMenu(QStringLiteral("camera"));
    // The position in cameraMI is the camera number, and bindCommands relies on that when it ties
    // each item to openCamera.
    for (int32_t i = 0; i < CAMERA_NUMBER; ++i)
        cameraMI[static_cast<size_t>(i)] = add(camera, std::to_string(i).c_str());
    clipboardOpenMI = add(open, "clipboard");
    QMenu* save = file->addMenu(QStringLiteral("save"));
    saveMI = addItem(save, "mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, ... (display buffer)", Qt::Key_S);
    save2MI = add(save, "mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, ... (memory buffer)");
    saveSpecifiedZMIMI = add(save, "mi: specified slices");
    saveRawMI = add(save, "named raw");
    saveSBmpMI = add(save, "sequential bmp");
    saveAGifMI = add(save, "animation gif");
    clipboardSaveMI = add(save, "clipboard");
    infoMI = add(file, "info", Qt::Key_I);
    printMI = addItem(file, "print", Qt::Key_P);
    file->addSeparator();
    closeMI = addItem(file, "close", Qt::Key_C);
    quitMI = addItem(file, "quit", Qt::Key_Delete);

    auto* window = new QMenu(QStringLiteral("window"), this);
    contrlMI = add(window, "contrl panel", Qt::Key_L);
    QMenu* sync = window->addMenu(QStringLiteral("sync"));
    // The label is built from the present state, since the menu may be made for a window that is
    // already synchronised.
    syncMI = addItem(sync, LMController::syncLabel(isSynchronized()).c_str(), Qt::Key_Y);
    syncAllMI = add(sync, "syncAll", Qt::ShiftModifier | Qt::Key_Y);
    toFrontMI = addItem(window, "to front", Qt::Key_1);
    alignMI = addItem(window, "align", Qt::Key_G);
    setupMI = addItem(window, "setup", Qt::Key_0);
    pdescMI = add(window, "describe pixel");
    QMenu* crop = window->addMenu(QStringLiteral("crop"));
    cropMI = add(crop, "crop");
    uncropMI = add(crop, "uncrop", Qt::Key_U);
    resizerMI = add(window, "resize", Qt::Key_R);
    imageNamePrintMI = add(window, "image name", Qt::Key_N);
    QMenu* direction = window->addMenu(QStringLiteral("direction"));
    dirXYZMI = add(direction, "X:Y:Z");
    dirXZYMI = add(direction, "X:Z:Y");
    dirYZXMI = add(direction, "Y:Z:X");
    dirMYZXMI = add(direction, "-Y:Z:X");
    dirMXYZMI = add(direction, "-X:Y:Z");
    dirXMYZMI = add(direction, "X:-Y:Z");
    QMenu* rotation = window->addMenu(QStringLiteral("rotation"));
    rot1MI = add(rotation, "Z +90");
    rot2MI = add(rotation, "Z -90");
    rot3MI = add(rotation, "Z 180");

    auto* view = new QMenu(QStringLiteral("view"), this);
    pixelValuePrintMI = add(view, "pixel value", Qt::Key_V);
    pseudoMI = add(view, "pseudoOff", Qt::Key_D);
    minMaxValueSetterMI = add(view, "set min/max");
    inverseMI = add(view, "inverse");
    setCursorMI = add(view, "set cursor");
    extractMI = add(view, "extract");
    threshMI = add(view, "threshold");
    QMenu* convert = view->addMenu(QStringLiteral("convert"));
    convertSignedToShortMI = add(convert, "signed {byte, short, int} -> signed short");
    convertSignedToIntMI = add(convert, "signed {byte, short, int} -> signed int");
    convertUnsignedToShortMI = add(convert, "unsigned {byte, short, int} -> signed short");
    convertUnsignedToIntMI = add(convert, "unsigned {byte, short, int} -> signed int");
    convertDoubleToIntMI = add(convert, "double -> int");
    convertDoubleToShortMI = add(convert, "double -> short");
    convertRGBToYMI = add(convert, "RGB 32bit -> Y (in YIQ) 16bit");
    masklMI = add(view, "overlay mask");
    markMI = add(view, markOn ? "markOn" : "markOff", Qt::Key_M);

    // Stays null outside edit mode and is handed on as null below; bindCommands in turn skips
    // items that are null.
    QMenu* edit = nullptr;
    if (isEditMode()) {
        edit = new QMenu(QStringLiteral("edit"), this);
        imageProcessMI = add(edit, "image process", Qt::Key_A);
        valueEditMI = add(edit, "value edit");
        maskProduceMI = add(edit, "mask produce");
    }

    auto* help = new QMenu(QStringLiteral("help"), this);
    helpMI = addItem(help, "help", Qt::Key_Help);

    // The order in this list is the order in the menu bar.
    setMenusToMenuBar({file, window, view, edit, help});
    // The base listens to its own items (open, save, print, close, quit,
    // help, sync, align, to front, setup).
    for (QAction* item : own)
        listenTo(item);
    // Last, because the table copies the item pointers: an item created after this point would
    // have no command.
    bindCommands();
}

// --- the command hub ---

void ZuLumoFrame::bindCommands() {
    // Emptied first because emplace does not replace an entry, so a second call would otherwise
    // keep old commands beside the new.
    commands_.clear();
    // The window number is read when a command runs, not when the table is built, so titles follow
    // a later change of it.
    const auto lm = [this] { return "LM" + std::to_string(indexLM_); };
    // Makes one command for each direction or rotation. The suffix is kept as a bare pointer, so
    // it must be a string literal or something else that outlives the table; the image name is
    // read when the command runs.
    const auto turn = [this](int32_t mode, const char* suffix) {
        return [this, mode, suffix] { transformLMWindow(mode, imageName + suffix); };
    };
    // One row for each source, menu items and control panel widgets alike. To add a command,
    // create its item before bindCommands runs and add a row here.
    const std::pair<QObject*, Command> table[] = {
        // file
        {openMI,
         [this, lm] {
             // No path means that the user backed out, and nothing is done. Mode 0 goes with
             // opening and mode 1 with the saves.
             if (auto path = choosePath(lm() + ": open", 0)) openFile((*path)[0], (*path)[1]);
         }},
        {screenShotMI, [this] { screenShot(); }},
        {clipboardOpenMI, [this] { clipboardOpen(); }},
        {saveMI,
         [this, lm] {
             // Writes the colours as displayed, for the current slice only.
             if (auto path = choosePath(lm() + ": save", 1)) saveFile((*path)[0], (*path)[1]);
         }},
        {save2MI,
         [this, lm] {
             // Writes the stored voxel values of every slice at the volume's own depth, not the
             // display colours.
             if (auto path = choosePath(lm() + ": save", 1)) save2File((*path)[0], (*path)[1]);
         }},
        {saveSpecifiedZMIMI, [this] { openSpecifiedZSaver(); }},
        {saveRawMI,
         [this, lm] {
             // Both folder and name must be there before anything is written.
             auto path = choosePath(lm() + ": save, raw file", 1);
             if (path && !(*path)[0].empty() && !(*path)[1].empty())
                 fund::nraw::ZuNamedRaw::writeRaw(area("named raw"), joined((*path)[0], (*path)[1]));
         }},
        {saveSBmpMI,
         [this, lm] {
             // The chosen name is only a prefix: "scan" leads to scan00000.bmp, scan00001.bmp and
             // so on.
             if (auto path = choosePath(lm() + ": save, seq. bmp", 1))
                 saveSequentialBmp(joined((*path)[0], (*path)[1]));
         }},
        {saveAGifMI, [this] { openAGifSaver(); }},
        {clipboardSaveMI, [this] { clipboardSave(); }},
        {infoMI, [this] { openInfoHandler(); }},
        {printMI, [this] { printFrame(); }},
        {closeMI, [this] { closeFrame(); }},
        {quitMI, [this] { quitFrame(); }},
        // window
        {contrlMI, [this] { toggleControlPanel(); }},
        {syncMI, [this] { setSynchronization(!isSynchronized()); }},
        {syncAllMI,
         [this] {
             // Through each window's own setter, so that every label follows.
             const bool on = !isSynchronizedAll();
             // The target state was fixed before this loop. Asking again inside it would see the
             // windows already switched and could turn the rest the other way.
             for (int32_t i = 0; i < frameGroup->size(); ++i)
                 if (ZuLumoFrame* w = memberAt(i)) w->setSynchronization(on);
         }},
        {toFrontMI, [this] { toFrontFrames(); }},
        {alignMI, [this] { alignFrames(); }},
        {setupMI,
         [this] {
             // This must come before the loop, which gives each window back its own state only to
             // refresh the label.
             setupFrames();
             // The set-up synchronised every window: their labels follow.
             for (int32_t i = 0; i < frameGroup->size(); ++i)
                 if (ZuLumoFrame* w = memberAt(i)) w->setSynchronization(w->isSynchronized());
         }},
        {pdescMI, [this] { openPixelDescriptor(); }},
        {cropMI, [this] { openCropper(); }},
        {uncropMI, [this] { uncropMenu(); }},
        {resizerMI, [this] { openResizer(); }},
        {imageNamePrintMI, [this] { printImageName(); }},
        {dirXYZMI, turn(0, ", X:Y:Z")},
        {dirXZYMI, turn(11, ", X:Z:Y")},
        {dirYZXMI, turn(12, ", Y:Z:X")},
        {dirMYZXMI, turn(13, ", -Y:Z:X")},
        {dirMXYZMI, turn(14, ", -X:Y:Z")},
        {dirXMYZMI, turn(16, ", X:-Y:Z")},
        {rot1MI, turn(27, "rot, Z, +90")},
        {rot2MI, turn(28, "rot, Z, -90")},
        {rot3MI, turn(29, "rot, Z, 180")},
        // view
        {pixelValuePrintMI,
         [this] {
             // The counter moves first, since both calls below read it. The text is then set
             // before the layout shows the label, and the window is fitted last.
             ++pixelValuePrintingType;
             printValue();
             relayoutPrintPanel();
             adjustSize();
         }},
        {pseudoMI, [this] { pseudoColor(); }},
        {minMaxValueSetterMI, [this] { openMinMaxValueSetter(); }},
        {inverseMI, [this] { inverse(); }},
        {setCursorMI, [this] { openCursorSetter(); }},
        {extractMI, [this] { openValueExtractor(); }},
        {threshMI, [this] { openThresholder(); }},
        {convertSignedToShortMI, [this] { convertToInteger(Depth::BP16, false); }},
        {convertSignedToIntMI, [this] { convertToInteger(Depth::BP32, false); }},
        {convertUnsignedToShortMI, [this] { convertToInteger(Depth::BP16, true); }},
        {convertUnsignedToIntMI, [this] { convertToInteger(Depth::BP32, true); }},
        {convertDoubleToIntMI, [this] { convertDoubleToInteger(Depth::BP32); }},
        {convertDoubleToShortMI, [this] { convertDoubleToInteger(Depth::BP16); }},
        {convertRGBToYMI, [this] { convertRGBToY(); }},
        {masklMI, [this] { openMaskOverlayer(); }},
        {markMI,
         [this] {
             // printValue changes the menu label to the new state, and the flush adds the marks or
             // draws the slice without them.
             markOn = !markOn;
             printValue();
             flush();
         }},
        // edit (absent outside edit mode)
        {imageProcessMI, [this] { showImageProcessor(); }},
        {valueEditMI, [this] { openValueEditor(); }},
        {maskProduceMI, [this] { openMaskProducer(); }},
        // help
        {helpMI, [this, lm] { showHelp(lm() + ": help", HelpLMF::message()); }},
        // the control panel
        {contrl->syncBtn, [this] { setSynchronization(!isSynchronized()); }},
        {contrl->uncrop, [this] { uncrop(); }},
        {contrl->roi, [this] { regionOfInterest(); }},
        {contrl->grgbCB, [this] { selectBand(contrl->grgbCB->currentText().toStdString()); }},
    };
    // Items that were not created, such as those of the edit menu, are passed over. Should a
    // source occur twice, the first row holds.
    for (const auto& [item, command] : table)
        if (item != nullptr) commands_.emplace(item, command);
    // The number is captured by value, so each command keeps its own camera after the loop has
    // ended.
    for (int32_t i = 0; i < CAMERA_NUMBER; ++i)
        commands_.emplace(cameraMI[static_cast<size_t>(i)], [this, i] { openCamera(i); });
}

bool ZuLumoFrame::hasCommand(const QObject* source) const {
    // Only looks the source up, so a caller can ask without running anything.
    return source != nullptr && commands_.count(source) != 0;
}

void ZuLumoFrame::do_actionPerformed(QObject* source) {
    if (source == nullptr) return;
    // A source without a command is ignored, not reported. Exceptions from the command pass
    // through here; actionPerformed is the caller that guards against them.
    const auto found = commands_.find(source);
    if (found != commands_.end()) found->second();
}

void ZuLumoFrame::uncropMenu() {
    if (isSynchronized()) {
        // Each synchronised window restores the full slice by its own size, so windows of
        // different sizes are each shown whole.
        for (int32_t i = 0; i < frameGroup->size(); ++i) {
            ZuLumoFrame* w = memberAt(i);
            if (w != nullptr && w->isSynchronized()) w->uncropLocal();
        }
    } else {
        uncropLocal();
    }
    printValue();
}

void ZuLumoFrame::printImageName() {
    ++imageNamePrintingType;
    for (int32_t i = 0; i < frameGroup->size(); ++i) {
        ZuLumoFrame* w = memberAt(i);
        // This window is laid out again in any case; another one only when both it and this window
        // are synchronised.
        if (w == nullptr || (w != this && !(isSynchronized() && w->isSynchronized()))) continue;
        w->relayoutPrintPanel();
        w->adjustSize();
    }
}

namespace {

// The failure's own message, then that of each cause, one a line.
std::string messagesOf(const jsem::Failure& failure) {
    std::string text;
    // Follows the chain from the failure to its deepest cause. One without a message is given by
    // its type name, so no line is left blank for it.
    for (const jsem::Failure* f = &failure; f != nullptr; f = f->cause().get())
        text += f->message().value_or(f->typeName()) + "\n";
    return text;
}

} // namespace

void ZuLumoFrame::openCamera(int32_t number) {
    const std::string name = fund::videop::ZuVideoPixelMacro::composeVideoName(number);
    // The failure report may come after this window has been closed. The guarded pointer then
    // reads null instead of pointing at a deleted window.
    QPointer<ZuLumoFrame> self(this);
    // Built now and captured by value, so that the report does not need this window to make its
    // title.
    const std::string title = "LM" + std::to_string(indexLM_) + ": camera " + std::to_string(number);
    // The thread opens the camera and its window; a camera that cannot be
    // opened is told to the user in a window of its own.
    LMThreadForVideoPixels::start(name, [self, number, name, title](const jsem::Failure& failure) {
        // The report stands in its own window, so it can be shown even if this one is gone.
        auto* shown = fund::debug::ZuTextAreaFrame::create(title,
                                                           "Camera " + std::to_string(number) + " (" + name +
                                                               ") cannot be started:\n" + messagesOf(failure),
                                                           std::string("Fc"));
        gui::placeRelativeTo(shown, self.data());
    });
}

// --- window commands ---

void ZuLumoFrame::toggleControlPanel() {
    // The flag is turned before it is applied, and the window then shrinks or grows to fit what is
    // visible.
    contrlOn = !contrlOn;
    contrl->setVisible(contrlOn);
    adjustSize();
}

// --- view commands ---

void ZuLumoFrame::pseudoColor() {
    ZuVoxelArea& a = area("pseudo colour");
    // Steps through 0, 1, 2, 3, 4 and back to 0, where 0 is the ordinary display.
    pseudoDisplayingType = (pseudoDisplayingType + 1) % 5;
    // Kept from the first call on. Saving again at each step would store a pseudo colour setter
    // and lose the one to return to.
    if (!savedPseudoSetter) savedPseudoSetter = a.getValueSetter();
    // A fresh array holding the grey bars' present values, separate from minMaxDisplay_. Type 1 is
    // built without it.
    auto range = std::make_shared<std::vector<int32_t>>(
        std::vector<int32_t>{contrl->grgb[0]->contBar1->value(), contrl->grgb[0]->contBar2->value()});
    std::shared_ptr<fund::winv::ZuValueSetter> setter;
    switch (pseudoDisplayingType) {
    case 1:
        setter = std::make_shared<fund::winv::ZuPseudoColor1DisplayValueSetter>();
        break;
    case 2:
        setter = std::make_shared<fund::winv::ZuPseudoColor2DisplayValueSetter>(range);
        break;
    case 3:
        setter = std::make_shared<fund::winv::ZuPseudoColor3DisplayValueSetter>(range);
        break;
    case 4:
        setter = std::make_shared<fund::winv::ZuPseudoColor4DisplayValueSetter>(range);
        break;
    default:
        // Back at 0 the saved setter itself is put in place, not a new one, so it comes back with
        // the state it holds.
        setter = savedPseudoSetter;
        break;
    }
    pseudoMI->setText(pseudoDisplayingType == 0 ? QStringLiteral("pseudoOff")
                                                : QStringLiteral("pseudo%1").arg(pseudoDisplayingType));
    // The setter must be in place before the flush, which fills the display buffers through it.
    a.setValueSetter(setter);
    flush();
}

namespace {

// A window of its own grey range over a freshly converted image.
ZuLumoFrame* greyWindow(std::shared_ptr<fund::voxels::ZuVoxels> image, const std::string& title) {
    // Built from the converted image rather than taken from the source window, whose range need
    // not suit the new values. The image must not be null, as it is dereferenced here.
    auto setter = std::make_shared<fund::winv::ZuNormalizedGrayDisplayValueSetter>(*image);
    return ZuLumoFrame::create(std::make_unique<ZuVoxelArea>(image, setter), title, nullptr, std::nullopt,
                               std::nullopt, false, true);
}

} // namespace

ZuLumoFrame* ZuLumoFrame::convertToInteger(Depth depth, bool unsignedValues) {
    // The whole volume is converted, not just the clip box or the current slice, and the source is
    // only read.
    const Volume& source = area("convert").volume();
    auto made =
        std::make_shared<fund::mi::ZuMappedImage>(source->xsize(), source->ysize(), source->zsize(), depth);
    // The two ways differ only in how the source is read: through an unsigned view of it, or
    // directly. The copy into the new depth is the same.
    if (unsignedValues)
        ZuVoxelMacro::copyVoxels(fund::voxels::ZuUnsignedVoxels(source), *made);
    else
        ZuVoxelMacro::copyVoxels(*source, *made);
    return greyWindow(made, imageName);
}

ZuLumoFrame* ZuLumoFrame::convertDoubleToInteger(Depth depth) {
    const ZuVoxelArea& source = area("convert");
    const bool toShort = depth == Depth::BP16;
    const int32_t xs = source.xsize(), ys = source.ysize(), zs = source.zsize();
    // The scale depends on the largest magnitude in the whole volume, so every voxel is read once
    // before any is converted. A NaN leaves the maximum as it was, since comparing with it is
    // false.
    double largest = 0.0;
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                largest = std::max(largest, std::fabs(source.getDoubleValue(x, y, z)));
    // An all-zero image has no logarithm: its scale is that of 1.
    const int32_t k = largest > 0.0 ? jsem::d2i(std::trunc(std::log10(largest))) : 0;
    // Picks the power of ten that keeps digits yet fits the depth. For a largest value of 250, k
    // is 2: short gets n = 1 and stores 2500, int gets n = 6 and stores 250000000. Scaled values
    // stay within 10^4 for short and 10^9 for int, inside both types' limits.
    const int32_t n = (toShort ? 3 : 8) - k;
    const std::string kind = toShort ? "short" : "int";
    const std::string v = toShort ? "Vs" : "Vi";
    // The new window shows scaled integers, so this text gives the user the factor needed to get
    // back to the original values.
    fund::debug::ZuTextAreaFrame::create("LM" + std::to_string(indexLM_) + ": convert : double -> " + kind,
                                         "convert : double -> " + kind + "\n" + v + " = Vd * 10^+" +
                                             std::to_string(n) + "\nVd = " + v + " * 10^-" +
                                             std::to_string(n),
                                         std::string("Fc"));
    auto made = std::make_shared<fund::voxels::ZuMemoryVoxelBufferm>(xs, ys, zs, depth);
    const double scale = std::pow(10.0, n);
    // A second pass over the volume, now with the scale known. In the default rounding mode
    // nearbyint takes halves to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                made->setValue(x, y, z, jsem::d2i(std::nearbyint(source.getDoubleValue(x, y, z) * scale)));
    return greyWindow(made, imageName);
}

ZuLumoFrame* ZuLumoFrame::convertRGBToY() {
    const ZuVoxelArea& source = area("convert");
    auto made = std::make_shared<fund::mi::ZuMappedImage>(source.xsize(), source.ysize(), source.zsize(),
                                                          Depth::BP16);
    // Each packed colour becomes a single brightness value, so the result needs 16 bits a voxel
    // where the source has 32.
    for (int32_t z = 0; z < source.zsize(); ++z)
        for (int32_t y = 0; y < source.ysize(); ++y)
            for (int32_t x = 0; x < source.xsize(); ++x)
                made->setValue(x, y, z, ZuVoxelMacro::int2y(source.getValue(x, y, z)));
    return create(made, std::string());
}

// --- files, clipboard, screen ---

namespace {

// The current slice's display colours of box (inside the slice) into out at
// (x - x0, y - y0): row copies where out keeps packed colours, else by pixel.
void copyShown(ZuVoxelArea& a, const fund::bbox::ZuBBox2i& b, fund::voxels::ZuVoxels& out) {
    // Filled again on each call, because saveSequentialBmp changes the slice just before it and
    // does not refresh the window in between.
    a.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
    const std::vector<uint32_t>& shown = a.displayBuffer();
    const int32_t width = b.x1 - b.x0 + 1;
    // A box with no width has nothing to copy, and the count for copy_n must not be negative. An
    // empty height needs no test, since the row loops do not run.
    if (width <= 0) return;
    const auto direct = out.directVoxels();
    // Index of the last pixel that will be read. In a slice 512 wide, a box ending at (99,49)
    // needs 49 * 512 + 99 = 25187, which must lie below the buffer's size.
    const size_t need =
        static_cast<size_t>(b.y1) * static_cast<size_t>(a.xsize()) + static_cast<size_t>(b.x1);
    // Rows can be copied whole only when the target offers its memory and keeps 32-bit pixels,
    // like the display buffer. Anything else takes the slower loop at the end.
    if (direct && direct->depth == ZuLumoFrame::Depth::BP32 && need < shown.size()) {
        auto* rows = static_cast<uint32_t*>(direct->data);
        // The two sides step differently: the source by the full slice width, the target by its
        // own row length, which need not equal the box's width.
        for (int32_t y = b.y0; y <= b.y1; ++y)
            std::copy_n(shown.data() + static_cast<size_t>(y) * static_cast<size_t>(a.xsize()) +
                            static_cast<size_t>(b.x0),
                        width, rows + static_cast<size_t>(y - b.y0) * static_cast<size_t>(direct->rowLength));
        return;
    }
    for (int32_t y = b.y0; y <= b.y1; ++y)
        for (int32_t x = b.x0; x <= b.x1; ++x)
            out.setValue(x - b.x0, y - b.y0, 0, a.getDisplayValue(x, y));
}

} // namespace

std::shared_ptr<ZuMemoryPixelBufferm> ZuLumoFrame::displayedPixels() {
    ZuVoxelArea& a = area("the display colours");
    const fund::bbox::ZuBBox2i b = orderedInside(*a.getClipBox(), a.xsize(), a.ysize());
    // A box wholly outside the slice has a negative width or height; raising it to 0 gives an
    // empty image.
    auto out = std::make_shared<ZuMemoryPixelBufferm>(std::max(0, b.x1 - b.x0 + 1),
                                                      std::max(0, b.y1 - b.y0 + 1), Depth::BP32);
    copyShown(a, b, *out);
    return out;
}

void ZuLumoFrame::saveSequentialBmp(const std::string& prefix) {
    ZuVoxelArea& a = area("sequential bmp");
    // Taken once before the loop, so every file has the same width and height.
    const fund::bbox::ZuBBox2i b = orderedInside(*a.getClipBox(), a.xsize(), a.ysize());
    for (int32_t z = 0; z < a.zsize(); ++z) {
        // Moves the area alone, not the window: no other synchronised window follows and the print
        // panel is not updated at each slice.
        a.fixZ(z);
        fund::bmp::ZuBmp bmp(std::max(0, b.x1 - b.x0 + 1), std::max(0, b.y1 - b.y0 + 1), Depth::BP32);
        copyShown(a, b, bmp);
        // Five digits with leading zeros keep the files in slice order when sorted by name. The
        // array has room for the ten digits of the largest int32 and the end mark.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(z));
        const std::string name = prefix + digits + ".bmp";
        std::cerr << "output : " << name << std::endl;
        bmp.writeVoxels(name);
    }
}

void ZuLumoFrame::clipboardSave() {
    // Takes what displayedPixels gives: the clip box of the current slice in its display colours.
    ZuPixelMacro::copyImageToClipboard(ZuPixelMacro::toImage(*displayedPixels(), this));
}

ZuLumoFrame* ZuLumoFrame::clipboardOpen() {
    QImage image = ZuPixelMacro::pasteImageFromClipboard();
    // Tested before the conversion, so an empty clipboard or one that holds only text opens no
    // window.
    if (image.isNull()) throw jsem::IOError("The clipboard holds no image");
    return create(ZuPixelMacro::toPixels(image), std::string("Clipboard"));
}

void ZuLumoFrame::screenShot() {
    // The window hides itself so that it is not in the picture. The capture waits half a second
    // for the screen to be redrawn, and the window returns half a second after that.
    hide();
    QPointer<ZuLumoFrame> self(this);
    // The waits run on timers: the GUI thread never sleeps.
    QTimer::singleShot(500, this, [self] {
        // The window may have been closed during the wait.
        if (!self) return;
        // A failed capture gives the window back all the same, empty-handed.
        std::shared_ptr<ZuMemoryPixelBufferm> pixels;
        // The guard surrounds the capture alone. After a failure pixels stays null and the code
        // goes on to the second timer, which shows the window again.
        guarded([&] {
            QScreen* screen = QGuiApplication::primaryScreen();
            if (screen == nullptr) throw jsem::IOError("No screen to capture");
            // Window id 0 stands for the whole screen, not for one window.
            QImage shot = screen->grabWindow(0).toImage();
            if (shot.isNull()) throw jsem::IOError("The screen capture failed");
            pixels = ZuPixelMacro::toPixels(shot);
        });
        // The image is captured by value, so it lives until this timer fires. With the window as
        // context, the timer is dropped if the window is destroyed first.
        QTimer::singleShot(500, self.data(), [self, pixels] {
            if (!self) return;
            // Shown before the new window is created, so a failure there cannot leave this one
            // hidden.
            self->show();
            if (pixels) guarded([&] { create(pixels, std::string("ScreenShot")); });
        });
    });
}

} // namespace zupkg::tk::lumo
