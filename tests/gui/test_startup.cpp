// Start-up: the stored paths, the stored filter, the frame limit and the
// editor page; the random seed; the shared alert; closing the main window.

#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/main_window/main_window.h"
#include "window/platform/desktop.h"
#include "window/setup/settings_file.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// A question box's buttons by their texts, without mnemonic marks, sorted.
QStringList buttonTexts(const QMessageBox* box)
{
    QStringList buttons;
    for (const QAbstractButton* button : box->buttons())
        buttons << button->text().remove(u'&');
    // Sorting makes the result independent of the order in which the box hands out its buttons.
    // Expected lists must therefore be written sorted too, as in Cancel, Choose Another…, Create
    // It.
    buttons.sort();
    return buttons;
}

// Answers a question box as a person would: Return, Escape, or the button
// of that text.
void answerBox(QMessageBox* box, const QString& press)
{
    // The key goes to the box and not to a button, so the box's own default and escape buttons
    // decide what happens. That is what the Return and Escape rows of the question tests check.
    if (press == QLatin1String("Return") || press == QLatin1String("Escape")) {
        QTest::keyClick(box, press == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Escape);
        return;
    }
    // Any other value is taken as a button's text. If no button has it, nothing is clicked, the
    // box stays up, and the caller's wait for it to close runs out and fails.
    for (QAbstractButton* button : box->buttons()) {
        if (button->text().remove(u'&') == press)
            button->click();
    }
}

// Call this before the window is constructed. sync() writes the value to disk at once, so it is
// there when start-up reads the store.
void store(const char* key, const QVariant& value)
{
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

// What start-up does whatever the store held: frame limit and editor page.
void verifyFrameLimitAndPage(const MainWindow& c)
{
    // Without the %1 marker, arg() below would have nowhere to put the number. A check that fails
    // in this helper returns only from the helper: the calling test is marked as failed but still
    // runs its next lines.
    QVERIFY(c.options().frameLimitFormat().contains(QLatin1String("%1")));
    QVERIFY(c.options().frameLimit() > 0);
    // The expected text is built from the options themselves, so the check ties the label to the
    // current limit and format and does not break when the default number changes.
    QCOMPARE(child<QLabel>(c, "mFrameMaxField")->text(), c.options().frameLimitFormat().arg(c.options().frameLimit()));
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 0);
}

}  // namespace

// QtTest runs the private slots in the order they are declared and feeds each test from the _data
// slot of the same name. Tests that only need to know what was reported use a RecordingDesktop and
// read its lists; tests that look at real message boxes use a QtDesktop. What the tests share is
// the settings store on disk, the process-wide random generator and mDir, so a test that disturbs
// the store beyond what init() resets must put it back itself.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void firstStartWithEmptyStore();
    void storedPathsAreShownUnchecked();
    void storedFilterIsLoaded();
    void storedFilterThatWasDeleted();
    void storedFilterThatDoesNotParse();
    void storeWithGarbage_data();
    void storeWithGarbage();
    void storedFilterTooLargeToRead();
    void settingsFileIsWhereQSettingsKeepsIt();
    void settingsFileThatIsNoFile_data();
    void settingsFileThatIsNoFile();
    void settingsThatCannotBeWrittenAlertOnce();

    void seedIsTheWholeSecond();
    void alertBeepsOnceOnTheMainWindow();
    void alertTakesReturnAndEscape_data();
    void alertTakesReturnAndEscape();
    void missingFolderIsOneQuestion_data();
    void missingFolderIsOneQuestion();
    void setupToolIsOneQuestion_data();
    void setupToolIsOneQuestion();
    void clusterJobIsOneQuestion_data();
    void clusterJobIsOneQuestion();
    void aboutBoxIsTheApplications();
    void alertIsOneCriticalOkSheet();
    void closingAWindow_data();
    void closingAWindow();

private:
    // One folder serves the whole run, so a file left by one test is still there for the next. The
    // tests use different file names in it and remove what would get in the way; the folder goes
    // when the test object is destroyed.
    QTemporaryDir mDir;
};

void TestStartup::initTestCase()
{
    // If this fails, QtTest runs none of the test functions, so they can use mDir without checking
    // it again.
    QVERIFY(mDir.isValid());
    // A pipe that a run cut short left at a settings path would hold every
    // later run up in its first QSettings.
    for (const QString& path : userSettingsFiles()) {
        // QFileInfo asks the file system about the path without opening it, so this check cannot
        // itself get stuck on a pipe.
        const QFileInfo file(path);
        // Regular files and folders are left alone. Only something that exists and is neither,
        // such as a pipe, is removed.
        if (file.exists() && !file.isFile() && !file.isDir())
            QFile::remove(path);
    }
}

void TestStartup::init()
{
    // QtTest calls this before every test function and again before every data row. The store
    // outlives a test, so without the reset a path stored by one row would be loaded by the window
    // of the next.
    resetSettings();
}

void TestStartup::firstStartWithEmptyStore()
{
    // The desktop is declared before the window that is given it, so it is destroyed after the
    // window. The other tests keep the same order.
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();

    // A path that was never stored is nullopt, which is not the same as a stored empty text.
    // storeWithGarbage has rows for both cases.
    QCOMPARE(c.paths().toolPath(), std::nullopt);
    QCOMPARE(c.paths().outputPath(), std::nullopt);
    QCOMPARE(c.paths().imagePath(), std::nullopt);
    QCOMPARE(c.filterSession().path(), std::nullopt);
    for (const QLineEdit* field : {child<QLineEdit>(c, "mToolPathField"), child<QLineEdit>(c, "mOutputDirField"),
                                   child<QLineEdit>(c, "mInputImageField"), child<QLineEdit>(c, "mFilterField")})
        QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
    QVERIFY(!c.filterSession().document());
    QVERIFY(c.filterSession().records().empty());
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 0);
    QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->count(), 0);
    // Having nothing stored is the normal state of a first start, so it must pass without an alert
    // or a beep.
    QCOMPARE(desktop.alerts, {});
    QCOMPARE(desktop.beeps, 0);
    verifyFrameLimitAndPage(c);
}

void TestStartup::storedPathsAreShownUnchecked()
{
    // These paths are not meant to exist. Start-up has to show them exactly as stored and must not
    // raise an alert about them, so that a folder which is away for now is not forgotten.
    store("TOOLPATH", QStringLiteral("/gone/render-tool"));
    store("OUTPATH", QStringLiteral("/gone/out folder"));
    store("IMAGEPATH", QStringLiteral("/gone/in.png"));

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();

    QCOMPARE(c.paths().toolPath(), std::optional<QString>("/gone/render-tool"));
    QCOMPARE(c.paths().outputPath(), std::optional<QString>("/gone/out folder"));
    QCOMPARE(c.paths().imagePath(), std::optional<QString>("/gone/in.png"));
    QCOMPARE(child<QLineEdit>(c, "mToolPathField")->text(), QStringLiteral("/gone/render-tool"));
    QCOMPARE(child<QLineEdit>(c, "mOutputDirField")->text(), QStringLiteral("/gone/out folder"));
    QCOMPARE(child<QLineEdit>(c, "mInputImageField")->text(), QStringLiteral("/gone/in.png"));
    QCOMPARE(desktop.alerts, {});
}

void TestStartup::storedFilterIsLoaded()
{
    const QString path = examplePath(QStringLiteral("duotone.kvxml"));
    store("FILTERPATH", path);

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();

    QCOMPARE(desktop.alerts, {});
    QCOMPARE(c.filterSession().path(), std::optional<QString>(path));
    QCOMPARE(child<QLineEdit>(c, "mFilterField")->text(), path);
    QVERIFY(c.filterSession().document());
    // The seven rows here and the two presets below are counts taken from duotone.kvxml. Editing
    // that example means changing them as well.
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 7);
    QCOMPARE(c.filterSession().presetCount(), 2);
    QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->currentIndex(), 0);
    QCOMPARE(child<ElidingLabel>(c, "mFilterInfoField")->text(), QStringLiteral("Duotone by:kvbatch examples"));
    verifyFrameLimitAndPage(c);
}

void TestStartup::storedFilterThatWasDeleted()
{
    const QString path = mDir.filePath(QStringLiteral("deleted.kvxml"));
    // Makes certain that the file is absent. The result is not checked, because removing a file
    // that was never there fails, and that is fine here.
    QFile::remove(path);
    store("FILTERPATH", path);

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();

    QCOMPARE(desktop.alerts, {});
    QCOMPARE(desktop.beeps, 0);
    // The field and the session differ on purpose: the field is empty because no filter is loaded,
    // while the session still holds the path so that a later reload can try it again.
    QVERIFY(child<QLineEdit>(c, "mFilterField")->text().isEmpty());
    QCOMPARE(c.filterSession().path(), std::optional<QString>(path));
    QVERIFY(!c.filterSession().document());
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 0);
    verifyFrameLimitAndPage(c);

    // The path is kept, so the file is found again once it is back.
    QVERIFY(QFile::copy(examplePath(QStringLiteral("grain.kvxml")), path));
    c.controls().reloadFilter();
    QCOMPARE(desktop.alerts, {});
    QVERIFY(c.filterSession().document());
    // The copy has the content of grain.kvxml under the old name, and its four rows show that
    // reloadFilter() read the file at the kept path.
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 4);
    QFile::remove(path);
}

void TestStartup::storedFilterThatDoesNotParse()
{
    const QString path = mDir.filePath(QStringLiteral("broken.kvxml"));
    writeTestFile(path, "<Filter>\n  <Components>\n</Filter>\n");
    store("FILTERPATH", path);

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();

    // The count is checked first because the lines below index the list. QCOMPARE returns from the
    // test when it fails, so alerts[0] is not reached on an empty list.
    QCOMPARE(desktop.alerts.size(), 1);
    QCOMPARE(desktop.alerts[0].title, QStringLiteral("Error:"));
    QVERIFY2(desktop.alerts[0].message.startsWith(QLatin1String("XML doc parse error:"))
                 && desktop.alerts[0].message.contains(QLatin1String("line 3")),
             qPrintable(desktop.alerts[0].message));
    // alertWindows runs parallel to alerts: the entry at an index is the window on which the alert
    // at that index was shown.
    QCOMPARE(desktop.alertWindows[0], c.window());
    // Unlike a deleted filter, a file that exists but cannot be parsed keeps its path in the
    // field, so the user sees which file the alert is about.
    QCOMPARE(child<QLineEdit>(c, "mFilterField")->text(), path);
    QVERIFY(!c.filterSession().document());
    verifyFrameLimitAndPage(c);
}

void TestStartup::storeWithGarbage_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QStringList>("paths");  // tool, output, image, filter; "-" for none

    // In the INI syntax of QSettings an unquoted comma makes a list of strings, and a leading @
    // with a type name marks a value of another type. None of the four is a plain text, so each
    // path counts as not stored.
    QTest::newRow("values of other types") << QByteArray(
        "[General]\nTOOLPATH=a, b\nOUTPATH=@Rect(1 2 3 4)\nIMAGEPATH=@ByteArray(/tmp/in.png)\n"
        "FILTERPATH=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5junk)\n")
                                           << QStringList{"-", "-", "-", "-"};
    // A bare 42 carries no type mark and is read as the text 42. A key with nothing after the
    // equals sign is present but empty, so it gives an empty text and not the "-" of a missing
    // one.
    QTest::newRow("numbers and empty texts read as texts")
        << QByteArray("[General]\nTOOLPATH=42\nOUTPATH=\nIMAGEPATH=\"\"\nFILTERPATH=\n")
        << QStringList{"42", "", "", ""};
    // The length 25 is passed explicitly because the data starts with a zero byte: built from the
    // literal alone, the QByteArray would end there and be empty.
    QTest::newRow("binary noise") << QByteArray("\x00\xff\xfe[Gen\x01\nTOOLPATH\n=\n\xc3(\n[\n", 25)
                                  << QStringList{"-", "-", "-", "-"};
    // Reading /dev/zero never comes to an end, so start-up would hang if it tried to read the
    // whole file. The path itself is still kept as stored, which is why it is expected in the last
    // column.
    QTest::newRow("stored filter is a device")
        << QByteArray("[General]\nFILTERPATH=/dev/zero\n") << QStringList{"-", "-", "-", "/dev/zero"};
}

void TestStartup::storeWithGarbage()
{
    QFETCH(QByteArray, conf);
    QFETCH(QStringList, paths);
    {
        // The QSettings object is here only to tell the path. No value is set through it, so it
        // has nothing to write over the raw bytes, and the block ends its life before the window
        // reads the store.
        QSettings settings;
        writeTestFile(settings.fileName(), conf);
    }

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();

    // "-" stands for nullopt, so that a missing path can be told from an empty one in a plain list
    // of strings. The order must match the paths column: tool, output, image, filter.
    const QStringList found{
        c.paths().toolPath().value_or(QStringLiteral("-")), c.paths().outputPath().value_or(QStringLiteral("-")),
        c.paths().imagePath().value_or(QStringLiteral("-")), c.filterSession().path().value_or(QStringLiteral("-"))};
    QCOMPARE(found, paths);
    QCOMPARE(child<QLineEdit>(c, "mToolPathField")->text(), c.paths().toolPath().value_or(QString()));
    // A device is no filter file: one alert, and start-up goes on.
    QCOMPARE(desktop.alerts.size(), paths[3] == QLatin1String("/dev/zero") ? 1 : 0);
    verifyFrameLimitAndPage(c);
}

// A filter larger than memory (a sparse file costs nothing) ended kvbatch at
// every start, since its path was stored. It is refused before it is read,
// and the window opens all the same.
void TestStartup::storedFilterTooLargeToRead()
{
    const QString path = mDir.filePath(QStringLiteral("huge.kvxml"));
    QFile huge(path);
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // 64 GiB is tried first; where the file system refuses that size, 1 GiB plus one byte is still
    // just over the limit that the alert names. The qint64 casts matter, as 64 shifted left by 30
    // does not fit in a 32-bit int.
    QVERIFY(huge.resize(qint64(64) << 30) || huge.resize((qint64(1) << 30) + 1));
    huge.close();
    store("FILTERPATH", path);

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();

    QVERIFY(c.window()->isVisible());
    QCOMPARE(desktop.alerts.size(), 1);
    // Only the start of the message is compared, up to the limit, so the wording after it may
    // change without breaking this test.
    QVERIFY2(
        desktop.alerts[0].message.startsWith(QStringLiteral("XML doc parse error:%1 is larger than 1 GiB").arg(path)),
        qPrintable(desktop.alerts[0].message));
    QVERIFY(!c.filterSession().document());
    verifyFrameLimitAndPage(c);
    // mDir lasts for the whole run, so the huge file is removed here and not left for the folder's
    // own clean-up.
    QFile::remove(path);
}

void TestStartup::settingsFileIsWhereQSettingsKeepsIt()
{
    const QStringList files = userSettingsFiles();
    QCOMPARE(files.size(), 2);
    // The first path must be the very file that a default QSettings writes. The second is the
    // organisation-wide file, which QSettings also consults for keys that the first one lacks.
    QCOMPARE(files[0], QSettings().fileName());
    QCOMPARE(QFileInfo(files[1]).fileName(), QStringLiteral("kvbatch.conf"));
    // Taking absolutePath() twice climbs two levels. With files[0] at base/org/app.conf it gives
    // base/org and then base, so files[1] has to lie directly in base.
    QCOMPARE(QFileInfo(files[1]).absolutePath(), QFileInfo(QFileInfo(files[0]).absolutePath()).absolutePath());
}

void TestStartup::settingsFileThatIsNoFile_data()
{
    QTest::addColumn<bool>("pipe");
    // Chooses which of the two paths from userSettingsFiles() is blocked: index 1, the
    // organisation's file, when true, and index 0, the application's own, when false.
    QTest::addColumn<bool>("organisationFile");
    QTest::newRow("a pipe") << true << false;
    QTest::newRow("a folder") << false << false;
    QTest::newRow("a pipe as the organisation's file") << true << true;
}

// A pipe at the settings file's path held start-up up for good: reading it
// waits for a writer. Such a path is taken as no settings, with one log
// line, and left as it is.
void TestStartup::settingsFileThatIsNoFile()
{
    QFETCH(bool, pipe);
    QFETCH(bool, organisationFile);
    // Storing a value first creates the settings folder, which mkfifo() and mkdir() need as a
    // parent. It also leaves something behind that start-up must not show, as checked further
    // down.
    store("TOOLPATH", QStringLiteral("/stored/tool"));
    const QString path = userSettingsFiles().value(organisationFile ? 1 : 0);
    // Clears the place for the pipe or folder. The organisation's file may not exist at all, so
    // the result is not checked.
    QFile::remove(path);
    if (pipe)
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(path));
    // A guard is used because a failing check returns early, and a pipe left at this path would
    // block later tests. It is declared before the window, so it runs after the window is gone.
    const auto restore = qScopeGuard([&] {
        // QSettings::setPath() holds for the whole process. This points the user's store back at
        // the usual configuration folder, so that a redirection made during start-up does not last
        // into later tests.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        // Only one of these two calls applies in any row: the first takes away a pipe, the second
        // a folder, and the other one simply fails.
        QFile::remove(path);
        QDir().rmdir(path);
    });

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();

    // filter() keeps the log lines that contain the given words, so comparing with a list of one
    // checks both the wording and that the line was logged only once.
    QCOMPARE(desktop.logLines.filter(QStringLiteral("settings file")),
             QStringList{QStringLiteral("The settings file %1 is not a regular file: kvbatch starts without stored "
                                        "settings and keeps none this time.")
                             .arg(path)});
    QCOMPARE(desktop.alerts, {});
    // In the third row the application's own file still holds /stored/tool. Getting nullopt there
    // too shows that one unusable path makes start-up go without the whole store, not just without
    // that file.
    QCOMPARE(c.paths().toolPath(), std::nullopt);
    verifyFrameLimitAndPage(c);
    // Choosing goes on as usual, and nothing is written over that path.
    c.paths().toolChosen(QStringLiteral("/bin/true"));
    QCOMPARE(desktop.alerts, {});
    QCOMPARE(c.paths().toolPath(), std::optional<QString>(QStringLiteral("/bin/true")));
    QFileInfo after(path);
    // The conditional binds more loosely than &&, so everything before the colon belongs to the
    // pipe rows: the path must exist and be neither a file nor a folder. In the folder row it must
    // still be a folder.
    QVERIFY(pipe ? !after.isFile() && after.exists() && !after.isDir() : after.isDir());
}

// A settings file that cannot be written: the paths the user chooses are not
// remembered, and one alert says so, naming the file, however many follow.
void TestStartup::settingsThatCannotBeWrittenAlertOnce()
{
    const QString path = QSettings().fileName();
    const QString folder = QFileInfo(path).absolutePath();
    // The folder has to go before a plain file can take its name. With a file in its place the
    // settings file cannot be created, whatever rights the user running the test has.
    QVERIFY(QDir(folder).removeRecursively());
    // Not even root makes a file inside a plain file.
    writeTestFile(folder, "in the settings folder's place");
    // Puts a real folder back even when a check fails, since every later test needs to write its
    // settings there.
    const auto restore = qScopeGuard([&] {
        QFile::remove(folder);
        QDir().mkpath(folder);
    });

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // Start-up alone raises no alert: the trouble is reported only when there is a choice to be
    // stored.
    QCOMPARE(desktop.alerts, {});

    c.paths().toolChosen(QStringLiteral("/bin/true"));
    const QList<RecordedAlert> once{
        {QStringLiteral("Error:"), QStringLiteral("Could not write the settings file %1: kvbatch will not remember "
                                                  "the paths you choose.")
                                       .arg(path)}};
    QCOMPARE(desktop.alerts, once);
    QCOMPARE(desktop.beeps, 1);
    // Two more changes, one that sets a path and one that clears one, each have something to
    // store. The list compared below must still hold only the first alert.
    c.paths().outputFolderChosen(mDir.path());
    c.paths().clearImage();
    QCOMPARE(desktop.alerts, once);
    // The choice still counts for this session, although it could not be written.
    QCOMPARE(c.paths().outputPath(), std::optional<QString>(mDir.path()));
}

void TestStartup::seedIsTheWholeSecond()
{
    // Two starts within one second draw alike: the seed is the time in whole
    // seconds. Retried in the rare case that a second ends in between.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The clock is read before the first window and again after the last draw. If both
        // readings agree, both windows were constructed within that same second.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        RecordingDesktop desktop;
        MainWindow first(desktop);
        // Constructing the window is enough to seed the generator, so loadWindow() is not called.
        // The elements of a braced list are evaluated from left to right, which keeps the three
        // draws in order.
        const long firstDraws[] = {random(), random(), random()};
        MainWindow second(desktop);
        const long secondDraws[] = {random(), random(), random()};
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        if (before != after)
            continue;
        // Seeds the generator by hand with the same second, cut to 32 bits, to replay the sequence
        // that the window's seed should have produced.
        srandom(unsigned(uint32_t(before)));
        // Each pass draws exactly one number, so random() stays in step with firstDraws[i]. The
        // second window's draws must match as well, which shows that it seeded the generator anew
        // and did not carry on the first one's sequence.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(firstDraws[i], secondDraws[i]);
            QCOMPARE(firstDraws[i], random());
        }
        return;
    }
    // Reached only if all five attempts were given up because the second changed between the two
    // readings.
    QFAIL("the clock changed its second on every attempt");
}

void TestStartup::alertBeepsOnceOnTheMainWindow()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.desktop().showProblem(&c, {QStringLiteral("Error:"), QStringLiteral("first")});
    c.desktop().showProblem(&c, {QStringLiteral("Opps - Bug!"), QStringLiteral("second")});
    // Beeps are counted per alert: two alerts in a row give two, even when nothing happens in
    // between.
    QCOMPARE(desktop.beeps, 2);
    QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{QStringLiteral("Error:"), QStringLiteral("first")},
                                                   {QStringLiteral("Opps - Bug!"), QStringLiteral("second")}}));
    // The caller passes &c, and the window recorded for both alerts is the main window.
    QCOMPARE(desktop.alertWindows, (QList<QWidget*>{c.window(), c.window()}));
}

void TestStartup::alertIsOneCriticalOkSheet()
{
    QtDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    c.desktop().showProblem(&c, {QStringLiteral("Error:"), QStringLiteral("XML doc parse error:somewhere")});

    // The call has returned while the alert is still up.
    const QList<QMessageBox*> boxes = c.window()->findChildren<QMessageBox*>();
    // The box is found among the main window's children, so this also checks that it was given
    // that window as its parent.
    QCOMPARE(boxes.size(), 1);
    QMessageBox* box = boxes.first();
    QVERIFY(box->isVisible());
    // Window modality blocks only the main window, and showing the box does not need a nested
    // event loop. That is how showProblem() can return while the box is still up.
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    // The alert's title becomes the box's main text, and its message the smaller informative text
    // below.
    QCOMPARE(box->text(), QStringLiteral("Error:"));
    QCOMPARE(box->informativeText(), QStringLiteral("XML doc parse error:somewhere"));
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->buttons().first()->text().remove(u'&'), QStringLiteral("OK"));

    // QPointer turns null once the box is destroyed. QTRY_VERIFY keeps processing events while it
    // waits, so it also passes for a box that is deleted only when the event loop gets to it. The
    // tests below wait in the same way.
    QPointer<QMessageBox> closed(box);
    box->buttons().first()->click();
    QTRY_VERIFY(!closed);
}

// An alert's frame does not say "Error:" over a headline that says it
// again; Return and Escape close it.
void TestStartup::alertTakesReturnAndEscape_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("warning");
    QTest::newRow("Return") << int(Qt::Key_Return) << false;
    // Qt reports the main Return key and the keypad's Enter as different keys, so both need a row.
    QTest::newRow("Enter") << int(Qt::Key_Enter) << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    QTest::newRow("warning, Return") << int(Qt::Key_Return) << true;
    QTest::newRow("warning, Escape") << int(Qt::Key_Escape) << true;
}

void TestStartup::alertTakesReturnAndEscape()
{
    QFETCH(int, key);
    QFETCH(bool, warning);
    QtDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    // The next steps send keys to a box on this window, so the window has to be really on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(c.window()));
    if (warning)
        desktop.warning(&c, QStringLiteral("ripple.kvbatch"), QStringLiteral("not in the filter any more: x"));
    else
        c.desktop().showProblem(&c, {QStringLiteral("Error:"), QStringLiteral("No Batch render tool choosen")});
    const QList<QMessageBox*> boxes = c.window()->findChildren<QMessageBox*>();
    QCOMPARE(boxes.size(), 1);
    QMessageBox* box = boxes.first();
    QCOMPARE(box->text(), warning ? QStringLiteral("ripple.kvbatch") : QStringLiteral("Error:"));
    // The frame names the application, not the headline once more.
    QCOMPARE(box->windowTitle(), QStringLiteral("kvbatch"));
    // The default button is what Return presses and the escape button is what Escape presses. With
    // OK in both roles, either key closes the box.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
    QCOMPARE(box->escapeButton(), box->button(QMessageBox::Ok));
    QPointer<QMessageBox> closed(box);
    QTest::keyClick(box, Qt::Key(key));
    QTRY_VERIFY(!closed);
}

void TestStartup::missingFolderIsOneQuestion_data()
{
    QTest::addColumn<QString>("press");  // a key, or a button's text
    // The answer travels as an int, so the enum needs no metatype declaration, and the test casts
    // it back for the final comparison.
    QTest::addColumn<int>("answer");
    QTest::newRow("Return creates") << "Return" << int(MissingFolderAnswer::Create);
    QTest::newRow("Escape cancels") << "Escape" << int(MissingFolderAnswer::Cancel);
    QTest::newRow("Create It") << "Create It" << int(MissingFolderAnswer::Create);
    // The text ends in an ellipsis character, which is not Latin-1, so it goes through fromUtf8().
    // It must equal the button's text exactly for answerBox() to find it.
    QTest::newRow("Choose Another") << QString::fromUtf8("Choose Another…") << int(MissingFolderAnswer::ChooseAnother);
    QTest::newRow("Cancel") << "Cancel" << int(MissingFolderAnswer::Cancel);
}

void TestStartup::missingFolderIsOneQuestion()
{
    QFETCH(QString, press);
    QFETCH(int, answer);
    QtDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.window()));
    // A list and not a single variable, so that an answer given twice would show up in the
    // comparison at the end.
    QList<MissingFolderAnswer> answers;
    desktop.askAboutMissingFolder(&c, QStringLiteral("/home/ana/renders/gone"),
                                  [&answers](MissingFolderAnswer a) { answers << a; });
    const QList<QMessageBox*> boxes = c.window()->findChildren<QMessageBox*>();
    QCOMPARE(boxes.size(), 1);
    QMessageBox* box = boxes.first();
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->text(), QStringLiteral("The output folder /home/ana/renders/gone does not exist"));
    QCOMPARE(buttonTexts(box), (QStringList{QStringLiteral("Cancel"), QString::fromUtf8("Choose Another…"),
                                            QStringLiteral("Create It")}));
    // Asking must return with the question still open. The callback may run only once the user has
    // answered.
    QVERIFY(answers.isEmpty());

    QPointer<QMessageBox> closed(box);
    answerBox(box, press);
    QTRY_VERIFY(!closed);
    QCOMPARE(answers, QList<MissingFolderAnswer>{MissingFolderAnswer(answer)});
}

void TestStartup::setupToolIsOneQuestion_data()
{
    QTest::addColumn<QString>("press");  // a key, or a button's text
    QTest::addColumn<int>("answer");
    // Return starts nothing the user has not run before.
    QTest::newRow("Return keeps the user's tool") << "Return" << int(SetupToolAnswer::KeepMyTool);
    // Here the two keys differ: Return keeps the user's tool and goes on, while Escape calls the
    // whole thing off.
    QTest::newRow("Escape cancels") << "Escape" << int(SetupToolAnswer::Cancel);
    QTest::newRow("Run It") << "Run It" << int(SetupToolAnswer::RunIt);
    QTest::newRow("Keep My Tool") << "Keep My Tool" << int(SetupToolAnswer::KeepMyTool);
    QTest::newRow("Cancel") << "Cancel" << int(SetupToolAnswer::Cancel);
}

void TestStartup::setupToolIsOneQuestion()
{
    QFETCH(QString, press);
    QFETCH(int, answer);
    QtDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.window()));
    QList<SetupToolAnswer> answers;
    // The path holds a space on purpose: it must appear in the question as it is, without quotes
    // or escapes.
    desktop.askAboutSetupTool(&c, QStringLiteral("/home/ana/bin/render it"),
                              [&answers](SetupToolAnswer a) { answers << a; });
    const QList<QMessageBox*> boxes = c.window()->findChildren<QMessageBox*>();
    QCOMPARE(boxes.size(), 1);
    QMessageBox* box = boxes.first();
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->text(), QStringLiteral("This setup runs /home/ana/bin/render it as its render tool"));
    QCOMPARE(buttonTexts(box),
             (QStringList{QStringLiteral("Cancel"), QStringLiteral("Keep My Tool"), QStringLiteral("Run It")}));
    QVERIFY(answers.isEmpty());

    QPointer<QMessageBox> closed(box);
    answerBox(box, press);
    QTRY_VERIFY(!closed);
    QCOMPARE(answers, QList<SetupToolAnswer>{SetupToolAnswer(answer)});
}

void TestStartup::clusterJobIsOneQuestion_data()
{
    // Decides which of the two questions is asked. They share icon, title and hint but differ in
    // the text of one button and in what Return means.
    QTest::addColumn<bool>("sheet");  // asked by a cluster sheet, not by the window
    QTest::addColumn<QStringList>("jobs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("press");  // a key, or a button's text
    QTest::addColumn<int>("answer");
    const QStringList one{QStringLiteral("41")};
    const QStringList two{QStringLiteral("41"), QStringLiteral("42")};
    const QString running = QStringLiteral("Cluster job 41 is still running.");
    const QString submitted = QStringLiteral("A cluster job is still being submitted.");
    // Closing the window, Return leaves the jobs running; closing the sheet,
    // it keeps following.
    QTest::newRow("window: Return leaves it running")
        << false << one << running << "Return" << int(ClusterJobAnswer::LeaveRunning);
    QTest::newRow("window: Escape keeps the window open") << false << two << "Cluster jobs 41, 42 are still running."
                                                          << "Escape" << int(ClusterJobAnswer::Keep);
    // An empty list of jobs is the case where the job has no number yet, so the text speaks of
    // submitting and names none.
    QTest::newRow("window: Cancel Cluster Job")
        << false << QStringList() << submitted << "Cancel Cluster Job" << int(ClusterJobAnswer::CancelJob);
    QTest::newRow("window: Leave Running")
        << false << one << running << "Leave Running" << int(ClusterJobAnswer::LeaveRunning);
    QTest::newRow("window: Keep Window Open")
        << false << one << running << "Keep Window Open" << int(ClusterJobAnswer::Keep);
    QTest::newRow("sheet: Return keeps following") << true << one << running << "Return" << int(ClusterJobAnswer::Keep);
    QTest::newRow("sheet: Escape keeps following") << true << two << "Cluster job 41, 42 is still running."
                                                   << "Escape" << int(ClusterJobAnswer::Keep);
    QTest::newRow("sheet: Cancel Cluster Job")
        << true << QStringList() << submitted << "Cancel Cluster Job" << int(ClusterJobAnswer::CancelJob);
    QTest::newRow("sheet: Leave Running")
        << true << one << running << "Leave Running" << int(ClusterJobAnswer::LeaveRunning);
    QTest::newRow("sheet: Keep Following") << true << one << running << "Keep Following" << int(ClusterJobAnswer::Keep);
}

void TestStartup::clusterJobIsOneQuestion()
{
    QFETCH(bool, sheet);
    QFETCH(QStringList, jobs);
    QFETCH(QString, text);
    QFETCH(QString, press);
    QFETCH(int, answer);
    QtDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.window()));
    const QString night = QStringLiteral("/home/ana/renders/night");
    const QString day = QStringLiteral("/home/ana/renders/day");
    QList<ClusterJobAnswer> answers;
    // Both questions report through the same callback, so the checks below need not know which one
    // was asked.
    const auto done = [&answers](ClusterJobAnswer a) { answers << a; };
    if (sheet)
        desktop.askAboutClusterJobOnSheetClose(&c, jobs, night, done);
    else
        desktop.askAboutClusterJobsOnClose(&c, jobs, {night, day}, done);
    const QList<QMessageBox*> boxes = c.window()->findChildren<QMessageBox*>();
    QCOMPARE(boxes.size(), 1);
    QMessageBox* box = boxes.first();
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->windowTitle(), QStringLiteral("Cluster Job Running"));
    QCOMPARE(box->text(), text);
    // The hint names one attach command for each output folder. The sheet passes one folder and
    // gets one command; the window passes two, which are joined with "and".
    const QString attach = sheet ? QStringLiteral("kvbatch-cli attach /home/ana/renders/night")
                                 : QStringLiteral(
                                     "kvbatch-cli attach /home/ana/renders/night and "
                                     "kvbatch-cli attach /home/ana/renders/day");
    QCOMPARE(box->informativeText(),
             QString::fromUtf8("Leave it running to follow it again later with File > Attach to Cluster Batch… or %1, "
                               "or cancel it now.")
                 .arg(attach));
    // Only the button that keeps things as they are has two names. Both begin with K, so the
    // sorted order is the same for window and sheet.
    QCOMPARE(buttonTexts(box),
             (QStringList{QStringLiteral("Cancel Cluster Job"),
                          sheet ? QStringLiteral("Keep Following") : QStringLiteral("Keep Window Open"),
                          QStringLiteral("Leave Running")}));
    QVERIFY(answers.isEmpty());

    QPointer<QMessageBox> closed(box);
    answerBox(box, press);
    QTRY_VERIFY(!closed);
    QCOMPARE(answers, QList<ClusterJobAnswer>{ClusterJobAnswer(answer)});
}

void TestStartup::aboutBoxIsTheApplications()
{
    QtDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.window()));
    // Goes through the menu action, so the test covers the way from the menu to the box and not
    // just the box. The box must be there as soon as trigger() returns.
    child<QAction>(c, "actionAbout")->trigger();
    const QList<QMessageBox*> boxes = c.window()->findChildren<QMessageBox*>();
    QCOMPARE(boxes.size(), 1);
    QMessageBox* box = boxes.first();
    QCOMPARE(box->windowTitle(), QStringLiteral("About %1").arg(QGuiApplication::applicationDisplayName()));
    QCOMPARE(box->text(), QStringLiteral("kvbatch 0.1"));
    // qVersion() gives the version of the Qt library in use at run time, so this check holds
    // whichever Qt the test is run with.
    QVERIFY(box->informativeText().contains(QString::fromLatin1(qVersion())));
    QVERIFY(!box->iconPixmap().isNull());
    QPointer<QMessageBox> closed(box);
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(!closed);
}

void TestStartup::closingAWindow_data()
{
    QTest::addColumn<bool>("mainWindow");
    // 0 means that closing the window ended the loop. 7 comes only from the fallback timer below,
    // so it means that nothing else ended it.
    QTest::addColumn<int>("exitCode");
    QTest::newRow("main window ends the application") << true << 0;
    QTest::newRow("another window does not") << false << 7;
}

void TestStartup::closingAWindow()
{
    QFETCH(bool, mainWindow);
    QFETCH(int, exitCode);
    // Only windowWillClose may end the loop here, not Qt's own rule.
    QApplication::setQuitOnLastWindowClosed(false);

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QWidget other;
    other.show();

    // Serves as the context of both timers: when it is destroyed at the end of a row, a timer
    // still pending is dropped. In the first row the loop ends before the 200 ms are over, and
    // without the guard that timer could end the second row's loop.
    QObject guard;
    // The window is closed from a timer so that it happens inside exec(). A call to exit() before
    // the loop is running would have no effect, and the test would then hang or prove nothing.
    QTimer::singleShot(0, &guard, [&] {
        if (mainWindow)
            c.window()->close();
        else
            c.windowWillClose(&other);
        // Ends the loop if nothing else did; not a measure of anything.
        QTimer::singleShot(200, &guard, [] { QCoreApplication::exit(7); });
    });
    // exec() returns the code given to the call that ended the loop, which tells the two cases
    // apart.
    QCOMPARE(QCoreApplication::exec(), exitCode);
}

// Generates main() with an application object and runs the class above. As that class is declared
// in a .cpp file, its moc output has to be included below.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
