#include "window/platform/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcess>

Q_LOGGING_CATEGORY(lcKvbatch, "kvbatch", QtInfoMsg)

void QtDesktop::alert(QWidget* window, const QString& title, const QString& message)
{
    // The title is the bold headline, the message the smaller text below it.
    auto* box = new QMessageBox(QMessageBox::Critical, title, title, QMessageBox::Ok, window);
    box->setInformativeText(message);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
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

void QtDesktop::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void QtDesktop::runShellCommand(const QString& commandLine)
{
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
}
