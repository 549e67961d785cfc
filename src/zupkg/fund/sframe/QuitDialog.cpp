/*
 * Asks the quit question without blocking and funnels the answers into two outcomes, ending the
 * process or disposing of the dialog. Clicks reach actionPerformed, which tells the buttons apart
 * by pointer; Escape arrives at reject and the close control at closeEvent, and both go on through
 * windowClosing to dispose. The disposed_ flag lets the hiding and deletion happen once, whichever
 * path comes first.
 */
#include "zupkg/fund/sframe/QuitDialog.hpp"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "gui/Placement.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

namespace zupkg::fund::sframe {

QuitDialog::QuitDialog(QWidget* owner, const std::string& title) : QDialog(owner) {
    setWindowTitle(QString::fromStdString(title));
    setModal(false);

    auto* label = new QLabel(QStringLiteral("Quit All?"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* question = new QHBoxLayout;
    question->setAlignment(Qt::AlignHCenter);
    quitBtn = new QPushButton(QStringLiteral("quit"));
    cancelBtn = new QPushButton(QStringLiteral("cancel"));
    auto* answers = new QHBoxLayout;
    answers->setAlignment(Qt::AlignHCenter);

    auto* grid = new QGridLayout(this);
    grid->addWidget(ZuSimpleFrame::newLayouttedPanel(question, {label}), 0, 0);
    grid->addWidget(ZuSimpleFrame::newLayouttedPanel(answers, {quitBtn, cancelBtn}), 1, 0);

    // Neither button is the default: Return must not quit everything.
    quitBtn->setAutoDefault(false);
    cancelBtn->setAutoDefault(false);
    connect(quitBtn, &QPushButton::clicked, this, [this] { actionPerformed(quitBtn); });
    connect(cancelBtn, &QPushButton::clicked, this, [this] { actionPerformed(cancelBtn); });

    adjustSize();
    show();
    gui::placeRelativeTo(this, owner);
}

void QuitDialog::actionPerformed(QObject* source) {
    if (source == nullptr) return;
    if (source == quitBtn)
        jsem::exitProcess(0);
    else if (source == cancelBtn)
        dispose();
}

void QuitDialog::dispose() {
    if (disposed_) return;
    disposed_ = true;
    hide();
    // Disposal can run inside a button's click or the dialog's own event handler, so deletion
    // waits until control is back in the event loop.
    deleteLater();
}

void QuitDialog::reject() {
    // Escape closes the dialog as its close control does.
    windowClosing(nullptr);
}

void QuitDialog::closeEvent(QCloseEvent* event) {
    // Refusing the event keeps Qt from hiding the dialog itself; once disposed, a further close
    // request ends here.
    event->ignore();
    if (!disposed_) windowClosing(event);
}

void QuitDialog::windowClosing(QEvent*) {
    dispose();
}

} // namespace zupkg::fund::sframe
