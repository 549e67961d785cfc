// Scene files read into windows (run under a display, e.g. xvfb-run). The
// windows a scene makes are kept track of and deleted after each input.
#include <QPointer>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.hpp"
#include "gui/Application.hpp"
#include "zupkg/tk/vistra3/ZuCsvIO.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

using zupkg::tk::vistra3::ZuCsvIO;
using zupkg::tk::vistra3::ZuVistraFrame;

namespace {
std::vector<QPointer<ZuVistraFrame>>& made() {
    static std::vector<QPointer<ZuVistraFrame>> frames;
    return frames;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool watching = [] {
        // The application object lives in a static of the toolkit, which the
        // process's ordinary exit would destroy under the windows' remains:
        // the run ends here instead once libFuzzer is done.
        gui::ensureApplication();
        std::atexit([] { std::_Exit(0); });
        ZuCsvIO::setFrameMaker(
            [](const std::optional<std::string>& title, int32_t width, int32_t height, bool synchronised) {
                ZuVistraFrame* frame = ZuVistraFrame::create(title, width, height, synchronised);
                made().emplace_back(frame);
                return frame;
            });
        return true;
    }();
    (void)watching;
    const std::string path = fuzz::scratchFile("scene.csv", fuzz::bytesOf(data, size));
    fuzz::guarded([&] { (void)ZuCsvIO::readVistraFrame(path); });
    for (QPointer<ZuVistraFrame>& frame : made())
        delete frame.data();
    made().clear();
    return 0;
}
