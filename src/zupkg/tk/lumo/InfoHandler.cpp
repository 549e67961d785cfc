// The info window.
#include "zupkg/tk/lumo/InfoHandler.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <mutex>
#include <variant>

#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;

namespace {

// A positive row count sets a minimum size from the font's metrics, average character width times
// columns by line spacing times rows. With 0 rows, as the comment area asks, no minimum is set and
// the layout alone decides the size.
QPlainTextEdit* textArea(QWidget* parent, int rows, int columns) {
    auto* t = new QPlainTextEdit(parent);
    if (rows > 0) {
        const QFontMetrics fm(t->font());
        t->setMinimumSize(fm.averageCharWidth() * columns, fm.lineSpacing() * rows);
    }
    return t;
}

} // namespace

// The key "name" appears twice, first with the absolute path and then with the name as given. An
// empty name bypasses the path resolution, so both values stay empty, and the last line has no
// line end.
std::string InfoHandler::toHeaderString(const std::string& imageName, const ZuLumoFrame& lmf) {
    const ZuVoxelArea& a = lmf.displayArea("info");
    // The platform's absolute form: resolved, not cleaned.
    const std::string absolute =
        imageName.empty() ? std::string() : std::filesystem::absolute(imageName).string();
    return "name  = " + absolute + "\n" + "name  = " + imageName + "\n" +
           "xsize = " + std::to_string(a.xsize()) + "\n" + "ysize = " + std::to_string(a.ysize()) + "\n" +
           "zsize = " + std::to_string(a.zsize()) + "\n" + "depth = " + fund::voxels::toString(a.depth());
}

std::string InfoHandler::toCommentString(const ZuLumoFrame& lmf) {
    std::shared_ptr<fund::voxels::ZuVoxels> current = lmf.displayArea("info").volume();
    // A bounded walk: a view cycle must not hang the window.
    for (int depth = 0; current && depth < 64; ++depth) {
        // The first mapped image ends the walk even when it holds no comment: the result is then
        // empty and nothing below it is searched.
        if (auto* mapped = dynamic_cast<const fund::mi::ZuMappedImage*>(current.get())) {
            const auto cmt = mapped->getCmt();
            return cmt ? *cmt : std::string();
        }
        const fund::voxels::ZuBufferHandle below = current->getBuffer();
        const auto* next = std::get_if<std::shared_ptr<fund::voxels::ZuVoxels>>(&below);
        // Ends at a buffer that is not another volume, or at a volume that returns itself. Cycles
        // through two or more volumes are caught by the bound of 64 steps instead.
        if (next == nullptr || *next == current) break;
        current = *next;
    }
    return std::string();
}

InfoHandler* InfoHandler::create(const std::string& imageName, ZuLumoFrame* lmf,
                                 std::shared_ptr<std::string> comments) {
    return newFrame<InfoHandler>(imageName, lmf, std::move(comments));
}

// The viewer must exist here, because the title is built from its index before the guarded pointer
// is set. A null comment buffer is replaced by a new empty string, so actionPerformed can append
// without a check.
InfoHandler::InfoHandler(const std::string& imageName, ZuLumoFrame* lmf,
                         std::shared_ptr<std::string> comments)
    : ZuSimpleFrame("LM" + std::to_string(lmf->indexLM()) + ": information"), imageName(imageName),
      comments(comments ? std::move(comments) : std::make_shared<std::string>()), lmf_(lmf) {
    // Both texts first: a bad comment element ends the construction here.
    const std::string head = toHeaderString(imageName, *lmf);
    const std::string comment = toCommentString(*lmf);
    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    auto* upper = new QWidget(body);
    auto* upperLayout = new QVBoxLayout(upper);
    headTA = textArea(upper, 4, 50);
    headTA->setPlainText(QString::fromStdString(head));
    upperLayout->addWidget(new QLabel(QStringLiteral("Header"), upper));
    upperLayout->addWidget(headTA, 1);
    auto* lower = new QWidget(body);
    auto* lowerLayout = new QVBoxLayout(lower);
    commentTA = textArea(lower, 0, 0);
    commentTA->setPlainText(QString::fromStdString(comment));
    addCmtBtn = new QPushButton(QStringLiteral("add comment"), lower);
    lowerLayout->addWidget(new QLabel(QStringLiteral("Comment"), lower));
    lowerLayout->addWidget(commentTA, 1);
    lowerLayout->addWidget(addCmtBtn);
    grid->addWidget(upper, 0, 0);
    grid->addWidget(lower, 1, 0);
    setCentralWidget(body);
    setHelpTitleMessage(title() + ", help", "画像情報を出力する．");
    makeFrame(std::string("Fp-cH"));
}

void InfoHandler::addListeners() {
    ZuSimpleFrame::addListeners();
    listenTo(addCmtBtn);
}

// The whole text of the comment area goes to the end of the shared buffer. The image itself is not
// written.
void InfoHandler::actionPerformed(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    if (source != addCmtBtn) return;
    const std::string text = commentTA->toPlainText().toStdString();
    if (lmf_) {
        // The viewer's lock guards the buffer while the viewer exists. Once it has been destroyed
        // the QPointer reads null and there is no lock left to take, so the other branch appends
        // without one.
        const std::lock_guard<std::recursive_mutex> hold(lmf_->lock());
        *comments += text;
    } else {
        *comments += text;
    }
}

void InfoHandler::closeFrame() {
    // The viewer's pointer is cleared only if it still names this window, so closing one window
    // cannot drop the viewer's link to another.
    if (lmf_ && lmf_->infoh == this) lmf_->infoh = nullptr;
    ZuSimpleFrame::closeFrame();
}

} // namespace zupkg::tk::lumo
