/*
 * Lets the user paint labels into an 8-bit mask and see them at once over the viewer's image. The
 * constructor creates the mask, shares it with the viewer through a MaskProducer and installs a
 * tinting setter; setValue then writes into that mask and flushes the viewer, which draws through
 * the setter. Loading swaps the image inside the same producer, so the setter follows without
 * being replaced. Closing or destroying the window hands the former setter back once.
 */
#include "zupkg/tk/lumo/MaskProducerWindow.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

#include "gui/Application.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/tk/Stdlib/ZuDrawer.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/MaskGrayDisplayValueSetter.hpp"
#include "zupkg/tk/lumo/MaskProducer.hpp"
#include "zupkg/tk/lumo/SliceSavers.hpp"
#include "zupkg/tk/lumo/ToolFailures.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

// Until makeFrame has succeeded the unique_ptr owns the window, so a failure there destroys it and
// thereby undoes what its constructor changed in the viewer.
MaskProducerWindow* MaskProducerWindow::create(ZuLumoFrame& lmf) {
    gui::ensureApplication();
    MaskProducerWindow* made = nullptr;
    gui::runOnGuiThread([&] {
        std::unique_ptr<MaskProducerWindow> w(newFrame<MaskProducerWindow>(lmf));
        w->makeFrame(std::string("Fos-cH"));
        made = w.release();
    });
    return made;
}

MaskProducerWindow::MaskProducerWindow(ZuLumoFrame& frame)
    : ZuSimpleFrame("LM" + std::to_string(frame.indexLM()) + ": mask produce"), lmf(&frame) {
    fund::winv::ZuVoxelArea& area = frame.displayArea("mask produce");
    radiusSpn = new QSpinBox;
    // The limit exceeds the image's diagonal, which is at most about 1.42 times the longer side,
    // so one disc can cover a slice from any point of it. For 512 x 256 the limit is 1075.
    radiusSpn->setRange(0, static_cast<int32_t>(2.1 * std::max(area.xsize(), area.ysize())));
    labelSpn = new QSpinBox;
    // 127 is the largest value a signed byte holds, and the mask stores signed bytes.
    labelSpn->setRange(0, 127);
    editModeONBtn = new QPushButton(QStringLiteral("editMode:ON"));
    showBtn = new QPushButton(QStringLiteral("show"));
    labelLbl = new QLabel(QStringLiteral("label()"));

    producer = std::make_shared<MaskProducer>();
    producer->maskImg = std::make_shared<fund::mi::ZuMappedImage>(area.xsize(), area.ysize(), area.zsize(),
                                                                  fund::voxels::ZuConstVoxels::Depth::BP8);
    // Set before the setter is installed: the setter finds the mask through the viewer's maskp and
    // would draw plain grey without it.
    frame.maskp = producer;
    maskSetter = std::make_shared<MaskGrayDisplayValueSetter>(frame);
    savedSetter = area.setValueSetter(maskSetter);

    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    grid->addWidget(labelLbl, 0, 0);
    grid->addWidget(newLayouttedPanel(new QHBoxLayout, {new QLabel(QStringLiteral("label=")), labelSpn}), 1,
                    0);
    grid->addWidget(newLayouttedPanel(new QHBoxLayout, {new QLabel(QStringLiteral("radius=")), radiusSpn}), 2,
                    0);
    grid->addWidget(newLayouttedPanel(new QHBoxLayout, {showBtn, editModeONBtn}), 3, 0);
    setCentralWidget(panel);
    setHelpTitleMessage(title() + ", help", HelpMP::message());
}

MaskProducerWindow::~MaskProducerWindow() {
    restore();
}

void MaskProducerWindow::addListeners() {
    ZuSimpleFrame::addListeners();
    connect(radiusSpn, &QSpinBox::valueChanged, this,
            [this] { reportingFailures([&] { stateChanged(radiusSpn); }); });
    connect(labelSpn, &QSpinBox::valueChanged, this,
            [this] { reportingFailures([&] { stateChanged(labelSpn); }); });
    listenTo(editModeONBtn);
    listenTo(showBtn);
    if (centralWidget() != nullptr) initDropTarget(centralWidget());
}

// Null when the producer has no image or one of another voxel class, so callers test the result
// before using it.
std::shared_ptr<fund::mi::ZuMappedImage> MaskProducerWindow::mask() const {
    return std::dynamic_pointer_cast<fund::mi::ZuMappedImage>(producer->maskImg);
}

// Copies the spin boxes into the fields that setValue reads. Both fields start at 0, so nothing is
// painted until a radius has been chosen.
void MaskProducerWindow::stateChanged(QObject* source) {
    if (source == labelSpn) label = labelSpn->value();
    if (source == radiusSpn) radius = radiusSpn->value();
}

void MaskProducerWindow::setValue(ZuLumoFrame& frame, int32_t x, int32_t y, int32_t z) {
    // Edit mode off: the viewer's drags crop instead, nothing is painted.
    if (radius <= 0 || !editModeON) return;
    const auto m = mask();
    if (!m) throw jsem::NullReference("mask produce: there is no mask to paint");
    if (radius == 1) {
        if (!m->checkIndex(x, y, z))
            throw jsem::IndexError("mask produce: (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                   std::to_string(z) + ") lies outside the mask");
        m->setValue(x, y, z, label);
    } else {
        // The circle is given by x and y alone, so the slice has to be selected on the mask
        // beforehand.
        m->fixZ(z);
        Stdlib::ZuDrawer::drawFilledCircle(x, y, radius, label, *m);
    }
    frame.flush();
}

void MaskProducerWindow::showLabelAt(int32_t x, int32_t y, int32_t z) {
    const auto m = mask();
    // A point outside the mask, or a missing mask, leaves the value empty, as in "label(3,4,0)=".
    const std::string v = m && m->checkIndex(x, y, z) ? std::to_string(m->getValue(x, y, z)) : "";
    labelLbl->setText(QString::fromStdString("label(" + std::to_string(x) + "," + std::to_string(y) + "," +
                                             std::to_string(z) + ")=" + v));
}

void MaskProducerWindow::openFile(const std::string& directory, const std::string& name) {
    // Into a new image first: a failed read keeps the painted mask.
    auto read = std::make_shared<fund::mi::ZuMappedImage>();
    read->readVoxels(fund::voxels::Path(joinPath(directory, name)));
    // Only the image inside the shared producer changes, so the viewer's maskp stays valid. Where
    // a loaded mask is smaller than the image, the setter shows plain grey.
    producer->maskImg = read;
    if (lmf) lmf->flush();
}

void MaskProducerWindow::saveFile(const std::string& directory, const std::string& name) {
    const auto m = mask();
    if (!m) throw jsem::NullReference("mask produce: there is no mask to save");
    m->writeVoxels(fund::voxels::Path(joinPath(directory, name)));
}

void MaskProducerWindow::actionPerformed(QObject* source) {
    reportingFailures([&] { perform(source); });
}

void MaskProducerWindow::perform(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    if (source == editModeONBtn) {
        editModeON = !editModeON;
        editModeONBtn->setText(editModeON ? QStringLiteral("editMode:ON") : QStringLiteral("editMode:OFF"));
    }
    if (source == showBtn && lmf) {
        // Only the producer's own setter: another one installed since is left alone.
        auto* own =
            dynamic_cast<MaskGrayDisplayValueSetter*>(lmf->displayArea("show").getValueSetter().get());
        // The type alone is not enough, since another mask grey setter could be installed; the
        // pointer must be this window's own.
        if (own == nullptr || own != maskSetter.get()) return;
        own->showMaskFlag = !own->showMaskFlag;
        lmf->flush();
    }
}

// Runs once: closed_ turns the destructor's call after closeFrame into a no-op.
void MaskProducerWindow::restore() {
    if (closed_) return;
    closed_ = true;
    if (!lmf) return;
    if (ZuVoxelArea* area = lmf->getVoxelArea()) area->setValueSetter(savedSetter);
    // A producer that has replaced this one in the viewer is kept, and the same holds for the
    // window pointer below.
    if (lmf->maskp == producer) lmf->maskp.reset();
    if (lmf->maskProducer == this) lmf->maskProducer = nullptr;
}

void MaskProducerWindow::closeFrame() {
    restore();
    ZuSimpleFrame::closeFrame();
}

} // namespace zupkg::tk::lumo
