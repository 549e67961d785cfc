// The cropper window.
#include "zupkg/tk/lumo/Cropper.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/lumo/ToolFields.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;

Cropper* Cropper::create(ZuLumoFrame* lmf) {
    return newFrame<Cropper>(lmf);
}

// The viewer must not be null: its index goes into the title and its image size bounds the
// spinners.
Cropper::Cropper(ZuLumoFrame* lmf)
    : ZuSimpleFrame("LM" + std::to_string(lmf->indexLM()) + ": crop"), lmf_(lmf) {
    const ZuVoxelArea& a = lmf->displayArea("crop");
    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    // Both corners start at the viewer's last clicked pixel, so pressing crop with the spinners
    // untouched asks for a box of one pixel.
    x0Spn = toolSpinner(body, a.xsize() - 1, lmf->mouseClickedX);
    y0Spn = toolSpinner(body, a.ysize() - 1, lmf->mouseClickedY);
    x1Spn = toolSpinner(body, a.xsize() - 1, lmf->mouseClickedX);
    y1Spn = toolSpinner(body, a.ysize() - 1, lmf->mouseClickedY);
    cropBtn = new QPushButton(QStringLiteral("crop"), body);
    uncropBtn = new QPushButton(QStringLiteral("uncrop"), body);
    const char* labels[] = {"xs", "ys", "xe", "ye"};
    QSpinBox* spins[] = {x0Spn, y0Spn, x1Spn, y1Spn};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), body), 0, i);
        grid->addWidget(spins[i], 1, i);
    }
    // Empty labels fill the first two cells of the row, which puts the buttons under the third and
    // fourth spinner.
    grid->addWidget(new QLabel(body), 2, 0);
    grid->addWidget(new QLabel(body), 2, 1);
    grid->addWidget(cropBtn, 2, 2);
    grid->addWidget(uncropBtn, 2, 3);
    setCentralWidget(body);
    setHelpTitleMessage(
        title() + ", help",
        "クロップする矩形領域の左上画素と右下画素を順番にクリック（ドラッグではないので注意）し，"
        "座標を決定し，crop ボタンでクロップする．uncrop ボタンで元に戻る．");
    makeFrame(std::string("FcH"));
}

// The spinners are not listened to: their values are read when crop is pressed, and changing them
// leaves the viewers as they are.
void Cropper::addListeners() {
    ZuSimpleFrame::addListeners();
    listenTo(cropBtn);
    listenTo(uncropBtn);
}

void Cropper::setXYZ(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0Spn->setValue(x0);
    y0Spn->setValue(y0);
    x1Spn->setValue(x1);
    y1Spn->setValue(y1);
}

void Cropper::crop() {
    // The QPointer turns null when the viewer is destroyed, so this window may outlive it and then
    // does nothing.
    if (!lmf_) return;
    // The corners may be given in either order: 120 and 40 become xa = 40 and xb = 120.
    const int32_t xa = std::min(x0Spn->value(), x1Spn->value()),
                  xb = std::max(x0Spn->value(), x1Spn->value());
    const int32_t ya = std::min(y0Spn->value(), y1Spn->value()),
                  yb = std::max(y0Spn->value(), y1Spn->value());
    // One box object per image size, so that viewers of one size share it.
    std::map<std::pair<int32_t, int32_t>, std::shared_ptr<ZuBBox2i>> boxes;
    auto apply = [&](ZuLumoFrame* w) {
        ZuVoxelArea& a = w->displayArea("crop");
        const std::pair<int32_t, int32_t> size{a.xsize(), a.ysize()};
        // The lookup inserts an empty pointer for a size not met before, which the test below then
        // fills.
        auto& box = boxes[size];
        if (!box) {
            // Corners are inclusive, so the last index is size - 1, held at 0 for an empty image.
            // In a viewer 256 wide, 40 to 300 becomes 40 to 255, and 300 to 400, wholly outside,
            // shrinks to the single column 255.
            const int32_t xm = std::max(0, size.first - 1), ym = std::max(0, size.second - 1);
            box = std::make_shared<ZuBBox2i>(std::min(xa, xm), std::min(ya, ym), std::min(xb, xm),
                                             std::min(yb, ym));
        }
        a.setClipBox(box);
    };
    // A viewer that is not synchronised is changed alone; otherwise the whole viewer list is
    // searched for synchronised ones.
    if (!lmf_->isSynchronized()) {
        apply(lmf_);
        return;
    }
    const int32_t n = ZuLumoFrame::lumoFrames()->size();
    for (int32_t i = 0; i < n; ++i) {
        ZuLumoFrame* w = ZuLumoFrame::lumoFrameAt(i);
        if (w != nullptr && w->isSynchronized()) apply(w);
    }
}

void Cropper::uncrop() {
    if (!lmf_) return;
    auto whole = [](ZuLumoFrame* w) {
        ZuVoxelArea& a = w->displayArea("uncrop");
        // Unlike crop(), this makes a new box for each viewer, from that viewer's own size.
        a.setClipBox(std::make_shared<ZuBBox2i>(0, 0, a.xsize() - 1, a.ysize() - 1));
    };
    if (!lmf_->isSynchronized()) {
        whole(lmf_);
        return;
    }
    const int32_t n = ZuLumoFrame::lumoFrames()->size();
    for (int32_t i = 0; i < n; ++i) {
        ZuLumoFrame* w = ZuLumoFrame::lumoFrameAt(i);
        if (w != nullptr && w->isSynchronized()) whole(w);
    }
}

void Cropper::actionPerformed(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    // Failures are reported here because Qt does not support exceptions that leave an event
    // handler.
    try {
        if (source == cropBtn)
            crop();
        else if (source == uncropBtn)
            uncrop();
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
    }
}

void Cropper::closeFrame() {
    // The viewer's pointer is cleared only if it still names this window, so closing an old
    // cropper does not detach another one that has taken its place.
    if (lmf_ && lmf_->croper == this) lmf_->croper = nullptr;
    ZuSimpleFrame::closeFrame();
}

} // namespace zupkg::tk::lumo
