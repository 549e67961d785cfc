// The one application object of the process, made lazily the first time
// library code needs a window, and helpers for running work on its thread.
// Qt headers stay out of this header so that non-window code can include it.
#pragma once

#include <functional>

namespace gui {

// True when a display is there to open windows on (DISPLAY or WAYLAND_DISPLAY set).
bool hasDisplay();
// True once the application object exists.
bool hasApplication();
// Makes the application object when there is none; without a display it
// raises jsem::UnsupportedOperation instead, since the toolkit would abort.
void ensureApplication();
// True on the thread that owns the application object (or, before it
// exists, on the process's first thread).
bool onGuiThread();
// Runs fn on the GUI thread and waits for it; runs it at once when already
// there. A failure fn raises is raised again in the caller.
void runOnGuiThread(const std::function<void()>& fn);
// Runs fn at once on the GUI thread, otherwise queues it there and returns
// without waiting; queued calls run in the order they were posted. Needs the
// application object. A failure fn raises on the way through the queue has
// no caller left to reach, so fn must deal with its own.
void postToGuiThread(std::function<void()> fn);
// Ends the application's event loop with that status. Asked while no loop
// runs yet (a window's quit taken while the program is still opening its
// windows), it ends the loop as soon as runEventLoop starts it, where Qt
// would drop the request.
void quitEventLoop(int status);
// Runs the application's event loop and answers its status; at once when a
// quit was asked before.
int runEventLoop();
// Sounds the desktop's beep when the application object exists, writes
// "\a" to standard error otherwise.
void beep();

} // namespace gui
