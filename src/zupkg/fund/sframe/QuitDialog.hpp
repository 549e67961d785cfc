// The "Quit All?" dialog that a grouped frame shows when it is quit while
// other frames of its group are open: "quit" ends the process, "cancel" (or
// closing the dialog) only closes the dialog.
#pragma once

#include <QDialog>

#include <string>

class QPushButton;

namespace zupkg::fund::sframe {

class QuitDialog : public QDialog {
    Q_OBJECT

public:
    // A modeless dialog owned by the owner frame, shown at once and placed
    // over its owner; the constructor does not wait for an answer. The dialog
    // deletes itself once it is closed.
    QuitDialog(QWidget* owner, const std::string& title);

    // "quit" ends the process with status 0, "cancel" closes the dialog.
    void actionPerformed(QObject* source);
    // The close control and Escape close the dialog.
    void windowClosing(QEvent* event);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void dispose();

    QPushButton* quitBtn = nullptr;
    QPushButton* cancelBtn = nullptr;
    bool disposed_ = false;
};

} // namespace zupkg::fund::sframe
