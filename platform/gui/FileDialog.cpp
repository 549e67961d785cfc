/*
 * Runs a modal QFileDialog on the GUI thread and hands its first selected path back through a
 * local captured by reference, which stays valid because runOnGuiThread waits for the dialog to
 * close.
 */
#include "gui/FileDialog.hpp"

#include <QFileDialog>
#include <QStringList>

#include "gui/Application.hpp"

namespace gui {

std::optional<std::string> chooseFile(QWidget* parent, const std::string& title, bool save) {
    ensureApplication();
    std::optional<std::string> chosen;
    runOnGuiThread([&] {
        QFileDialog dialog(parent, QString::fromStdString(title));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // AnyFile accepts a name that does not exist yet, which saving needs; ExistingFile refuses
        // one.
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setObjectName("zuFileDialog");
        if (dialog.exec() == QDialog::Accepted) {
            QStringList files = dialog.selectedFiles();
            if (!files.isEmpty() && !files.first().isEmpty()) chosen = files.first().toStdString();
        }
    });
    return chosen;
}

} // namespace gui
