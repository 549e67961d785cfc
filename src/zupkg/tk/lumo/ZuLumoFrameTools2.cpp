// The openers of the mask windows, the value editor, the slice savers and
// the thresholder.
#include "zupkg/tk/lumo/MaskOverlayer.hpp"
#include "zupkg/tk/lumo/MaskProducerWindow.hpp"
#include "zupkg/tk/lumo/SliceSavers.hpp"
#include "zupkg/tk/lumo/Thresholder.hpp"
#include "zupkg/tk/lumo/ValueEditor.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

namespace {
// The window must not be null, so callers test their field first. Handing the argument back lets
// an opener raise and return it in one statement.
template <class W> W* restoreAndRaise(W* w) {
    w->showNormal();
    w->toFront();
    return w;
}
} // namespace

MaskOverlayer* ZuLumoFrame::openMaskOverlayer() {
    // Only the pointer is tested here, so the field has to be null again once its window is gone;
    // the openers below that keep a field rely on the same rule.
    if (masko) return restoreAndRaise(masko);
    return masko = MaskOverlayer::create(*this);
}

MaskProducerWindow* ZuLumoFrame::openMaskProducer() {
    if (maskProducer) return restoreAndRaise(maskProducer);
    return maskProducer = MaskProducerWindow::create(*this);
}

ValueEditor* ZuLumoFrame::openValueEditor() {
    if (vedit) return restoreAndRaise(vedit);
    return vedit = ValueEditor::create(*this);
}

AGifSaver* ZuLumoFrame::openAGifSaver() {
    if (agifsaver) return restoreAndRaise(agifsaver);
    return agifsaver = AGifSaver::create(*this);
}

SpecifiedZSaver* ZuLumoFrame::openSpecifiedZSaver() {
    // No field keeps this saver, so each call makes another one and the caller holds the only
    // pointer returned.
    return SpecifiedZSaver::create(*this);
}

Thresholder* ZuLumoFrame::openThresholder() {
    if (threshold) return restoreAndRaise(threshold);
    return threshold = Thresholder::create(*this);
}

} // namespace zupkg::tk::lumo
