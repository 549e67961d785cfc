// Scene areas for the tests: one shown under the test's X server and read
// back, and one whose texture files come from images made in memory.
#pragma once

#include <QApplication>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/tk/vistra3/ZuVistraArea.hpp"

namespace areatest {

using zupkg::tk::vistra3::ZuVistraArea;

// Texture "files" are images held by name; every read is counted.
class MemoryTextureArea : public ZuVistraArea {
public:
    using ZuVistraArea::ZuVistraArea;
    std::map<std::string, std::shared_ptr<zupkg::fund::voxels::ZuConstVoxels>> images;
    std::map<std::string, int> reads;

protected:
    std::shared_ptr<zupkg::fund::voxels::ZuConstVoxels> readTextureImage(const std::string& path) override {
        ++reads[path];
        const auto found = images.find(path);
        if (found == images.end()) return ZuVistraArea::readTextureImage(path);
        return found->second;
    }
};

inline bool showAndWait(QWidget& w) {
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, 5000)) return false;
    QApplication::processEvents();
    return true;
}

// The frame as packed colours, red in bits 0-7.
inline std::shared_ptr<zupkg::fund::pixels::ZuPixels> frameOf(ZuVistraArea& area) {
    showAndWait(area);
    return area.getPixels();
}

inline int32_t packed(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
inline int red(int32_t v) {
    return v & 0xFF;
}
inline int green(int32_t v) {
    return (v >> 8) & 0xFF;
}
inline int blue(int32_t v) {
    return (v >> 16) & 0xFF;
}

} // namespace areatest
