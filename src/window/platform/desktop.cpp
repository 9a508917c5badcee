#include "window/platform/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcess>

Q_LOGGING_CATEGORY(lcKvbatch, "kvbatch", QtInfoMsg)

namespace {

// A message box that deletes itself once closed, window-modal on `window`.
// The title is the bold headline, the message the smaller text below it.
QMessageBox* messageBox(QMessageBox::Icon icon, QWidget* window, const QString& title, const QString& message,
                        QMessageBox::StandardButtons buttons)
{
    auto* box = new QMessageBox(icon, title, title, buttons, window);
    box->setInformativeText(message);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace

void QtDesktop::alert(QWidget* window, const QString& title, const QString& message)
{
    messageBox(QMessageBox::Critical, window, title, message, QMessageBox::Ok)->open();
}

void QtDesktop::warning(QWidget* window, const QString& title, const QString& message)
{
    messageBox(QMessageBox::Warning, window, title, message, QMessageBox::Ok)->open();
}

void QtDesktop::askToSave(QWidget* window, const QString& setupName, AskToSaveDone done)
{
    QMessageBox* box = messageBox(
        QMessageBox::Warning, window,
        QStringLiteral("Do you want to save the changes you made to \"%1\"?").arg(setupName),
        QStringLiteral("Your changes will be lost if you don't save them."),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Save);
    box->setEscapeButton(QMessageBox::Cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, done] {
        // Closed by the window manager, the box reports its escape button.
        const QMessageBox::StandardButton button = box->standardButton(box->clickedButton());
        done(button == QMessageBox::Save      ? SaveAnswer::Save
             : button == QMessageBox::Discard ? SaveAnswer::Discard
                                              : SaveAnswer::Cancel);
    });
    box->open();
}

void QtDesktop::beep()
{
    QApplication::beep();
}

void QtDesktop::log(const QString& line)
{
    qCInfo(lcKvbatch).noquote() << line;
}

void QtDesktop::openPanel(QWidget* window, const OpenPanelRequest& request, OpenPanelDone done)
{
    auto* dialog = new QFileDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    if (!request.file.isEmpty())
        dialog->selectFile(request.file);
    if (!request.types.isEmpty()) {
        QStringList patterns;
        for (const QString& type : request.types)
            patterns << QStringLiteral("*.") + type;
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        done(dialog->selectedFiles(), result == QDialog::Accepted ? 1 : 0);
    });
    dialog->open();
}

void QtDesktop::savePanel(QWidget* window, const SavePanelRequest& request, SavePanelDone done)
{
    auto* dialog = new QFileDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    if (!request.file.isEmpty())
        dialog->selectFile(request.file);
    if (!request.type.isEmpty()) {
        // The dialog adds the extension itself, so it also asks before
        // replacing the file that name really means.
        dialog->setDefaultSuffix(request.type);
        dialog->setNameFilter(QStringLiteral("*.") + request.type);
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        const bool chosen = result == QDialog::Accepted && !files.isEmpty();
        done(chosen ? files.first() : QString(), chosen ? 1 : 0);
    });
    dialog->open();
}

void QtDesktop::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void QtDesktop::runShellCommand(const QString& commandLine)
{
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
}
