// The viewer's operation script: the input read as a script table and run
// row by row on a viewer over a small volume, as the script window runs it.
// The viewer gets back its volume before every input; the image stack is
// emptied, and the windows rows opened are deleted. Rows that read or write
// files do so in the scratch folder (an input naming a folder is passed
// over), and no plug-in can be found.
#include <filesystem>

#include <unistd.h>

#include "FuzzSupport.hpp"
#include "FuzzWindows.hpp"
#include "jsem/LineScanner.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/tk/lumo/ImageProcessor.hpp"
#include "zupkg/tk/lumo/ImageProcessorCaller.hpp"

using zupkg::tk::lumo::ImageProcessor;
using zupkg::tk::lumo::ZuDuplicatingSetterScope;
using zupkg::tk::lumo::ZuLumoTextSink;

namespace {

struct Sink : ZuLumoTextSink {
    std::string text;
    void append(const std::string& t) override {
        // A script may print without end; keep what a window would show.
        if (text.size() < (1u << 20)) text += t;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        const std::string folder = fuzz::scratchFolderPath();
        std::filesystem::create_directories(folder + "/plugins");
        ImageProcessor::setPluginFolder(folder + "/plugins");
        if (::chdir(folder.c_str()) != 0) std::abort();
        return true;
    }();
    (void)ready;
    const std::string text = fuzz::bytesOf(data, size);
    // Names with a folder in them could reach files outside the scratch folder.
    if (text.find('/') != std::string::npos) return 0;
    auto* frame = fuzz::viewer("script.mi", 12, 9, 3);
    fuzz::guarded([&] {
        auto script = std::make_shared<zupkg::fund::csv2::ZuCsvImpl>();
        jsem::LineScanner scanner(text);
        script->parse(scanner, zupkg::fund::csv2::ZuCsv::PATTERN_COMMA_SEPARATED, nullptr);
        Sink out;
        ImageProcessor ip;
        ZuDuplicatingSetterScope scope(frame->displayArea("fuzz"));
        ip.process(*frame, *script, out);
    });
    ImageProcessor::cleanStack();
    fuzz::deleteWindows();
    return 0;
}
