// The lumo command: the viewer's entry point on a start-up thread while the
// main thread runs the event loop, on which every window is made. Without a
// display the entry point runs on the main thread alone: the help and a bad
// option need none, and a window fails with a message saying so.
//
// A failure (a bad option, an image nothing reads) is written to standard
// error; the windows opened before it stay, and the program ends, failed,
// when the last of them closes (at once when there is none).
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "gui/Application.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/lumo/LumoApplication.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"
#include "zupkg/tk/lumo/ZuMain.hpp"

namespace {

using zupkg::fund::debug::ZuDebug;
using zupkg::tk::lumo::ZuLumoFrame;

void openWindows(const std::vector<std::string>& args) {
    try {
        zupkg::tk::lumo::ZuMain::main(args, nullptr);
    } catch (const std::exception& failure) {
        const std::string text = "lumo: " + ZuDebug::readableReport(failure);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
        // In step with the windows' closing, which runs there too.
        gui::runOnGuiThread([] {
            jsem::setFailedStatus(1);
            if (ZuLumoFrame::lumoFrames()->isEmpty()) jsem::exitProcess(1);
        });
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!gui::hasDisplay()) {
        openWindows(args);
        jsem::exitProcess(0);
    }
    // The application object gets a fixed program name, so that Qt takes
    // none of its own options out of the viewer's arguments.
    static int qtArgc = 1;
    static char program[] = "lumo";
    static char* qtArgv[] = {program, nullptr};
    zupkg::tk::lumo::LumoApplication app(qtArgc, qtArgv);
    std::thread startup(openWindows, args);
    startup.detach();
    jsem::exitProcess(app.exec());
}
