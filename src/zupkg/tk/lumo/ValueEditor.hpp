// The value editor of one viewer window: a brush of a radius and a value
// that the viewer's pointer handling writes around the pointer, plus a copy
// of the whole image kept by "push" and written back by "pop".
#pragma once

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zupkg::fund::pixels {
class ZuPixels;
}

namespace zupkg::tk::lumo {

class ZuLumoFrame;

class ValueEditor : public fund::sframe::ZuSimpleFrame {
public:
    // Builds and shows the editor of lmf (on the GUI thread).
    static ValueEditor* create(ZuLumoFrame& lmf);
    explicit ValueEditor(ZuLumoFrame& lmf);
    ~ValueEditor() override;

    // Writes value around (x, y) on slice z of pixels: radius 1 the voxel
    // alone, 0 or 2 and more the filled disc, negative nothing.
    void setValue(fund::pixels::ZuPixels& pixels, int32_t x, int32_t y, int32_t z) const;
    // The handling of an event, its failure raised.
    void perform(QObject* source);
    // From the toolkit's events: perform, a failure reported.
    void actionPerformed(QObject* source) override;
    // The spinner's value is the radius at once.
    void stateChanged(QObject* source);
    void closeFrame() override;

    // The band value of four decimal texts, most significant first; each
    // keeps only its low byte.
    static int32_t bandValue(const std::string& b3, const std::string& b2, const std::string& b1,
                             const std::string& b0);
    // The single-precision bits of a decimal real text.
    static int32_t floatBits(const std::string& text);
    // A decimal integer text; anything else is an InvalidArgument failure
    // naming the field and the text.
    static int32_t parseInt(const std::string& field, const std::string& text);

    void push();
    void pop();

    QSpinBox* radiusSpn = nullptr;
    QLineEdit *b3TF = nullptr, *b2TF = nullptr, *b1TF = nullptr, *b0TF = nullptr;
    QLineEdit* intTF = nullptr;
    QLineEdit* doubleTF = nullptr;
    QPushButton *setRadiusBtn = nullptr, *setBandBtn = nullptr, *setIntBtn = nullptr, *setDoubleBtn = nullptr;
    QPushButton *pushBtn = nullptr, *popBtn = nullptr;
    bool editModeON = true;
    QPointer<ZuLumoFrame> lmf;
    int32_t radius = 0;
    int32_t value = 0;
    std::shared_ptr<fund::voxels::ZuVoxels> pushedImg;

protected:
    void addListeners() override;
};

} // namespace zupkg::tk::lumo
