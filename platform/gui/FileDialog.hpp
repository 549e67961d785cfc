// A modal file dialog on the GUI thread.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace gui {

// Shows a modal dialog owned by parent (which may be absent) to choose an
// existing file (save false) or a name to write (save true), starting with
// no folder or name preset, and waits until it closes. Gives the absolute
// path chosen, none after Cancel. Makes the application object when needed.
std::optional<std::string> chooseFile(QWidget* parent, const std::string& title, bool save);

} // namespace gui
