// The thresholder of one viewer window: the refreshed region of the current
// slice drawn in two levels against a threshold on a scroll bar. Modes, by
// presses of the button mod 3: off, at or above th, at or below th. Only the
// picture changes; the image keeps its values.
#pragma once

#include <QPointer>

#include <cstdint>
#include <string>

#include "zupkg/fund/bbox/ZuBBox2i.hpp"
#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

class QPushButton;
class QScrollBar;

namespace zupkg::fund::winv {
class ZuVoxelArea;
}

namespace zupkg::tk::lumo {

class ZuLumoFrame;

class Thresholder : public fund::sframe::ZuSimpleFrame {
public:
    static Thresholder* create(ZuLumoFrame& lmf);
    explicit Thresholder(ZuLumoFrame& lmf);
    ~Thresholder() override;

    // The handling of an event, its failure raised.
    void perform(QObject* source);
    // From the toolkit's events: perform, a failure reported.
    void actionPerformed(QObject* source) override;
    void adjustmentValueChanged(QObject* source);
    // Draws the two levels over box of the area's current slice; mode 0 draws nothing.
    void display(fund::winv::ZuVoxelArea& area, const fund::bbox::ZuBBox2i& box) const;
    std::string threshOnLabel() const;
    int32_t mode() const { return threshOn % 3; }
    void closeFrame() override;

    QPushButton* threshBtn = nullptr;
    QScrollBar* threshSB = nullptr;
    int32_t threshValue = 0;
    int32_t threshOn = 0;
    int32_t minValue = 0;
    int32_t maxValue = 0;
    QPointer<ZuLumoFrame> lmf;

protected:
    void addListeners() override;

private:
    void relabel();
};

} // namespace zupkg::tk::lumo
