/*
 * Turns an area's values into two levels, the grey bar values read when the window was built, by
 * comparing each value with a threshold. The button steps through three modes and the scrollbar
 * moves the threshold; both end in relabel, which updates the button text and flushes the viewer.
 * The marking itself happens in display, which works from the mode and threshold these handlers
 * left behind.
 */
#include "zupkg/tk/lumo/Thresholder.hpp"

#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "gui/Application.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/LMController.hpp"
#include "zupkg/tk/lumo/LMScrollbar.hpp"
#include "zupkg/tk/lumo/ToolFailures.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

Thresholder* Thresholder::create(ZuLumoFrame& lmf) {
    gui::ensureApplication();
    Thresholder* made = nullptr;
    gui::runOnGuiThread([&] {
        std::unique_ptr<Thresholder> t(newFrame<Thresholder>(lmf));
        t->makeFrame(std::string("FcH"));
        t->resize(200, 100);
        made = t.release();
    });
    return made;
}

Thresholder::Thresholder(ZuLumoFrame& frame)
    : ZuSimpleFrame("LM" + std::to_string(frame.indexLM()) + ": threshold"), lmf(&frame) {
    // The grey band's contrast bars at this moment; not followed later.
    minValue = frame.contrl->grgb.at(0)->contBar1->value();
    maxValue = frame.contrl->grgb.at(0)->contBar2->value();
    threshBtn = new QPushButton(QStringLiteral("th"));
    threshSB = new QScrollBar(Qt::Horizontal);
    // Qt's maximum is the last value itself: the range is minValue..maxValue.
    threshSB->setRange(minValue, maxValue);
    threshSB->setPageStep(1);
    // In 64 bits: the sum of two wide bar values may pass the int range.
    threshSB->setValue(static_cast<int32_t>((static_cast<int64_t>(minValue) + maxValue) / 2));
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(threshBtn, 1);
    layout->addWidget(threshSB);
    setCentralWidget(panel);
    setHelpTitleMessage(title() + ", help", HelpTH::message());
}

Thresholder::~Thresholder() {
    if (lmf && lmf->threshold == this) lmf->threshold = nullptr;
}

void Thresholder::addListeners() {
    ZuSimpleFrame::addListeners();
    listenTo(threshBtn);
    // Failures are reported inside the handler, so no exception leaves it into Qt's signal
    // delivery.
    connect(threshSB, &QScrollBar::valueChanged, this,
            [this] { reportingFailures([&] { adjustmentValueChanged(threshSB); }); });
}

std::string Thresholder::threshOnLabel() const {
    static const char* const names[] = {"Off", "On1", "On2"};
    // The mode is used directly as an index, so it has to stay within 0..2.
    return names[mode()];
}

void Thresholder::relabel() {
    // In mode 1 with a threshold of 120 the button reads "thOn1 = 120".
    threshBtn->setText(QString::fromStdString("th" + threshOnLabel() + " = " + std::to_string(threshValue)));
    if (lmf) lmf->flush();
}

void Thresholder::actionPerformed(QObject* source) {
    reportingFailures([&] { perform(source); });
}

void Thresholder::perform(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    if (source != threshBtn) return;
    // Kept in 0..2 so that presses never overflow; the mode is the same.
    threshOn = (threshOn + 1) % 3;
    // Read again at each press, so the first press uses the scrollbar's starting position even if
    // it was never moved.
    threshValue = threshSB->value();
    relabel();
}

void Thresholder::adjustmentValueChanged(QObject* source) {
    if (source != threshSB) return;
    threshValue = threshSB->value();
    relabel();
}

void Thresholder::display(fund::winv::ZuVoxelArea& area, const fund::bbox::ZuBBox2i& box) const {
    const int32_t m = mode();
    // In the Off mode the values stay as they are.
    if (m == 0) return;
    // Points of the box beyond the slice have no value to test.
    const int32_t x0 = std::max(box.x0, 0), y0 = std::max(box.y0, 0);
    // The box includes its ends, hence the -1: on a slice 100 wide, 90..120 becomes 90..99. A box
    // wholly outside gets an end below its start, and the loops do not run.
    const int32_t x1 = std::min(box.x1, area.xsize() - 1), y1 = std::min(box.y1, area.ysize() - 1);
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t v = area.getValue(x, y);
            // A value equal to the threshold is marked in both modes. With a threshold of 100, the
            // values 99, 100 and 101 become min, max, max in mode 1 and max, max, min in mode 2.
            const bool on = m == 1 ? v >= threshValue : v <= threshValue;
            area.setValue(x, y, on ? maxValue : minValue);
        }
    }
}

void Thresholder::closeFrame() {
    // Only a link to this window is cleared; the destructor does the same for a window that was
    // never closed.
    if (lmf && lmf->threshold == this) lmf->threshold = nullptr;
    ZuSimpleFrame::closeFrame();
}

} // namespace zupkg::tk::lumo
