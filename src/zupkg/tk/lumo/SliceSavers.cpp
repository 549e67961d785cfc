/*
 * Copies a range of slices, chosen with two spinners, into a ZuMappedImage and writes that image
 * to a file. AGifSaver steps the viewer's area through the slices and collects the display values,
 * while SpecifiedZSaver reads the stored values by position and leaves the current slice alone.
 * Each create builds its window on the GUI thread. AGifSaver::saveFile raises its failures for the
 * caller to report, whereas SpecifiedZSaver::saveFile reports them itself and closes the window
 * only after success.
 */
#include "zupkg/tk/lumo/SliceSavers.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

#include "gui/Application.hpp"
#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/tk/lumo/ToolFields.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"
#include "zupkg/tk/lumo/ToolFailures.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

namespace {

using fund::io::ZuIOMacro;

const char* const GIF_HELP[] = {
    "Animation Gif 形式で保存する．",
    "z0    : 最初のスライス",
    "z1    : 最後のスライス",
    "delay : スライス間隔の時間 [ms]",
    "loop  : ループ回数．0 を指定すると無限に繰り返す．",
    "file  : Gif ファイル名を指定する．",
    "  saving ; 画像を保存中ですのでお待ち下さい．",
    "  saved  ; 画像を保存し終わりました．",
};

QSpinBox* sliceSpinner(int32_t zsize, int32_t start) {
    auto* s = new QSpinBox;
    // The range must be set before the value, because QSpinBox limits a value to its current
    // range, 0..99 by default: a start of 150 would become 99. An empty volume gives the range
    // 0..0, and its start of -1 becomes 0.
    s->setRange(0, std::max(0, zsize - 1));
    s->setValue(start);
    return s;
}

void checkRange(const char* who, int32_t z0, int32_t z1) {
    // Equal ends pass and mean a single slice.
    if (z1 < z0)
        throw jsem::InvalidArgument(std::string(who) + ": z1=" + std::to_string(z1) +
                                    " lies before z0=" + std::to_string(z0));
}


} // namespace

std::string joinPath(const std::string& directory, const std::string& name) {
    // An empty directory gives the bare name, a relative path; adding a separator would turn it
    // into a path from the root. A final '/' is accepted besides the platform's separator.
    if (directory.empty() || directory.back() == '/' || directory.ends_with(ZuIOMacro::FSEP))
        return directory + name;
    return directory + ZuIOMacro::FSEP + name;
}

// --- animated GIF ---

AGifSaver* AGifSaver::create(ZuLumoFrame& lmf) {
    // Widgets need an application object, so it has to exist before the window is built.
    gui::ensureApplication();
    AGifSaver* made = nullptr;
    gui::runOnGuiThread([&] {
        // Owned here until makeFrame has finished, so that a failure in it deletes the half-made
        // window; release then lets the pointer outlive this block.
        std::unique_ptr<AGifSaver> f(newFrame<AGifSaver>(lmf));
        f->makeFrame(std::string("Fs-cH"));
        made = f.release();
    });
    return made;
}

AGifSaver::AGifSaver(ZuLumoFrame& frame)
    : ZuSimpleFrame("LM" + std::to_string(frame.indexLM()) + ": animation gif"), lmf(&frame) {
    const int32_t zsize = frame.displayArea("animation gif").zsize();
    z0Spn = sliceSpinner(zsize, 0);
    z1Spn = sliceSpinner(zsize, zsize - 1);
    delayTimeTF = new QLineEdit(QStringLiteral("10"));
    loopTF = new QLineEdit(QStringLiteral("0"));
    monitor = new QLabel;
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    const auto label = [](const char* t) { return new QLabel(QString::fromUtf8(t)); };
    // The widgets are made without a parent; adding them to the grid makes them children of the
    // panel.
    QWidget* cells[3][4] = {{label("z0="), z0Spn, label("z1="), z1Spn},
                            {label("delay="), delayTimeTF, label("loop="), loopTF},
                            {label(""), label(""), label(""), monitor}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            grid->addWidget(cells[r][c], r, c);
    setCentralWidget(panel);
    std::string help;
    for (const char* line : GIF_HELP)
        help += (help.empty() ? "" : ZuIOMacro::LSEP) + line;
    setHelpTitleMessage(title() + ", help", help);
}

AGifSaver::~AGifSaver() {
    // Repeated from closeFrame, since the window may be destroyed without being closed, and the
    // viewer would then keep a dangling pointer. The comparison spares another saver registered
    // there.
    if (lmf && lmf->agifsaver == this) lmf->agifsaver = nullptr;
}

void AGifSaver::saveFile(const std::string& directory, const std::string& name) {
    monitor->setText(QStringLiteral("saving"));
    // The numbers and the range are checked before the image is allocated and before the viewer's
    // slice is moved.
    const int32_t delay = intField(delayTimeTF, "animation gif: the delay");
    const int32_t loops = intField(loopTF, "animation gif: the loop");
    const int32_t z0 = z0Spn->value();
    const int32_t z1 = z1Spn->value();
    checkRange("animation gif", z0, z1);
    if (!lmf) throw jsem::NullReference("animation gif: the viewer window is closed");
    fund::winv::ZuVoxelArea& area = lmf->displayArea("animation gif");
    const auto clip = area.getClipBox();
    // Without a clip box the whole slice is taken. Both ends are included, hence the -1 here and
    // the +1 in the image size: x from 10 to 19 gives a width of 10.
    const fund::bbox::ZuBBox2i box =
        clip ? *clip : fund::bbox::ZuBBox2i(0, 0, area.xsize() - 1, area.ysize() - 1);
    try {
        // 32 bits a voxel hold the packed display colours, whatever depth the volume itself has.
        fund::mi::ZuMappedImage image(box.x1 - box.x0 + 1, box.y1 - box.y0 + 1, z1 - z0 + 1,
                                      fund::voxels::ZuConstVoxels::Depth::BP32);
        for (int32_t z = z0; z <= z1; ++z) {
            // The slice has to be selected first, because the next call fills the display buffer
            // from the current slice, and getDisplayValue then reads that buffer.
            area.fixZ(z);
            area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
            for (int32_t y = box.y0; y <= box.y1; ++y)
                for (int32_t x = box.x0; x <= box.x1; ++x)
                    image.setValue(x - box.x0, y - box.y0, z - z0, area.getDisplayValue(x, y));
        }
        Stdlib::ZuLib::writeAnimationGif(image, delay, loops, 4, joinPath(directory, name));
    } catch (const jsem::Failure& f) {
        // The caught object ends with this handler, so the wrapper is given a clone. Exceptions
        // that are not a jsem::Failure pass through unwrapped.
        throw fund::debug::ZuExceptionWrapper(f.clone());
    }
    monitor->setText(QStringLiteral("saved"));
}

void AGifSaver::actionPerformed(QObject* source) {
    reportingFailures([&] { ZuSimpleFrame::actionPerformed(source); });
}

void AGifSaver::closeFrame() {
    if (lmf && lmf->agifsaver == this) lmf->agifsaver = nullptr;
    ZuSimpleFrame::closeFrame();
}

// --- specified slices ---

SpecifiedZSaver* SpecifiedZSaver::create(ZuLumoFrame& lmf) {
    gui::ensureApplication();
    SpecifiedZSaver* made = nullptr;
    gui::runOnGuiThread([&] {
        std::unique_ptr<SpecifiedZSaver> f(newFrame<SpecifiedZSaver>(lmf));
        f->makeFrame(std::string("Fsp-c"));
        made = f.release();
    });
    return made;
}

SpecifiedZSaver::SpecifiedZSaver(ZuLumoFrame& frame)
    : ZuSimpleFrame("LM" + std::to_string(frame.indexLM()) + ": save specified slices"),
      va(&frame.displayArea("save specified slices")), lmf(&frame) {
    const int32_t zsize = va->zsize();
    z0Spn = sliceSpinner(zsize, 0);
    z1Spn = sliceSpinner(zsize, zsize - 1);
    currZBtn = new QPushButton(QStringLiteral("currZ"));
    setCentralWidget(
        newLayouttedPanel(new QHBoxLayout, {new QLabel(QStringLiteral("z0=")), z0Spn,
                                            new QLabel(QStringLiteral("z1=")), z1Spn, currZBtn}));
}

void SpecifiedZSaver::addListeners() {
    ZuSimpleFrame::addListeners();
    listenTo(currZBtn);
}

void SpecifiedZSaver::actionPerformed(QObject* source) {
    reportingFailures([&] { perform(source); });
}

// The raising form of actionPerformed, which adds only the reporting. currZ sets both spinners to
// the slice on view, making a range of one slice; it does nothing once the area is gone.
void SpecifiedZSaver::perform(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    if (source == currZBtn && va) {
        z0Spn->setValue(va->currentZ());
        z1Spn->setValue(va->currentZ());
    }
}

void SpecifiedZSaver::save(const std::string& path) {
    const int32_t z0 = z0Spn->value();
    const int32_t z1 = z1Spn->value();
    checkRange("save specified slices", z0, z1);
    if (!va) throw jsem::NullReference("save specified slices: the viewer window is closed");
    // Takes the area's full size and depth, without regard to the clip box, so values are stored
    // at the volume's own depth. Slices 3 to 7 give 5, and slice 3 becomes slice 0 of the image.
    fund::mi::ZuMappedImage image(va->xsize(), va->ysize(), z1 - z0 + 1, va->depth());
    for (int32_t z = z0; z <= z1; ++z)
        for (int32_t y = 0; y < va->ysize(); ++y)
            for (int32_t x = 0; x < va->xsize(); ++x)
                image.setValue(x, y, z - z0, va->getValue(x, y, z));
    image.writeVoxels(fund::voxels::Path(path));
}

void SpecifiedZSaver::saveFile(const std::string& directory, const std::string& name) {
    try {
        save(joinPath(directory, name));
    } catch (const std::exception& e) {
        fund::debug::ZuDebug::treatException(e);
        return;
    }
    // Outside the try, so a failure while closing is not reported as a failed save.
    closeFrame();
}

} // namespace zupkg::tk::lumo
