/*
 * Builds a text window on the GUI thread and carries out its text operations for callers on other
 * threads too. create makes the frame and passes it to makeFrame, which builds the text area, then
 * the menus, then the listeners, and shows the window last. Menu choices come in through
 * actionPerformed, while eventFilter gets clipboard keys and file drags before the text area does.
 * Reads and writes of the text go through textArea(), which throws until makeFrame has set textTA.
 */
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"

#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <memory>

#include "gui/Application.hpp"
#include "jsem/Failure.hpp"

namespace zupkg::fund::debug {

namespace {
// A text area that asks for rows lines of columns characters, or for the
// toolkit's default size when either is below 1.
class TextArea : public QPlainTextEdit {
public:
    TextArea(int32_t columns, int32_t rows) : columns_(columns), rows_(rows) {}

    QSize sizeHint() const override {
        if (columns_ < 1 || rows_ < 1) return QPlainTextEdit::sizeHint();
        const QFontMetrics metrics(font());
        const int margins = static_cast<int>(2 * document()->documentMargin()) + 2 * frameWidth();
        // A line is measured in widths of "m": at 8 pixels each, 80 columns ask for 640 pixels
        // plus margins and the scroll bar. Both bars count because makeFrame keeps them on at all
        // times.
        const int width = columns_ * metrics.horizontalAdvance(QLatin1Char('m')) + margins +
                          verticalScrollBar()->sizeHint().width();
        const int height =
            rows_ * metrics.lineSpacing() + margins + horizontalScrollBar()->sizeHint().height();
        return {width, height};
    }

private:
    int32_t columns_;
    int32_t rows_;
};

bool isClipboardKey(const QKeyEvent* key) {
    // The modifiers must be exactly Ctrl; Ctrl+Shift+C, for one, stays with the text area.
    if (key->modifiers() != Qt::ControlModifier) return false;
    return key->key() == Qt::Key_A || key->key() == Qt::Key_C || key->key() == Qt::Key_V;
}

// DragLeave is left out on purpose: it is not a QDropEvent and has no mime data, and eventFilter
// casts whatever passes here to QDropEvent.
bool isDragEvent(QEvent::Type type) {
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}
} // namespace

ZuTextAreaFrame* ZuTextAreaFrame::create(const std::string& title, const std::string& text, int32_t columns,
                                         int32_t rows, const MenuSpec& menuSpec) {
    gui::ensureApplication();
    ZuTextAreaFrame* frame = nullptr;
    gui::runOnGuiThread([&] {
        // If makeFrame throws, the unique_ptr destroys the half-built window; release gives up
        // ownership only once it is complete.
        std::unique_ptr<ZuTextAreaFrame> made(newFrame<ZuTextAreaFrame>(title));
        made->makeFrame(text, columns, rows, menuSpec);
        frame = made.release();
    });
    return frame;
}

ZuTextAreaFrame* ZuTextAreaFrame::create(const std::string& title, const std::string& text,
                                         const MenuSpec& menuSpec) {
    // Both counts are below 1, so sizeHint falls back to Qt's own size.
    return create(title, text, -1, -1, menuSpec);
}

ZuTextAreaFrame::ZuTextAreaFrame(const std::string& title) : ZuSimpleFrame(title) {}

void ZuTextAreaFrame::makeFrame(const std::string& text, int32_t columns, int32_t rows,
                                const MenuSpec& menuSpec) {
    auto* area = new TextArea(columns, rows);
    area->setPlainText(QString::fromStdString(text));
    area->setLineWrapMode(QPlainTextEdit::NoWrap);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textTA = area;
    setCentralWidget(area);
    // The area's own Ctrl+A, C and V would bypass the clipboard menu, and its
    // drop handling would swallow dropped files.
    area->installEventFilter(this);
    // Qt delivers drags over a scroll area to its viewport but keys to the area itself, so both
    // need the filter.
    area->viewport()->installEventFilter(this);

    QMenu* file = createFileMenu(menuSpec);
    // Made after the file menu, because it takes the shortcut away from closeMI.
    QMenu* clipboard = createClipboardMenu();
    QMenu* help = createHelpMenu(menuSpec);
    setMenusToMenuBar({file, clipboard, help});
    // Throws unless createClipboardMenu has already filled the three item pointers.
    addListeners();
    // Sizes the window from the area's sizeHint before it is shown.
    adjustSize();
    setVisibility();
    initDropTarget(this);
}

QMenu* ZuTextAreaFrame::createClipboardMenu() {
    // C copies here, so File / close gives up its shortcut.
    if (closeMI != nullptr) closeMI->setShortcut(QKeySequence());
    auto* menu = new QMenu(QStringLiteral("clipboard"), this);
    selectAllMI = newMenuItem(menu, "selectAll", Qt::Key_A);
    copyClipboardMI = newMenuItem(menu, "copy", Qt::Key_C);
    pasteClipboardMI = newMenuItem(menu, "paste", Qt::Key_V);
    return menu;
}

void ZuTextAreaFrame::addListeners() {
    // Checked before the base class adds its listeners, so a failed call registers nothing.
    if (selectAllMI == nullptr || copyClipboardMI == nullptr || pasteClipboardMI == nullptr)
        throw jsem::NullReference("The clipboard menu is made before the listeners are added");
    ZuSimpleFrame::addListeners();
    listenTo(selectAllMI);
    listenTo(copyClipboardMI);
    listenTo(pasteClipboardMI);
}

void ZuTextAreaFrame::actionPerformed(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    // A null source would compare equal to a menu item that is not made yet.
    if (source == nullptr) return;
    if (source == selectAllMI) {
        textArea()->selectAll();
    } else if (source == copyClipboardMI) {
        // The fragment's plain text has ordinary line feeds, where selectedText() would give
        // U+2029 between lines. With nothing selected, an empty text is put on the clipboard.
        QGuiApplication::clipboard()->setText(textArea()->textCursor().selection().toPlainText());
    } else if (source == pasteClipboardMI) {
        // Without text on the clipboard there is nothing to paste; the
        // action then does nothing rather than failing in the event handler.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data == nullptr || !data->hasText()) return;
        // At the caret, leaving a selection in place.
        QTextCursor at(textArea()->document());
        // Setting only the position leaves this cursor without a selection, so the insert replaces
        // nothing. With characters 3 to 6 selected and the caret at 7, the text goes in at 7 and
        // the selected characters stay.
        at.setPosition(textArea()->textCursor().position());
        at.insertText(data->text());
    }
}

bool ZuTextAreaFrame::eventFilter(QObject* watched, QEvent* event) {
    if (textTA != nullptr) {
        if (watched == textTA && event->type() == QEvent::ShortcutOverride &&
            isClipboardKey(static_cast<QKeyEvent*>(event))) {
            // Left unclaimed, the key reaches the menu's shortcut.
            event->ignore();
            // True ends the event here, before the text area can accept it and claim the key.
            return true;
        }
        if (watched == textTA->viewport()) {
            if (isDragEvent(event->type())) {
                const QMimeData* data = static_cast<QDropEvent*>(event)->mimeData();
                // Only drags with URLs are diverted; plain text drags go on to the base filter.
                if (data != nullptr && data->hasUrls()) return dispatchDrag(event);
            } else if (event->type() == QEvent::DragLeave) {
                dispatchDrag(event);
                // A leave cannot be sorted by content, so dispatchDrag is told and the area still
                // gets it to end its own drag.
                return false;
            }
        }
    }
    return ZuSimpleFrame::eventFilter(watched, event);
}

QPlainTextEdit* ZuTextAreaFrame::textArea() const {
    if (textTA == nullptr) throw jsem::NullReference("The text window has no text area yet");
    return textTA;
}

void ZuTextAreaFrame::appendText(const QString& text) {
    QPlainTextEdit* area = textArea();
    // Captures by value, since a queued insert may run after the caller has returned. With area as
    // the context, Qt drops the call if the area is destroyed first.
    auto insert = [area, text] {
        QTextCursor end(area->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text);
    };
    if (gui::onGuiThread())
        insert();
    else
        QMetaObject::invokeMethod(area, insert, Qt::QueuedConnection);
}

ZuTextAreaFrame& ZuTextAreaFrame::append(char16_t character) {
    appendText(QString(QChar(character)));
    return *this;
}

// Without this overload a string literal would be ambiguous between std::string and
// std::optional<std::string>.
ZuTextAreaFrame& ZuTextAreaFrame::append(const char* text) {
    appendText(text != nullptr ? QString::fromUtf8(text) : QStringLiteral("null"));
    return *this;
}

ZuTextAreaFrame& ZuTextAreaFrame::append(const std::string& text) {
    appendText(QString::fromStdString(text));
    return *this;
}

ZuTextAreaFrame& ZuTextAreaFrame::append(const std::optional<std::string>& text) {
    appendText(text ? QString::fromStdString(*text) : QStringLiteral("null"));
    return *this;
}

ZuTextAreaFrame& ZuTextAreaFrame::append(const std::optional<std::string>& text, int32_t start, int32_t end) {
    if (!text) throw jsem::NullReference("append needs a text to take characters from");
    // Converted before the check because the indices count UTF-16 units, not bytes: "née" has 4
    // bytes but length 3, so 1 to 3 appends "ée".
    const QString units = QString::fromStdString(*text);
    // start equal to end is allowed, even at the very end, and appends an empty text.
    if (start < 0 || end < start || end > units.size())
        throw jsem::IndexError("start " + std::to_string(start) + ", end " + std::to_string(end) +
                               ", length " + std::to_string(units.size()));
    appendText(units.mid(start, end - start));
    return *this;
}

std::string ZuTextAreaFrame::getText() const {
    // Fetched on the calling thread, so a missing text area throws to the caller.
    QPlainTextEdit* area = textArea();
    std::string text;
    gui::runOnGuiThread([&] { text = area->toPlainText().toStdString(); });
    return text;
}

// From another thread this returns before the text has changed. Appends made later by that thread
// are queued behind it and so land after the new text.
void ZuTextAreaFrame::setText(const std::string& text) {
    QPlainTextEdit* area = textArea();
    const QString replacement = QString::fromStdString(text);
    auto replace = [area, replacement] { area->setPlainText(replacement); };
    if (gui::onGuiThread())
        replace();
    else
        QMetaObject::invokeMethod(area, replace, Qt::QueuedConnection);
}

} // namespace zupkg::fund::debug
