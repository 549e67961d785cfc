#include "gui/Placement.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace gui {

void placeRelativeTo(QWidget* window, const QWidget* owner) {
    if (window == nullptr) return;
    QScreen* screen = nullptr;
    QRect over;
    if (owner != nullptr && owner->isVisible()) {
        over = owner->frameGeometry();
        screen = owner->screen();
    } else {
        screen = QGuiApplication::primaryScreen();
        if (screen != nullptr) over = screen->availableGeometry();
    }
    if (!over.isValid()) return;
    QSize size = window->frameGeometry().size();
    int x = over.center().x() - size.width() / 2;
    int y = over.center().y() - size.height() / 2;
    if (screen != nullptr) {
        // Keep the window on the screen where it fits; a window larger than
        // the screen keeps its top-left corner on it.
        QRect area = screen->availableGeometry();
        x = std::max(area.left(), std::min(x, area.right() + 1 - size.width()));
        y = std::max(area.top(), std::min(y, area.bottom() + 1 - size.height()));
    }
    window->move(x, y);
}

} // namespace gui
