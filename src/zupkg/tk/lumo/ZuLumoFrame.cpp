// The viewer window: construction, the window list, closing, synchronisation,
// edit mode, the rotated copy and the image interfaces.
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <iostream>

#include "gui/Application.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"
#include "zupkg/tk/lumo/MaskProducer.hpp"
#include "zupkg/tk/lumo/MaskProducerWindow.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;
using fund::winv::ZuValueNormalizerImpl;

namespace {

bool editModeFlag = false;

// The windows by number, beside the list's entries.
std::vector<QPointer<ZuLumoFrame>>& everyFrame() {
    static std::vector<QPointer<ZuLumoFrame>> frames;
    return frames;
}

void checkPair(const ZuLumoFrame::Pair& a, const char* name) {
    if (a && a->size() < 2)
        throw jsem::IndexError(std::string("The viewer's ") + name + " needs two values, not " +
                               std::to_string(a->size()));
}

// The base's title before the viewer's own: the arrays are checked first, so
// that a bad one fails before the window joins the list.
std::string checkedArrays(const ZuRange& valueRange, const ZuLumoFrame::Pair& windowSize,
                          const ZuLumoFrame::Pair& windowPosition) {
    if (valueRange && valueRange->size() < 2)
        throw jsem::IndexError("The viewer's value range needs two values, not " +
                               std::to_string(valueRange->size()));
    checkPair(windowSize, "window size");
    checkPair(windowPosition, "window position");
    return std::string();
}

// Runs make on the GUI thread and hands back its window or its failure. With
// no application object yet, it is made here (or refused without a display),
// and this thread becomes the GUI thread.
template <class F> ZuLumoFrame* onGuiThread(F make) {
    if (!gui::hasApplication()) fund::sframe::ZuSimpleFrame::prepareGui();
    ZuLumoFrame* made = nullptr;
    gui::runOnGuiThread([&] {
        fund::sframe::ZuSimpleFrame::prepareGui();
        made = make();
    });
    return made;
}

} // namespace

void ZuLumoFrame::reportFailure(const std::exception& e) {
    try {
        ZuDebug::treatException(e);
    } catch (const std::exception& again) {
        // A debug mode that rethrows still stops here, short of the event loop.
        std::cerr << again.what() << std::endl;
    }
}

void ZuLumoFrame::showFailure(const std::exception& e) {
    // The Debug Window shows treated failures itself in that mode.
    if (ZuDebug::exceptionTreater() != ZuDebug::ET_DISPLAYING_STACK_TRACE)
        ZuDebug::printw(ZuDebug::readableReport(e));
}

// --- window list and construction ---

const std::shared_ptr<fund::oline3::ZuObjLine>& ZuLumoFrame::lumoFrames() {
    static const std::shared_ptr<fund::oline3::ZuObjLine> list =
        std::make_shared<fund::oline3::ZuSimpleObjLine>();
    return list;
}

ZuLumoFrame* ZuLumoFrame::lumoFrameAt(int32_t index) {
    if (index < 0 || index >= lumoFrames()->size() || !lumoFrames()->get(index)) return nullptr;
    const auto& all = everyFrame();
    return index < static_cast<int32_t>(all.size()) ? all[static_cast<size_t>(index)].data() : nullptr;
}

ZuLumoFrame* ZuLumoFrame::create(Volume v, Title title, bool synchronize) {
    return create(std::move(v), std::move(title), std::nullopt, std::nullopt, synchronize);
}

ZuLumoFrame* ZuLumoFrame::create(Volume v, Title title, Pair windowSize, Pair windowPosition,
                                 bool synchronize) {
    return create(std::move(v), std::move(title), nullptr, std::move(windowSize), std::move(windowPosition),
                  synchronize, true);
}

ZuLumoFrame* ZuLumoFrame::create(Volume v, Title title, ZuRange valueRange, Pair windowSize,
                                 Pair windowPosition, bool synchronize, bool printPanelOn,
                                 ZuRange measuredRange) {
    checkedArrays(valueRange, windowSize, windowPosition);
    checkedArrays(measuredRange, std::nullopt, std::nullopt);
    if (!v) throw jsem::NullReference("A viewer window needs an image");
    return onGuiThread([&] {
        // Without a given range, one scan of the volume (or the range its
        // read measured) serves the window's range and the default grey
        // setter's, which would otherwise scan it again.
        ZuRange range = valueRange      ? valueRange
                        : measuredRange ? measuredRange
                                        : ZuValueNormalizerImpl::obtainMinMaxValues(*v);
        std::shared_ptr<fund::winv::ZuValueSetter> setter;
        if (v->depth() == Depth::BP32 || valueRange)
            setter = ZuVoxelArea::defaultValueSetter(*v);
        else
            setter = std::make_shared<fund::winv::ZuNormalizedGrayDisplayValueSetter>(
                std::make_shared<std::vector<int32_t>>(*range));
        return new ZuLumoFrame(std::make_unique<ZuVoxelArea>(v, setter), title, range, windowSize,
                               windowPosition, synchronize, printPanelOn);
    });
}

ZuLumoFrame* ZuLumoFrame::create(std::unique_ptr<ZuVoxelArea> area, Title title, ZuRange valueRange,
                                 Pair windowSize, Pair windowPosition, bool synchronize, bool printPanelOn) {
    return onGuiThread([&] {
        return new ZuLumoFrame(std::move(area), title, valueRange, windowSize, windowPosition, synchronize,
                               printPanelOn);
    });
}

ZuLumoFrame::ZuLumoFrame(std::unique_ptr<ZuVoxelArea> area, Title title, ZuRange range, Pair windowSize,
                         Pair windowPosition, bool synchronize, bool printPanelOn)
    : ZuGroupedFrame(checkedArrays(range, windowSize, windowPosition), lumoFrames()) {
    if (!area) throw jsem::NullReference("A viewer window needs a display area");
    const bool rangeGiven = static_cast<bool>(range);
    indexLM_ = frameGroup->size() - 1;
    everyFrame().resize(static_cast<size_t>(frameGroup->size()));
    everyFrame()[static_cast<size_t>(indexLM_)] = this;
    std::string t = "LM" + std::to_string(indexLM_);
    if (title) t += ": " + *title;
    setWindowTitle(QString::fromStdString(t));

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    printPanel = new QWidget(body);
    auto* grid = new QGridLayout(printPanel);
    grid->setContentsMargins(2, 0, 2, 0);
    inprint = new QLabel(printPanel);
    pvprint = new QLabel(printPanel);
    grid->addWidget(inprint, 0, 0);
    grid->addWidget(pvprint, 1, 0);
    column->addWidget(printPanel);

    varea = area.release();
    varea->setParent(body);
    column->addWidget(varea, 0, Qt::AlignCenter);

    // The volume itself, whose values the area forwards: its storage is
    // scanned in one typed loop.
    if (!range) range = ZuValueNormalizerImpl::obtainMinMaxValues(*varea->volume());
    contrl = new LMController((*range)[0], (*range)[1], varea->xsize(), varea->zsize(), body);
    column->addWidget(contrl);
    setCentralWidget(body);

    makeMenuBar();
    addListeners();
    initDropTarget(this);

    imageName = title.value_or(std::string());
    pixelValuePrintingType = varea->depth() == Depth::BP32 ? 1 : 2;
    if (!printPanelOn) imageNamePrintingType = pixelValuePrintingType = 0;
    relayoutPrintPanel();
    setSynchronization(synchronize);
    cursorOnPosition.reset();
    valueRange = range;
    if (windowPosition) move((*windowPosition)[0], (*windowPosition)[1]);
    if (windowSize)
        setVisibility((*windowSize)[0], (*windowSize)[1], true);
    else
        setVisibility(-1, -1, true);
    // The area drew its first picture over the image's own range; a range
    // given shows from the start, and is drawn again only where it is not
    // the one drawn.
    if (rangeGiven && applyGreyBars()) flush();
}

ZuLumoFrame::~ZuLumoFrame() = default;

void ZuLumoFrame::addListeners() {
    ZuGroupedFrame::addListeners();
    auto adjust = [this](LMScrollbar* bar) {
        QObject::connect(bar, &QScrollBar::valueChanged, this,
                         [this, bar](int) { guarded([&] { adjustmentValueChanged(bar); }); });
    };
    adjust(contrl->zPosition);
    adjust(contrl->roiBar);
    for (LMBrightController* band : contrl->grgb) {
        adjust(band->contBar1);
        adjust(band->contBar2);
    }
    for (QPushButton* b : {contrl->uncrop, contrl->roi, contrl->syncBtn})
        QObject::connect(b, &QPushButton::clicked, this, [this, b] { guarded([&] { actionPerformed(b); }); });
    QObject::connect(contrl->grgbCB, &QComboBox::activated, this,
                     [this](int) { guarded([&] { actionPerformed(contrl->grgbCB); }); });
    listenToPointer();
}

// --- edit mode, synchronisation ---

bool ZuLumoFrame::isEditMode() {
    return editModeFlag;
}

void ZuLumoFrame::setEditMode(bool on) {
    editModeFlag = on;
}

std::string ZuLumoFrame::toEditModeString() {
    if (!editModeFlag) return std::string();
    return "環境変数によるエディットモードの設定：\n"
           "  Linux では，シェルで環境変数 ZULUMO_EDIT_ON を設定してから起動する．\n"
           "    csh 系: setenv ZULUMO_EDIT_ON 1\n"
           "    sh 系 : export ZULUMO_EDIT_ON=1\n"
           "  Windows 7 では，コントロールパネルのシステムの詳細設定から環境変数を開き，\n"
           "    変数名 ZULUMO_EDIT_ON，値は任意（例えば 1）を新規に登録する．\n";
}

bool ZuLumoFrame::setSynchronization(bool on) {
    const bool previous = ZuGroupedFrame::setSynchronization(on);
    const QString label = QString::fromStdString(LMController::syncLabel(on));
    contrl->syncBtn->setText(label);
    if (syncMI != nullptr) syncMI->setText(label);
    return previous;
}

// --- closing ---

void ZuLumoFrame::closeFrame() {
    // The tool windows go first, through their own close: each puts back
    // what it changed in this window and clears its field.
    closeToolWindows();
    // What they shared stays alive.
    maskp.reset();
    ZuGroupedFrame::closeFrame();
}

// --- rotated or mirrored copy ---

ZuLumoFrame* ZuLumoFrame::transformLMWindow(int32_t mode, Title title) {
    ZuVoxelArea& a = area("transformLMWindow");
    Volume turned = Stdlib::ZuLib::transformation(*a.volume(), mode);
    if (turned->depth() == Depth::BP8) turned = std::make_shared<fund::voxels::ZuUnsignedVoxels>(turned);
    ZuLumoFrame* w = create(turned, std::move(title), nullptr, std::nullopt, std::nullopt, false, true);
    if (maskp && maskProducer) {
        // A producer window of its own, painting the turned mask.
        MaskProducerWindow* p = w->openMaskProducer();
        if (maskp->maskImg) p->producer->maskImg = Stdlib::ZuLib::transformation(*maskp->maskImg, mode);
    } else if (maskp) {
        w->maskp = std::make_shared<MaskProducer>();
        if (maskp->maskImg) w->maskp->maskImg = Stdlib::ZuLib::transformation(*maskp->maskImg, mode);
    }
    w->setVisibility(turned->xsize(), turned->ysize(), false);
    return w;
}

// --- image interfaces ---

double ZuLumoFrame::getDoubleValue(int32_t x, int32_t y, int32_t z) const {
    return area("getDoubleValue").getDoubleValue(x, y, z);
}

double ZuLumoFrame::getDoubleValue(int32_t x, int32_t y) const {
    return getDoubleValue(x, y, currentZ());
}

void ZuLumoFrame::setDoubleValue(int32_t x, int32_t y, int32_t z, double d) {
    area("setDoubleValue").setDoubleValue(x, y, z, d);
}

void ZuLumoFrame::setDoubleValue(int32_t x, int32_t y, double d) {
    setDoubleValue(x, y, currentZ(), d);
}

int32_t ZuLumoFrame::maxLimitValue() const {
    return area("maxLimitValue").maxLimitValue();
}

int32_t ZuLumoFrame::minLimitValue() const {
    return area("minLimitValue").minLimitValue();
}

fund::voxels::ZuBufferHandle ZuLumoFrame::getBuffer() const {
    // The area belongs to the window: the handle does not own it.
    return std::shared_ptr<fund::voxels::ZuVoxels>(std::shared_ptr<void>(), &area("getBuffer"));
}

std::shared_ptr<fund::winv::ZuValueSetter> ZuLumoFrame::getValueSetter() const {
    return area("getValueSetter").getValueSetter();
}

std::shared_ptr<fund::winv::ZuValueSetter>
ZuLumoFrame::setValueSetter(std::shared_ptr<fund::winv::ZuValueSetter> vs) {
    return area("setValueSetter").setValueSetter(std::move(vs));
}

void ZuLumoFrame::clear() {
    area("clear").clear();
    varea->hide();
    varea->deleteLater();
    varea = nullptr;
}

QSize ZuLumoFrame::getBodySize() const {
    return area("getBodySize").size();
}

void ZuLumoFrame::setBodySize(QSize size) {
    area("setBodySize").setFixedSize(size);
    adjustSize();
}

} // namespace zupkg::tk::lumo
