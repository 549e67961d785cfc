// The script window of a viewer window: a text area holding the operation
// script and its output, an "apply" command running the whole text on the
// viewer's image, and push/pop commands between the viewer's image and a
// slot of the shared image stack.
//
// While a script runs, the viewer's display area writes through a
// duplicating setter, so every value reaches the image memory; the
// remembered setter comes back whatever the outcome, so no later overlay
// (extractor, thresholder, cursor) writes into the image.
#pragma once

#include <QPointer>

#include <memory>
#include <string>

#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/tk/lumo/ImageProcessor.hpp"

class QPushButton;
class QSpinBox;

namespace zupkg::tk::Stdlib {
class ZuAppendableTextArea;
}

namespace zupkg::tk::lumo {

class ZuLumoFrame;

// Installs the duplicating setter on an area and puts the remembered one
// back when it goes out of scope, also when the work between fails.
class ZuDuplicatingSetterScope {
public:
    explicit ZuDuplicatingSetterScope(fund::winv::ZuVoxelArea& area);
    ~ZuDuplicatingSetterScope();
    ZuDuplicatingSetterScope(const ZuDuplicatingSetterScope&) = delete;
    ZuDuplicatingSetterScope& operator=(const ZuDuplicatingSetterScope&) = delete;

private:
    QPointer<fund::winv::ZuVoxelArea> area_;
    fund::winv::ZuVoxelArea::Setter saved_;
};

class ImageProcessorCaller : public fund::sframe::ZuSimpleFrame {
public:
    // Builds and shows the window; on the GUI thread (through newFrame).
    explicit ImageProcessorCaller(ZuLumoFrame* lmf);
    static ImageProcessorCaller* create(ZuLumoFrame* lmf);

    void actionPerformed(QObject* source) override;
    void closeFrame() override;

    // The commands, for the viewer's hub and for tests; failures reach the caller.
    void push();
    void pop();
    void apply();
    void copyText();
    void pasteText();

    QAction* selectAllMI = nullptr;
    QAction* copyMI = nullptr;
    QAction* pasteMI = nullptr;
    QAction* applyMI = nullptr;
    QAction* pushMI = nullptr;
    QAction* popMI = nullptr;
    Stdlib::ZuAppendableTextArea* operationsTA = nullptr;
    QPushButton* applyBtn = nullptr;
    QPushButton* pushBtn = nullptr;
    QPushButton* popBtn = nullptr;
    QPointer<ZuLumoFrame> lmf;
    QSpinBox* stackSpn = nullptr;
    std::unique_ptr<ImageProcessor> applier;

protected:
    void addListeners() override;
};

} // namespace zupkg::tk::lumo
