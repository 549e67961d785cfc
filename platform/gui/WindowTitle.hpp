// Setting a top-level window's title so that an empty title stays empty on
// the display.
#pragma once

#include <string>

class QWidget;

namespace gui {

// Sets the window's title. Qt shows the application's name in place of an
// empty title; here the window system's name properties of an empty title
// are emptied too, each time the window is shown.
void setWindowTitle(QWidget* window, const std::string& title);

} // namespace gui
