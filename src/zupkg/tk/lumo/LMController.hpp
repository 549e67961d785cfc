// The viewer window's control panel, hidden until switched on: the slice bar
// with its "z=" label and the sync button; the band selector with the
// contrast bars of the chosen band (gray, red, green, blue); the ROI row: a
// button labelled with the ROI size, the ROI size bar and "uncrop". The panel
// only holds the controls; the window listens to them and relabels them.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

#include "zupkg/tk/lumo/LMScrollbar.hpp"

namespace zupkg::tk::lumo {

// The contrast control of one band: a title and the bars of the lower and
// upper end of its range.
class LMBrightController : public QWidget {
public:
    LMBrightController(int32_t min, int32_t max, int32_t barWidth, QWidget* parent = nullptr);

    // Both bars over min .. max (the maximum max + barWidth), the first at
    // min, the second at max.
    void setMinMaxValues(int32_t min, int32_t max);

    QLabel* titleLbl = nullptr;
    LMScrollbar* contBar1 = nullptr;
    LMScrollbar* contBar2 = nullptr;
    const int32_t barWidth;
};

class LMController : public QWidget {
public:
    // min and max: the gray band's range; the colour bands span 0 .. 255.
    LMController(int32_t min, int32_t max, int32_t xsize, int32_t zsize, QWidget* parent = nullptr);

    // Shows in the centre cell the control of every band whose label is label.
    void setGRGBToBasePanel(const std::string& label);
    // "crop: roi size=" + the ROI bar's value.
    void setROILabel();
    static std::string syncLabel(bool on);
    // The band of a label, -1 for none.
    int32_t bandOf(const std::string& label) const;

    static constexpr std::array<const char*, 4> grgbLabel = {"gray ", "red  ", "green", "blue "};

    QLabel* zPrint = nullptr;
    QPushButton* roi = nullptr;
    QPushButton* syncBtn = nullptr;
    QPushButton* uncrop = nullptr;
    LMScrollbar* roiBar = nullptr;
    LMScrollbar* zPosition = nullptr;
    QComboBox* grgbCB = nullptr;
    std::array<LMBrightController*, 4> grgb{};
    QWidget* grgbBase = nullptr;
};

} // namespace zupkg::tk::lumo
