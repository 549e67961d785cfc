// The min/max value setter: a tool window of one viewer that sets the range
// its grey mapping stretches over black to white, typed or read from the
// image (signed or unsigned).
#pragma once

#include <QPointer>

#include <cstdint>
#include <string>
#include <utility>

#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

class QLineEdit;
class QPushButton;

namespace zupkg::tk::lumo {

class ZuLumoFrame;

class MinMaxValueSetter : public fund::sframe::ZuSimpleFrame {
public:
    static inline const std::string TYPE_SIGNED = "signed";
    static inline const std::string TYPE_UNSIGNED = "unsigned";

    static MinMaxValueSetter* create(ZuLumoFrame* lmf);
    explicit MinMaxValueSetter(ZuLumoFrame* lmf);

    void actionPerformed(QObject* source) override;
    void closeFrame() override;

    // Both fields as decimal integers to the grey controllers: of every
    // synchronised viewer (no redraw) or of this one (redrawn). A field that
    // does not parse is a NumberFormatError naming it; nothing changes.
    void apply();
    // Flips the button's label and fills the fields with the extremes of the
    // images in the mode it now names.
    void fillFromImage();

    QLineEdit* minValueTF = nullptr;
    QLineEdit* maxValueTF = nullptr;
    QPushButton* setBtn = nullptr;
    QPushButton* signedTypeBtn = nullptr;

protected:
    void addListeners() override;

private:
    QPointer<ZuLumoFrame> lmf_;
};

} // namespace zupkg::tk::lumo
