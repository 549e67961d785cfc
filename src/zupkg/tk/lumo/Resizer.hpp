// The resizer: a tool window of one viewer that sets its display area's size
// on the screen: typed, one screen pixel per voxel, or 10 % up or down.
// Its fields follow the area's size while it is open.
#pragma once

#include <QPointer>

#include <cstdint>

#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

class QLineEdit;
class QPushButton;

namespace zupkg::tk::lumo {

class ZuLumoFrame;

class Resizer : public fund::sframe::ZuSimpleFrame {
public:
    static Resizer* create(ZuLumoFrame* lmf);
    explicit Resizer(ZuLumoFrame* lmf);

    // The fields as decimal integers: each synchronised viewer from this one's
    // list position on gets that body size, or this viewer's whole window that
    // size. A field that does not parse is a NumberFormatError naming it,
    // raised before any window changes.
    void resize();
    void unresize();
    void magnify(double factor);
    // The fields show the area's current size.
    void showAreaSize();

    void actionPerformed(QObject* source) override;
    void closeFrame() override;

    QLineEdit* xsize0 = nullptr;
    QLineEdit* ysize0 = nullptr;
    QPushButton* resizeBtn = nullptr;
    QPushButton* unresizeBtn = nullptr;
    QPushButton* magUpBtn = nullptr;
    QPushButton* magDownBtn = nullptr;
    QAction* resizeMI = nullptr;

protected:
    void addListeners() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resizeWholeWindow(int32_t w, int32_t h);
    QPointer<ZuLumoFrame> lmf_;
    QPointer<QWidget> area_;
};

} // namespace zupkg::tk::lumo
