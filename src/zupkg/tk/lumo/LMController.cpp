/*
 * Builds the three rows of the panel once and afterwards only swaps which band's contrast control
 * is shown. All widgets get a Qt parent, so the widget tree owns them, and a band taken out of the
 * layout still lives as a child of the base panel. The four bands share one grid cell, and the
 * label text decides which one fills it. The ROI label is a copy of the bar's value, so
 * setROILabel has to run again after the bar moves.
 */
#include "zupkg/tk/lumo/LMController.hpp"

#include <QGridLayout>
#include <QHBoxLayout>

namespace zupkg::tk::lumo {

namespace {

QGridLayout* rowOfThree(QWidget* panel, QWidget* a, QWidget* b, QWidget* c) {
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(a, 0, 0);
    grid->addWidget(b, 0, 1);
    grid->addWidget(c, 0, 2);
    for (int i = 0; i < 3; ++i)
        grid->setColumnStretch(i, 1);
    return grid;
}

} // namespace

// The maximum includes the bar's width, so both bars can reach max itself: with 0, 255 and width 1
// it is 256, and the largest value is 256 - 1 = 255. The sum is taken in 64 bits because max may
// be the largest 32-bit number.
LMBrightController::LMBrightController(int32_t min, int32_t max, int32_t width, QWidget* parent)
    : QWidget(parent), barWidth(width) {
    titleLbl = new QLabel(this);
    contBar1 = new LMScrollbar(min, barWidth, min, int64_t{max} + barWidth, this);
    contBar2 = new LMScrollbar(max, barWidth, min, int64_t{max} + barWidth, this);
    rowOfThree(this, titleLbl, contBar1, contBar2);
    adjustSize();
}

// Puts both bars back at the ends of the new range; the positions they had are not kept.
void LMBrightController::setMinMaxValues(int32_t min, int32_t max) {
    contBar1->setValues(min, barWidth, min, int64_t{max} + barWidth);
    contBar2->setValues(max, barWidth, min, int64_t{max} + barWidth);
}

LMController::LMController(int32_t min, int32_t max, int32_t xsize, int32_t zsize, QWidget* parent)
    : QWidget(parent) {
    auto* rows = new QGridLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);

    auto* row1 = new QWidget(this);
    zPrint = new QLabel(QStringLiteral("z="), row1);
    // With a visible amount of 1 the slice bar runs from 0 to zsize - 1, so 10 slices give 0 .. 9.
    zPosition = new LMScrollbar(0, 1, 0, zsize, row1);
    syncBtn = new QPushButton(QStringLiteral("sync"), row1);
    rowOfThree(row1, zPrint, zPosition, syncBtn);

    auto* row2 = new QWidget(this);
    auto* border = new QHBoxLayout(row2);
    border->setContentsMargins(0, 0, 0, 0);
    grgbCB = new QComboBox(row2);
    for (const char* label : grgbLabel)
        grgbCB->addItem(QString::fromLatin1(label));
    grgbCB->setFocusPolicy(Qt::NoFocus);
    grgbBase = new QWidget(row2);
    auto* cell = new QGridLayout(grgbBase);
    cell->setContentsMargins(0, 0, 0, 0);
    // Only the gray band takes the caller's range and enters the cell now. The colour bands are
    // made hidden and enter it through setGRGBToBasePanel.
    grgb[0] = new LMBrightController(min, max, 1, grgbBase);
    for (size_t i = 1; i < grgb.size(); ++i) {
        grgb[i] = new LMBrightController(0, 255, 1, grgbBase);
        grgb[i]->hide();
    }
    cell->addWidget(grgb[0], 0, 0);
    border->addWidget(grgbCB);
    border->addWidget(grgbBase, 1);

    auto* row3 = new QWidget(this);
    roi = new QPushButton(row3);
    roiBar = new LMScrollbar(11, 1, 1, xsize, row3);
    uncrop = new QPushButton(QStringLiteral("uncrop"), row3);
    rowOfThree(row3, roi, roiBar, uncrop);

    for (QPushButton* b : {roi, syncBtn, uncrop})
        b->setFocusPolicy(Qt::NoFocus);
    rows->addWidget(row1, 0, 0);
    rows->addWidget(row2, 1, 0);
    rows->addWidget(row3, 2, 0);

    setROILabel();
    adjustSize();
    setVisible(false);
}

// The comparison is exact and the padding counts: "red  " gives 1, while "red" without its two
// spaces gives -1.
int32_t LMController::bandOf(const std::string& label) const {
    for (size_t i = 0; i < grgbLabel.size(); ++i) {
        if (label == grgbLabel[i]) return static_cast<int32_t>(i);
    }
    return -1;
}

// Every band is taken out first, so a label that matches none leaves the cell empty.
void LMController::setGRGBToBasePanel(const std::string& label) {
    // The cast relies on the constructor having given the base panel a grid layout.
    auto* cell = static_cast<QGridLayout*>(grgbBase->layout());
    // The bands leave the cell but keep their values.
    for (LMBrightController* band : grgb) {
        cell->removeWidget(band);
        band->hide();
    }
    for (size_t i = 0; i < grgb.size(); ++i) {
        if (label == grgbLabel[i]) {
            cell->addWidget(grgb[i], 0, 0);
            grgb[i]->show();
        }
    }
    grgbBase->show();
}

void LMController::setROILabel() {
    roi->setText(QStringLiteral("crop: roi size=") + QString::number(roiBar->value()));
}

std::string LMController::syncLabel(bool on) {
    return on ? "syncOn" : "syncOff";
}

} // namespace zupkg::tk::lumo
