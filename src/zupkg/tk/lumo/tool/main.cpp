// The lumo command: the viewer's entry point on a start-up thread while the
// main thread runs the event loop; the last window's close ends the process.
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/Process.hpp"
#include "zupkg/tk/lumo/LumoApplication.hpp"
#include "zupkg/tk/lumo/ZuMain.hpp"

int main(int argc, char** argv) {
    zupkg::tk::lumo::LumoApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::thread startup([args] {
        try {
            zupkg::tk::lumo::ZuMain::main(args, nullptr);
        } catch (const std::exception& failure) {
            std::cerr << failure.what() << std::endl;
            // The causes say which input failed, and why.
            if (const auto* f = dynamic_cast<const jsem::Failure*>(&failure))
                for (auto cause = f->cause(); cause; cause = cause->cause())
                    std::cerr << "Caused by: " << cause->toString() << std::endl;
            jsem::exitProcess(1);
        }
    });
    startup.detach();
    return app.exec();
}
