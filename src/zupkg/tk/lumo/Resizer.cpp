// The resizer window.
#include "zupkg/tk/lumo/Resizer.hpp"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/lumo/ToolFields.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;

Resizer* Resizer::create(ZuLumoFrame* lmf) {
    return newFrame<Resizer>(lmf);
}

Resizer::Resizer(ZuLumoFrame* lmf)
    : ZuSimpleFrame("LM" + std::to_string(lmf->indexLM()) + ": resize"), lmf_(lmf) {
    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    xsize0 = new QLineEdit(body);
    ysize0 = new QLineEdit(body);
    const int w = xsize0->fontMetrics().averageCharWidth() * 3;
    xsize0->setMinimumWidth(w);
    ysize0->setMinimumWidth(w);
    resizeBtn = new QPushButton(QStringLiteral("resize"), body);
    unresizeBtn = new QPushButton(QStringLiteral("unresize"), body);
    magUpBtn = new QPushButton(QStringLiteral("> 10%"), body);
    magDownBtn = new QPushButton(QStringLiteral("10% <"), body);
    grid->addWidget(new QLabel(QStringLiteral("xsize"), body), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("ysize"), body), 0, 1);
    grid->addWidget(xsize0, 1, 0);
    grid->addWidget(ysize0, 1, 1);
    grid->addWidget(resizeBtn, 2, 0);
    grid->addWidget(unresizeBtn, 2, 1);
    grid->addWidget(magDownBtn, 3, 0);
    grid->addWidget(magUpBtn, 3, 1);
    setCentralWidget(body);
    // Gives the fields their first values; the event filter installed later only reports sizes
    // that change from then on.
    showAreaSize();

    QMenu* file = createFileMenu(std::string("Fc"));
    auto* window = new QMenu(QStringLiteral("window"), this);
    resizeMI = newMenuItem(window, "resize", Qt::Key_R);
    setMenusToMenuBar({file, window});
    // Has to follow the creation of the fields, the buttons and resizeMI, since addListeners
    // connects all of them.
    addListeners();
    initDropTarget(this);
    setVisibility();
    adjustSize();
}

void Resizer::addListeners() {
    ZuSimpleFrame::addListeners();
    // Return in either field counts as pressing the resize button, and both sizes are then read.
    connect(xsize0, &QLineEdit::returnPressed, this, [this] { actionPerformed(xsize0); });
    connect(ysize0, &QLineEdit::returnPressed, this, [this] { actionPerformed(ysize0); });
    listenTo(resizeMI);
    listenTo(resizeBtn);
    listenTo(unresizeBtn);
    listenTo(magUpBtn);
    listenTo(magDownBtn);
    // The fields follow every resize of the viewer.
    if (lmf_ && lmf_->getVoxelArea() != nullptr) {
        area_ = lmf_->getVoxelArea();
        area_->installEventFilter(this);
    }
}

bool Resizer::eventFilter(QObject* watched, QEvent* event) {
    // Only the watched widget is compared: the viewer may be half destroyed
    // while its area still sends events.
    if (event->type() == QEvent::Resize && area_ && watched == area_.data()) {
        const QSize s = area_->size();
        xsize0->setText(QString::number(s.width()));
        ysize0->setText(QString::number(s.height()));
    }
    // The event is only observed here and goes on to the base class, so the area still gets its
    // own resize handling.
    return ZuSimpleFrame::eventFilter(watched, event);
}

void Resizer::showAreaSize() {
    if (!lmf_ || lmf_->getVoxelArea() == nullptr) return;
    const QSize s = lmf_->getVoxelArea()->size();
    xsize0->setText(QString::number(s.width()));
    ysize0->setText(QString::number(s.height()));
}

void Resizer::resizeWholeWindow(int32_t w, int32_t h) {
    // The area has a fixed size: it gets what the menu bar and panels leave
    // of the new window size.
    const QSize body = lmf_->getBodySize();
    // Whole minus body is the room taken by the menu bar and panels. With a window of 800x600 and
    // a body of 780x500 that is 20 and 100, so a request for 400x300 gives a body of 380x200. A
    // request smaller than that room still leaves a body of one pixel.
    const QSize whole = lmf_->size();
    const int32_t bw = std::max(1, w - (whole.width() - body.width()));
    const int32_t bh = std::max(1, h - (whole.height() - body.height()));
    lmf_->setBodySize(QSize(bw, bh));
    // Qualified so that Qt's own resize runs even where the viewer class declares a resize that
    // would hide it.
    lmf_->QWidget::resize(w, h);
}

void Resizer::resize() {
    if (!lmf_) return;
    // Both fields are parsed before either branch, so a bad ysize cannot leave a window with only
    // its width changed.
    const int32_t w = intField(xsize0, "The xsize");
    const int32_t h = intField(ysize0, "The ysize");
    if (lmf_->isSynchronized())
        lmf_->resizeFrames(QSize(w, h));
    else
        resizeWholeWindow(w, h);
}

// Uses the voxel counts of each area as its size in pixels. A viewer that is not synchronised
// changes alone; otherwise each viewer is given the counts of its own area, not those of this one.
void Resizer::unresize() {
    if (!lmf_) return;
    if (!lmf_->isSynchronized()) {
        const ZuVoxelArea& a = lmf_->displayArea("unresize");
        lmf_->setVisibility(a.xsize(), a.ysize(), false);
        return;
    }
    const int32_t n = ZuLumoFrame::lumoFrames()->size();
    // Starts at this viewer's own list position, so earlier synchronised viewers keep their size:
    // from position 2 of 5, only 2, 3 and 4 are considered. A negative index skips the loop.
    for (int32_t i = lmf_->frameIndex(); i >= 0 && i < n; ++i) {
        ZuLumoFrame* w = ZuLumoFrame::lumoFrameAt(i);
        if (w == nullptr || !w->isSynchronized()) continue;
        const ZuVoxelArea& a = w->displayArea("unresize");
        w->setVisibility(a.xsize(), a.ysize(), false);
    }
}

// The factors used by the buttons, 1.1 and 0.9, are not inverses: one step up and one down
// multiply to 0.99.
void Resizer::magnify(double factor) {
    if (!lmf_) return;
    lmf_->magnifyVoxelArea(factor);
    toFront();
}

// The base class sees the source first, outside the try. Failures of the resizing steps, such as a
// field that does not parse, are caught and reported here and do not travel back into Qt's event
// delivery.
void Resizer::actionPerformed(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    try {
        if (source == resizeBtn || source == resizeMI || source == xsize0 || source == ysize0)
            resize();
        else if (source == unresizeBtn)
            unresize();
        else if (source == magUpBtn)
            magnify(1.1);
        else if (source == magDownBtn)
            magnify(0.9);
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
    }
}

void Resizer::closeFrame() {
    if (lmf_) {
        // The area pointer becomes null by itself when the widget is destroyed, so the filter is
        // removed only from a living area. The viewer's link is cleared only if it names this
        // window.
        if (area_) area_->removeEventFilter(this);
        if (lmf_->resizer == this) lmf_->resizer = nullptr;
    }
    ZuSimpleFrame::closeFrame();
}

} // namespace zupkg::tk::lumo
