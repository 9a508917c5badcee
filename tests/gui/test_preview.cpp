// Batch > Preview Frame on demo-render: the frame rendered small into the
// preview's own folder with the values the next batch gives it, the
// window's random state left where it was, a saved range rendering it
// again with only the latest change's run shown, a tool that fails
// leaving its last line in place of the image, and each window's folder
// its own, removed when the window closes or, after a kill, by the next.

#include "core/batch/setup_file.h"
#include "support/batch_folder.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/preview/frame_preview.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

constexpr int kRunTimeoutMs = 60000;
constexpr int kFrames = 4;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The row of the four-kinds filter whose control label starts with `kind`.
int rowOfKind(const MainWindow& window, const QString& kind)
{
    const QAbstractItemModel* model = child<QTableView>(window, "mList")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, ControlsPanel::kParamColumn).data().toString().startsWith(kind))
            return row;
    }
    return -1;
}

}  // namespace

class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sameValuesAsTheBatch_data();
    void sameValuesAsTheBatch();
    void savedRangeRendersAgainLatestWins();
    void failingToolShowsItsLastLine();
    void frameOutsideTheBatch();
    void setupsToolAskedFirst_data();
    void setupsToolAskedFirst();
    void eachWindowItsOwnFolder();
    void closedDuringARun();
    void foldersOfGoneWindowsRemoved();

private:
    // Preview Frame in `window` (the test's window when none), and the
    // event loop run until its run has been shown.
    bool previewAndWait(MainWindow* window = nullptr);
    // A window like the test's, every row varied.
    std::unique_ptr<MainWindow> openWindow();
    // Closed; the rows it varied are not kept anywhere: asked, and Don't Save.
    bool closeWindow(MainWindow& window)
    {
        mDesktop.questions.clear();
        window.close();
        if (!mDesktop.questions.isEmpty())
            mDesktop.questions.first().done(SaveAnswer::Discard);
        return !window.isVisible();
    }
    // Where the window keeps its previews' folders.
    static QString previewRoot()
    {
        return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/preview");
    }
    // `from` typed as the From of the selected Slider row, and Enter.
    void saveFrom(const QString& from)
    {
        auto* field = child<QLineEdit>(*mWindow, "mSL_FromField");
        field->selectAll();
        QTest::keyClicks(field, from);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QLabel* image() { return child<QLabel>(*mWindow, "mPreviewImage"); }

    RecordingDesktop mDesktop;
    std::unique_ptr<QTemporaryDir> mDir;
    QString mOut;
    std::unique_ptr<MainWindow> mWindow;
};

std::unique_ptr<MainWindow> TestPreview::openWindow()
{
    std::unique_ptr<MainWindow> window = startManifestWindow(mDesktop, mOut);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    for (size_t i = 0; i < window->filterSession().records().size(); ++i)
        window->filterSession().records()[i].active = 1;
    window->controls().reloadTable();
    child<QLineEdit>(*window, "mFrameCountField")->setText(QString::number(kFrames));
    child<QCheckBox>(*window, "mOS_Cleanup")->setChecked(false);
    return window;
}

void TestPreview::init()
{
    mOut = freshBatchFolder(mDir);
    QVERIFY(!mOut.isEmpty());
    // The preview's folder goes where the test can see it, not into the home.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(mDir->filePath("cache")));
    mWindow = openWindow();
    QVERIFY(mWindow);
    QVERIFY(!mWindow->preview().isVisible());
}

void TestPreview::cleanup()
{
    mWindow.reset();
}

bool TestPreview::previewAndWait(MainWindow* window)
{
    MainWindow& previewing = window ? *window : *mWindow;
    QSignalSpy shown(&previewing.preview(), &FramePreview::shown);
    child<QAction>(previewing, "actionPreviewFrame")->trigger();
    // A refused frame is shown at once, before the wait.
    return (!shown.isEmpty() || shown.wait(kRunTimeoutMs)) && !previewing.preview().runner().isRunning();
}

void TestPreview::sameValuesAsTheBatch_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("longSide");
    QTest::addColumn<int>("frameIndex");
    QTest::addColumn<QSize>("size");
    // The batch's frames are 24 × 16.
    QTest::newRow("first frame, 256 px") << ""
                                         << "" << 0 << QSize(256, 171);
    QTest::newRow("third frame, 60 px") << "2"
                                        << "60" << 2 << QSize(60, 40);
}

void TestPreview::sameValuesAsTheBatch()
{
    QFETCH(QString, frame);
    QFETCH(QString, longSide);
    QFETCH(int, frameIndex);
    QFETCH(QSize, size);

    // A batch first, so the state the preview starts from has draws in it.
    mDesktop.existingFilesAnswer = ExistingFilesAnswer::Replace;
    mWindow->batchRun().startBatch();
    QVERIFY(runUntilBatchEnds(*mWindow, kRunTimeoutMs));
    child<QLineEdit>(*mWindow, "mPreviewFrameField")->setText(frame);
    child<QLineEdit>(*mWindow, "mPreviewSizeField")->setText(longSide);
    const RandomState before = mWindow->batchRun().random().state();
    QVERIFY(before.draws > 0);

    QVERIFY(previewAndWait());
    QVERIFY(mWindow->preview().isVisible());
    QCOMPARE(image()->pixmap().size(), size);
    QCOMPARE(mWindow->batchRun().random().state().seed, before.seed);
    QCOMPARE(mWindow->batchRun().random().state().draws, before.draws);
    const QString folder = mWindow->preview().folder();
    QVERIFY(folder.startsWith(mDir->filePath("cache")));
    const QStringList previewRuns = runFiles(folder);
    QCOMPARE(previewRuns.size(), 1);
    // Read now: the batch's end changes the rows, and the preview is
    // rendered again for the batch after it.
    const QByteArray previewBytes = fileBytes(QDir(folder).filePath(previewRuns.first()));
    QVERIFY(!previewBytes.isEmpty());

    // The batch itself, from the same state: its frame's run file is the
    // preview's, value for value.
    mWindow->batchRun().startBatch();
    QVERIFY(runUntilBatchEnds(*mWindow, kRunTimeoutMs));
    QCOMPARE(mDesktop.alerts, QList<RecordedAlert>());
    const QStringList batchRuns = runFiles(mOut);
    QCOMPARE(batchRuns.size(), kFrames);
    QCOMPARE(previewRuns.first(), batchRuns[frameIndex]);
    QCOMPARE(previewBytes, fileBytes(QDir(mOut).filePath(batchRuns[frameIndex])));
    // Another frame of the batch has other values: the comparison can fail.
    QVERIFY(previewBytes != fileBytes(QDir(mOut).filePath(batchRuns[(frameIndex + 1) % kFrames])));
}

void TestPreview::savedRangeRendersAgainLatestWins()
{
    QVERIFY(previewAndWait());
    const int firstRuns = mWindow->preview().runsStarted();
    QCOMPARE(firstRuns, 1);

    // Two ranges saved while the tool is slow: the first one's run is
    // aborted, and only the second one's reaches the pane.
    ToolEnvironment slow{{"DEMO_RENDER_TEST_SLEEP_MS", "400"}};
    const int row = rowOfKind(*mWindow, "[Slider]");
    QVERIFY(row >= 0);
    child<QTableView>(*mWindow, "mList")->selectRow(row);
    QSignalSpy shown(&mWindow->preview(), &FramePreview::shown);
    saveFrom("0.1");
    QVERIFY(mWindow->preview().runner().isRunning());
    saveFrom("0.2");
    QVERIFY(shown.wait(kRunTimeoutMs));
    QVERIFY(!mWindow->preview().runner().isRunning());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(mWindow->preview().runsStarted(), firstRuns + 2);
    QVERIFY(!image()->pixmap().isNull());
    // The run shown is of the latest range.
    const std::vector<ControlRecord>& window = mWindow->filterSession().records();
    const std::vector<ControlRecord>& rendered = mWindow->preview().lastRun().before.records;
    QCOMPARE(rendered.size(), window.size());
    int saved = -1;
    for (size_t i = 0; i < window.size(); ++i) {
        if (std::abs(toDouble(window[i].minValue) - 0.2) < 1e-6)
            saved = int(i);
    }
    QVERIFY(saved >= 0);
    QCOMPARE(float(toDouble(rendered[size_t(saved)].minValue)), 0.2f);

    // A mode chosen renders it again too, with the row in that mode.
    auto* mode = child<QComboBox>(*mWindow, "mSL_SliderMode");
    const int wasMode = mWindow->filterSession().records()[size_t(saved)].popState;
    QSignalSpy again(&mWindow->preview(), &FramePreview::shown);
    mode->setFocus();
    QTest::keyClick(mode, mode->currentIndex() + 1 < mode->count() ? Qt::Key_Down : Qt::Key_Up);
    QVERIFY(again.wait(kRunTimeoutMs));
    const int chosen = mode->currentData().toInt();
    QVERIFY(chosen != wasMode);
    QCOMPARE(mWindow->filterSession().records()[size_t(saved)].popState, chosen);
    QCOMPARE(mWindow->preview().lastRun().before.records[size_t(saved)].popState, chosen);
}

void TestPreview::failingToolShowsItsLastLine()
{
    ToolEnvironment failing{{"DEMO_RENDER_TEST_EXIT", "3"}};
    QVERIFY(previewAndWait());
    QVERIFY(image()->pixmap().isNull());
    QCOMPARE(image()->text(), QStringLiteral("demo-render: exiting with status 3 as asked"));
    // No alert: the pane says it.
    QCOMPARE(mDesktop.alerts, QList<RecordedAlert>());
}

// The frames go by their number in the batch, from 0: one past the last is
// refused in the pane, with no run and no alert.
void TestPreview::frameOutsideTheBatch()
{
    child<QLineEdit>(*mWindow, "mPreviewFrameField")->setText(QString::number(kFrames));
    QVERIFY(previewAndWait());
    QVERIFY(image()->pixmap().isNull());
    QCOMPARE(image()->text(), QStringLiteral("The batch has frames 0 to %1").arg(kFrames - 1));
    QCOMPARE(mWindow->preview().folder().isEmpty() ? QStringList() : runFiles(mWindow->preview().folder()),
             QStringList());
    QCOMPARE(mDesktop.alerts, QList<RecordedAlert>());

    // The last frame renders.
    child<QLineEdit>(*mWindow, "mPreviewFrameField")->setText(QString::number(kFrames - 1));
    QVERIFY(previewAndWait());
    QVERIFY(!image()->pixmap().isNull());
    QCOMPARE(image()->accessibleName(), QStringLiteral("Preview of frame %1").arg(kFrames - 1));
}

void TestPreview::setupsToolAskedFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Run It") << int(SetupToolAnswer::RunIt);
    QTest::newRow("Keep My Tool") << int(SetupToolAnswer::KeepMyTool);
    QTest::newRow("Cancel") << int(SetupToolAnswer::Cancel);
}

// The preview runs the render tool as Start does: one that came with a
// setup from someone else is asked about before it runs, and the answer
// holds for the renders after it.
void TestPreview::setupsToolAskedFirst()
{
    QFETCH(int, answer);
    mDesktop.setupToolAnswer = SetupToolAnswer(answer);
    const QString theirs = copyOfDemoRender(mDir->filePath("bin/their-render"));
    BatchSetup shared = mWindow->setupFromWindow();
    shared.toolPath = theirs;
    const QString setupPath = mDir->filePath("shared.kvbatch");
    writeTestFile(setupPath, setupFileBytes(shared, mDir->path()));
    mWindow->setupDocument().openSetup(setupPath);
    if (!mDesktop.questions.isEmpty())
        mDesktop.questions.takeFirst().done(SaveAnswer::Discard);
    QCOMPARE(child<QLineEdit>(*mWindow, "mToolPathField")->text(), theirs);

    if (SetupToolAnswer(answer) == SetupToolAnswer::Cancel) {
        child<QAction>(*mWindow, "actionPreviewFrame")->trigger();
        QCOMPARE(mDesktop.setupToolQuestions, QStringList{theirs});
        QVERIFY(!mWindow->preview().isVisible());
        QCOMPARE(mWindow->preview().runsStarted(), 0);
        QVERIFY(mWindow->preview().folder().isEmpty());
        return;
    }
    const QString runs = SetupToolAnswer(answer) == SetupToolAnswer::RunIt ? theirs : demoRenderPath();
    for (int time = 0; time < 2; ++time) {
        QVERIFY(previewAndWait());
        QCOMPARE(mDesktop.setupToolQuestions, QStringList{theirs});
        QCOMPARE(mWindow->preview().lastRun().job.tool, runs);
        QVERIFY(!image()->pixmap().isNull());
    }
    QCOMPARE(mDesktop.alerts, QList<RecordedAlert>());
}

namespace {

// The files in `folder` and below, by absolute path.
QStringList filesIn(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

}  // namespace

// Two windows previewing at once, as two kvbatch processes do: each renders
// into a folder of its own in the cache's preview folder, so neither
// writes over the other's run file or image, and closing a window removes
// its folder and leaves the other's.
void TestPreview::eachWindowItsOwnFolder()
{
    std::unique_ptr<MainWindow> second = openWindow();
    QVERIFY(second);
    // Other values in the second window: its run file differs from the first's.
    child<QLineEdit>(*second, "mPreviewFrameField")->setText("2");
    QVERIFY(previewAndWait());
    const QString first = mWindow->preview().folder();
    const QStringList firstFiles = filesIn(first);
    QVERIFY2(firstFiles.size() >= 2, qPrintable(firstFiles.join(' ')));  // the run file, the image
    const QStringList firstRuns = runFiles(first);
    QCOMPARE(firstRuns.size(), 1);
    const QByteArray firstRun = fileBytes(QDir(first).filePath(firstRuns.first()));

    QVERIFY(previewAndWait(second.get()));
    QVERIFY(!child<QLabel>(*second, "mPreviewImage")->pixmap().isNull());
    const QString other = second->preview().folder();
    QVERIFY(other != first);
    QCOMPARE(QFileInfo(first).absolutePath(), previewRoot());
    QCOMPARE(QFileInfo(other).absolutePath(), previewRoot());
    QCOMPARE(filesIn(first), firstFiles);
    QCOMPARE(fileBytes(QDir(first).filePath(firstRuns.first())), firstRun);
    QVERIFY(!filesIn(other).isEmpty());

    QVERIFY(closeWindow(*second));
    QVERIFY(!QFileInfo::exists(other));
    QCOMPARE(filesIn(first), firstFiles);
    QVERIFY(closeWindow(*mWindow));
    QVERIFY(!QFileInfo::exists(first));
    // Nothing of either is left: no folder, no lock.
    QCOMPARE(QDir(previewRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A window closed while its preview renders: the tool is stopped, and
// the folder goes once it has, not under the tool's feet.
void TestPreview::closedDuringARun()
{
    ToolEnvironment slow{{"DEMO_RENDER_TEST_SLEEP_MS", "1000"}};
    child<QAction>(*mWindow, "actionPreviewFrame")->trigger();
    QVERIFY(mWindow->preview().runner().isRunning());
    const QString folder = mWindow->preview().folder();
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(closeWindow(*mWindow));
    QTRY_VERIFY_WITH_TIMEOUT(!mWindow->preview().runner().isRunning(), kRunTimeoutMs);
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(QDir(previewRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// What a killed kvbatch left goes at the next first preview, once its lock
// names a process that is gone; a lock still held, a folder without a
// lock, one that is not the preview's name and a lock that is no lock all
// stay.
void TestPreview::foldersOfGoneWindowsRemoved()
{
    const QDir root(previewRoot());
    QVERIFY(root.mkpath("."));
    const auto makeFolder = [&root](const QString& name) {
        return root.mkpath(name) && QFile(root.filePath(name + "/img-1.png")).open(QIODevice::WriteOnly);
    };
    // A lock as QLockFile writes it, of a process that has ended.
    QLockFile model(root.filePath("model.lock"));
    QVERIFY(model.tryLock(0));
    QList<QByteArray> lines = fileBytes(root.filePath("model.lock")).split('\n');
    model.unlock();
    QProcess ended;
    ended.start("sh", {"-c", "exit 0"});
    QVERIFY(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    lines[0] = QByteArray::number(endedPid);
    const auto writeLock = [&root](const QString& name, const QByteArray& bytes) {
        QFile file(root.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(makeFolder("window-gone01"));
    QVERIFY(writeLock("window-gone01.lock", lines.join('\n')));
    QVERIFY(makeFolder("window-held01"));
    QLockFile held(root.filePath("window-held01.lock"));
    held.setStaleLockTime(0);
    QVERIFY(held.tryLock(0));
    QVERIFY(makeFolder("window-nolck1"));
    QVERIFY(makeFolder("renders"));
    QVERIFY(writeLock("renders.lock", lines.join('\n')));
    QVERIFY(makeFolder("window-junk01"));
    QVERIFY(writeLock("window-junk01.lock", "not a lock"));

    QVERIFY(previewAndWait());
    QVERIFY(!root.exists("window-gone01"));
    QVERIFY(!root.exists("window-gone01.lock"));
    for (const char* kept : {"window-held01", "window-nolck1", "renders", "window-junk01"})
        QVERIFY2(QFileInfo::exists(root.filePath(QString(kept) + "/img-1.png")), kept);
    for (const char* kept : {"window-held01.lock", "renders.lock", "window-junk01.lock"})
        QVERIFY2(root.exists(kept), kept);
    QCOMPARE(QFileInfo(mWindow->preview().folder()).absolutePath(), previewRoot());
}

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
