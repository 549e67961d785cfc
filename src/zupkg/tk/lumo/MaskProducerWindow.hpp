// The mask producer window of one viewer window: a brush of a radius and a
// label painting an 8-bit mask of the viewer's size, shown tinted over the
// viewer's grey, saved to and loaded from MI files. Only the mask is
// written, never the viewer's image.
//
// The mask lives in a MaskProducer shared with the viewer (its maskp), which
// the mask grey setter reads; a failed load keeps the mask painted so far.
#pragma once

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"

class QLabel;
class QPushButton;
class QSpinBox;

namespace zupkg::tk::lumo {

class MaskProducer;
class ZuLumoFrame;

class MaskProducerWindow : public fund::sframe::ZuSimpleFrame {
public:
    static MaskProducerWindow* create(ZuLumoFrame& lmf);
    explicit MaskProducerWindow(ZuLumoFrame& lmf);
    ~MaskProducerWindow() override;

    // Paints label at (x, y) of slice z: radius 1 the voxel alone (outside
    // the mask an IndexError), 2 and more the filled disc, clipped; 0 or
    // less, or edit mode off, nothing. The viewer is then redrawn.
    void setValue(ZuLumoFrame& frame, int32_t x, int32_t y, int32_t z);
    // Shows "label(x,y,z)=v" for the mask value under the pointer.
    void showLabelAt(int32_t x, int32_t y, int32_t z);
    // Reads an MI mask; the mask is replaced only after a successful read.
    void openFile(const std::string& directory, const std::string& name) override;
    void saveFile(const std::string& directory, const std::string& name) override;
    // The handling of an event, its failure raised.
    void perform(QObject* source);
    // From the toolkit's events: perform, a failure reported.
    void actionPerformed(QObject* source) override;
    void stateChanged(QObject* source);
    void closeFrame() override;

    std::shared_ptr<fund::mi::ZuMappedImage> mask() const;

    QSpinBox* radiusSpn = nullptr;
    QSpinBox* labelSpn = nullptr;
    QPushButton* editModeONBtn = nullptr;
    QPushButton* showBtn = nullptr;
    QLabel* labelLbl = nullptr;
    QPointer<ZuLumoFrame> lmf;
    // Shared with the viewer as its maskp while the window is open.
    std::shared_ptr<MaskProducer> producer;
    std::shared_ptr<fund::winv::ZuValueSetter> savedSetter;
    std::shared_ptr<fund::winv::ZuValueSetter> maskSetter;
    int32_t radius = 0;
    int32_t label = 0;
    bool editModeON = true;

protected:
    void addListeners() override;

private:
    bool closed_ = false;
    void restore();
};

} // namespace zupkg::tk::lumo
