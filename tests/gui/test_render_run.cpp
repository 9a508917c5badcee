// The render run: the start checks, the progress line, the run log, and
// whole batches run through the real window with demo-render as the tool.

#include "core/batch/batch_outputs.h"
#include "core/batch/manifest.h"
#include "core/run/progress_line.h"
#include "core/run/run_log_file.h"
#include "core/run/run_pace.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/main_window/main_window.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Upper bound for a single wait, in milliseconds. The QTRY macros poll and go on as soon as their
// condition holds, so a passing test does not spend this time; it runs out only when a run hangs.
constexpr int kRunTimeoutMs = 60000;

// The run logs and their temporary files in `folder`.
QStringList logFiles(const QString& folder)
{
    // The pattern takes in the success log, the failure log and the temporary file, whose name is
    // the log's name plus a dot and more. Tests compare the whole list, so a temporary file left
    // behind fails them. Folders are not listed, and the sorting keeps the comparison stable.
    return QDir(folder).entryList({"kvbr_logfile*"}, QDir::Files | QDir::Hidden, QDir::Name);
}

// A render tool written as a shell script, in `folder`.
QString writeTool(const QString& folder, const QByteArray& body)
{
    const QString path = QDir(folder).filePath(QStringLiteral("tool.sh"));
    // The first line lets the system run the file as a program, so the runner can start it by its
    // path just like demo-render.
    writeTestFile(path, "#!/bin/sh\n" + body);
    // setPermissions replaces the whole set. Execute is needed to start the script, read lets the
    // shell load it, and write lets a test put a second script at the same path, as logFileBytes
    // does in its loop.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Whether process `pid` still runs: a zombie, ended but not yet waited
// for by its parent, writes nothing any more.
bool processRunning(qint64 pid)
{
    // Linux keeps one such file per process. Once the process has ended and been waited for, the
    // file is gone, so a failed open means "not running".
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The text looks like "812 (sh) S 1 ...", with the program's name in parentheses. The name may
    // itself hold spaces or a parenthesis, so the last ")" is the one that ends it.
    const qsizetype close = text.lastIndexOf(')');
    // The state letter stands two places after the parenthesis: in "812 (sh) S 1" that is index 9,
    // with the ")" at 7. Z is a zombie and X a dead process; both count as ended. The size check
    // keeps a cut-off text from being read past its end.
    return close >= 0 && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

}  // namespace

// Drives the batch window as a user would and checks what is left behind: the sheet, the files in
// the output folder, and the alerts, beeps and log lines a RecordingDesktop collects. Most run
// tests follow one path: startWindow(), start the batch, wait for the sheet to close (success) or
// for failed() (failure or abort), then check. Start and abort return before the tool has ended,
// so the waits must come before any check of results. Slots ending in _data supply the rows for
// the slot of the same name.
class TestRenderRun : public QObject {
    Q_OBJECT

private:
    // Owns the temporary folder and deletes it when replaced or destroyed. Tests also put their
    // tool scripts and pid files here.
    std::unique_ptr<QTemporaryDir> mDir;
    // The output folder of the current test, set by init(). It is not set for the row yet when a
    // _data function runs, so rows cannot use it.
    QString mOut;

    // A window ready for a small batch (support/batch_window.h), with
    // demo-render or `tool` as the render tool.
    std::unique_ptr<MainWindow> startWindow(RecordingDesktop& desktop, const QString& tool = demoRenderPath())
    {
        // The tests declare the desktop before the window, so the window is destroyed first and
        // the desktop is still there for as long as the window lives.
        auto c = startBatchWindow(desktop, tool, mOut);
        // Drops whatever opening the window recorded, so a test can compare whole lists and exact
        // counts, such as one beep, and mean its own batch alone.
        desktop.clear();
        return c;
    }

    // A successful run closes the sheet by itself, so tests wait for this to turn false. That
    // works only because starting a batch opens the sheet before it returns; otherwise the wait
    // would be over before the run began.
    static bool sheetOpen(const MainWindow& c) { return c.batchRun().sheet()->isVisible(); }
    static bool failed(const MainWindow& c)
    {
        // The close button is hidden while the tool runs and shown when a run ends badly, so this
        // also holds after an abort. isHidden() tells the button's own state, whatever its parent
        // does, which is why the sheet is checked as well.
        return sheetOpen(c) && !child<QPushButton>(*c.batchRun().sheet(), "mCloseButton")->isHidden();
    }

private slots:
    // QtTest calls this before each test, and before each row of a test with data, so no row sees
    // files of another.
    void init()
    {
        mOut = freshBatchFolder(mDir);
        // A failure here keeps QtTest from running the test itself, which would otherwise work on
        // an empty path.
        QVERIFY(!mOut.isEmpty());
    }

    // ---- the progress line and its percentage

    void progressLine_data()
    {
        QTest::addColumn<QStringList>("chunks");
        // No value means the finder never reported a line, so the field stays as it is. An empty
        // string is a different result: the line is known and has nothing in it.
        QTest::addColumn<std::optional<QString>>("line");

        using L = std::optional<QString>;
        // The text after the last return is shown once two returns have come; here that is "20%".
        // With a single return, as in the next row, nothing is reported yet.
        QTest::newRow("two returns") << QStringList{"Rendering\r10%\r20%"} << L("20%");
        QTest::newRow("one return keeps the field") << QStringList{"Rendering\r10%"} << L();
        // The second return starts a new line that has no text so far. That is reported as an
        // empty line, not as "no change".
        QTest::newRow("ends in a return") << QStringList{"a\rb\r"} << L("");
        QTest::newRow("line feeds only") << QStringList{"one\ntwo\n", "three\n"} << L();
        // Trimming takes spaces, tabs and line feeds off both ends, but the two spaces inside "b
        // c" stay.
        QTest::newRow("trimmed both ends") << QStringList{"x\ry\r \t b  c \n\n"} << L("b  c");
        QTest::newRow("unicode white space") << QStringList{QString::fromUtf8("a\rb\r\u00a0x\u2028\u3000")} << L("x");
        // Returns are counted over the whole output and not per chunk: the first is in chunk one,
        // the second in chunk three, and "c" follows it.
        QTest::newRow("returns in separate chunks") << QStringList{"a\r", "b", "\r", "c"} << L("c");
        QTest::newRow("number split across chunks") << QStringList{"Rendering\r1", "0%\r2", "0%"} << L("20%");
        QTest::newRow("white space after the text") << QStringList{"a\rb\rtext", "  \n", "\t"} << L("text");
        QTest::newRow("text after white space") << QStringList{"a\rb\r", "  ", "text"} << L("text");
        QTest::newRow("new line after old text") << QStringList{"a\rold", "\rnew"} << L("new");
        // 2003 characters, cut into chunks of 900 and 1103. Only the last kMaxProgressLine
        // characters are expected, so "end" must be in view.
        const QString longLine = QString(2000, u'x') + "end";
        QTest::newRow("long line shows its end")
            << QStringList{"a\rb\r", longLine.left(900), longLine.mid(900)} << L(longLine.right(kMaxProgressLine));
        // Only the end of a long line is kept: what it shows must be what
        // the whole line would show.
        QTest::newRow("long white space before the text")
            << QStringList{"a\rb\rold", QString(5000, u' '), "new"} << L("new");
        // These numbers rest on a limit of 512. The line has 300 + 300 + 50 = 650 characters, so
        // the first 138 fall away and 162 of the 300 x remain: 162 + 300 + 50 = 512.
        QTest::newRow("white space within the shown end")
            << QStringList{"a\rb\r" + QString(300, u'x'), QString(300, u' '), QString(50, u'y')}
            << L(QString(162, u'x') + QString(300, u' ') + QString(50, u'y'));
        // White space at the end does not push the text out. The 3000 blanks are trimmed first,
        // and the limit is then filled with x alone.
        QTest::newRow("long line, then long white space")
            << QStringList{"a\rb\r", QString(3000, u'x'), QString(3000, u' ')} << L(QString(kMaxProgressLine, u'x'));
        // The blank turns from trailing to inner once "y" arrives, so it must not have been
        // forgotten: the result is kMaxProgressLine - 2 times x, then the blank, then y.
        QTest::newRow("short text after a long line")
            << QStringList{"a\rb\r", QString(3000, u'x'), " y"} << L(QString(kMaxProgressLine - 2, u'x') + " y");
        // The shown end does not start on the second half of a character.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        // Each emoji takes two UTF-16 units. The last 512 units are "a" and 511 units before it,
        // which is 255 emoji and one half. The half is dropped, leaving 255 emoji and "a".
        QTest::newRow("long line of wide characters")
            << QStringList{"a\rb\r", emoji.repeated(301), "a"} << L(emoji.repeated(255) + "a");
        // The last 512 characters are the blank, 100 z and 411 y. The cut leaves the blank in
        // front, and it is trimmed after the cut, so 511 characters are shown.
        QTest::newRow("long line built up in pieces")
            << QStringList{"a\rb\r", QString(500, u'x'), QString(500, u'x'),
                           QString(100, u'x') + ' ' + QString(100, u'z'), QString(411, u'y')}
            << L(QString(100, u'z') + QString(411, u'y'));
        // A further return ends the long line, and nothing of it may remain in what follows.
        QTest::newRow("return after a long line")
            << QStringList{"a\rb\r" + QString(3000, u'x'), "\r short "} << L("short");
    }
    void progressLine()
    {
        QFETCH(QStringList, chunks);
        QFETCH(std::optional<QString>, line);

        // Chunk by chunk, as the output arrives.
        ProgressLineFinder finder;
        // update() returns a value only when the shown line changes, so the last value it gave is
        // what the field would show at the end.
        std::optional<QString> shown;
        for (const QString& chunk : chunks) {
            if (auto update = finder.update(chunk))
                shown = update;
        }
        QCOMPARE(shown, line);
        // An empty chunk brings nothing new, so the finder must not report its line a second time.
        QCOMPARE(finder.update(QString()), std::nullopt);

        // However the reads cut the same output, the line is the same.
        const QString whole = chunks.join(QString());
        // Short outputs are cut at each position, long ones at about a hundred evenly spaced ones:
        // 6004 characters give steps of 61. The lower bound of 1 keeps the loop moving when the
        // division gives 0, as it does for 17 characters.
        for (qsizetype cut = 0; cut <= whole.size(); cut += std::max<qsizetype>(1, whole.size() / 97)) {
            ProgressLineFinder split;
            std::optional<QString> first = split.update(QStringView(whole).first(cut));
            std::optional<QString> second = split.update(QStringView(whole).sliced(cut));
            // When the second part changes nothing, for instance because the cut is at the very
            // end, the line from the first part still stands.
            QCOMPARE(second ? second : first, line);
        }
    }

    // The percentage is the last number from 0 to 100 that stands directly before a percent sign.
    // The rows fix what happens around that rule.
    void progressPercent_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<int>>("percent");

        using P = std::optional<int>;
        QTest::newRow("demo-render") << "Rendering 3 of 10: img-3.jpg 30%" << P(30);
        QTest::newRow("start") << "0% completed..." << P(0);
        QTest::newRow("full") << "100%" << P(100);
        // The fraction is cut off, not rounded, and the digit next to the sign is not taken for
        // the number: neither 38 nor 5.
        QTest::newRow("fraction") << "37.5% done" << P(37);
        QTest::newRow("last one counts") << "50% then 60%" << P(60);
        QTest::newRow("over a hundred") << "150%" << P();
        // 150 is out of range and is passed over, so the search goes on to the earlier number
        // instead of giving up or capping it at 100.
        QTest::newRow("over a hundred, then one") << "7% of 150%" << P(7);
        QTest::newRow("sign alone") << "% x%" << P();
        QTest::newRow("space before the sign") << "45 %" << P();
        QTest::newRow("none") << "writing img-3.jpg" << P();
    }
    void progressPercent()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<int>, percent);
        // The leading :: is needed: inside the class the plain name means this test slot, which
        // hides the function under test.
        QCOMPARE(::progressPercent(line), percent);
    }

    // The field and the bar follow the run log as it grows.
    void pace_data()
    {
        // The rows give the time so far, the batch's frame count and the percentage shown; the
        // text is what the sheet says for them. An empty text means there is too little to go on.
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");

        // 19% of 10 frames is 1.9, which counts as 1 finished frame, one too few for a rate.
        QTest::newRow("one frame done says nothing yet") << qint64(60000) << 10 << 19 << QString();
        // 20% of 10 is 2 frames in one minute, so 2.0 a minute; the other 8 need 8 / 2 = 4
        // minutes.
        QTest::newRow("two frames done") << qint64(60000) << 10 << 20
                                         << "1:00 elapsed, 2.0 frames/min, about 4:00 left";
        QTest::newRow("a fraction of a frame is not done")
            << qint64(60000) << 10 << 29 << "1:00 elapsed, 2.0 frames/min, about 4:00 left";
        // 20 of 40 frames in half a minute is 40 a minute, shown without a decimal, and the other
        // 20 need another 0:30.
        QTest::newRow("ten or more a minute, whole")
            << qint64(30000) << 40 << 50 << "0:30 elapsed, 40 frames/min, about 0:30 left";
        // 3723 seconds are 1:02:03. 100 of the 200 frames took about 62 minutes, which gives 1.6 a
        // minute, and the second half takes as long as the first.
        QTest::newRow("hours") << qint64(3723000) << 200 << 50 << "1:02:03 elapsed, 1.6 frames/min, about 1:02:03 left";
        QTest::newRow("all done: nothing left to wait for")
            << qint64(30000) << 10 << 100 << "0:30 elapsed, 20 frames/min";
        QTest::newRow("a percentage past 100 counts as all")
            << qint64(30000) << 10 << 150 << "0:30 elapsed, 20 frames/min";
        // Without elapsed time there is no rate to work out, so the text stays empty although 5
        // frames count as done.
        QTest::newRow("no time yet") << qint64(0) << 10 << 50 << QString();
    }
    void pace()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(int, frames);
        QFETCH(int, percent);
        QFETCH(QString, text);
        // Two steps in one check: framesDone() turns the percentage into whole frames, and
        // runPace() makes the text from those and the total.
        QCOMPARE(runPace(elapsedMs, framesDone(frames, percent), frames), text);
    }

    // Beside the bar once two frames are done, and gone at the next start.
    void paceOnTheSheet()
    {
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        // The estimate disappears when no frames are left, so the batch needs enough of them for
        // the wait below to catch it.
        child<QLineEdit>(*c, "mFrameCountField")->setText("6");
        {
            // The variable has to be set only while the batch starts, since a process gets its
            // environment at its start. The same pattern in the abort tests lets a later batch in
            // the same test run without it.
            ToolEnvironment environment{{"DEMO_RENDER_TEST_SLEEP_MS", "400"}};
            c->batchRun().startBatch();
        }
        // Checked before the event loop runs again, so no output of the tool can have been handled
        // yet.
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mPaceField")->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(
            child<QLabel>(*c->batchRun().sheet(), "mPaceField")->text().contains(" frames/min, about "), kRunTimeoutMs);
        QVERIFY(c->batchRun().runner().outputTail().contains("Rendering 3 of 6"));
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(*c), kRunTimeoutMs);
    }

    void progressFieldAndBar()
    {
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        struct Step {
            const char* added;
            const char* field;
            int maximum;
            int value;
        };
        // Each step adds output to the same finder. The first has a single return and so reports
        // nothing, and the field stays empty. The fourth ends in the middle of "80%": without its
        // sign the 8 is no percentage, and the bar shows one only once "0%" completes it.
        const Step steps[] = {
            {"\rheader", "", 0, -1},
            {"\rRendering 1 of 2: a.png 37%", "Rendering 1 of 2: a.png 37%", 100, 37},
            {"\rwriting a.png", "writing a.png", 0, -1},
            {"\rRendering 2 of 2: b.png 8", "Rendering 2 of 2: b.png 8", 0, -1},
            {"0%", "Rendering 2 of 2: b.png 80%", 100, 80},
        };
        // Empties the field so that the first step, which reports nothing, has a known text to
        // compare with.
        child<QLabel>(*c->batchRun().sheet(), "mLogViewField")->clear();
        ProgressLineFinder finder;
        for (const Step& step : steps) {
            if (const std::optional<QString> line = finder.update(QString::fromUtf8(step.added)))
                c->batchRun().sheet()->showProgressLine(*line);
            // A line that comes soon after the one before is shown a moment later.
            QTRY_COMPARE(child<QLabel>(*c->batchRun().sheet(), "mLogViewField")->text(), QString::fromUtf8(step.field));
            // With a maximum of 0 a QProgressBar shows that work is going on without saying how
            // far it is. Lines without a percentage put it in that state, and the next percentage
            // brings the scale of 100 back.
            QCOMPARE(child<QProgressBar>(*c->batchRun().sheet(), "mProgressbar")->maximum(), step.maximum);
            // The value means nothing while the bar has no scale, so the -1 in the table is never
            // compared.
            if (step.maximum > 0)
                QCOMPARE(child<QProgressBar>(*c->batchRun().sheet(), "mProgressbar")->value(), step.value);
        }
    }

    // ---- the start checks

    void startChecks_data()
    {
        // Each flag says whether that part of a ready window is left in place. The checks run in
        // the order tool, output folder, filter, and only the first thing missing is named.
        QTest::addColumn<bool>("tool");
        QTest::addColumn<bool>("output");
        QTest::addColumn<bool>("filterPath");
        QTest::addColumn<bool>("filterDoc");
        QTest::addColumn<QString>("message");

        // Everything is missing, yet a single alert comes, and it names the tool.
        QTest::newRow("nothing chosen") << false << false << false << false << "No Batch render tool choosen";
        QTest::newRow("empty tool path") << false << true << true << true << "No Batch render tool choosen";
        QTest::newRow("no output folder") << true << false << true << true << "No output directory choosen";
        QTest::newRow("no filter") << true << true << false << false << "No filter choosen";
        // Chosen, but refused at its load: Start names it.
        QTest::newRow("filter did not load")
            << true << true << true << false
            << "The filter " + fixturePath("run/four_kinds.kvxml") + " could not be loaded.";
    }
    void startChecks()
    {
        QFETCH(bool, tool);
        QFETCH(bool, output);
        QFETCH(bool, filterPath);
        QFETCH(bool, filterDoc);
        QFETCH(QString, message);

        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        // An empty path and no path at all must be refused alike, so this row sets an empty string
        // where the others clear the value. The tag is wrapped in a QByteArray to compare its
        // text; two plain char pointers would compare addresses.
        if (!tool)
            c->paths().setToolPath(QTest::currentDataTag() == QByteArray("empty tool path")
                                       ? std::optional<QString>(QString())
                                       : std::optional<QString>());
        if (!output)
            c->paths().setOutputPath(std::nullopt);
        if (!filterPath)
            c->filterSession().setPath(std::nullopt);
        // Drops the loaded filter but not its path, which is how the last row gets a filter that
        // is chosen and yet not there; its message still names the path.
        if (!filterDoc)
            c->filterSession().unload();
        // A marker: a refused start must leave the sheet's fields alone, so this text has to be
        // there afterwards.
        child<QLabel>(*c->batchRun().sheet(), "mLogViewField")->setText("untouched");

        QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
        // The whole list is compared, so a second alert about another missing part would fail the
        // test as well.
        QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{"Error:", message}}));
        QCOMPARE(desktop.beeps, 1);
        QVERIFY(!sheetOpen(*c));
        QVERIFY(!c->batchRun().runner().process());
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mLogViewField")->text(), QString("untouched"));
        QVERIFY(runFiles(mOut).isEmpty());
    }

    void filesNotWritten()
    {
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        // A good run first, so that there is a log and a process of an earlier batch that the
        // failing start could damage.
        c->batchRun().startBatch();
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(*c), kRunTimeoutMs);
        const QByteArray earlierLog = readTestFile(logFilePath(mOut));
        QVERIFY(!earlierLog.isEmpty());
        // Kept only to compare the pointer further down. The failing start must not put a new
        // process in its place.
        const QProcess* earlier = c->batchRun().runner().process();
        // A file where the folder should be: no folder to create, and no
        // file can go into it.
        c->paths().setOutputPath(mDir->filePath("a-file"));
        writeTestFile(*c->paths().outputPath(), "not a folder\n");

        c->batchRun().startBatch();
        // One failure, one alert.
        QCOMPARE(
            desktop.alerts,
            (QList<RecordedAlert>{{"Error:", "Could not create runfile.\nFailed to create files in out directory"}}));
        // The start got past the checks and had already reset the line when creating the files
        // failed. The last line of the earlier run is gone from the field, while that run's log on
        // disk is unchanged.
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mLogViewField")->text(), QString("0% completed..."));
        QCOMPARE(readTestFile(logFilePath(mOut)), earlierLog);
        QCOMPARE(logFiles(mOut), QStringList{kLogFileName});
        QVERIFY(!sheetOpen(*c));
        QCOMPARE(c->batchRun().runner().process(), earlier);
        QVERIFY(!c->batchRun().runner().isRunning());
    }

    // A batch without frames is refused with an alert and writes nothing
    // (once it rendered one frame without a word).
    void frameCount_data()
    {
        // The text as typed. Only a leading number counts, so "x3" gives 0 and is refused like an
        // empty field, while "03" is plain 3.
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("frames");  // 0: refused
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("no leading number") << "x3" << 0;
        QTest::newRow("one") << "1" << 1;
        QTest::newRow("two") << "2" << 2;
        QTest::newRow("leading zero") << "03" << 3;
    }
    void frameCount()
    {
        QFETCH(QString, field);
        QFETCH(int, frames);

        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        child<QLineEdit>(*c, "mFrameCountField")->setText(field);
        // With the cleanup on, the run files would be deleted at the end and could not be counted
        // below.
        child<QCheckBox>(*c, "mOS_Cleanup")->setChecked(false);
        QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
        if (frames == 0) {
            QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{"Error:", "Frames must be at least 1"}}));
            QCOMPARE(desktop.beeps, 1);
            QVERIFY(!sheetOpen(*c));
            QVERIFY(!c->batchRun().runner().process());
            // Stricter than looking for run files: the refusal must come before anything at all is
            // put in the folder.
            QCOMPARE(QDir(mOut).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
            return;
        }
        QCOMPARE(c->batchRun().lastBatch().frameCount, frames);
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(*c), kRunTimeoutMs);
        // One run file and one image belong to each frame, so both counts must equal the number
        // typed.
        QCOMPARE(runFiles(mOut).size(), frames);
        QCOMPARE(QDir(mOut).entryList({"img-*.png"}).size(), frames);
    }

    // ---- whole runs

    void successfulBatch_data()
    {
        // The position in the file type popup. The extension and the first bytes of the image show
        // that the choice reached the tool and was not just used for the name.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("magic");

        QTest::newRow("JPG") << 0 << ".jpg" << QByteArray("\xff\xd8\xff");
        QTest::newRow("PNG") << 1 << ".png" << QByteArray("\x89PNG");
        // The length is given because these bytes include a zero, where a plain C string would
        // end. The TGA row would even become empty, and startsWith() with an empty array is true
        // for any file.
        QTest::newRow("TIF") << 2 << ".tif" << QByteArray("II*\0", 4);
        QTest::newRow("TGA") << 3 << ".tga" << QByteArray("\0\0\2", 3);
    }
    void successfulBatch()
    {
        QFETCH(int, format);
        QFETCH(QString, extension);
        QFETCH(QByteArray, magic);

        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        child<QComboBox>(*c, "mFileTypePopup")->setCurrentIndex(format);

        QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
        // Not a timed wait: the sheet must be open by the time the click returns, which the waits
        // for its closing in the other tests depend on.
        QVERIFY(sheetOpen(*c));
        QVERIFY(!child<QPushButton>(*c->batchRun().sheet(), "mAbortButton")->isHidden());
        QVERIFY(child<QPushButton>(*c->batchRun().sheet(), "mAbortButton")->isEnabled());
        QVERIFY(child<QPushButton>(*c->batchRun().sheet(), "mCloseButton")->isHidden());
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mFilternameField")->text(), QString("Four Kinds"));
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mAuthorField")->text(), QString::fromUtf8("Ann Öberg"));
        QVERIFY(c->batchRun().runner().process()->processEnvironment().value("NSUnbufferedIO") == "YES");
        QCOMPARE(c->batchRun().runner().process()->program(), demoRenderPath());
        // The tool gets a single argument, the control file; what to render and where to write it
        // reaches the tool through that file.
        QCOMPARE(c->batchRun().runner().process()->arguments(), QStringList{controlFilePath(mOut)});

        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(*c), kRunTimeoutMs);
        QVERIFY(desktop.alerts.isEmpty());
        QCOMPARE(desktop.beeps, 0);
        QVERIFY(desktop.logLines.contains("checkRenderTaskStatus with code=0"));

        QList<QByteArray> images;
        // Images are numbered from 1, while the run files are numbered from 0 (see
        // keepsFilesWithoutCleanupOrLog).
        for (int frame = 1; frame <= 3; ++frame) {
            const QByteArray bytes = readTestFile(QDir(mOut).filePath(QString("img-%1%2").arg(frame).arg(extension)));
            QVERIFY2(bytes.startsWith(magic), qPrintable(QString("frame %1").arg(frame)));
            images << bytes;
            if (format <= 1)
                QCOMPARE(QImage::fromData(bytes).size(), QSize(24, 16));
        }
        // Each frame draws its own variation number, so no two look alike.
        QVERIFY(images[0] != images[1] && images[1] != images[2]);

        // The window starts with the cleanup on, so a finished run removes its run files and the
        // control file and leaves the images and the log.
        QVERIFY(runFiles(mOut).isEmpty());
        QVERIFY(!QFile::exists(controlFilePath(mOut)));
        const QByteArray log = readTestFile(logFilePath(mOut));
        QVERIFY(log.contains("Rendering 3 of 3: img-3" + extension.toUtf8() + " 100%"));
        // Every piece of output reached the log and the system log once, in order.
        QCOMPARE(log, loggedOutput(desktop).toUtf8());
        QCOMPARE(logFiles(mOut), QStringList{kLogFileName});
        // The last line had a percentage, so the bar ends with a scale and not in the state that
        // only shows activity.
        QCOMPARE(child<QProgressBar>(*c->batchRun().sheet(), "mProgressbar")->maximum(), 100);
    }

    // ---- the run log

    // The log holds the tool's output decoded as UTF-8 and written back as
    // UTF-8: the bytes as they came where they are UTF-8, U+FFFD for each
    // byte that is not, and a character cut between two reads whole. A
    // success keeps it as kvbr_logfile.txt, a failure as
    // kvbr_logfile-failed.txt, byte for byte the same.
    void logFileBytes_data()
    {
        // Shell text for writeTool(). The doubled backslashes leave the escapes for the shell's
        // printf to turn into bytes, and %% prints one percent sign.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("log");

        QTest::newRow("progress lines") << QByteArray("printf 'Rendering\\r10%%\\r20%%\\n'\n")
                                        << QByteArray("Rendering\r10%\r20%\n");
        QTest::newRow("no output") << QByteArray(":\n") << QByteArray();
        // The order across the two streams can be checked because both go through one channel.
        QTest::newRow("standard error merged")
            << QByteArray("printf 'out\\r'\nprintf 'err\\r' >&2\nprintf 'out again'\n")
            << QByteArray("out\rerr\rout again");
        // Three bad bytes give three U+FFFD, each EF BF BD in UTF-8. The expected text is split
        // before "b" because b is also a hexadecimal digit and would be read as part of the escape
        // before it.
        QTest::newRow("bytes that are not UTF-8") << QByteArray("printf 'a\\377\\376\\300b'\n")
                                                  << QByteArray(
                                                         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                                         "b");
        // The letter is C3 A9. The pause makes its two bytes arrive in separate reads, so the
        // first must be held back until the second comes and not be replaced at once.
        QTest::newRow("a letter split across two writes")
            << QByteArray("printf 'caf\\303'\nsleep 0.3\nprintf '\\251 0%%'\n") << QByteArray("caf\xC3\xA9 0%");
        QTest::newRow("a four-byte character split three ways")
            << QByteArray("printf '\\360\\237'\nsleep 0.2\nprintf '\\230'\nsleep 0.2\nprintf '\\200!'\n")
            << QByteArray("\xF0\x9F\x98\x80!");
        // A decoder may swallow these three bytes as a mark of the encoding. They are part of the
        // output here and must stay in the log.
        QTest::newRow("a byte-order mark first")
            << QByteArray("printf '\\357\\273\\277x'\n") << QByteArray("\xEF\xBB\xBFx");
        // What the tool's output ends in the middle of is one U+FFFD, as bad
        // bytes are: the log does not lose it without a sign.
        QTest::newRow("a character cut off at the end")
            << QByteArray("printf 'end\\342\\202'\n") << QByteArray("end\xEF\xBF\xBD");
        QTest::newRow("only the first byte of a character at the end")
            << QByteArray("printf 'x\\360'\n") << QByteArray("x\xEF\xBF\xBD");
        // Three bytes of a four-byte character have come when the output ends. Together they are
        // one unfinished character, so one U+FFFD is written, not one for each byte.
        QTest::newRow("a character cut off at the end, in two writes")
            << QByteArray("printf 'y\\360'\nsleep 0.2\nprintf '\\237\\230'\n") << QByteArray("y\xEF\xBF\xBD");
        QTest::newRow("a whole character at the end")
            << QByteArray("printf 'z\\360\\237\\230\\200'\n") << QByteArray("z\xF0\x9F\x98\x80");
        // Megabytes of a two-byte letter: the reads cut it again and again.
        QTest::newRow("much output") << QByteArray("yes '\xC3\xA9' | head -c 3000000\n")
                                     << QByteArray("\xC3\xA9\n").repeated(1000000);
    }
    void logFileBytes()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, log);

        // The same output is run twice, ending in success and in failure, since the two keep the
        // log under different names but must write the same bytes.
        for (const bool fails : {false, true}) {
            const QString tool = writeTool(mDir->path(), script + (fails ? "exit 3\n" : "exit 0\n"));
            RecordingDesktop desktop;
            auto c = startWindow(desktop, tool);
            c->batchRun().startBatch();
            // The two endings look different: a success closes the sheet, a failure leaves it open
            // with the close button shown.
            QTRY_VERIFY_WITH_TIMEOUT(fails ? failed(*c) : !sheetOpen(*c), kRunTimeoutMs);
            QVERIFY(desktop.alerts.isEmpty());
            const QString kept = fails ? failedLogPath(mOut) : logFilePath(mOut);
            QCOMPARE(logFiles(mOut), QStringList{QFileInfo(kept).fileName()});
            QCOMPARE(readTestFile(kept), log);
            // The system log takes the same decoded text as the file, so a piece lost, doubled or
            // moved in either one shows up here.
            QCOMPARE(loggedOutput(desktop).toUtf8(), log);
            // The second pass must start without a log, or it would find a file of an earlier
            // batch and the list of logs could hold two names.
            QVERIFY(QFile::remove(kept));
            if (fails)
                QTest::mouseClick(child<QPushButton>(*c->batchRun().sheet(), "mCloseButton"), Qt::LeftButton);
        }
    }

    // While the tool runs its output is in a temporary file beside the log,
    // as it arrives; the log's own name keeps what it held until the end.
    void logFileWhileRunning()
    {
        writeTestFile(logFilePath(mOut), "the log of an earlier batch\n");
        // exec puts sleep in the shell's place, so the abort below reaches the one process there
        // is. The line "first" is out before the long wait begins, which gives the test time to
        // look at the files.
        const QString tool = writeTool(mDir->path(), "printf 'first\\r'\nexec sleep 60\n");
        RecordingDesktop desktop;
        auto c = startWindow(desktop, tool);
        c->batchRun().startBatch();
        QTRY_VERIFY_WITH_TIMEOUT(loggedOutput(desktop) == "first\r", kRunTimeoutMs);

        // The earlier batch's log has a name this batch writes: Start asked,
        // and Replace removed it before the batch began.
        QCOMPARE(desktop.existingFilesQuestions.size(), 1);
        const QStringList during = logFiles(mOut);
        QCOMPARE(during.size(), 1);
        // The name is the log's own plus a dot and more, so it can be told from the finished log,
        // and logFiles() still finds it.
        QVERIFY2(during.first().startsWith(kLogFileName + '.'), qPrintable(during.first()));
        // The bytes are already on disk while the tool still runs, and are not held back until its
        // end.
        QCOMPARE(readTestFile(QDir(mOut).filePath(during.first())), QByteArray("first\r"));
        QVERIFY(!QFile::exists(logFilePath(mOut)));

        QTest::mouseClick(child<QPushButton>(*c->batchRun().sheet(), "mAbortButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(failed(*c), kRunTimeoutMs);
        // An abort keeps the output under the failure name, and the temporary file must be gone.
        QCOMPARE(logFiles(mOut), QStringList{kFailedLogFileName});
        QCOMPARE(readTestFile(failedLogPath(mOut)), QByteArray("first\r"));
    }

    void keepsFilesWithoutCleanupOrLog()
    {
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        child<QCheckBox>(*c, "mOS_Cleanup")->setChecked(false);
        child<QCheckBox>(*c, "mOS_Logfile")->setChecked(false);
        c->batchRun().startBatch();
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(*c), kRunTimeoutMs);
        // Three frames give run files 0 to 2. They stay, and so does the control file, because the
        // cleanup is off.
        QCOMPARE(runFiles(mOut), (QStringList{"bth-run-0.kvxml", "bth-run-1.kvxml", "bth-run-2.kvxml"}));
        QVERIFY(QFile::exists(controlFilePath(mOut)));
        // With the log switched off no temporary file may remain either, so the list is empty and
        // not just without the final name.
        QCOMPARE(logFiles(mOut), QStringList());
        QVERIFY(desktop.alerts.isEmpty());
    }

    // Output that is not UTF-8 throughout loses only its bad bytes, and a
    // character cut between two reads arrives whole.
    void outputThatIsNotAllUtf8()
    {
        ToolEnvironment environment{{"DEMO_RENDER_TEST_BAD_UTF8", "1"}};
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        child<QLineEdit>(*c, "mFrameCountField")->setText("1");
        // Letters outside ASCII in the file name must travel through the control file to the tool
        // and come back unchanged in its output.
        child<QLineEdit>(*c, "mFileNamePrefixField")->setText(QString::fromUtf8("été"));
        c->batchRun().startBatch();
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(*c), kRunTimeoutMs);
        QVERIFY(desktop.alerts.isEmpty());

        const QByteArray log = readTestFile(logFilePath(mOut));
        QVERIFY(log.contains("\rnot UTF-8: \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD ends here\r"));
        QVERIFY(log.contains("\rRendering caf\xC3\xA9 0%\r"));
        QVERIFY(log.contains("Rendering 1 of 1: \xC3\xA9t\xC3\xA9-1.png 100%"));
        QCOMPARE(loggedOutput(desktop).toUtf8(), log);
    }

    void failingTool_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        // The number the run reports. For a tool that a signal ended it is the signal's number, so
        // signal 9 is reported just like an exit with status 9.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("field");

        QTest::newRow("exit status 3") << QByteArray("DEMO_RENDER_TEST_EXIT") << QByteArray("3") << 3
                                       << "demo-render: exiting with status 3 as asked"
                                       << "Failed: the render tool exited with status 3 (0 of 3 images written)";
        QTest::newRow("killed") << QByteArray("DEMO_RENDER_TEST_SIGNAL") << QByteArray("9") << 9
                                << "demo-render: dying by signal 9 as asked"
                                << "Failed: the render tool exited with status 9 (0 of 3 images written)";
        QTest::newRow("segmentation fault") << QByteArray("DEMO_RENDER_TEST_SIGNAL") << QByteArray("11") << 11
                                            << "demo-render: dying by signal 11 as asked"
                                            << "Failed: the render tool exited with status 11 (0 of 3 images written)";
        // The first image was finished before the failure, so the count in the message is 1 and
        // not 0.
        QTest::newRow("failing at the second image")
            << QByteArray("DEMO_RENDER_TEST_FAIL_IMAGES") << QByteArray("img-2.png") << 4
            << "demo-render: failing at img-2.png as asked"
            << "Failed: the render tool exited with status 4 (1 of 3 images written)";
    }
    void failingTool()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(QString, field);

        ToolEnvironment environment{{variable.constData(), value}};
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        c->batchRun().startBatch();
        QTRY_VERIFY_WITH_TIMEOUT(failed(*c), kRunTimeoutMs);

        // Abort and Close change places at the end of the run: there is nothing left to abort.
        QVERIFY(child<QPushButton>(*c->batchRun().sheet(), "mAbortButton")->isHidden());
        // The tool's last line stays, and below it how the run ended.
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mLogViewField")->text(), said);
        QVERIFY(!child<QLabel>(*c->batchRun().sheet(), "mRunEndField")->isHidden());
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mRunEndField")->text(), field);
        // The tool's last line has no percentage, which alone would leave the bar showing
        // activity. The end of the run gives it a scale again so that it does not seem to go on.
        QCOMPARE(child<QProgressBar>(*c->batchRun().sheet(), "mProgressbar")->maximum(), 100);
        // One beep and no alert: a failed run is reported on the sheet, which stays open for it.
        QCOMPARE(desktop.beeps, 1);
        QVERIFY(desktop.alerts.isEmpty());
        QVERIFY(desktop.logLines.contains(QString("checkRenderTaskStatus with code=%1").arg(status)));
        // The cleanup applies to failed runs too; what is kept for finding the cause is the log.
        QVERIFY(runFiles(mOut).isEmpty());
        QVERIFY(!QFile::exists(controlFilePath(mOut)));
        // The failed run's output is kept, under a name of its own, and the
        // sheet says where.
        QCOMPARE(logFiles(mOut), QStringList{kFailedLogFileName});
        const QByteArray log = readTestFile(failedLogPath(mOut));
        QVERIFY(log.contains(said.toUtf8()));
        QCOMPARE(log, loggedOutput(desktop).toUtf8());
        QVERIFY(!child<QLabel>(*c->batchRun().sheet(), "mFailedLogField")->isHidden());
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mFailedLogField")->text(),
                 QString("The render tool's output is in kvbr_logfile-failed.txt"));

        QTest::mouseClick(child<QPushButton>(*c->batchRun().sheet(), "mCloseButton"), Qt::LeftButton);
        QVERIFY(!sheetOpen(*c));
    }

    // An abort ends as aborted, whatever status the tool ends with, and
    // says how far the batch got.
    void abort_data()
    {
        // An empty script means demo-render. The third column is the status that ends up in the
        // system log: 15 for the request to end (SIGTERM), 9 for the kill that follows when it is
        // ignored, 0 for a tool that ends on its own terms.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("ignoresRequest");
        QTest::addColumn<int>("status");
        QTest::newRow("tool ends on the request") << QByteArray() << false << 15;
        QTest::newRow("tool ignores the request") << QByteArray() << true << 9;
        // A shell runs its trap only after the command in the foreground has ended. With sleep in
        // the background and the shell in wait, the signal breaks the wait and the trap runs at
        // once. The printed line is the one the test waits for before it aborts.
        QTest::newRow("tool exits 0 on the request")
            << QByteArray("trap 'exit 0' TERM\nprintf 'demo-render: 3 tasks\\r'\nsleep 60 &\nwait $!\n") << false << 0;
    }
    void abort()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, ignoresRequest);
        QFETCH(int, status);

        RecordingDesktop desktop;
        auto c = startWindow(desktop, script.isEmpty() ? demoRenderPath() : writeTool(mDir->path(), script));
        child<QCheckBox>(*c, "mOS_Manifest")->setChecked(true);
        {
            ToolEnvironment environment{{"DEMO_RENDER_TEST_SLEEP_MS", "60000"},
                                        {"DEMO_RENDER_TEST_IGNORE_TERM", ignoresRequest ? "1" : "0"}};
            c->batchRun().startBatch();
        }
        // The tool has set itself up once it has said hello.
        QTRY_VERIFY_WITH_TIMEOUT(loggedOutput(desktop).contains("demo-render: 3 tasks"), kRunTimeoutMs);

        QTest::mouseClick(child<QPushButton>(*c->batchRun().sheet(), "mAbortButton"), Qt::LeftButton);
        // The request is sent but the tool has not ended. Abort is disabled so that it cannot be
        // sent twice, and it stays visible, as the sheet does, until the process is gone.
        QVERIFY(!child<QPushButton>(*c->batchRun().sheet(), "mAbortButton")->isEnabled());
        QVERIFY(!child<QPushButton>(*c->batchRun().sheet(), "mAbortButton")->isHidden());
        QVERIFY(sheetOpen(*c));

        QTRY_VERIFY_WITH_TIMEOUT(failed(*c), kRunTimeoutMs);
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mRunEndField")->text(),
                 QString("Aborted: 0 of 3 images written"));
        // The manifest, written before the run, says no frame has an image.
        const QList<QByteArray> rows = readTestFile(QDir(mOut).filePath(kManifestFileName)).split('\n');
        // Splitting at the line feed leaves the return of each line in place, so every expected
        // ending has a \r. The has_image column is the last one.
        QVERIFY2(rows[0].endsWith(",has_image\r"), rows[0].constData());
        QVERIFY2(rows[1].endsWith(",no\r"), rows[1].constData());
        QVERIFY(desktop.logLines.contains(QString("checkRenderTaskStatus with code=%1").arg(status)));
        QCOMPARE(desktop.beeps, 1);
        QVERIFY(desktop.alerts.isEmpty());
        QVERIFY(runFiles(mOut).isEmpty());
        QVERIFY(!QFile::exists(controlFilePath(mOut)));
        QCOMPARE(logFiles(mOut), QStringList{kFailedLogFileName});
        QCOMPARE(readTestFile(failedLogPath(mOut)), loggedOutput(desktop).toUtf8());
        QVERIFY(!child<QLabel>(*c->batchRun().sheet(), "mFailedLogField")->isHidden());
        QTest::mouseClick(child<QPushButton>(*c->batchRun().sheet(), "mCloseButton"), Qt::LeftButton);
        QVERIFY(!sheetOpen(*c));
        // Only demo-render can finish the second batch. The script would print its line and sleep
        // again without writing an image.
        if (!script.isEmpty())
            return;

        // The next batch starts afresh.
        desktop.clear();
        c->batchRun().startBatch();
        QVERIFY(child<QPushButton>(*c->batchRun().sheet(), "mAbortButton")->isEnabled());
        QVERIFY(child<QLabel>(*c->batchRun().sheet(), "mFailedLogField")->isHidden());
        // Checked before the event loop runs, so the new tool's greeting, which is the same text,
        // cannot have arrived. Finding it here would mean the old output was kept.
        QVERIFY(!c->batchRun().runner().outputTail().contains("demo-render: 3 tasks"));
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(*c), kRunTimeoutMs);
        QVERIFY(desktop.logLines.contains("checkRenderTaskStatus with code=0"));
        QVERIFY(child<QPushButton>(*c->batchRun().sheet(), "mAbortButton")->isEnabled());
        // The success log has its own name. The earlier failure's was a file
        // this batch could leave too: Replace removed it first.
        QCOMPARE(readTestFile(logFilePath(mOut)), loggedOutput(desktop).toUtf8());
        QCOMPARE(logFiles(mOut), QStringList{kLogFileName});
    }

    // A batch that ends while the user is in another application says so on
    // the desktop; one that ends under the user's eyes does not.
    void notifiesWhenAway_data()
    {
        QTest::addColumn<bool>("away");
        QTest::addColumn<QByteArray>("failAt");
        QTest::addColumn<QString>("summary");
        // OUT is a placeholder for the output folder, which is not known yet when the rows are
        // made; the test puts in the path.
        QTest::addColumn<QString>("body");
        QTest::newRow("away, done") << true << QByteArray() << "Batch done"
                                    << "3 of 3 images written in OUT";
        QTest::newRow("away, failed") << true << QByteArray("img-2.png") << "Batch failed"
                                      << "Failed: the render tool exited with status 4 (1 of 3 images written)";
        QTest::newRow("watching, done") << false << QByteArray() << QString() << QString();
        QTest::newRow("watching, failed") << false << QByteArray("img-2.png") << QString() << QString();
    }
    void notifiesWhenAway()
    {
        QFETCH(bool, away);
        QFETCH(QByteArray, failAt);
        QFETCH(QString, summary);
        QFETCH(QString, body);

        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        c->show();
        c->activateWindow();
        // The window system activates a window in its own time. Without this wait the batch could
        // start and end while no window is active, and the "watching" rows would count as away.
        QVERIFY(QTest::qWaitForWindowActive(c.get()));
        {
            // Slow enough for the user to turn away before the end.
            ToolEnvironment environment{{"DEMO_RENDER_TEST_FAIL_IMAGES", failAt}, {"DEMO_RENDER_TEST_SLEEP_MS", "500"}};
            c->batchRun().startBatch();
        }
        // Declared outside the if so that it stays open and active until the run has ended.
        QWidget elsewhere;
        if (away) {
            // Once the sheet is up, the user turns to another window.
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), c->batchRun().sheet(), kRunTimeoutMs);
            elsewhere.show();
            elsewhere.activateWindow();
            // The run must end only after the focus has really moved, or it would still count as
            // watched.
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        }
        QTRY_VERIFY_WITH_TIMEOUT(failAt.isEmpty() ? !sheetOpen(*c) : failed(*c), kRunTimeoutMs);
        if (summary.isEmpty()) {
            // Even a failed run sends no notification when the user is looking at the sheet.
            QCOMPARE(desktop.notifications, QList<RecordedAlert>{});
        } else {
            body.replace("OUT", mOut);
            QCOMPARE(desktop.notifications, (QList<RecordedAlert>{{summary, body}}));
        }
    }

    // Abort before the event loop has even seen the tool start.
    void abortAtOnce()
    {
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        {
            ToolEnvironment environment{{"DEMO_RENDER_TEST_SLEEP_MS", "60000"}};
            c->batchRun().startBatch();
        }
        // Called directly and with no wait in between, so the abort meets a process whose start
        // has not been reported yet. The request must not be lost, or the tool would sleep on and
        // the wait below would run out.
        c->batchRun().cancelBatch();
        QTRY_VERIFY_WITH_TIMEOUT(failed(*c), kRunTimeoutMs);
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mRunEndField")->text(),
                 QString("Aborted: 0 of 3 images written"));
        QVERIFY(runFiles(mOut).isEmpty());
    }

    // A tool that hands the rendering to a worker process: the abort reaches
    // the worker too, the kill after the grace period as well, and the run
    // ends only once the worker is gone, so nothing writes into the folder
    // after the sheet says the batch has ended.
    void abortReachesTheToolsWorker_data()
    {
        QTest::addColumn<bool>("workerIgnoresRequest");
        QTest::newRow("worker ends on the request") << false;
        QTest::newRow("worker ignores the request") << true;
    }
    void abortReachesTheToolsWorker()
    {
        QFETCH(bool, workerIgnoresRequest);

        const QString pidFile = QDir(mDir->path()).filePath("worker.pid");
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        {
            // The worker leaves its process number in the file. 200 frames with a pause make the
            // batch last long enough for the abort to come in the middle of it.
            ToolEnvironment environment{{"DEMO_RENDER_TEST_WORKER", pidFile.toUtf8()},
                                        {"DEMO_RENDER_TEST_SLEEP_MS", "300"},
                                        {"DEMO_RENDER_TEST_IGNORE_TERM", workerIgnoresRequest ? "1" : "0"}};
            child<QLineEdit>(*c, "mFrameCountField")->setText("200");
            c->batchRun().startBatch();
        }
        // The worker has written its first image.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(mOut).filePath("img-1.png")), kRunTimeoutMs);
        const qint64 worker = readTestFile(pidFile).toLongLong();
        // toLongLong() gives 0 for an empty or unreadable text. There is no process 0 to be found,
        // so processRunning() would say "ended" and the test would pass without having checked
        // anything.
        QVERIFY(worker > 0);

        QTest::mouseClick(child<QPushButton>(*c->batchRun().sheet(), "mAbortButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(failed(*c), kRunTimeoutMs);
        // Checked right after the sheet reports the end and without a further wait, because the
        // worker must be gone by then and not a little later.
        QVERIFY2(!processRunning(worker), "the worker outlived the run");
        // How many images were finished depends on timing, so the number is counted from the
        // batch's files and compared with the one on the sheet. A worker still writing could make
        // the two differ.
        const ImagesWritten images = imagesWritten(c->batchRun().lastBatch());
        QVERIFY(images.written >= 1);
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mRunEndField")->text(),
                 QString("Aborted: %1 of 200 images written").arg(images.written));
        QVERIFY(runFiles(mOut).isEmpty());
    }

    // A process the tool leaves behind, holding the tool's output, does not
    // keep a finished run open: it is ended with the run.
    void leftoverProcessDoesNotHoldTheRun()
    {
        const QString pidFile = QDir(mDir->path()).filePath("leftover.pid");
        const QString tool =
            writeTool(mDir->path(), "sleep 600 &\necho $! > '" + pidFile.toUtf8() + "'\nprintf 'done 100%%'\nexit 0\n");
        RecordingDesktop desktop;
        auto c = startWindow(desktop, tool);
        c->batchRun().startBatch();
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(*c), kRunTimeoutMs);
        QVERIFY(desktop.alerts.isEmpty());
        QCOMPARE(readTestFile(logFilePath(mOut)), QByteArray("done 100%"));
        // echo ends the number with a line feed, which is trimmed before the conversion.
        const qint64 leftover = readTestFile(pidFile).trimmed().toLongLong();
        QVERIFY(leftover > 0);
        QVERIFY2(!processRunning(leftover), "the tool's leftover process outlived the run");
    }

    // While the tool runs, Escape aborts at once; the window manager's close
    // button asks first, and only Abort aborts.
    void closingTheRunningSheet_data()
    {
        QTest::addColumn<bool>("answerAbort");
        QTest::newRow("Keep Rendering") << false;
        QTest::newRow("Abort") << true;
    }
    void closingTheRunningSheet()
    {
        QFETCH(bool, answerAbort);

        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        {
            ToolEnvironment environment{{"DEMO_RENDER_TEST_SLEEP_MS", "60000"}};
            c->batchRun().startBatch();
        }
        QTRY_VERIFY_WITH_TIMEOUT(loggedOutput(desktop).contains("demo-render: 3 tasks"), kRunTimeoutMs);

        // close() returns false when the widget refuses the close event, so the sheet stays while
        // the question is open.
        QVERIFY(!c->batchRun().sheet()->close());
        QVERIFY(sheetOpen(*c));
        QCOMPARE(desktop.abortQuestions.size(), 1);
        QVERIFY(child<QPushButton>(*c->batchRun().sheet(), "mAbortButton")->isEnabled());
        // The recorded question is a function that takes the answer. Taking it out of the list
        // leaves the list empty, so the checks further down notice any new question.
        desktop.abortQuestions.takeFirst()(answerAbort);
        QCOMPARE(child<QPushButton>(*c->batchRun().sheet(), "mAbortButton")->isEnabled(), !answerAbort);
        QVERIFY(sheetOpen(*c));

        // Keeping the rendering leaves the tool running, so this row goes on to abort by Escape.
        // From there both rows must end in the same way.
        if (!answerAbort) {
            QTest::keyClick(c->batchRun().sheet(), Qt::Key_Escape);
            QVERIFY(desktop.abortQuestions.isEmpty());
            QVERIFY(!child<QPushButton>(*c->batchRun().sheet(), "mAbortButton")->isEnabled());
        }
        QTRY_VERIFY_WITH_TIMEOUT(failed(*c), kRunTimeoutMs);
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mRunEndField")->text(),
                 QString("Aborted: 0 of 3 images written"));

        // Once the run has ended, both close the sheet without a question.
        QTest::keyClick(c->batchRun().sheet(), Qt::Key_Escape);
        QVERIFY(!sheetOpen(*c));
        QVERIFY(desktop.abortQuestions.isEmpty());
    }

    // A question still open when the run ends by itself aborts nothing.
    void abortQuestionAfterTheEnd()
    {
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        c->batchRun().startBatch();
        // The event loop has not run since the start, so the run is certainly still open and the
        // question is asked.
        QVERIFY(!c->batchRun().sheet()->close());
        QCOMPARE(desktop.abortQuestions.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(*c), kRunTimeoutMs);
        // The late answer is "abort". The run has ended with status 0 by then, and neither its
        // result nor its log may change.
        desktop.abortQuestions.takeFirst()(true);
        QVERIFY(desktop.logLines.contains("checkRenderTaskStatus with code=0"));
        QCOMPARE(readTestFile(logFilePath(mOut)), loggedOutput(desktop).toUtf8());
        QVERIFY(desktop.alerts.isEmpty());
    }

    void toolCannotStart_data()
    {
        // Three reasons the system can have for not running a path: nothing is there, the file
        // lacks the execute permission, or it is a folder.
        QTest::addColumn<QString>("tool");
        QTest::newRow("missing") << QStringLiteral("/no/such/render-tool");
        QTest::newRow("not executable") << fixturePath("run/four_kinds.kvxml");
        QTest::newRow("a folder") << QDir::tempPath();
    }
    void toolCannotStart()
    {
        QFETCH(QString, tool);

        RecordingDesktop desktop;
        auto c = startWindow(desktop, tool);
        // What an earlier batch left stays: the tool is refused before the
        // folder is looked at.
        writeTestFile(QDir(mOut).filePath("img-1.png"), "earlier");
        c->batchRun().startBatch();
        QVERIFY(!sheetOpen(*c));
        QVERIFY(desktop.existingFilesQuestions.isEmpty());
        QCOMPARE(readTestFile(QDir(mOut).filePath("img-1.png")), QByteArray("earlier"));
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts.first().title, QString("Error:"));
        const QString message = desktop.alerts.first().message;
        QVERIFY2(message.startsWith("Could not start the render tool " + tool + ": "), qPrintable(message));
        // The text after the colon is the reason the start failed. Its wording is left open, but
        // it must not be empty, and it must fit on one line.
        QVERIFY(message.size() > QString("Could not start the render tool " + tool + ": ").size());
        QVERIFY(!message.contains('\n'));
        // A refused tool leaves no process object behind, so nothing can later take it for a run.
        QVERIFY(!c->batchRun().runner().process());
        QVERIFY(runFiles(mOut).isEmpty());
        QVERIFY(!QFile::exists(controlFilePath(mOut)));
        // A tool that never ran has no log, and its temporary file is gone.
        QCOMPARE(logFiles(mOut), QStringList());
    }

    void logFileCannotBeWritten()
    {
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        // A folder where the log file should go: the write must fail, and
        // the run still ends as a success.
        QVERIFY(QDir().mkpath(logFilePath(mOut)));
        c->batchRun().startBatch();
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(*c), kRunTimeoutMs);
        // The one alert is about the log. The sheet has closed as after any success, so the failed
        // write did not turn the run into a failure.
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts.first().title, QString("Error Writing Log:"));
        QVERIFY(desktop.alerts.first().message.contains(logFilePath(mOut)));
        // The folder in the way is left alone and not removed to make room for the log.
        QVERIFY(QFileInfo(logFilePath(mOut)).isDir());
        QVERIFY(runFiles(mOut).isEmpty());
    }

    void logFileReplacesAnEarlierOne()
    {
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        // Much longer than the new log will be: if the old file were written over without being
        // cut, its x would still follow the new text.
        writeTestFile(logFilePath(mOut), QByteArray(100000, 'x'));
        c->batchRun().startBatch();
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(*c), kRunTimeoutMs);
        QCOMPARE(readTestFile(logFilePath(mOut)), loggedOutput(desktop).toUtf8());
    }

    // A read notice from a process that is not the running tool is refused.
    void readFromAnotherProcess()
    {
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        QProcess other;
        other.setProcessChannelMode(QProcess::MergedChannels);
        // Connects a foreign process to the slot that reads the tool's output, which is how a
        // notice from the wrong process can reach the runner.
        connect(&other, &QProcess::readyReadStandardOutput, &c->batchRun().runner(), &RenderRunner::readToolOutput);
        // Without a control file there is nothing to render; the tool only has to print something
        // and end by itself.
        other.start(demoRenderPath(), {});
        QTRY_VERIFY_WITH_TIMEOUT(desktop.logLines.contains("bad mojo, wrong Filehandle for pipePoll!"), kRunTimeoutMs);
        // Destroying a QProcess that still runs kills its process, so the test waits for the end
        // first.
        QTRY_COMPARE_WITH_TIMEOUT(other.state(), QProcess::NotRunning, kRunTimeoutMs);
        // The complete list: the refusal is logged once and none of the other process's output
        // with it. The tail and the log folder below must be untouched as well.
        QCOMPARE(desktop.logLines, QStringList{"bad mojo, wrong Filehandle for pipePoll!"});
        QCOMPARE(c->batchRun().runner().outputTail(), QString());
        QCOMPARE(logFiles(mOut), QStringList());
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots as
// tests. The .moc file has to be included here because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TestRenderRun)
#include "test_render_run.moc"
