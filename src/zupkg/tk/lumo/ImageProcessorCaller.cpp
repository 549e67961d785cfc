// The script window.
#include "zupkg/tk/lumo/ImageProcessorCaller.hpp"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <exception>

#include "jsem/Failure.hpp"
#include "jsem/LineScanner.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/tk/Stdlib/ZuAppendableTextArea.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

namespace {

// The text area as the script's text sink. The output starts on a line of
// its own: joined to a last row without its line break, it would spoil that
// row for the next apply.
class TextAreaSink : public ZuLumoTextSink {
public:
    explicit TextAreaSink(Stdlib::ZuAppendableTextArea& ta) : ta_(ta) {}
    void append(const std::string& text) override {
        // Only the first append of a run looks at the document. Text ending in "a,b" has a
        // non-empty last block, so a separator goes in first; text ending in a line break, or no
        // text, has an empty last block and gets none. Later appends follow on directly.
        if (first_) {
            first_ = false;
            if (!ta_.document()->lastBlock().text().isEmpty())
                ta_.append(std::optional<std::string>(fund::io::ZuIOMacro::LSEP));
        }
        ta_.append(std::optional<std::string>(text));
    }

private:
    Stdlib::ZuAppendableTextArea& ta_;
    bool first_ = true;
};

void report(const std::exception& e) {
    try {
        fund::debug::ZuDebug::treatException(e);
    } catch (const std::exception&) {
        // A rethrowing debug mode stops here, short of the event loop.
    }
}

} // namespace

// saved_ takes the current setter before the body replaces it. While the duplicating setter is
// installed, ImageProcessor::inMemory, which tests for exactly that type, can let rows work on
// copies; a wrapper or subclass here would send them back to the window itself.
ZuDuplicatingSetterScope::ZuDuplicatingSetterScope(fund::winv::ZuVoxelArea& area)
    : area_(&area), saved_(area.getValueSetter()) {
    // The cast gives null when the remembered setter is not a display setter, and the duplicating
    // setter is then built without one.
    auto display = std::dynamic_pointer_cast<fund::winv::ZuDisplayValueSetter>(saved_);
    area.setValueSetter(std::make_shared<fund::winv::ZuMemoryValueDuplicationValueSetter>(display));
}

ZuDuplicatingSetterScope::~ZuDuplicatingSetterScope() {
    // area_ turns null if the area is destroyed while a script runs, and there is then nothing to
    // restore.
    if (area_ && saved_) area_->setValueSetter(saved_);
}

ImageProcessorCaller* ImageProcessorCaller::create(ZuLumoFrame* lmf) {
    return newFrame<ImageProcessorCaller>(lmf);
}

// frame is dereferenced for the title, so it must not be null. The menu items and buttons have to
// exist before addListeners, which connects them.
ImageProcessorCaller::ImageProcessorCaller(ZuLumoFrame* frame)
    : ZuSimpleFrame("LM" + std::to_string(frame->indexLM()) + ": image process"), lmf(frame),
      applier(std::make_unique<ImageProcessor>()) {
    auto* menu = new QMenu(QStringLiteral("apply"), this);
    selectAllMI = menu->addAction(QStringLiteral("selectAll"));
    copyMI = newMenuItem(menu, "copy", Qt::Key_C);
    pasteMI = newMenuItem(menu, "paste", Qt::Key_V);
    applyMI = newMenuItem(menu, "apply", Qt::Key_A);
    pushMI = newMenuItem(menu, "push to stack#", Qt::Key_U);
    popMI = newMenuItem(menu, "pop from stack#", Qt::Key_O);
    setMenusToMenuBar({createFileMenu(std::string("Fc")), menu, createHelpMenu(std::string("H"))});
    setHelpTitleMessage(title() + ", help", ImageProcessor::helpMessage());

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    // Made without a parent: adding it to the layout hands it to body, which deletes it with the
    // window.
    operationsTA = new Stdlib::ZuAppendableTextArea(20, 60);
    layout->addWidget(operationsTA, 1);
    auto* bottom = new QWidget(body);
    auto* grid = new QGridLayout(bottom);
    applyBtn = new QPushButton(QStringLiteral("apply"), bottom);
    pushBtn = new QPushButton(QStringLiteral("push to"), bottom);
    popBtn = new QPushButton(QStringLiteral("pop from"), bottom);
    stackSpn = new QSpinBox(bottom);
    // Slot numbers start at 0; the minimum keeps a negative one, an index failure in
    // ImageProcessor::pop, from being entered.
    stackSpn->setRange(0, 1024);
    stackSpn->setSingleStep(1);
    stackSpn->setValue(0);
    grid->addWidget(applyBtn, 0, 0);
    grid->addWidget(pushBtn, 0, 1);
    grid->addWidget(popBtn, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("stack#"), bottom), 0, 3);
    grid->addWidget(stackSpn, 0, 4);
    layout->addWidget(bottom);
    setCentralWidget(body);

    addListeners();
    setVisibility();
    adjustSize();
}

void ImageProcessorCaller::addListeners() {
    ZuSimpleFrame::addListeners();
    // The letter C belongs to copy in this window.
    if (closeMI != nullptr) closeMI->setShortcut(QKeySequence());
    for (QAction* item : {selectAllMI, copyMI, pasteMI, applyMI, pushMI, popMI})
        listenTo(item);
    for (QPushButton* b : {applyBtn, pushBtn, popBtn})
        listenTo(b);
}

// Menu items and buttons share one handler and are told apart by pointer. The commands throw, and
// their failures end here because Qt does not support exceptions leaving a handler; code that
// calls the commands directly receives them instead.
void ImageProcessorCaller::actionPerformed(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    try {
        if (source == pushBtn || source == pushMI)
            push();
        else if (source == popBtn || source == popMI)
            pop();
        else if (source == applyBtn || source == applyMI)
            apply();
        else if (source == selectAllMI)
            operationsTA->selectAll();
        else if (source == copyMI)
            copyText();
        else if (source == pasteMI)
            pasteText();
    } catch (const std::exception& e) {
        report(e);
    }
}

void ImageProcessorCaller::push() {
    // lmf is a QPointer, null once the viewer is destroyed, which can happen while this window
    // stays open.
    if (!lmf) throw jsem::NullReference("the viewer window of the script window is closed");
    auto& area = lmf->displayArea("push");
    ImageProcessor::push(stackSpn->value(), area);
}

void ImageProcessorCaller::pop() {
    if (!lmf) throw jsem::NullReference("the viewer window of the script window is closed");
    const int32_t n = stackSpn->value();
    auto stored = ImageProcessor::pop(n);
    if (!stored) throw jsem::NullReference("the stack slot " + std::to_string(n) + " holds no image");
    auto& area = lmf->displayArea("pop");
    // pop returns the slot's own image, so the window gets a fresh copy; otherwise later scripts
    // would change the stored one. The area's current setter and size are passed back in to be
    // kept.
    area.makeVoxels(
        std::make_shared<fund::mi::ZuMappedImage>(static_cast<const fund::voxels::ZuConstVoxels&>(*stored)),
        area.getValueSetter(), fund::winv::ZuVoxelArea::defaultColorModel(), nullptr, area.size());
    area.flush();
    // Read after makeVoxels, so the sizes are those of the popped image.
    lmf->setVisibility(area.xsize(), area.ysize(), false);
}

void ImageProcessorCaller::apply() {
    if (!lmf) throw jsem::NullReference("the viewer window of the script window is closed");
    fund::csv2::ZuCsvImpl table;
    jsem::LineScanner scanner(operationsTA->toPlainText().toStdString());
    // The table is complete before the run starts, so output appended to the same text area cannot
    // add rows to it. A parse failure leaves here with the setter untouched.
    table.parse(scanner, fund::csv2::ZuCsv::PATTERN_COMMA_SEPARATED, nullptr);
    TextAreaSink sink(*operationsTA);
    std::exception_ptr failure;
    {
        // The inner block ends the scope before the flush below. The failure is held rather than
        // thrown through, so the redraw still happens, and lmf is tested again because the viewer
        // may have gone during the run.
        ZuDuplicatingSetterScope scope(lmf->displayArea("apply"));
        try {
            applier->process(*lmf, table, sink);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The remembered setter is back before anything is redrawn; the rows
    // before a failing one keep their effect and are shown.
    if (lmf) lmf->flush();
    // Rethrown last, for actionPerformed or a direct caller to handle.
    if (failure) std::rethrow_exception(failure);
}

void ImageProcessorCaller::copyText() {
    auto* data = new QMimeData;
    data->setText(operationsTA->toPlainText());
    // The clipboard takes ownership of data, so it is not deleted here. The whole text is copied,
    // whatever is selected.
    QApplication::clipboard()->setMimeData(data);
}

void ImageProcessorCaller::pasteText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasText()) throw jsem::UnsupportedOperation("the clipboard holds no text");
    // Replaces the entire script instead of inserting at the cursor.
    operationsTA->setPlainText(data->text());
}

void ImageProcessorCaller::closeFrame() {
    // The viewer's pointer to this window is cleared before the base class closes it, so the
    // viewer does not keep pointing at a closed window.
    if (lmf) lmf->imagep = nullptr;
    ZuSimpleFrame::closeFrame();
}

} // namespace zupkg::tk::lumo
