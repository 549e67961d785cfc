// The cropper: a tool window of one viewer that narrows its display to a box
// of the slice, from two presses in the viewer or four spinners, and widens
// it back.
#pragma once

#include <QPointer>

#include <cstdint>

#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

class QPushButton;
class QSpinBox;

namespace zupkg::tk::lumo {

class ZuLumoFrame;

class Cropper : public fund::sframe::ZuSimpleFrame {
public:
    static Cropper* create(ZuLumoFrame* lmf);
    explicit Cropper(ZuLumoFrame* lmf);

    // The four spinners in this order (each stops at its image edge).
    void setXYZ(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // The spinners' box, corners ordered, to this viewer or to every
    // synchronised one, clipped to each viewer's image; viewers of one size
    // share one box.
    void crop();
    // Each affected viewer's own whole slice.
    void uncrop();

    void actionPerformed(QObject* source) override;
    void closeFrame() override;

    QSpinBox* x0Spn = nullptr;
    QSpinBox* y0Spn = nullptr;
    QSpinBox* x1Spn = nullptr;
    QSpinBox* y1Spn = nullptr;
    QPushButton* cropBtn = nullptr;
    QPushButton* uncropBtn = nullptr;

protected:
    void addListeners() override;

private:
    QPointer<ZuLumoFrame> lmf_;
};

} // namespace zupkg::tk::lumo
