// The cursor setter: a tool window of one viewer that places its fixed
// cursor at a typed (x, y, z), by spinners, a button or the arrow keys
// (Ctrl+up and Ctrl+down step the slice).
#pragma once

#include <QPointer>

#include <cstdint>

#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

class QPushButton;
class QSpinBox;

namespace zupkg::tk::lumo {

class ZuLumoFrame;

class CursorSetter : public fund::sframe::ZuSimpleFrame {
public:
    static CursorSetter* create(ZuLumoFrame* lmf);
    explicit CursorSetter(ZuLumoFrame* lmf);

    // Outside this viewer's image: no change. Otherwise the spinners show the
    // position and this viewer, or every synchronised one from its list
    // position on, turns to z and draws the cursor at (x, y).
    void setCursor(int32_t x, int32_t y, int32_t z);

    void actionPerformed(QObject* source) override;
    void closeFrame() override;

    QSpinBox* xSpn = nullptr;
    QSpinBox* ySpn = nullptr;
    QSpinBox* zSpn = nullptr;
    QPushButton* setBtn = nullptr;

protected:
    void addListeners() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCursorEach(int32_t x, int32_t y, int32_t z, ZuLumoFrame& frame);
    void fromSpinners();
    QPointer<ZuLumoFrame> lmf_;
};

} // namespace zupkg::tk::lumo
