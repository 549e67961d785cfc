// Placing one window relative to another.
#pragma once

class QWidget;

namespace gui {

// Moves the window so that it stands centred over the owner, kept inside the
// usable area of the owner's screen where it fits; with no owner, or an owner
// not shown, centred on the primary screen. Only the position changes.
void placeRelativeTo(QWidget* window, const QWidget* owner);

} // namespace gui
