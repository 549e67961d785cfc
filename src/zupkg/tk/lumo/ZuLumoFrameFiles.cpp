// The viewer window's file hooks: opening marks tables, named raw volumes
// and images in new windows, and saving the shown region.
#include <algorithm>
#include <memory>
#include <string>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuCroppingVoxels.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/tk/lumo/LMThreadForVideoPixels.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;

namespace {

constexpr const char* kMarksPattern = "(?i).*csv";
constexpr const char* kNamedRawPattern =
    "(?i).*_(\\d+)_(\\d+)_(\\d+)_([b|s|i|u.*b|u.*s|u.*i].*)_([b|l].*)_(\\d+).*";
constexpr const char* kCameraPattern = "(?i).*zu.*video.*_.*pixels.*device[^\\d]*(\\d+)";

// A new window over the image, titled by its path.
// A new window over the image just read, titled by its path; the range its
// read measured saves a scan of every voxel.
void openWindow(std::shared_ptr<fund::voxels::ZuVoxels> image, const std::string& path) {
    ZuRange measured = image ? fund::winv::ZuValueNormalizerImpl::rangeAsRead(*image) : nullptr;
    jsem::namingOutOfMemory(
        path,
        [&] {
            ZuLumoFrame::create(std::move(image), path, nullptr, std::nullopt, std::nullopt, false, true,
                                std::move(measured));
        },
        "show it");
}

void write(const std::shared_ptr<fund::voxels::ZuMemoryVoxelBufferm>& image, const std::string& path) {
    fund::uimg::ZuUniversalImage out(image);
    out.writeVoxels(fund::voxels::Path(path));
}

} // namespace

const std::string ZuLumoFrame::NOT_FOUND_MESSAGE =
    "Appropriate image classes are not found. (\x1b$BE,@Z$J2hA|%/%i%9$,8+IU$+$j$^$;$s!%\x1b(B)";

std::shared_ptr<fund::fcsv2::ZuFCsv>& ZuLumoFrame::markShare() {
    static std::shared_ptr<fund::fcsv2::ZuFCsv> table;
    return table;
}

void ZuLumoFrame::openFile(const std::string& directory, const std::string& name) {
    // The file dialog gives its folder with the separator at its end: the
    // path (the new window's title) is the file as the user chose it, with
    // no second separator.
    const std::string& sep = fund::io::ZuIOMacro::FSEP;
    const bool ended = directory.size() >= sep.size() &&
                       directory.compare(directory.size() - sep.size(), sep.size(), sep) == 0;
    const std::string path = directory + (ended ? "" : sep) + name;
    if (jsem::regexMatches(kMarksPattern, path)) {
        markShare() = std::make_shared<fund::fcsv2::ZuFCsv>();
        guardedOnScreen([&] { markShare()->readCommaSeparatedCsv(fund::voxels::Path(path), nullptr); });
        return;
    }
    guardedOnScreen([&] {
        if (name.empty()) throw jsem::IOError("DICOM folders cannot be opened as images: " + directory);
        if (jsem::regexMatches(kNamedRawPattern, name)) {
            openWindow(fund::nraw::ZuNamedRaw::readRaw(path), path);
            return;
        }
        const auto camera = jsem::Regex::compile(kCameraPattern);
        jsem::Match m;
        if (camera->find(path, 0, m)) {
            // Too large for an int: a number-format failure, nothing opened.
            const std::string digits(m.group(path, 1));
            int32_t number = -1;
            try {
                number = jsem::parseIntOrThrow(digits);
            } catch (const jsem::NumberFormatError&) {
                throw jsem::NumberFormatError(path + ": the camera number '" + digits +
                                              "' is not an integer");
            }
            if (number >= 0) {
                LMThreadForVideoPixels::start(path);
                return;
            }
        }
        auto image = std::make_shared<fund::uimg::ZuUniversalImage>();
        std::shared_ptr<const jsem::Failure> cause;
        int32_t read = 0;
        try {
            read = image->readVoxelsLocal(fund::voxels::Path(path));
        } catch (const jsem::Failure& e) {
            ZuDebug::treatException(e, 0);
            cause = jsem::causeOf(e);
        }
        if (read == 1) {
            openWindow(image, path);
            return;
        }
        throw jsem::IOError(NOT_FOUND_MESSAGE, cause ? cause : image->whyNotRead());
    });
}

ZuBBox2i ZuLumoFrame::savedBox() const {
    const ZuVoxelArea& a = area("save");
    const ZuBBox2i b = *a.getClipBox();
    const ZuBBox2i cut(std::max(0, std::min(b.x0, b.x1)), std::max(0, std::min(b.y0, b.y1)),
                       std::min(a.xsize() - 1, std::max(b.x0, b.x1)),
                       std::min(a.ysize() - 1, std::max(b.y0, b.y1)));
    if (cut.x0 > cut.x1 || cut.y0 > cut.y1)
        throw jsem::InvalidArgument("Nothing to save: the clip box (" + std::to_string(b.x0) + "," +
                                    std::to_string(b.y0) + ")-(" + std::to_string(b.x1) + "," +
                                    std::to_string(b.y1) + ") lies outside the " + std::to_string(a.xsize()) +
                                    " x " + std::to_string(a.ysize()) + " slice");
    return cut;
}

void ZuLumoFrame::saveFile(const std::string& directory, const std::string& name) {
    guarded([&] {
        const std::string path = directory + fund::io::ZuIOMacro::FSEP + name;
        const ZuVoxelArea& a = area("saveFile");
        const ZuBBox2i b = savedBox();
        auto out = std::make_shared<fund::voxels::ZuMemoryVoxelBufferm>(b.x1 - b.x0 + 1, b.y1 - b.y0 + 1, 1,
                                                                        Depth::BP32);
        for (int32_t y = b.y0; y <= b.y1; ++y)
            for (int32_t x = b.x0; x <= b.x1; ++x)
                out->setValue(x - b.x0, y - b.y0, 0, a.getDisplayValue(x, y));
        write(out, path);
    });
}

void ZuLumoFrame::save2File(const std::string& directory, const std::string& name) {
    guarded([&] {
        const std::string path = directory + fund::io::ZuIOMacro::FSEP + name;
        const ZuVoxelArea& a = area("save2File");
        const ZuBBox2i b = savedBox();
        const int32_t zs = a.zsize();
        auto out = std::make_shared<fund::voxels::ZuMemoryVoxelBufferm>(b.x1 - b.x0 + 1, b.y1 - b.y0 + 1, zs,
                                                                        a.depth());
        // The box of every slice through a view of the volume: one typed loop
        // where the volume's memory can be read, voxel by voxel otherwise.
        fund::voxels::ZuVoxelMacro::copyVoxels(
            fund::voxels::ZuCroppingVoxels(a.volume(), b.x0, b.y0, 0, b.x1, b.y1, zs - 1), *out);
        write(out, path);
    });
}

} // namespace zupkg::tk::lumo
