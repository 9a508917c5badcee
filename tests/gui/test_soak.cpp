// Fifty batches in a row through the real window with demo-render: what a
// long session costs must come back after each batch. Memory, open file
// descriptors and child processes are measured after a first batch (which
// loads what Qt loads once) and again after the last one.

#include "core/batch/batch_writer.h"
#include "core/batch/manifest.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/main_window/main_window.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int kBatches = 50;
constexpr int kRunTimeoutMs = 120000;
// Every tenth batch the tool fails and the user closes the sheet.
constexpr int kFailEvery = 10;
// What the allocator may keep beyond the start after fifty batches; a batch
// that leaked its run log, its process or its files would pass it long
// before the end.
constexpr qint64 kMemorySlackKb = 4 * 1024;

struct Usage {
    qint64 residentKb = -1;
    QStringList descriptors;
    int children = -1;
};

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Each open descriptor with what it refers to ("7 -> pipe:[4711]").
QStringList openDescriptors()
{
    QStringList descriptors;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[512] = {};
        const ssize_t length = readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        descriptors << fd + " -> " + QString::fromLocal8Bit(target, length < 0 ? 0 : length);
    }
    return descriptors;
}

// Processes whose parent is this one, zombies included.
int childProcesses()
{
    const QByteArray self = QByteArray::number(qint64(getpid()));
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("PPid:") && line.mid(5).trimmed() == self)
                ++count;
    }
    return count;
}

Usage usage()
{
    // Qt paints and converts large images on its global thread pool, whose
    // threads (each with the descriptor of its event loop) come and go with
    // the machine's load; they are Qt's, not a batch's. Ended here, so the
    // descriptors counted are the ones kvbatch holds.
    QThreadPool::globalInstance()->waitForDone();
    return {residentKb(), openDescriptors(), childProcesses()};
}

bool runEnded(const MainWindow& c)
{
    return !c.batchRun().sheet()->isVisible() || !child<QPushButton>(*c.batchRun().sheet(), "mCloseButton")->isHidden();
}

}  // namespace

class TestSoak : public QObject {
    Q_OBJECT

private:
    // One batch by the start button, ended as `succeeds` says, leaving the
    // folder as a finished batch leaves it.
    void runBatch(MainWindow& c, RecordingDesktop& desktop, const QString& out, bool succeeds)
    {
        desktop.clear();
        if (!succeeds)
            qputenv("DEMO_RENDER_TEST_EXIT", "3");
        QTest::mouseClick(child<QPushButton>(c, "startButton"), Qt::LeftButton);
        qunsetenv("DEMO_RENDER_TEST_EXIT");
        QTRY_VERIFY_WITH_TIMEOUT(runEnded(c), kRunTimeoutMs);
        QCOMPARE(desktop.alerts, QList<RecordedAlert>());
        QCOMPARE(c.batchRun().sheet()->isVisible(), !succeeds);
        if (!succeeds)
            QTest::mouseClick(child<QPushButton>(*c.batchRun().sheet(), "mCloseButton"), Qt::LeftButton);
        QVERIFY(!c.batchRun().sheet()->isVisible());
        // The cleanup leaves the images, the manifest and the log file, kept
        // under its own name after a failure.
        const QStringList expected =
            succeeds
                ? QStringList{"img-1.png",       "img-2.png", "img-3.png", kManifestFileName, kManifestSetupFileName,
                              "kvbr_logfile.txt"}
                : QStringList{kManifestFileName, kManifestSetupFileName, "kvbr_logfile-failed.txt"};
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), expected);
        QVERIFY(QDir(out).removeRecursively() && QDir().mkpath(out));
    }

private slots:
    void fiftyBatches()
    {
        std::unique_ptr<QTemporaryDir> dir;
        const QString out = freshBatchFolder(dir);
        QVERIFY(!out.isEmpty());
        RecordingDesktop desktop;
        const std::unique_ptr<MainWindow> window = startBatchWindow(desktop, demoRenderPath(), out);
        MainWindow& c = *window;
        child<QLineEdit>(c, "mWidthField")->setText("32");
        child<QLineEdit>(c, "mHeightField")->setText("24");
        child<QCheckBox>(c, "mOS_Manifest")->setChecked(true);
        // Every control of the filter varies.
        for (ControlRecord& record : c.filterSession().records())
            record.active = 1;

        runBatch(c, desktop, out, true);
        runBatch(c, desktop, out, false);
        const Usage before = usage();
        for (int batch = 1; batch <= kBatches && !QTest::currentTestFailed(); ++batch)
            runBatch(c, desktop, out, batch % kFailEvery != 0);
        QVERIFY(!QTest::currentTestFailed());
        const Usage after = usage();

        qInfo("%d batches: resident memory %lld kB -> %lld kB, open descriptors %lld -> %lld, child processes %d -> %d",
              kBatches, before.residentKb, after.residentKb, qlonglong(before.descriptors.size()),
              qlonglong(after.descriptors.size()), before.children, after.children);
        QVERIFY(before.residentKb > 0 && !before.descriptors.isEmpty());
        QVERIFY2(after.descriptors.size() == before.descriptors.size(),
                 qPrintable("before: " + before.descriptors.join(", ") + "; after: " + after.descriptors.join(", ")));
        QCOMPARE(after.children, 0);
        QCOMPARE(before.children, 0);
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer holds freed memory back on purpose, so resident
        // memory says nothing here; its leak check at exit takes its place.
#else
        QVERIFY2(after.residentKb - before.residentKb <= kMemorySlackKb,
                 qPrintable(QString("grew by %1 kB").arg(after.residentKb - before.residentKb)));
#endif
    }
};

QTEST_MAIN(TestSoak)
#include "test_soak.moc"
