// The viewer's openers of its tool windows, and their closing with it: one
// window of each kind per viewer, placed centred on the viewer when made;
// asking again restores and raises the open one.
#include <QPointer>

#include "gui/Placement.hpp"
#include "zupkg/tk/lumo/Cropper.hpp"
#include "zupkg/tk/lumo/CursorSetter.hpp"
#include "zupkg/tk/lumo/ImageProcessorCaller.hpp"
#include "zupkg/tk/lumo/InfoHandler.hpp"
#include "zupkg/tk/lumo/MaskOverlayer.hpp"
#include "zupkg/tk/lumo/MaskProducerWindow.hpp"
#include "zupkg/tk/lumo/MinMaxValueSetter.hpp"
#include "zupkg/tk/lumo/PixelDescriptor.hpp"
#include "zupkg/tk/lumo/Resizer.hpp"
#include "zupkg/tk/lumo/SliceSavers.hpp"
#include "zupkg/tk/lumo/Thresholder.hpp"
#include "zupkg/tk/lumo/ValueEditor.hpp"
#include "zupkg/tk/lumo/ValueExtractor.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

namespace {

// The open tool window shown again, restored and above the others; none
// when there is none or it is being disposed.
template <class W> W* shownAgain(W* window) {
    if (window == nullptr || !window->isDisplayable()) return nullptr;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->toFront();
    return window;
}

// A new tool window, moved to stand centred on its viewer.
template <class W> W* placed(W* window, const ZuLumoFrame* viewer) {
    gui::placeRelativeTo(window, viewer);
    return window;
}

// Closes an open tool window through its own close, which clears its field.
template <class W> void closeTool(W* window) {
    if (window != nullptr && window->isDisplayable()) window->closeFrame();
}

} // namespace

void ZuLumoFrame::openValueExtractor() {
    if (!shownAgain(vextract.data())) vextract = placed(ValueExtractor::create(this), this);
}

void ZuLumoFrame::openMinMaxValueSetter() {
    if (!shownAgain(mmvsetter.data())) mmvsetter = placed(MinMaxValueSetter::create(this), this);
}

void ZuLumoFrame::openCropper() {
    if (!shownAgain(croper.data())) croper = placed(Cropper::create(this), this);
}

void ZuLumoFrame::openInfoHandler() {
    if (shownAgain(infoh.data())) return;
    infoh = nullptr;
    infoh = placed(InfoHandler::create(imageName, this, comments), this);
}

void ZuLumoFrame::openPixelDescriptor() {
    if (!shownAgain(pdesc.data()))
        pdesc = placed(
            PixelDescriptor::create(this, "LM" + std::to_string(indexLM()) + " : describe pixels", ""), this);
}

void ZuLumoFrame::openResizer() {
    if (!shownAgain(resizer.data())) resizer = placed(Resizer::create(this), this);
}

void ZuLumoFrame::openCursorSetter() {
    if (!shownAgain(cursors.data())) cursors = placed(CursorSetter::create(this), this);
}

MaskOverlayer* ZuLumoFrame::openMaskOverlayer() {
    if (auto* open = shownAgain(masko)) return open;
    return masko = placed(MaskOverlayer::create(*this), this);
}

MaskProducerWindow* ZuLumoFrame::openMaskProducer() {
    if (auto* open = shownAgain(maskProducer)) return open;
    return maskProducer = placed(MaskProducerWindow::create(*this), this);
}

ValueEditor* ZuLumoFrame::openValueEditor() {
    if (auto* open = shownAgain(vedit)) return open;
    return vedit = placed(ValueEditor::create(*this), this);
}

AGifSaver* ZuLumoFrame::openAGifSaver() {
    if (auto* open = shownAgain(agifsaver)) return open;
    return agifsaver = placed(AGifSaver::create(*this), this);
}

SpecifiedZSaver* ZuLumoFrame::openSpecifiedZSaver() {
    SpecifiedZSaver* saver = placed(SpecifiedZSaver::create(*this), this);
    // Not kept by the viewer, it still goes with it.
    QObject::connect(this, &QObject::destroyed, saver, [saver] { saver->dispose(); });
    return saver;
}

Thresholder* ZuLumoFrame::openThresholder() {
    if (auto* open = shownAgain(threshold)) return open;
    return threshold = placed(Thresholder::create(*this), this);
}

ZuLumoFrame::ImageProcessorWindow ZuLumoFrame::showImageProcessor() {
    if (auto* open = shownAgain(dynamic_cast<ImageProcessorCaller*>(imagep.data()))) return open;
    auto* caller = placed(ImageProcessorCaller::create(this), this);
    imagep = caller;
    return caller;
}

void ZuLumoFrame::closeToolWindows() {
    closeTool(vextract.data());
    closeTool(threshold);
    closeTool(vedit);
    closeTool(maskProducer);
    closeTool(dynamic_cast<ImageProcessorCaller*>(imagep.data()));
    closeTool(resizer.data());
    closeTool(croper.data());
    closeTool(mmvsetter.data());
    closeTool(cursors.data());
    closeTool(masko);
    closeTool(infoh.data());
    closeTool(pdesc.data());
    closeTool(agifsaver);
}

} // namespace zupkg::tk::lumo
