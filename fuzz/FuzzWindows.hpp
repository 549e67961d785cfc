// What the window targets share (run under a display, e.g. xvfb-run): the
// application object made once, a viewer over a small volume, and every
// window an input left behind deleted before the next input.
#pragma once

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>

#include "gui/Application.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace fuzz {

inline void ensureWindows() {
    static const bool made = [] {
        gui::ensureApplication();
        // The application object lives in a static of the toolkit, which the
        // process's ordinary exit would destroy under the windows' remains.
        std::atexit([] { std::_Exit(0); });
        return true;
    }();
    (void)made;
}

// A viewer titled title over an xs x ys x zs 16-bit ramp.
inline zupkg::tk::lumo::ZuLumoFrame* viewer(const std::string& title, int32_t xs, int32_t ys, int32_t zs) {
    ensureWindows();
    auto image = std::make_shared<zupkg::fund::mi::ZuMappedImage>(
        xs, ys, zs, zupkg::fund::voxels::ZuConstVoxels::Depth::BP16);
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                image->setValue(x, y, z, (x * 7 + y * 13 + z * 31) % 1000);
    return zupkg::tk::lumo::ZuLumoFrame::create(image, title);
}

inline void deleteWindows() {
    QCoreApplication::processEvents();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->parentWidget() == nullptr) window->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace fuzz
