/*
 * Puts kvbatch's alerts, questions and file choosers on the screen with Qt widgets, and passes
 * links, notifications, log lines and shell commands on to the system. A question builds its box
 * on the heap, names the buttons for Return and Escape, connects `finished` to a lambda that turns
 * the clicked button into an answer, and calls open(), which returns before the user has answered.
 * Whatever depends on the answer therefore belongs in `done`, not after the call. The file
 * choosers work the same way, with an empty result for Cancel. runShellCommand is different: it
 * blocks until the command ends. No state is kept between calls.
 */
#include "window/platform/desktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

// With QtInfoMsg as the threshold, info lines and anything graver are on by default and debug
// lines are off; Qt's logging rules can change that from outside.
Q_LOGGING_CATEGORY(lcKvbatch, "kvbatch", QtInfoMsg)

namespace {

// A message box that deletes itself once closed, window-modal on `window`.
// The title is the bold headline, the message the smaller text below it.
// The box's frame names the application, not the headline a second time.
QMessageBox* messageBox(QMessageBox::Icon icon, QWidget* window, const QString& title, const QString& message,
                        QMessageBox::StandardButtons buttons)
{
    // `window` becomes the parent, so a box still open when its window is destroyed goes with it.
    auto* box = new QMessageBox(icon, QGuiApplication::applicationDisplayName(), title, buttons, window);
    box->setInformativeText(message);
    // Window-modal blocks only the parent window and its ancestors. Without a parent that would
    // block nothing, so the box then blocks the whole application.
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // The deletion is deferred to the event loop, so a handler of `finished` can still read the
    // clicked button or a check box from the box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

// An alert that Return and Escape both close: its one button is the
// default and the escape button.
void openAlert(QMessageBox* box)
{
    // The button is looked up among those the box already has, so a box passed in here must have
    // been made with QMessageBox::Ok.
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->open();
}

}  // namespace

// Built only on the virtual openUrl, beep and alert, so each kind of Desktop gets the same
// behaviour on failure through its own versions of them.
bool Desktop::openOnDesktop(QWidget* window, const QUrl& url)
{
    if (openUrl(url))
        return true;
    const QString name = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    // As every error alert of kvbatch's comes: with one beep.
    beep();
    alert(window, QStringLiteral("Error:"),
          QStringLiteral("The desktop could not open %1: it has no program for it, or the program could not be "
                         "started.")
              .arg(name));
    // This returns while the alert is still open; false says that the hand-over failed, not that
    // the user has read about it.
    return false;
}

void QtDesktop::alert(QWidget* window, const QString& title, const QString& message, const QString& detail)
{
    QMessageBox* box = messageBox(QMessageBox::Critical, window, title, message, QMessageBox::Ok);
    // Setting a detailed text adds a button that unfolds it, so an empty detail is skipped and the
    // alert keeps its single button.
    if (!detail.isEmpty())
        box->setDetailedText(detail);
    openAlert(box);
}

void QtDesktop::warning(QWidget* window, const QString& title, const QString& message)
{
    openAlert(messageBox(QMessageBox::Warning, window, title, message, QMessageBox::Ok));
}

void QtDesktop::askAboutMissingFolder(QWidget* window, const QString& folder, MissingFolderDone done)
{
    QMessageBox* box =
        messageBox(QMessageBox::Warning, window, QStringLiteral("The output folder %1 does not exist").arg(folder),
                   QStringLiteral("Create it, or choose another folder for the images."), QMessageBox::Cancel);
    // Buttons with a text of their own have no StandardButton value, so their pointers are kept
    // and compared with the clicked one later.
    QPushButton* create = box->addButton(QStringLiteral("Create It"), QMessageBox::AcceptRole);
    QPushButton* other = box->addButton(QStringLiteral("Choose Another…"), QMessageBox::ActionRole);
    box->setDefaultButton(create);
    box->setEscapeButton(QMessageBox::Cancel);
    // The box is also the context object, so the connection ends with it. `done` is copied into
    // the lambda because this method has long returned when it runs.
    QObject::connect(box, &QMessageBox::finished, box, [box, create, other, done] {
        // Closed by the window manager, the box reports its escape button.
        const QAbstractButton* clicked = box->clickedButton();
        // Whatever is neither of the two own buttons counts as Cancel, so an unexpected way of
        // closing creates nothing.
        done(clicked == create  ? MissingFolderAnswer::Create
             : clicked == other ? MissingFolderAnswer::ChooseAnother
                                : MissingFolderAnswer::Cancel);
    });
    box->open();
}

void QtDesktop::askAboutSetupTool(QWidget* window, const QString& toolPath, SetupToolDone done)
{
    QMessageBox* box = messageBox(QMessageBox::Warning, window,
                                  QStringLiteral("This setup runs %1 as its render tool").arg(toolPath),
                                  QStringLiteral("kvbatch runs this program on your computer to render the "
                                                 "batch. Run it only if you know what it is; Keep My Tool "
                                                 "renders with your own tool instead."),
                                  QMessageBox::Cancel);
    QPushButton* run = box->addButton(QStringLiteral("Run It"), QMessageBox::AcceptRole);
    QPushButton* keep = box->addButton(QStringLiteral("Keep My Tool"), QMessageBox::RejectRole);
    // Return runs nothing the user has not run before; only a click does.
    box->setDefaultButton(keep);
    // Keep My Tool and Cancel both have the reject role but mean different things: one goes on
    // with the user's tool, the other does not start. Escape is therefore tied to Cancel by name.
    box->setEscapeButton(QMessageBox::Cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, run, keep, done] {
        // Closed by the window manager, the box reports its escape button.
        const QAbstractButton* clicked = box->clickedButton();
        // The comparison is by pointer, not by role, since two of the three buttons share the
        // reject role.
        done(clicked == run    ? SetupToolAnswer::RunIt
             : clicked == keep ? SetupToolAnswer::KeepMyTool
                               : SetupToolAnswer::Cancel);
    });
    box->open();
}

void QtDesktop::about(QWidget* window, const QString& headline, const QString& text)
{
    QMessageBox* box = messageBox(QMessageBox::NoIcon, window, headline, text, QMessageBox::Ok);
    // Replaces the plain application name that messageBox puts on the frame.
    box->setWindowTitle(QStringLiteral("About %1").arg(QGuiApplication::applicationDisplayName()));
    // Without a window there is no icon to take, and the box stays without a picture. The pixmap
    // asked for is at most 64 by 64.
    if (window)
        box->setIconPixmap(window->windowIcon().pixmap(64));
    openAlert(box);
}

void QtDesktop::askToSave(QWidget* window, const QString& setupName, AskToSaveDone done)
{
    QMessageBox* box = messageBox(QMessageBox::Warning, window,
                                  QStringLiteral("Do you want to save the changes you made to \"%1\"?").arg(setupName),
                                  QStringLiteral("Your changes will be lost if you don't save them."),
                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Save);
    box->setEscapeButton(QMessageBox::Cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, done] {
        // Closed by the window manager, the box reports its escape button.
        const QMessageBox::StandardButton button = box->standardButton(box->clickedButton());
        // All three buttons are standard ones, so the clicked one can be mapped back to its enum
        // value. No button at all gives NoButton, which falls through to Cancel and discards
        // nothing.
        done(button == QMessageBox::Save      ? SaveAnswer::Save
             : button == QMessageBox::Discard ? SaveAnswer::Discard
                                              : SaveAnswer::Cancel);
    });
    box->open();
}

void QtDesktop::askAboutExistingFiles(QWidget* window, const QString& title, const QString& message,
                                      ExistingFilesDone done)
{
    QMessageBox* box = messageBox(QMessageBox::Warning, window, title, message, QMessageBox::Cancel);
    QPushButton* replace = box->addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    QPushButton* newFolder = box->addButton(QStringLiteral("New Folder"), QMessageBox::AcceptRole);
    // Return keeps the earlier batch; only a click replaces it.
    box->setDefaultButton(newFolder);
    box->setEscapeButton(QMessageBox::Cancel);
    // The check box is handed to the message box, which lays it out and owns it, so it lives as
    // long as the lambda that reads it.
    auto* remember = new QCheckBox(QStringLiteral("Do not ask again"), box);
    box->setCheckBox(remember);
    QObject::connect(box, &QMessageBox::finished, box, [box, replace, newFolder, remember, done] {
        // Closed by the window manager, the box reports its escape button.
        const QAbstractButton* clicked = box->clickedButton();
        // The check box state is passed on with each answer, Cancel included; whether it counts
        // then is up to `done`.
        done(clicked == replace     ? ExistingFilesAnswer::Replace
             : clicked == newFolder ? ExistingFilesAnswer::NewFolder
                                    : ExistingFilesAnswer::Cancel,
             remember->isChecked());
    });
    box->open();
}

void QtDesktop::askToAbortBatch(QWidget* sheet, std::function<void(bool abort)> done)
{
    QMessageBox* box = messageBox(QMessageBox::Question, sheet, QStringLiteral("Abort the batch?"),
                                  QStringLiteral("The render tool is stopped; the images written so far stay "
                                                 "in the output folder."),
                                  QMessageBox::NoButton);
    QPushButton* abort = box->addButton(QStringLiteral("Abort"), QMessageBox::DestructiveRole);
    QPushButton* keep = box->addButton(QStringLiteral("Keep Rendering"), QMessageBox::RejectRole);
    // Return and Escape both keep the batch; only a click ends it.
    box->setDefaultButton(keep);
    // There is no standard Cancel button here, so the box's own Keep Rendering button takes that
    // part. Closing the box by its frame then also gives false.
    box->setEscapeButton(keep);
    QObject::connect(box, &QMessageBox::finished, box, [box, abort, done] { done(box->clickedButton() == abort); });
    box->open();
}

namespace {

// Shared by both closing questions for the time before the scheduler has given an id that could be
// named.
const QString kClusterJobSubmitted = QStringLiteral("A cluster job is still being submitted.");

// Closing while a cluster job is followed: `jobLine` says which job,
// `attach` how to follow it again, `keepLabel` names the answer that keeps
// things as they are, which Escape gives, and Return too when `returnKeeps`.
// Its frame names the question rather than the application.
void askAboutClusterJob(QWidget* window, const QString& jobLine, const QString& attach, const QString& keepLabel,
                        bool returnKeeps, ClusterJobDone done)
{
    // Built by hand rather than with messageBox, which would put the application's name on the
    // frame. It is window-modal in each case, so it counts on having a window to block.
    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Cluster Job Running"));
    box->setText(jobLine);
    box->setInformativeText(
        QStringLiteral("Leave it running to follow it again later with File > Attach to Cluster Batch… or %1, or "
                       "cancel it now.")
            .arg(attach));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel Cluster Job"), QMessageBox::DestructiveRole);
    QPushButton* leave = box->addButton(QStringLiteral("Leave Running"), QMessageBox::AcceptRole);
    QPushButton* keep = box->addButton(keepLabel, QMessageBox::RejectRole);
    // Closing the window passes false, so Return leaves the job running; closing a sheet passes
    // true, so Return keeps following. In neither case does Return cancel the job.
    box->setDefaultButton(returnKeeps ? keep : leave);
    box->setEscapeButton(keep);
    QObject::connect(box, &QMessageBox::finished, box, [box, cancel, leave, done] {
        // Closed by the window manager, the box reports its escape button.
        const QAbstractButton* clicked = box->clickedButton();
        // Only a click on Cancel Cluster Job yields CancelJob; anything unrecognised falls through
        // to Keep, which changes nothing.
        done(clicked == cancel  ? ClusterJobAnswer::CancelJob
             : clicked == leave ? ClusterJobAnswer::LeaveRunning
                                : ClusterJobAnswer::Keep);
    });
    box->open();
}

}  // namespace

void QtDesktop::askAboutClusterJobsOnClose(QWidget* window, const QStringList& jobs, const QStringList& folders,
                                           ClusterJobDone done)
{
    // No ids gives the line about submitting, one id the singular, more the plural: 41 and 42
    // become "Cluster jobs 41, 42 are still running."
    const QString jobLine = jobs.isEmpty() ? kClusterJobSubmitted
                            : jobs.size() == 1
                                ? QStringLiteral("Cluster job %1 is still running.").arg(jobs.first())
                                : QStringLiteral("Cluster jobs %1 are still running.").arg(jobs.join(u", "));
    QStringList attach;
    // One full command for each folder, since each batch is attached to separately: /a and /b give
    // "kvbatch-cli attach /a and kvbatch-cli attach /b".
    for (const QString& folder : folders)
        attach << QStringLiteral("kvbatch-cli attach ") + folder;
    askAboutClusterJob(window, jobLine, attach.join(QStringLiteral(" and ")), QStringLiteral("Keep Window Open"), false,
                       std::move(done));
}

void QtDesktop::askAboutClusterJobOnSheetClose(QWidget* sheet, const QStringList& jobs, const QString& folder,
                                               ClusterJobDone done)
{
    // The test below is on the joined text, not on the list, so a list holding a single empty id
    // also counts as still being submitted.
    const QString ids = jobs.join(QStringLiteral(", "));
    const QString jobLine = ids.isEmpty() ? kClusterJobSubmitted
                                          : QStringLiteral("Cluster job %1 is still running.").arg(ids);
    askAboutClusterJob(sheet, jobLine, QStringLiteral("kvbatch-cli attach ") + folder, QStringLiteral("Keep Following"),
                       true, std::move(done));
}

void QtDesktop::confirm(QWidget* window, const QString& title, const QString& message, const QString& goOn,
                        std::function<void(bool goOn)> done)
{
    // Starts without buttons, because the one for going on carries the caller's own label from
    // `goOn`.
    QMessageBox* box = messageBox(QMessageBox::Question, window, title, message, QMessageBox::NoButton);
    QPushButton* yes = box->addButton(goOn, QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(yes);
    box->setEscapeButton(cancel);
    // Only the caller's own button gives true; Cancel, Escape and closing the frame all give
    // false.
    QObject::connect(box, &QMessageBox::finished, box, [box, yes, done] { done(box->clickedButton() == yes); });
    box->open();
}

void QtDesktop::notify(const QString& summary, const QString& body)
{
    // Only a session bus that is there: asked for one that is not, D-Bus
    // would try to start one.
    const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
    // A set bus address is enough. Otherwise the socket must exist: with XDG_RUNTIME_DIR at
    // /run/user/1000, that is /run/user/1000/bus. The variable is tested as well because without
    // it the path would shrink to "/bus".
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
        && (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") || !QFileInfo::exists(runtimeBus)))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An address can be set with no bus answering behind it; the notification is then dropped
    // without a word to the user.
    if (!bus.isConnected())
        return;
    // D-Bus matches a call by the types of its arguments, here susssasa{sv}i. That is why the
    // values added below are spelled uint(0), QStringList(), QVariantMap() and int(-1), and why
    // their order must stay.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Application, no notification to replace, icon, summary, body, no
    // actions, no hints, the service's own timeout.
    call << QGuiApplication::applicationDisplayName() << uint(0) << QStringLiteral("kvbatch") << summary << body
         << QStringList() << QVariantMap() << int(-1);
    // No service: the error that comes back is not waited for either.
    bus.call(call, QDBus::NoBlock);
}

void QtDesktop::beep()
{
    QApplication::beep();
}

void QtDesktop::log(const QString& line)
{
    // Without noquote() Qt would put the line in quotation marks and escape special characters in
    // it.
    qCInfo(lcKvbatch).noquote() << line;
}

void QtDesktop::openPanel(QWidget* window, const OpenPanelRequest& request, OpenPanelDone done)
{
    auto* dialog = new QFileDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A file dialog picks either folders or files, so a request that allows both gets the file
    // chooser.
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        // This mode accepts one file that exists, so the list given to `done` holds a single path.
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    // Comes after setDirectory, so that a bare file name is looked for in the requested folder.
    if (!request.file.isEmpty())
        dialog->selectFile(request.file);
    if (!request.title.isEmpty())
        dialog->setWindowTitle(request.title);
    // Ready-made menu entries win over `types`, which is not looked at when both are given.
    if (!request.nameFilters.isEmpty()) {
        dialog->setNameFilters(request.nameFilters);
    } else if (!request.types.isEmpty()) {
        QStringList patterns;
        for (const QString& type : request.types)
            patterns << QStringLiteral("*.") + type;
        // All extensions go into one entry, separated by blanks: png and jpg become "*.png *.jpg".
        // With neither filters nor types, no filter is set and all files show.
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    // The result code decides, not the list, because the dialog may still have a file selected
    // when it is cancelled.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

void QtDesktop::savePanel(QWidget* window, const SavePanelRequest& request, SavePanelDone done)
{
    auto* dialog = new QFileDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Unlike ExistingFile, this mode accepts a name that is not on disk yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.title.isEmpty())
        dialog->setWindowTitle(request.title);
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    if (!request.file.isEmpty())
        dialog->selectFile(request.file);
    if (!request.type.isEmpty()) {
        // The dialog adds the extension itself, so it also asks before
        // replacing the file that name really means.
        dialog->setDefaultSuffix(request.type);
        // Shows only files of that type: with the type "txt" the filter is "*.txt", and a typed
        // "night" is returned as "night.txt".
        dialog->setNameFilter(QStringLiteral("*.") + request.type);
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        // The list is checked before first(), which must not be called on an empty one; an empty
        // string tells `done` that nothing was chosen.
        done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    dialog->open();
}

bool QtDesktop::openUrl(const QUrl& url)
{
    // True means the URL was handed over; the program that takes it may still fail to show it.
    return QDesktopServices::openUrl(url);
}

void QtDesktop::runShellCommand(const QString& commandLine)
{
    // The whole line is one argument after -c, so quotes, pipes and variables in it are the
    // shell's to interpret. execute() holds up the calling thread until the shell ends, and its
    // exit code is dropped.
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
}
