// The min/max value setter window.
#include "zupkg/tk/lumo/MinMaxValueSetter.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/lumo/ToolFields.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;

namespace {

// The integer infinity of the bounding boxes.
constexpr int32_t INT_INF = 214748364;


// The viewers a command of lmf acts on: every synchronised one when lmf is.
std::vector<ZuLumoFrame*> targets(ZuLumoFrame* lmf) {
    // An unsynchronised viewer is its own and only target, whatever the others are set to.
    std::vector<ZuLumoFrame*> out;
    if (!lmf->isSynchronized()) {
        out.push_back(lmf);
        return out;
    }
    const int32_t n = ZuLumoFrame::lumoFrames()->size();
    for (int32_t i = 0; i < n; ++i) {
        ZuLumoFrame* w = ZuLumoFrame::lumoFrameAt(i);
        // The list can yield null entries, which are passed over.
        if (w != nullptr && w->isSynchronized()) out.push_back(w);
    }
    return out;
}

} // namespace

MinMaxValueSetter* MinMaxValueSetter::create(ZuLumoFrame* lmf) {
    return newFrame<MinMaxValueSetter>(lmf);
}

// The title is built from lmf in the initialiser, so the viewer must not be null here. Later uses
// test lmf_ instead.
MinMaxValueSetter::MinMaxValueSetter(ZuLumoFrame* lmf)
    : ZuSimpleFrame("LM" + std::to_string(lmf->indexLM()) + ": set min/max values"), lmf_(lmf) {
    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    minValueTF = new QLineEdit(body);
    maxValueTF = new QLineEdit(body);
    const int w = minValueTF->fontMetrics().averageCharWidth() * 3;
    minValueTF->setMinimumWidth(w);
    maxValueTF->setMinimumWidth(w);
    signedTypeBtn = new QPushButton(QString::fromStdString(TYPE_SIGNED), body);
    setBtn = new QPushButton(QStringLiteral("set"), body);
    grid->addWidget(new QLabel(QStringLiteral("minValue"), body), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("maxValue"), body), 0, 1);
    grid->addWidget(minValueTF, 1, 0);
    grid->addWidget(maxValueTF, 1, 1);
    grid->addWidget(signedTypeBtn, 2, 0);
    grid->addWidget(setBtn, 2, 1);
    setCentralWidget(body);
    setHelpTitleMessage(
        title() + ", help",
        "正規化する画素値の範囲を設定します．sing/unsigned ボタンを押下すると，現在画像の符号付き／"
        "なしの最小最大値をセットします．");
    makeFrame(std::string("FcH"));
}

void MinMaxValueSetter::addListeners() {
    ZuSimpleFrame::addListeners();
    // Return in either field does the same as the set button.
    connect(minValueTF, &QLineEdit::returnPressed, this, [this] { actionPerformed(minValueTF); });
    connect(maxValueTF, &QLineEdit::returnPressed, this, [this] { actionPerformed(maxValueTF); });
    listenTo(signedTypeBtn);
    listenTo(setBtn);
}

void MinMaxValueSetter::apply() {
    if (!lmf_) return;
    // Both fields are read before any viewer is touched, so an exception from either leaves all
    // ranges unchanged.
    const int32_t min = intField(minValueTF, "The minValue");
    const int32_t max = intField(maxValueTF, "The maxValue");
    if (lmf_->isSynchronized()) {
        for (ZuLumoFrame* w : targets(lmf_))
            w->contrl->grgb[0]->setMinMaxValues(min, max);
        return;
    }
    lmf_->contrl->grgb[0]->setMinMaxValues(min, max);
    lmf_->flush();
}

// Scans every voxel of each target viewer's volume and puts the overall minimum and maximum into
// the fields. The ranges in use do not change until apply runs.
void MinMaxValueSetter::fillFromImage() {
    if (!lmf_) return;
    // The caption doubles as the state: pressed while it shows TYPE_SIGNED, the button switches to
    // TYPE_UNSIGNED and the scan reads unsigned values; the next press goes the other way.
    const bool toUnsigned = signedTypeBtn->text().toStdString() == TYPE_SIGNED;
    signedTypeBtn->setText(QString::fromStdString(toUnsigned ? TYPE_UNSIGNED : TYPE_SIGNED));
    // The ends start crossed, so the first volume replaces both. If no target has a volume, these
    // starting values are what the fields show.
    int64_t lo = INT_INF, hi = -INT_INF;
    for (ZuLumoFrame* w : targets(lmf_)) {
        const auto& v = w->displayArea("set min/max").volume();
        if (!v) continue;
        int32_t mn = v->maxLimitValue(), mx = v->minLimitValue();
        const int32_t xs = v->xsize(), ys = v->ysize(), zs = v->zsize();
        for (int32_t z = 0; z < zs; ++z)
            for (int32_t y = 0; y < ys; ++y)
                for (int32_t x = 0; x < xs; ++x) {
                    // The reading changes the result: an 8-bit voxel of 0xff counts as 255
                    // unsigned but as -1 signed.
                    const int32_t value = toUnsigned ? v->getUnsignedValue(x, y, z) : v->getValue(x, y, z);
                    mn = std::min(mn, value);
                    mx = std::max(mx, value);
                }
        // The fields get one range spanning all targets: images of 0 to 100 and -5 to 50 give -5
        // to 100.
        lo = std::min<int64_t>(lo, mn);
        hi = std::max<int64_t>(hi, mx);
    }
    minValueTF->setText(QString::number(lo));
    maxValueTF->setText(QString::number(hi));
}

// Exceptions from apply and fillFromImage end here and go to the debug convention, so they do not
// travel on into Qt's event loop.
void MinMaxValueSetter::actionPerformed(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    try {
        if (source == setBtn || source == minValueTF || source == maxValueTF)
            apply();
        else if (source == signedTypeBtn)
            fillFromImage();
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
    }
}

void MinMaxValueSetter::closeFrame() {
    // The viewer's pointer is cleared before the base class closes the window, and only if it
    // still refers to this one.
    if (lmf_ && lmf_->mmvsetter == this) lmf_->mmvsetter = nullptr;
    ZuSimpleFrame::closeFrame();
}

} // namespace zupkg::tk::lumo
