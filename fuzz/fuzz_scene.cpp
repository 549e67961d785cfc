// Scene files read into windows (run under a display, e.g. xvfb-run). The
// windows a scene makes are closed after each input.
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "FuzzSupport.hpp"
#include "zupkg/tk/vistra3/ZuCsvIO.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::scratchFile("scene.csv", fuzz::bytesOf(data, size));
    fuzz::guarded([&] { (void)zupkg::tk::vistra3::ZuCsvIO::readVistraFrame(path); });
    if (QApplication::instance() != nullptr) {
        for (QWidget* w : QApplication::topLevelWidgets())
            delete w;
    }
    return 0;
}
