// A test's view of the top-level windows another process shows on the X
// display: their titles, places and pixels, and a close request or a key
// press sent to one.
#pragma once

#include <cstdint>
#include <optional>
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

// A window's place on the screen (its top-left corner) and size.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<Geometry> geometry(int pid, const std::string& title);

// A window's pixels as the X server holds them, 0xRRGGBB each, rows
// top-down. The window is raised first; a program that has not repainted
// it since may still show what covered it, so a test grabs until it sees
// what it waits for.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};
std::optional<Picture> grab(int pid, const std::string& title);

} // namespace x11windows
