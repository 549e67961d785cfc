/*
 * Passes every setting through the model first and then gives the Qt bar the limits and value read
 * back from it.
 */
#include "zupkg/tk/lumo/LMScrollbar.hpp"

namespace zupkg::tk::lumo {

LMScrollbar::LMScrollbar(int32_t value, int32_t visible, int32_t minimum, int64_t maximum, QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent) {
    // The window takes the keys, not the bar.
    setFocusPolicy(Qt::NoFocus);
    setValues(value, visible, minimum, maximum);
}

void LMScrollbar::setValues(int32_t value, int32_t visible, int32_t minimum, int64_t maximum) {
    model_.setValues(value, visible, minimum, maximum);
    // The range goes before the value, because Qt clamps a value to the range in force.
    setRange(model_.minimum(), model_.largestValue());
    setPageStep(model_.visibleAmount());
    setSingleStep(1);
    setValue(model_.value());
}

} // namespace zupkg::tk::lumo
