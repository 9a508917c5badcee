// Start-up: the stored paths, the stored filter, the frame limit and the
// editor page; the random seed; the shared alert; closing the main window.

#include "window/batch_controller.h"
#include "window/platform/desktop.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>

namespace {

// The default-constructed QSettings finds its store through the application's organization and
// application names. sync() writes the value out before the function returns, so tests call this
// before they build the controller that is to start from it.
void store(const char* key, const QVariant& value)
{
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

// What start-up does whatever the store held: frame limit and editor page.
void verifyFrameLimitAndPage(const BatchController& c)
{
    // A failed check returns from this helper alone: the test is marked as failed, but its caller
    // runs on. The placeholder has to survive start-up because arg() needs it to put the limit
    // into the text; without "%1" the number would have no place in the field.
    QVERIFY(c.mFrameMaxFormat.contains(QLatin1String("%1")));
    QVERIFY(c.mFrameMaxValue > 0);
    QCOMPARE(c.ui.mFrameMaxField->text(), c.mFrameMaxFormat.arg(c.mFrameMaxValue));
    QCOMPARE(c.ui.mParamTab->currentIndex(), 0);
}

} // namespace

// Tests that depend on stored values write them first, then build a controller and call
// loadWindow(), and read the outcome from its members, its widgets and what the desktop recorded.
// Each test has its own desktop and controller, so alert and beep counts start afresh.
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

    void seedIsTheWholeSecond();
    void alertBeepsOnceOnTheMainWindow();
    void alertIsOneCriticalOkSheet();
    void closingAWindow_data();
    void closingAWindow();

private:
    // One directory serves the whole run and is removed with the test object, so a file left
    // behind by one test would still be there for the next.
    QTemporaryDir mDir;
};

void TestStartup::initTestCase()
{
    // When initTestCase() fails, Qt Test runs none of the test functions, so none of them works
    // with paths in a directory that could not be made.
    QVERIFY(mDir.isValid());
}

void TestStartup::init()
{
    // Qt Test calls this before each test function and, for a data-driven one, before each row, so
    // a case does not start from what the previous one stored.
    resetSettings();
}

void TestStartup::firstStartWithEmptyStore()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();

    // An absent key gives std::nullopt, which is not the same as a stored empty text: that one
    // arrives as an optional holding "", as a row of storeWithGarbage shows. The fields look empty
    // in both cases, so the members are checked as well.
    QCOMPARE(c.mToolPath, std::nullopt);
    QCOMPARE(c.mOutputPath, std::nullopt);
    QCOMPARE(c.mImagePath, std::nullopt);
    QCOMPARE(c.mFilterPath, std::nullopt);
    for (const QLineEdit* field : {c.ui.mToolPathField, c.ui.mOutputDirField, c.ui.mInputImageField, c.ui.mFilterField})
        QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
    QVERIFY(!c.mFilterDoc);
    QVERIFY(c.mControlsArray.empty());
    QCOMPARE(c.ui.mList->model()->rowCount(), 0);
    QCOMPARE(c.ui.mPresetsPopup->count(), 0);
    QCOMPARE(desktop.alerts, {});
    QCOMPARE(desktop.beeps, 0);
    verifyFrameLimitAndPage(c);
}

void TestStartup::storedPathsAreShownUnchecked()
{
    store("TOOLPATH", QStringLiteral("/gone/render-tool"));
    store("OUTPATH", QStringLiteral("/gone/out folder"));
    store("IMAGEPATH", QStringLiteral("/gone/in.png"));

    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();

    // Nothing here creates these files. The texts must come through unchanged, into the members
    // and the fields alike, and without an alert.
    QCOMPARE(c.mToolPath, std::optional<QString>("/gone/render-tool"));
    QCOMPARE(c.mOutputPath, std::optional<QString>("/gone/out folder"));
    QCOMPARE(c.mImagePath, std::optional<QString>("/gone/in.png"));
    QCOMPARE(c.ui.mToolPathField->text(), QStringLiteral("/gone/render-tool"));
    QCOMPARE(c.ui.mOutputDirField->text(), QStringLiteral("/gone/out folder"));
    QCOMPARE(c.ui.mInputImageField->text(), QStringLiteral("/gone/in.png"));
    QCOMPARE(desktop.alerts, {});
}

void TestStartup::storedFilterIsLoaded()
{
    const QString path = examplePath(QStringLiteral("duotone.kvxml"));
    store("FILTERPATH", path);

    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();

    // Checked first, so that a load that failed with an alert is reported as such and not as a
    // wrong row count further down.
    QCOMPARE(desktop.alerts, {});
    QCOMPARE(c.mFilterPath, std::optional<QString>(path));
    QCOMPARE(c.ui.mFilterField->text(), path);
    QVERIFY(c.mFilterDoc);
    // The row count, the preset count and the info text below belong to duotone.kvxml; a change to
    // that example has to be followed here.
    QCOMPARE(c.ui.mList->model()->rowCount(), 7);
    QCOMPARE(c.mPresetCount, 2);
    QCOMPARE(c.ui.mPresetsPopup->currentIndex(), 0);
    QCOMPARE(c.ui.mFilterInfoField->text(), QStringLiteral("Duotone by:kvbatch examples"));
    verifyFrameLimitAndPage(c);
}

void TestStartup::storedFilterThatWasDeleted()
{
    const QString path = mDir.filePath(QStringLiteral("deleted.kvxml"));
    // The file must be missing at start-up, and QFile::copy() further down refuses to overwrite an
    // existing one.
    QFile::remove(path);
    store("FILTERPATH", path);

    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();

    QCOMPARE(desktop.alerts, {});
    QCOMPARE(desktop.beeps, 0);
    // The field and the member differ on purpose: the field shows no filter, while mFilterPath
    // still holds the stored path for a later reload.
    QVERIFY(c.ui.mFilterField->text().isEmpty());
    QCOMPARE(c.mFilterPath, std::optional<QString>(path));
    QVERIFY(!c.mFilterDoc);
    QCOMPARE(c.ui.mList->model()->rowCount(), 0);
    verifyFrameLimitAndPage(c);

    // The path is kept, so the file is found again once it is back.
    QVERIFY(QFile::copy(examplePath(QStringLiteral("grain.kvxml")), path));
    // No path is handed over and the field was empty, so the reload can succeed only through the
    // path kept in mFilterPath. The four rows below are those of grain.kvxml.
    c.reloadFilter();
    QCOMPARE(desktop.alerts, {});
    QVERIFY(c.mFilterDoc);
    QCOMPARE(c.ui.mList->model()->rowCount(), 4);
    QFile::remove(path);
}

void TestStartup::storedFilterThatDoesNotParse()
{
    const QString path = mDir.filePath(QStringLiteral("broken.kvxml"));
    writeTestFile(path, "<Filter>\n  <Components>\n</Filter>\n");
    store("FILTERPATH", path);

    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();

    // The size comes first because QCOMPARE leaves the test on a mismatch, so alerts[0] is not
    // read from an empty list.
    QCOMPARE(desktop.alerts.size(), 1);
    QCOMPARE(desktop.alerts[0].title, QStringLiteral("Error:"));
    QVERIFY2(desktop.alerts[0].message.startsWith(QLatin1String("XML doc parse error:"))
                 && desktop.alerts[0].message.contains(QLatin1String("line 3")),
             qPrintable(desktop.alerts[0].message));
    QCOMPARE(desktop.alertWindows[0], c.window());
    // Unlike a deleted file, one that exists but does not parse keeps its path in the field,
    // though no document is held.
    QCOMPARE(c.ui.mFilterField->text(), path);
    QVERIFY(!c.mFilterDoc);
    verifyFrameLimitAndPage(c);
}

void TestStartup::storeWithGarbage_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QStringList>("paths"); // tool, output, image, filter; "-" for none

    // In the INI format an unquoted comma makes a string list, and the @ forms stand for typed
    // values. None of these is a plain text, so each path is expected to count as absent, without
    // an alert.
    QTest::newRow("values of other types")
        << QByteArray("[General]\nTOOLPATH=a, b\nOUTPATH=@Rect(1 2 3 4)\nIMAGEPATH=@ByteArray(/tmp/in.png)\n"
                      "FILTERPATH=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5junk)\n")
        << QStringList{"-", "-", "-", "-"};
    // INI values carry no number type, so 42 arrives as the text "42". The empty values are
    // present but empty, hence "" and not "-".
    QTest::newRow("numbers and empty texts read as texts")
        << QByteArray("[General]\nTOOLPATH=42\nOUTPATH=\nIMAGEPATH=\"\"\nFILTERPATH=\n")
        << QStringList{"42", "", "", ""};
    // The length is passed because the data starts with a zero byte; taken as a plain C string, it
    // would end there and the row would test an empty file.
    QTest::newRow("binary noise") << QByteArray("\x00\xff\xfe[Gen\x01\nTOOLPATH\n=\n\xc3(\n[\n", 25)
                                  << QStringList{"-", "-", "-", "-"};
    // /dev/zero exists and can be opened but has no end, so a load that read until the end of the
    // file would never return. The path itself is still kept.
    QTest::newRow("stored filter is a device")
        << QByteArray("[General]\nFILTERPATH=/dev/zero\n") << QStringList{"-", "-", "-", "/dev/zero"};
}

void TestStartup::storeWithGarbage()
{
    QFETCH(QByteArray, conf);
    QFETCH(QStringList, paths);
    {
        // QSettings serves here just to name the file. The raw bytes are written directly, since
        // setValue() would produce well-formed entries. The block ends the object before the
        // controller starts.
        QSettings settings;
        writeTestFile(settings.fileName(), conf);
    }

    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();

    // "-" replaces std::nullopt, so one list comparison can still tell an absent path from an
    // empty one.
    const QStringList found{c.mToolPath.value_or(QStringLiteral("-")), c.mOutputPath.value_or(QStringLiteral("-")),
                            c.mImagePath.value_or(QStringLiteral("-")), c.mFilterPath.value_or(QStringLiteral("-"))};
    QCOMPARE(found, paths);
    QCOMPARE(c.ui.mToolPathField->text(), c.mToolPath.value_or(QString()));
    // A device is no filter file: one alert, and start-up goes on.
    QCOMPARE(desktop.alerts.size(), paths[3] == QLatin1String("/dev/zero") ? 1 : 0);
    verifyFrameLimitAndPage(c);
}

void TestStartup::seedIsTheWholeSecond()
{
    // Two starts within one second draw alike: the seed is the time in whole
    // seconds. Retried in the rare case that a second ends in between.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The clock is read before the first controller and after the last draw; equal readings
        // mean that both controllers were built within the same second.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        RecordingDesktop desktop;
        BatchController first(desktop);
        // The draws must come before the second controller is built, because random() has one
        // state for the whole process and the second constructor seeds it again. Braces evaluate
        // their entries from left to right, so the array keeps the order of the draws.
        const long firstDraws[] = {random(), random(), random()};
        BatchController second(desktop);
        const long secondDraws[] = {random(), random(), random()};
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        if (before != after)
            continue;
        // Seeding by hand with the same second replays the sequence a third time. This ties the
        // seed to the clock value itself; comparing the two controllers alone would also pass with
        // a constant seed.
        srandom(unsigned(uint32_t(before)));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(firstDraws[i], secondDraws[i]);
            QCOMPARE(firstDraws[i], random());
        }
        return;
    }
    QFAIL("the clock changed its second on every attempt");
}

void TestStartup::alertBeepsOnceOnTheMainWindow()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("first"));
    c.showApplicationErrorAlert(QStringLiteral("Opps - Bug!"), QStringLiteral("second"));
    QCOMPARE(desktop.beeps, 2);
    QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{QStringLiteral("Error:"), QStringLiteral("first")},
                                                   {QStringLiteral("Opps - Bug!"), QStringLiteral("second")}}));
    QCOMPARE(desktop.alertWindows, (QList<QWidget*>{c.window(), c.window()}));
}

void TestStartup::alertIsOneCriticalOkSheet()
{
    // The real desktop is used here, so the test looks at an actual message box and not at a
    // recorded call.
    QtDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.window()->show();
    c.showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("XML doc parse error:somewhere"));

    // The call has returned while the alert is still up.
    const QList<QMessageBox*> boxes = c.window()->findChildren<QMessageBox*>();
    QCOMPARE(boxes.size(), 1);
    QMessageBox* box = boxes.first();
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    // The alert's title becomes the main text of the box and its message the informative text, not
    // the window title.
    QCOMPARE(box->text(), QStringLiteral("Error:"));
    QCOMPARE(box->informativeText(), QStringLiteral("XML doc parse error:somewhere"));
    QCOMPARE(box->buttons().size(), 1);
    // Button labels may carry an ampersand that marks the shortcut key, so it is removed before
    // comparing.
    QCOMPARE(box->buttons().first()->text().remove(u'&'), QStringLiteral("OK"));

    // QPointer turns null when its object is deleted, which a raw pointer could not show.
    // QTRY_VERIFY keeps processing events while it waits, so a deletion that is put off until the
    // event loop runs is seen too.
    QPointer<QMessageBox> closed(box);
    box->buttons().first()->click();
    QTRY_VERIFY(!closed);
}

void TestStartup::closingAWindow_data()
{
    QTest::addColumn<bool>("mainWindow");
    QTest::addColumn<int>("exitCode");
    // 0 is the code of a regular quit and 7 that of the fallback timer in the test, so the exit
    // code tells which of the two ended the loop.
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
    BatchController c(desktop);
    c.loadWindow();
    c.window()->show();
    QWidget other;
    other.show();

    // Context object for both timers. Its destruction cancels a timer that is still pending: when
    // the main window ends the loop at once, the 200 ms timer has not fired yet and could
    // otherwise end a later loop with 7.
    QObject guard;
    // The zero timer fires once exec() is running; a quit requested before that would have no loop
    // to end.
    QTimer::singleShot(0, &guard, [&] {
        // The main window goes through a real close(), while the other window is passed straight
        // to windowWillClose(), which has to tell the two apart.
        if (mainWindow)
            c.window()->close();
        else
            c.windowWillClose(&other);
        // Ends the loop if nothing else did; not a measure of anything.
        QTimer::singleShot(200, &guard, [] { QCoreApplication::exit(7); });
    });
    QCOMPARE(QCoreApplication::exec(), exitCode);
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
