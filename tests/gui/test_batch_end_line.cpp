// The line beside Start after a batch: how it ended and in which folder,
// whether it went into the output folder or a new batch-NNN inside it, its
// Show Results and Show in Folder links, gone at the next change; and an
// open gallery that moves on to the batch that just ran.

#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/gallery/gallery_window.h"
#include "window/gallery/results_model.h"
#include "window/gallery/results_presenter.h"
#include "window/main_window/main_window.h"
#include "window/run/batch_end_line.h"
#include "window/run/batch_run_presenter.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QtTest>

namespace {

constexpr int kRunTimeoutMs = 60000;

QString shownText(const MainWindow& c)
{
    return QTextDocumentFragment::fromHtml(child<BatchEndLine>(c, "mBatchEndLine")->text()).toPlainText();
}

// Starts the window's batch and runs it to its end; the sheet of one that
// did not succeed is closed again.
bool runBatch(MainWindow& c)
{
    QTest::mouseClick(child<QPushButton>(c, "startButton"), Qt::LeftButton);
    if (!runUntilBatchEnds(c, kRunTimeoutMs))
        return false;
    c.batchRun().sheetClose();
    return true;
}

}  // namespace

class TestBatchEndLine : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> mDir;
    QString mOut;

private slots:
    void init()
    {
        mOut = freshBatchFolder(mDir);
        QVERIFY(!mOut.isEmpty());
    }

    void saysHowAndWhere_data()
    {
        QTest::addColumn<QByteArray>("toolSwitch");
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("folder");

        const QString links = QStringLiteral(" — Show Results · Show in Folder");
        QTest::newRow("done") << QByteArray() << false << false << "Done: 3 images in out" + links << "";
        // The output folder field keeps naming the folder chosen: the line
        // is where the new one is told.
        QTest::newRow("done in a new folder")
            << QByteArray() << true << false << "Done: 3 images in batch-002" + links << "batch-002";
        QTest::newRow("failed") << QByteArray("DEMO_RENDER_TEST_EXIT=3") << false << false
                                << "Failed: the render tool exited with status 3 (0 of 3 images written) in out" + links
                                << "";
        QTest::newRow("aborted") << QByteArray("DEMO_RENDER_TEST_SLEEP_MS=5000") << false << true
                                 << "Aborted: 0 of 3 images written in out" + links << "";
    }
    void saysHowAndWhere()
    {
        QFETCH(QByteArray, toolSwitch);
        QFETCH(bool, newFolder);
        QFETCH(bool, abort);
        QFETCH(QString, line);
        QFETCH(QString, folder);
        const QString batchFolder = folder.isEmpty() ? mOut : QDir(mOut).filePath(folder);

        RecordingDesktop desktop;
        auto c = startManifestWindow(desktop, mOut);
        if (newFolder) {
            QVERIFY(runBatch(*c));
            desktop.existingFilesAnswer = ExistingFilesAnswer::NewFolder;
        }
        QTRY_VERIFY(!newFolder || !shownText(*c).isEmpty());
        const QList<QByteArray> variable = toolSwitch.split('=');
        std::unique_ptr<ToolEnvironment> environment;
        if (variable.size() == 2)
            environment = std::make_unique<ToolEnvironment>(
                std::initializer_list<std::pair<const char*, QByteArray>>{{variable[0].constData(), variable[1]}});

        QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
        QVERIFY(c->batchRun().sheet()->isVisible());
        // While the batch runs, the line does not speak of the one before.
        QCOMPARE(shownText(*c), QString());
        if (abort)
            c->batchRun().cancelBatch();
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
        QCOMPARE(shownText(*c), line);
        const auto* endLine = child<BatchEndLine>(*c, "mBatchEndLine");
        QCOMPARE(endLine->folder(), batchFolder);
        QCOMPARE(endLine->toolTip(), QDir::toNativeSeparators(batchFolder));
        QVERIFY(endLine->isVisible());
        c->batchRun().sheetClose();

        // The links: the batch's folder on the desktop, its gallery.
        desktop.clear();
        emit child<BatchEndLine>(*c, "mBatchEndLine")->linkActivated("folder");
        QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(batchFolder)});
        emit child<BatchEndLine>(*c, "mBatchEndLine")->linkActivated("results");
        QCOMPARE(desktop.alerts, QList<RecordedAlert>());
        QVERIFY(c->results().gallery() && c->results().gallery()->isVisible());
        QCOMPARE(c->results().gallery()->results().folder(), batchFolder);
        delete c->results().gallery();
    }

    // A batch without a manifest has no gallery to show: its folder only.
    void withoutResults()
    {
        RecordingDesktop desktop;
        auto c = startBatchWindow(desktop, demoRenderPath(), mOut);
        QVERIFY(runBatch(*c));
        QCOMPARE(shownText(*c), QStringLiteral("Done: 3 images in out — Show in Folder"));
    }

    // The next change to the batch ends what the line says.
    void goesAtTheNextChange()
    {
        RecordingDesktop desktop;
        auto c = startManifestWindow(desktop, mOut);
        QVERIFY(runBatch(*c));
        QVERIFY(shownText(*c).startsWith("Done: "));
        QTest::keyClicks(child<QLineEdit>(*c, "mFrameCountField"), "0");
        QCOMPARE(shownText(*c), QString());
        QCOMPARE(child<BatchEndLine>(*c, "mBatchEndLine")->folder(), QString());
    }

    // A gallery open on one batch shows the next batch once it has run,
    // also in the new folder the batch went into.
    void galleryFollowsTheBatch()
    {
        RecordingDesktop desktop;
        auto c = startManifestWindow(desktop, mOut);
        QVERIFY(runBatch(*c));
        c->results().showResults(mOut);
        QVERIFY(c->results().gallery());
        QCOMPARE(c->results().gallery()->results().folder(), mOut);

        desktop.existingFilesAnswer = ExistingFilesAnswer::NewFolder;
        QVERIFY(runBatch(*c));
        QCOMPARE(desktop.alerts, QList<RecordedAlert>());
        QCOMPARE(c->results().gallery()->results().folder(), QDir(mOut).filePath("batch-002"));
        QCOMPARE(c->results().gallery()->results().rowCount(), 3);
    }
};

QTEST_MAIN(TestBatchEndLine)
#include "test_batch_end_line.moc"
