// The toolkit's window for showing text: a simple frame whose content is one
// editable, scrollable text area, with a clipboard menu ("selectAll",
// "copy", "paste") beside the menus of the menu spec. Help windows, message
// windows and the "Debug Window" are made of it, and formatters can write
// into it through its append operations, from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

class QPlainTextEdit;

namespace zupkg::fund::debug {

class ZuTextAreaFrame : public sframe::ZuSimpleFrame {
    Q_OBJECT

public:
    // A complete window holding the text, shown at once. Below 1 column or
    // 1 row the text area takes the toolkit's default size, otherwise it asks
    // for rows lines of columns characters. Callable from any thread: the
    // window is made on the GUI thread and the call waits for it.
    static ZuTextAreaFrame* create(const std::string& title, const std::string& text, int32_t columns,
                                   int32_t rows, const MenuSpec& menuSpec);
    static ZuTextAreaFrame* create(const std::string& title, const std::string& text,
                                   const MenuSpec& menuSpec);

    // Only the titled frame, with no text area and no menus, not shown: a
    // subclass completes it with makeFrame.
    explicit ZuTextAreaFrame(const std::string& title);

    void actionPerformed(QObject* source) override;
    void addListeners() override;

    // The appends add at the end of the text whatever the caret, and return
    // the window so that they can be chained. From a thread other than the
    // GUI thread they are queued there, in order.
    ZuTextAreaFrame& append(char16_t character);
    // An absent text appends "null".
    ZuTextAreaFrame& append(const char* text);
    ZuTextAreaFrame& append(const std::string& text);
    ZuTextAreaFrame& append(const std::optional<std::string>& text);
    // The characters (UTF-16 units) of text from start up to, not including,
    // end. Indices outside the text are an IndexError, an absent text a
    // NullReference; nothing is appended then.
    ZuTextAreaFrame& append(const std::optional<std::string>& text, int32_t start, int32_t end);
    // The whole text; from another thread the call waits for the GUI thread.
    std::string getText() const;
    void setText(const std::string& text);

protected:
    using ZuSimpleFrame::makeFrame;
    QMenu* createClipboardMenu();
    virtual void makeFrame(const std::string& text, int32_t columns, int32_t rows, const MenuSpec& menuSpec);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Text operations need the text area that makeFrame builds.
    QPlainTextEdit* textArea() const;
    void appendText(const QString& text);

    QAction* selectAllMI = nullptr;
    QAction* copyClipboardMI = nullptr;
    QAction* pasteClipboardMI = nullptr;
    QPlainTextEdit* textTA = nullptr;
};

} // namespace zupkg::fund::debug
