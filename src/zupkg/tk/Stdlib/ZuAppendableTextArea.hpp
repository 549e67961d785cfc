// A multi-line text area that is also a character sink: appending adds text
// at the end without starting a paragraph.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QPlainTextEdit>

namespace zupkg::tk::Stdlib {

class ZuAppendableTextArea : public QPlainTextEdit {
public:
    // Which scroll bars the (text, rows, columns, scrollbars) form shows.
    static constexpr int32_t SCROLLBARS_BOTH = 0;
    static constexpr int32_t SCROLLBARS_VERTICAL_ONLY = 1;
    static constexpr int32_t SCROLLBARS_HORIZONTAL_ONLY = 2;
    static constexpr int32_t SCROLLBARS_NONE = 3;

    ZuAppendableTextArea();
    // rows and columns set the preferred size in lines and characters.
    ZuAppendableTextArea(int32_t rows, int32_t columns);
    explicit ZuAppendableTextArea(const std::string& text);
    ZuAppendableTextArea(const std::string& text, int32_t rows, int32_t columns);
    ZuAppendableTextArea(const std::string& text, int32_t rows, int32_t columns, int32_t scrollbars);

    // One character (a UTF-16 unit).
    ZuAppendableTextArea& append(char16_t c);
    // The text; an absent one appends "null".
    ZuAppendableTextArea& append(const std::optional<std::string>& sequence);
    // UTF-16 units start (inclusive) to end (exclusive) of the text; an
    // absent text raises a null-reference failure, a bad range an index one.
    ZuAppendableTextArea& append(const std::optional<std::string>& sequence, int32_t start, int32_t end);

    int32_t rows() const { return rows_; }
    int32_t columns() const { return columns_; }
    QSize sizeHint() const override;

private:
    void appendText(const QString& text);

    int32_t rows_ = 0;
    int32_t columns_ = 0;
};

} // namespace zupkg::tk::Stdlib
