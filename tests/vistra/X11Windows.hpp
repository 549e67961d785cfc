// A test's view of the top-level windows another process shows on the X
// display: their titles, and a close request or a key press sent to one.
#pragma once

#include <string>
#include <vector>

namespace x11windows {

// The titles of the mapped top-level windows of process pid, in stacking order.
std::vector<std::string> titles(int pid);
// The same windows' older name property (WM_NAME), which some window
// managers show instead.
std::vector<std::string> wmNames(int pid);
// Asks the window of pid titled title to close, as a window manager would;
// false when there is no such window.
bool requestClose(int pid, const std::string& title);
// Gives that window the input focus and sends it Ctrl plus the key named
// keyName (an X key name such as "Delete").
bool pressWithControl(int pid, const std::string& title, const std::string& keyName);

} // namespace x11windows
