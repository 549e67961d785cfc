// The openers of the value editor, the slice savers and the thresholder.
#include "zupkg/tk/lumo/SliceSavers.hpp"
#include "zupkg/tk/lumo/Thresholder.hpp"
#include "zupkg/tk/lumo/ValueEditor.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

namespace {
template <class W> W* restoreAndRaise(W* w) {
    w->showNormal();
    w->toFront();
    return w;
}
} // namespace

ValueEditor* ZuLumoFrame::openValueEditor() {
    if (vedit) return restoreAndRaise(vedit);
    return vedit = ValueEditor::create(*this);
}

AGifSaver* ZuLumoFrame::openAGifSaver() {
    if (agifsaver) return restoreAndRaise(agifsaver);
    return agifsaver = AGifSaver::create(*this);
}

SpecifiedZSaver* ZuLumoFrame::openSpecifiedZSaver() { return SpecifiedZSaver::create(*this); }

Thresholder* ZuLumoFrame::openThresholder() {
    if (threshold) return restoreAndRaise(threshold);
    return threshold = Thresholder::create(*this);
}

} // namespace zupkg::tk::lumo
