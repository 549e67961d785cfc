// Input widgets shared by the viewer's tool windows.
#pragma once

#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cstdint>
#include <string>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"

namespace zupkg::tk::lumo {

// A spinner of the values 0..max (0 only, when max is negative) in steps of one.
inline QSpinBox* toolSpinner(QWidget* parent, int32_t max, int32_t value) {
    auto* s = new QSpinBox(parent);
    s->setRange(0, std::max(0, max));
    s->setSingleStep(1);
    s->setValue(value);
    return s;
}

// The decimal integer in a text field; any other text fails with
// what + " field \"" + text + "\" is not a decimal integer".
inline int32_t intField(const QLineEdit* field, const std::string& what) {
    const std::string text = field->text().toStdString();
    try {
        return jsem::parseIntOrThrow(text);
    } catch (const jsem::NumberFormatError&) {
        throw jsem::NumberFormatError(what + " field \"" + text + "\" is not a decimal integer");
    }
}

} // namespace zupkg::tk::lumo
