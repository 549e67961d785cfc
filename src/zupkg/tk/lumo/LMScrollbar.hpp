// A horizontal toolkit scrollbar driven by the platform's scrollbar model:
// the maximum includes the visible amount, values stay in
// minimum .. maximum - visible, and a maximum of INT_MAX + 1 (the bar of a
// 32-bit image) does not overflow.
#pragma once

#include <QScrollBar>

#include <cstdint>

#include "jsem/ScrollbarModel.hpp"

namespace zupkg::tk::lumo {

class LMScrollbar : public QScrollBar {
public:
    LMScrollbar(int32_t value, int32_t visible, int32_t minimum, int64_t maximum, QWidget* parent = nullptr);

    void setValues(int32_t value, int32_t visible, int32_t minimum, int64_t maximum);
    // The model's maximum (visible amount included) and visible amount.
    int32_t modelMaximum() const { return model_.maximum(); }
    int32_t modelMinimum() const { return model_.minimum(); }
    int32_t visibleAmount() const { return model_.visibleAmount(); }

private:
    jsem::ScrollbarModel model_;
};

} // namespace zupkg::tk::lumo
