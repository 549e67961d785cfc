// The cursor setter window.
#include "zupkg/tk/lumo/CursorSetter.hpp"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/lumo/PixelDescriptor.hpp"
#include "zupkg/tk/lumo/ToolFields.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;

CursorSetter* CursorSetter::create(ZuLumoFrame* lmf) {
    return newFrame<CursorSetter>(lmf);
}

// Reads the viewer at once, so it must not be null. x and y start at the last clicked pixel and z
// at the slice now shown.
CursorSetter::CursorSetter(ZuLumoFrame* lmf)
    : ZuSimpleFrame("LM" + std::to_string(lmf->indexLM()) + ": set cursor"), lmf_(lmf) {
    const ZuVoxelArea& a = lmf->displayArea("set cursor");
    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    xSpn = toolSpinner(body, a.xsize() - 1, lmf->mouseClickedX);
    ySpn = toolSpinner(body, a.ysize() - 1, lmf->mouseClickedY);
    zSpn = toolSpinner(body, a.zsize() - 1, a.currentZ());
    setBtn = new QPushButton(QStringLiteral("set"), body);
    grid->addWidget(new QLabel(QStringLiteral("x"), body), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("y"), body), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("z"), body), 0, 2);
    grid->addWidget(xSpn, 1, 0);
    grid->addWidget(ySpn, 1, 1);
    grid->addWidget(zSpn, 1, 2);
    grid->addWidget(new QLabel(body), 2, 0);
    grid->addWidget(new QLabel(body), 2, 1);
    grid->addWidget(setBtn, 2, 2);
    setCentralWidget(body);
    makeFrame(std::string("Fc"));
}

void CursorSetter::addListeners() {
    ZuSimpleFrame::addListeners();
    for (QSpinBox* s : {xSpn, ySpn, zSpn}) {
        // Each change of a value places the cursor immediately; the set button serves to place it
        // again when the values have not changed.
        connect(s, &QSpinBox::valueChanged, this, [this] { fromSpinners(); });
        // A focused spinner would take the arrow keys for itself.
        s->installEventFilter(this);
    }
    // The window filters its own events too, so that the arrow keys work when no spinner has the
    // focus.
    installEventFilter(this);
    listenTo(setBtn);
}

// Shared by the spinners' signal and the set button, so that a failure in either case is reported
// here and does not pass into Qt.
void CursorSetter::fromSpinners() {
    try {
        setCursor(xSpn->value(), ySpn->value(), zSpn->value());
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
    }
}

bool CursorSetter::eventFilter(QObject* watched, QEvent* event) {
    const bool spinner = watched == xSpn || watched == ySpn || watched == zSpn;
    if ((spinner || watched == this) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        int32_t x = xSpn->value(), y = ySpn->value(), z = zSpn->value();
        // Ctrl matters for up and down only. From (10, 20, 5), up leads to (10, 19, 5) and Ctrl+up
        // to (10, 20, 4); left and right act the same with or without it.
        const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
        bool arrow = true;
        switch (key->key()) {
        case Qt::Key_Left:
            --x;
            break;
        case Qt::Key_Right:
            ++x;
            break;
        case Qt::Key_Up:
            ctrl ? --z : --y;
            break;
        case Qt::Key_Down:
            ctrl ? ++z : ++y;
            break;
        default:
            arrow = false;
            break;
        }
        // Any key places the cursor at the spinners' values, so that a viewer
        // moved away since (a wheel turn, a click) comes back to them.
        try {
            // The stepped position may lie outside the image: left at x = 0 asks for -1, which
            // setCursor() refuses, leaving the spinners and the cursor unchanged.
            setCursor(x, y, z);
        } catch (const std::exception& e) {
            ZuDebug::treatException(e);
        }
        // Arrow keys end here; passed on, up or down would make the focused spinner step a second
        // time.
        if (arrow) return true;
        if (spinner) {
            // The spinner still takes the key (a digit, a tab); its
            // propagation to this window must not place the cursor twice.
            static_cast<QObject*>(watched)->event(event);
            event->accept();
            return true;
        }
        return false;
    }
    return ZuSimpleFrame::eventFilter(watched, event);
}

void CursorSetter::setCursor(int32_t x, int32_t y, int32_t z) {
    // The position is tested before anything is touched, so a refused one leaves no spinner half
    // set.
    if (!lmf_ || !lmf_->checkIndex(x, y, z)) return;
    {
        // Setting the spinners must not place the cursor again half-way.
        const QSignalBlocker bx(xSpn), by(ySpn), bz(zSpn);
        xSpn->setValue(x);
        ySpn->setValue(y);
        zSpn->setValue(z);
    }
    if (!lmf_->isSynchronized()) {
        setCursorEach(x, y, z, *lmf_);
        return;
    }
    // Runs from the end of the list down to this viewer's own position: with 5 viewers and k = 2
    // it visits 4, 3 and 2, and synchronised viewers earlier in the list stay as they are. The
    // test against 0 covers a negative k.
    const int32_t k = lmf_->frameIndex();
    for (int32_t i = ZuLumoFrame::lumoFrames()->size() - 1; i >= k && i >= 0; --i) {
        ZuLumoFrame* w = ZuLumoFrame::lumoFrameAt(i);
        if (w != nullptr && w->isSynchronized()) setCursorEach(x, y, z, *w);
    }
}

// The slice and the stored position are set first, so that the printing and redrawing that follow
// find the new values.
void CursorSetter::setCursorEach(int32_t x, int32_t y, int32_t z, ZuLumoFrame& frame) {
    frame.displayArea("set cursor").fixZ(z);
    frame.mouseMovedX = x;
    frame.mouseMovedY = y;
    frame.cursorOnPosition = std::array<int32_t, 3>{x, y, z};
    frame.printValue();
    frame.flush();
    // The pixel descriptor is optional and is updated only for a viewer that has one.
    if (frame.pdesc) frame.pdesc->describePixel(x, y, z);
}

void CursorSetter::actionPerformed(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    if (source == setBtn) fromSpinners();
}

void CursorSetter::closeFrame() {
    // Clears the viewer's pointer only while it names this window, and before the base class
    // closes it.
    if (lmf_ && lmf_->cursors == this) lmf_->cursors = nullptr;
    ZuSimpleFrame::closeFrame();
}

} // namespace zupkg::tk::lumo
