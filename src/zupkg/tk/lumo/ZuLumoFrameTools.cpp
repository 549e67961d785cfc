// The viewer's openers of its tool windows: one window of each kind per
// viewer; asking again restores and raises the open one.
#include "zupkg/tk/lumo/Cropper.hpp"
#include "zupkg/tk/lumo/CursorSetter.hpp"
#include "zupkg/tk/lumo/InfoHandler.hpp"
#include "zupkg/tk/lumo/MinMaxValueSetter.hpp"
#include "zupkg/tk/lumo/PixelDescriptor.hpp"
#include "zupkg/tk/lumo/Resizer.hpp"
#include "zupkg/tk/lumo/ValueExtractor.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

namespace {

// Shows an open tool window again, restored and above the others; false
// when there is none (or it is being disposed).
template <class W> bool raiseOpen(const QPointer<W>& window) {
    if (!window || !window->isDisplayable()) return false;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->toFront();
    return true;
}

} // namespace

void ZuLumoFrame::openValueExtractor() {
    if (!raiseOpen(vextract)) vextract = ValueExtractor::create(this);
}

void ZuLumoFrame::openMinMaxValueSetter() {
    if (!raiseOpen(mmvsetter)) mmvsetter = MinMaxValueSetter::create(this);
}

void ZuLumoFrame::openCropper() {
    if (!raiseOpen(croper)) croper = Cropper::create(this);
}

void ZuLumoFrame::openInfoHandler() {
    if (raiseOpen(infoh)) return;
    infoh = nullptr;
    infoh = InfoHandler::create(imageName, this, comments);
}

void ZuLumoFrame::openPixelDescriptor() {
    if (!raiseOpen(pdesc))
        pdesc = PixelDescriptor::create(this, "LM" + std::to_string(indexLM()) + " : describe pixels", "");
}

void ZuLumoFrame::openResizer() {
    if (!raiseOpen(resizer)) resizer = Resizer::create(this);
}

void ZuLumoFrame::openCursorSetter() {
    if (!raiseOpen(cursors)) cursors = CursorSetter::create(this);
}

} // namespace zupkg::tk::lumo
