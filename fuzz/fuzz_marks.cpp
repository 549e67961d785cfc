// Mark tables: the input read as the viewer's named-field mark table, the
// marks of a window built and drawn on every slice, and the feature-vector
// texts of a marked point.
#include "FuzzSupport.hpp"
#include "FuzzWindows.hpp"
#include "zupkg/fund/fcsv2/ZuFCsv.hpp"
#include "zupkg/tk/lumo/LMMarkFeatures.hpp"

using zupkg::tk::lumo::LMMarkFeatures;
using zupkg::tk::lumo::ZuLumoFrame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::scratchFile("marks.csv", fuzz::bytesOf(data, size));
    static ZuLumoFrame* frame = fuzz::viewer("img_a.mi", 16, 12, 3);
    fuzz::guarded([&] {
        auto table = std::make_shared<zupkg::fund::fcsv2::ZuFCsv>();
        table->readCommaSeparatedCsv(zupkg::fund::voxels::Path(path), nullptr);
        ZuLumoFrame::markShare() = table;
        frame->mark.reset();
        frame->markLocal.reset();
        frame->markOn = true;
        // The first refresh builds the marks, the later ones draw them.
        for (int32_t z : {0, 0, 1, 2})
            frame->fixZ(z);
        frame->setLocalFCsv();
        for (const auto& m : frame->extractLMMark())
            (void)LMMarkFeatures::texts(*frame->markLocal, m.x, m.y, m.z);
    });
    ZuLumoFrame::markShare().reset();
    return 0;
}
