/*
 * Sets up a Qt plain-text editor with a preferred size in rows and columns and lets callers add
 * text at its end. The shorter constructors delegate to the five-argument one, so the argument
 * check and the scroll bar and wrapping choices are made in one place. The append overloads differ
 * in how they treat an absent text or a range; each turns its input into a QString, hands it to
 * appendText and returns the widget so that calls can be chained.
 */
#include "zupkg/tk/Stdlib/ZuAppendableTextArea.hpp"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTextCursor>

#include "jsem/Failure.hpp"

namespace zupkg::tk::Stdlib {

ZuAppendableTextArea::ZuAppendableTextArea() : ZuAppendableTextArea(std::string(), 0, 0, SCROLLBARS_BOTH) {}

ZuAppendableTextArea::ZuAppendableTextArea(int32_t rows, int32_t columns)
    : ZuAppendableTextArea(std::string(), rows, columns, SCROLLBARS_BOTH) {}

ZuAppendableTextArea::ZuAppendableTextArea(const std::string& text)
    : ZuAppendableTextArea(text, 0, 0, SCROLLBARS_BOTH) {}

ZuAppendableTextArea::ZuAppendableTextArea(const std::string& text, int32_t rows, int32_t columns)
    : ZuAppendableTextArea(text, rows, columns, SCROLLBARS_BOTH) {}

ZuAppendableTextArea::ZuAppendableTextArea(const std::string& text, int32_t rows, int32_t columns,
                                           int32_t scrollbars)
    : QPlainTextEdit(QString::fromStdString(text)), rows_(rows), columns_(columns) {
    if (rows < 0 || columns < 0)
        throw jsem::InvalidArgument("rows and columns must not be negative : " + std::to_string(rows) + ", " +
                                    std::to_string(columns));
    // SCROLLBARS_NONE is not tested for: a code other than the three compared here turns both bars
    // off.
    const bool vertical = scrollbars == SCROLLBARS_BOTH || scrollbars == SCROLLBARS_VERTICAL_ONLY;
    const bool horizontal = scrollbars == SCROLLBARS_BOTH || scrollbars == SCROLLBARS_HORIZONTAL_ONLY;
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Without a horizontal bar long lines wrap, as they must stay readable.
    setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

QSize ZuAppendableTextArea::sizeHint() const {
    // Both counts must be positive to take effect: 5 rows with 0 columns still gives Qt's own
    // hint.
    if (rows_ <= 0 || columns_ <= 0) return QPlainTextEdit::sizeHint();
    const QFontMetrics fm(font());
    const int margins = 2 * (frameWidth() + static_cast<int>(document()->documentMargin()));
    // For example, an "m" 8 pixels wide, 40 columns and margins of 10 give 330 pixels plus the
    // bar's width.
    return {fm.horizontalAdvance(QLatin1Char('m')) * columns_ + margins +
                verticalScrollBar()->sizeHint().width(),
            fm.lineSpacing() * rows_ + margins + horizontalScrollBar()->sizeHint().height()};
}

void ZuAppendableTextArea::appendText(const QString& text) {
    // At the end of the document, inside its last paragraph.
    QTextCursor cursor(document());
    // A new cursor stands at the start of the document, so without this move the text would go in
    // front.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

ZuAppendableTextArea& ZuAppendableTextArea::append(char16_t c) {
    appendText(QString(QChar(c)));
    return *this;
}

ZuAppendableTextArea& ZuAppendableTextArea::append(const std::optional<std::string>& sequence) {
    appendText(sequence ? QString::fromStdString(*sequence) : QStringLiteral("null"));
    return *this;
}

ZuAppendableTextArea& ZuAppendableTextArea::append(const std::optional<std::string>& sequence, int32_t start,
                                                   int32_t end) {
    if (!sequence) throw jsem::NullReference("append: the sequence is null");
    // Converted before the range check because start and end count UTF-16 units, not the bytes of
    // the std::string.
    const QString text = QString::fromStdString(*sequence);
    // An empty range passes, even at the very end of the text, and appends nothing.
    if (start < 0 || end < start || end > text.size())
        throw jsem::IndexError("append: start " + std::to_string(start) + ", end " + std::to_string(end) +
                               ", length " + std::to_string(text.size()));
    appendText(text.mid(start, end - start));
    return *this;
}

} // namespace zupkg::tk::Stdlib
