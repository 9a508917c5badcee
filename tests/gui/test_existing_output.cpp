// A batch into a folder that already holds another one's results: which
// names the batch takes, the question before Start writes (Replace, New
// Folder, Cancel, and the answer remembered), the numbered folder a batch
// moves into, the filter or input image a batch would overwrite, and the
// manifest of a run that did not end well.

#include "core/batch/batch_outputs.h"
#include "core/batch/manifest.h"
#include "core/run/render_runner.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/main_window/main_window.h"
#include "window/platform/desktop.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Upper limit for one whole batch run. The wait ends as soon as the run does, so only a run that
// hangs takes the full time.
constexpr int kRunTimeoutMs = 60000;

// The content of every seeded file. A file that still reads as this was not written again, which
// is how the tests tell an earlier result from a new one under the same name.
const QString kEarlier = QStringLiteral("of the earlier batch");

// Start shows the sheet and a run that ends well hides it again, so a hidden sheet means either
// not started or finished.
bool sheetOpen(const MainWindow& c)
{
    return c.batchRun().sheet()->isVisible();
}

// A failed run leaves the sheet up and offers its close button. The sheet is asked first, so the
// button's state counts for nothing once the sheet is gone.
bool failed(const MainWindow& c)
{
    return sheetOpen(c) && !child<QPushButton>(*c.batchRun().sheet(), "mCloseButton")->isHidden();
}

// Three 24x16 frames of the four-kinds filter named img-1.jpg and on.
BatchSetup smallBatch(const QString& out)
{
    // Image format, manifest and log stay at the defaults of BatchSetup; a test that depends on
    // one of the latter two sets it on the returned copy.
    BatchSetup setup;
    setup.outputFolder = out;
    setup.frameCount = 3;
    setup.prefix = QStringLiteral("img");
    // Style 0 numbers from 1 without padding: img-1, img-2, img-3. The rows below also use style
    // 3, six digits in thousand-frame folders, and style 4, no number at all.
    setup.suffixStyle = 0;
    return setup;
}

}  // namespace

// Qt Test runs a slot once for each row of its _data partner and calls init() before each of these
// runs, so no row sees the files of another. The first slots call the batch functions directly,
// the later ones press Start in a real window or open the real message boxes.
class TestExistingOutput : public QObject {
    Q_OBJECT

private:
    // Owns the temporary folder on disk: QTemporaryDir removes it when destroyed, so it has to
    // live as long as mOut is in use. mOut is a separate folder from mDir's own path, which the
    // tests use as the place outside the output folder.
    std::unique_ptr<QTemporaryDir> mDir;
    QString mOut;

    // The window goes on using the desktop it is given, so each test declares the desktop first;
    // locals are destroyed in reverse order and the window goes before it.
    std::unique_ptr<MainWindow> startWindow(RecordingDesktop& desktop) { return startManifestWindow(desktop, mOut); }

    // What an earlier batch of that window left: its images, manifest and log.
    QStringList seedEarlierBatch() const
    {
        // The window's batch writes .png, unlike smallBatch() with its .jpg names. The names must
        // match what the window would write, or Start finds nothing to ask about. There are six,
        // the number the question has to state.
        const QStringList names{"img-1.png", "img-2.png", "img-3.png", kManifestFileName, kManifestSetupFileName,
                                kLogFileName};
        for (const QString& name : names)
            writeTestFile(QDir(mOut).filePath(name), kEarlier.toUtf8());
        return names;
    }

    // True for a good end and a failed one alike, so callers check failed() next. Call it only
    // once the sheet is open: with the sheet still hidden it returns true at once, before anything
    // has run. The wait processes events, which lets the batch go on.
    static bool runToTheEnd(MainWindow& c)
    {
        return QTest::qWaitFor([&] { return !sheetOpen(c) || failed(c); }, kRunTimeoutMs);
    }

private slots:
    void init()
    {
        // Assigning a new folder here drops the one of the previous run. If the check below fails,
        // Qt Test skips the test function itself.
        mOut = freshBatchFolder(mDir);
        QVERIFY(!mOut.isEmpty());
    }

    // ---- the names a batch takes

    void resultNames_data()
    {
        QTest::addColumn<int>("suffixStyle");
        QTest::addColumn<bool>("manifest");
        QTest::addColumn<bool>("logFile");
        QTest::addColumn<std::vector<int32_t>>("onlyFrames");
        QTest::addColumn<QStringList>("names");

        // A run that fails keeps its log under a name of its own, log file
        // or not: an earlier batch's must not stay beside this one's.
        const QStringList images{"img-1.jpg", "img-2.jpg", "img-3.jpg"};
        // The lists are compared in order: images first, then manifest, its setup, the log and the
        // failed log. An empty onlyFrames means every frame.
        QTest::newRow("images, manifest, log")
            << 0 << true << true << std::vector<int32_t>{}
            << images + QStringList{kManifestFileName, kManifestSetupFileName, kLogFileName, kFailedLogFileName};
        QTest::newRow("images only") << 0 << false << false << std::vector<int32_t>{}
                                     << images + QStringList{kFailedLogFileName};
        // Frames count from 0 and image names from 1, so frames 0 and 2 give img-1.jpg and
        // img-3.jpg; img-2.jpg must not be listed, since this run leaves it alone.
        QTest::newRow("the frames written only")
            << 0 << false << true << std::vector<int32_t>{0, 2}
            << QStringList{"img-1.jpg", "img-3.jpg", kLogFileName, kFailedLogFileName};
        // Three frames share img.jpg, and the name is listed once, not three times.
        QTest::newRow("no suffix: one name for every frame")
            << 4 << false << false << std::vector<int32_t>{} << QStringList{"img.jpg", kFailedLogFileName};
    }
    void resultNames()
    {
        QFETCH(int, suffixStyle);
        QFETCH(bool, manifest);
        QFETCH(bool, logFile);
        QFETCH(std::vector<int32_t>, onlyFrames);
        QFETCH(QStringList, names);

        BatchSetup setup = smallBatch(mOut);
        setup.suffixStyle = suffixStyle;
        setup.manifest = manifest;
        setup.logFile = logFile;
        WriteOptions options;
        options.onlyFrames = onlyFrames;
        QCOMPARE(batchResultNames(setup, options), names);
    }

    // A file or a link (even one to nothing) holds a name; a folder of that
    // name is no earlier result.
    void takenNamesAreFilesAndLinks()
    {
        writeTestFile(QDir(mOut).filePath("img-1.jpg"), "x");
        // The link's target does not exist. QFile::exists() follows links and would report this
        // name as free, so takenNames() has to look at the link itself.
        QVERIFY(QFile::link(QDir(mOut).filePath("nowhere"), QDir(mOut).filePath("img-3.jpg")));
        QVERIFY(QDir(mOut).mkdir(kLogFileName));
        QCOMPARE(takenNames(mOut, batchResultNames(smallBatch(mOut))), (QStringList{"img-1.jpg", "img-3.jpg"}));
        // An output folder that does not exist yet holds no names; that is an empty list, not an
        // error.
        QCOMPARE(takenNames(QDir(mOut).filePath("missing"), {"img-1.jpg"}), QStringList());
    }

    void removingEarlierResults()
    {
        // Outside the output folder, so that the listing of mOut below can be expected to be empty
        // while this file is still there.
        const QString target = QDir(mDir->path()).filePath("linked-to");
        writeTestFile(target, "stays");
        writeTestFile(QDir(mOut).filePath("img-1.jpg"), "x");
        QVERIFY(QFile::link(target, QDir(mOut).filePath("img-2.jpg")));
        // A name that is not there is passed over: nullopt means none of the names is left, not
        // that each was found.
        QCOMPARE(removeEarlierResults(mOut, {"img-1.jpg", "img-2.jpg", "never-there.jpg"}), std::nullopt);
        // QDir::System makes the listing include links whose target is gone; without it a leftover
        // broken link would go unnoticed.
        QCOMPARE(QDir(mOut).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
        // The link went, not what it led to.
        QCOMPARE(readTestFile(target), QByteArray("stays"));

        // A folder under an image's name cannot be removed as a file, which gives a failure that
        // does not depend on the access rights of the user running the test.
        QVERIFY(QDir(mOut).mkdir("img-3.jpg"));
        const std::optional<Problem> problem = removeEarlierResults(mOut, {"img-3.jpg"});
        QVERIFY(problem);
        QCOMPARE(problem->title, QStringLiteral("Error:"));
        QCOMPARE(problem->message, QStringLiteral("Could not remove img-3.jpg of the earlier batch."));
        // Only the start is compared, the full path and a colon; the rest is the system's own
        // wording and differs between platforms.
        QVERIFY2(problem->detail.startsWith(QDir(mOut).filePath("img-3.jpg") + ": "), qPrintable(problem->detail));
    }

    void nextBatchFolder_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("next");
        QTest::newRow("none yet") << QStringList{} << QStringList{} << "batch-002";
        QTest::newRow("after batch-002") << QStringList{"batch-002"} << QStringList{} << "batch-003";
        QTest::newRow("a file holds the name") << QStringList{"batch-002"} << QStringList{"batch-003"} << "batch-004";
        // With only batch-003 there, the search starts at 002 and finds it free, so gaps are
        // filled before higher numbers are used.
        QTest::newRow("the first free, not after the last") << QStringList{"batch-003"} << QStringList{} << "batch-002";
        // The folders column stays empty here; the test function recognises the expected name and
        // creates the folders itself.
        QTest::newRow("past 999") << QStringList{} << QStringList{} << "batch-1000";
    }
    void nextBatchFolder()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(QString, next);
        // Creates batch-002 to batch-999. The number is padded to at least three digits, so 2
        // becomes 002, while 1000 simply takes four.
        if (next == "batch-1000") {
            for (int n = 2; n <= 999; ++n)
                folders << QStringLiteral("batch-%1").arg(n, 3, 10, QLatin1Char('0'));
        }
        for (const QString& name : folders)
            QVERIFY(QDir(mOut).mkdir(name));
        for (const QString& name : files)
            writeTestFile(QDir(mOut).filePath(name), "x");

        // The name has to be asked for before the folder is made, because making it uses the name
        // up. In the row with batch-003 alone this gives batch-002, and the last check then gets
        // batch-004.
        QCOMPARE(nextBatchFolderName(mOut), next);
        const NewBatchFolder made = makeNextBatchFolder(mOut);
        QCOMPARE(made.error, std::nullopt);
        QCOMPARE(made.path, QDir(mOut).filePath(next));
        QVERIFY(QFileInfo(made.path).isDir());
        QVERIFY(QDir(made.path).isEmpty());
        QVERIFY(nextBatchFolderName(mOut) != next);
    }

    void batchFolderThatCannotBeMade()
    {
        // No folder can be created below a plain file, so the attempt fails whatever rights the
        // user has. On failure the path is empty and error is set; on success it is the other way
        // round.
        const QString plain = QDir(mOut).filePath("plain-file");
        writeTestFile(plain, "not a folder");
        const NewBatchFolder made = makeNextBatchFolder(plain);
        QVERIFY(made.path.isEmpty());
        QVERIFY(made.error);
        QCOMPARE(made.error->message, QStringLiteral("Could not create the folder %1/batch-002.").arg(plain));
        QVERIFY2(made.error->detail.contains(plain + "/batch-002: "), qPrintable(made.error->detail));
    }

    void ownInputs_data()
    {
        // A file counts as the batch's own only if its exact name is one this setup would produce.
        // Each refused row has a neighbour just outside: one frame too far, another folder, or one
        // chunk too far.
        QTest::addColumn<QString>("filter");  // relative to the output folder; "/…" elsewhere
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("linked");      // the chosen path is a link to the file named
        QTest::addColumn<QString>("refused");  // "filter", "image" or empty
        QTest::addColumn<int>("suffixStyle");
        QTest::addColumn<int>("framesPerChunk");  // 0: one control file

        QTest::newRow("filter elsewhere") << "/filter.kvxml"
                                          << "" << false << "" << 0 << 0;
        QTest::newRow("filter as a run file") << "bth-run-2.kvxml"
                                              << "" << false << "filter" << 0 << 0;
        // Run files count from 0, so three frames use bth-run-0 to bth-run-2 and number 3 is free.
        // Images count from 1, which is why img-3.jpg is refused further down and img-4.jpg is
        // not.
        QTest::newRow("filter as a run file of a frame past the batch") << "bth-run-3.kvxml"
                                                                        << "" << false << "" << 0 << 0;
        QTest::newRow("filter as the control file") << "controlfile.xml"
                                                    << "" << false << "filter" << 0 << 0;
        QTest::newRow("filter as the manifest's setup") << "kvbatch_manifest.kvbatch"
                                                        << "" << false << "filter" << 0 << 0;
        // The name is one of the batch's, but the folder is not: run files go directly into the
        // output folder, so the same name one level down is no conflict.
        QTest::newRow("filter in a folder inside") << "kept/bth-run-0.kvxml"
                                                   << "" << false << "" << 0 << 0;
        QTest::newRow("filter through a link to a run file") << "bth-run-1.kvxml"
                                                             << "" << true << "filter" << 0 << 0;
        QTest::newRow("input image as an image") << "/filter.kvxml"
                                                 << "img-3.jpg" << false << "image" << 0 << 0;
        QTest::newRow("input image as the log") << "/filter.kvxml"
                                                << "kvbr_logfile.txt" << false << "image" << 0 << 0;
        QTest::newRow("input image of another name") << "/filter.kvxml"
                                                     << "img-4.jpg" << false << "" << 0 << 0;
        // Six digits: the images are in thousand-frame folders.
        QTest::newRow("input image as an image in its thousand-frame folder")
            << "/filter.kvxml"
            << "000/img-000003.jpg" << false << "image" << 3 << 0;
        QTest::newRow("filter as a run file, six digits") << "bth-run-2.kvxml"
                                                          << "" << false << "filter" << 3 << 0;
        // With six digits the image goes to 000/img-000003.jpg, so the same file name directly in
        // the output folder is not touched.
        QTest::newRow("input image of a six-digit name outside its folder")
            << "/filter.kvxml"
            << "img-000003.jpg" << false << "" << 3 << 0;
        // In chunks, as on the cluster or N at once.
        QTest::newRow("filter as a chunk's control file") << "controlfile-1.xml"
                                                          << "" << false << "filter" << 0 << 2;
        // Three frames at two per chunk make two chunks, counted from 0: frames 0 and 1, then
        // frame 2. The last control file is therefore controlfile-1.xml.
        QTest::newRow("filter as a chunk's control file past the batch") << "controlfile-2.xml"
                                                                         << "" << false << "" << 0 << 2;
    }

    void ownInputs()
    {
        QFETCH(QString, filter);
        QFETCH(QString, image);
        QFETCH(bool, linked);
        QFETCH(QString, refused);
        QFETCH(int, suffixStyle);
        QFETCH(int, framesPerChunk);

        // Creates the input file and returns the path to put into the setup. The link has one
        // fixed name, so a linked row can only have one input; the one such row leaves the image
        // empty.
        const auto place = [&](const QString& name) {
            QString path = name.startsWith(u'/') ? mDir->path() + name : QDir(mOut).filePath(name);
            writeTestFile(path, "input");
            if (linked) {
                const QString link = mDir->filePath("link");
                QFile::link(path, link);
                path = link;
            }
            return path;
        };
        // The trailing slash leaves the folder the same, so the check must not depend on how the
        // output path is spelt.
        BatchSetup setup = smallBatch(mOut + "/");
        setup.suffixStyle = suffixStyle;
        setup.filterPath = place(filter);
        if (!image.isEmpty())
            setup.inputImage = place(image);
        WriteOptions options;
        options.framesPerChunk = framesPerChunk;
        const std::optional<Problem> problem = batchReadsItsOwnFile(setup, options);
        if (refused.isEmpty()) {
            QCOMPARE(problem, std::nullopt);
            return;
        }
        QVERIFY(problem);
        // The message names the path as chosen. In the linked row that is the link, not the run
        // file it leads to, so users see the path they know.
        const QString what = refused == "filter" ? QStringLiteral("The filter %1").arg(*setup.filterPath)
                                                 : QStringLiteral("The input image %1").arg(*setup.inputImage);
        QCOMPARE(problem->message, what + " is a file this batch would write or remove: keep it in another folder, "
                                          "or choose another output folder.");
    }

    // ---- the question, through the real window

    // Nothing of an earlier batch in the folder: Start asks nothing.
    void freshFolderAsksNothing()
    {
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
        QVERIFY(runToTheEnd(*c));
        QVERIFY(!failed(*c));
        QCOMPARE(desktop.existingFilesQuestions.size(), 0);
        QCOMPARE(desktop.alerts, {});
        QVERIFY(QFile::exists(QDir(mOut).filePath("img-3.png")));
    }

    void question_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("remember");
        QTest::newRow("Cancel") << int(ExistingFilesAnswer::Cancel) << false;
        // Cancel is not a choice to be remembered, even with the box ticked: nothing may be
        // stored, or Start would silently do nothing from then on.
        QTest::newRow("Cancel, with do not ask again") << int(ExistingFilesAnswer::Cancel) << true;
        QTest::newRow("Replace") << int(ExistingFilesAnswer::Replace) << false;
        QTest::newRow("New Folder") << int(ExistingFilesAnswer::NewFolder) << false;
        QTest::newRow("Replace, remembered") << int(ExistingFilesAnswer::Replace) << true;
        QTest::newRow("New Folder, remembered") << int(ExistingFilesAnswer::NewFolder) << true;
    }
    // One question names how many files and the first; the answer decides,
    // and, remembered, decides the next batch too, unasked.
    void question()
    {
        QFETCH(int, answer);
        QFETCH(bool, remember);
        const auto chosen = ExistingFilesAnswer(answer);

        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        const QStringList earlier = seedEarlierBatch();
        // Taken after seeding and before Start, so that any file added, removed or changed by the
        // click shows up as a difference.
        const QMap<QString, QByteArray> before = folderFiles(mOut);

        QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
        QCOMPARE(desktop.existingFilesQuestions.size(), 1);
        const RecordedExistingFilesQuestion question = desktop.existingFilesQuestions.first();
        // Six is three images, the manifest, its setup and the log. The failed log is also a name
        // the batch takes, but it was not seeded and so is not counted.
        QCOMPARE(question.title, QStringLiteral("The output folder already holds 6 files this batch would write"));
        QCOMPARE(question.message, QStringLiteral("The first is img-1.png. Replace removes them before the batch "
                                                  "starts; New Folder puts the whole batch into batch-002 inside "
                                                  "the output folder."));
        // Nothing is touched until it is answered.
        QVERIFY(!sheetOpen(*c));
        QCOMPARE(folderFiles(mOut), before);

        // The recorded callback carries on with the start that the click began. It opens the sheet
        // before it returns, so the checks right after it need no wait.
        question.done(chosen, remember);
        const QString stored = QSettings().value("EXISTINGFILES").toString();
        if (chosen == ExistingFilesAnswer::Cancel) {
            QVERIFY(!sheetOpen(*c));
            QCOMPARE(folderFiles(mOut), before);
            QVERIFY(stored.isEmpty());
            return;
        }
        QVERIFY(sheetOpen(*c));
        QVERIFY(runToTheEnd(*c));
        QVERIFY(!failed(*c));
        QCOMPARE(desktop.alerts, {});
        const bool replaced = chosen == ExistingFilesAnswer::Replace;
        const QString batchFolder = replaced ? mOut : QDir(mOut).filePath("batch-002");
        if (replaced) {
            // Covers all six names, so a manifest or log left over from the earlier batch fails
            // the test just as an old image would.
            for (const QString& name : earlier)
                QVERIFY2(readTestFile(QDir(mOut).filePath(name)) != kEarlier.toUtf8(), qPrintable(name));
        } else {
            // The earlier batch as it was; the stored output folder stays.
            QCOMPARE(folderFiles(mOut), before);
            // The numbered folder belongs to this one batch. If it became the output folder, the
            // next batch would be nested inside batch-002 instead of going into batch-003 beside
            // it.
            QCOMPARE(c->paths().outputPath(), std::optional<QString>(mOut));
            QCOMPARE(c->setupFromWindow().outputFolder, std::optional<QString>(mOut));
            QCOMPARE(QSettings().value("OUTPATH").toString(), mOut);
        }
        QVERIFY(QFile::exists(QDir(batchFolder).filePath("img-3.png")));
        QVERIFY(QFile::exists(QDir(batchFolder).filePath(kManifestFileName)));
        QVERIFY(QFile::exists(logFilePath(batchFolder)));
        QCOMPARE(stored, remember ? QString(replaced ? "replace" : "newfolder") : QString());

        // The next batch: asked again, unless the answer was remembered.
        desktop.clear();
        QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
        if (!remember) {
            QCOMPARE(desktop.existingFilesQuestions.size(), 1);
            return;
        }
        QCOMPARE(desktop.existingFilesQuestions.size(), 0);
        QVERIFY(runToTheEnd(*c));
        QVERIFY(!failed(*c));
        if (!replaced)
            QVERIFY(QFile::exists(QDir(mOut).filePath("batch-003/img-3.png")));
    }

    // Replace takes the earlier files away before the batch starts: a batch
    // that then fails leaves none of the earlier images beside its own, and
    // its manifest marks which frames it rendered.
    void replacedBatchThatFailsMixesNothing()
    {
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        seedEarlierBatch();
        // Set beforehand, this lets the desktop answer by itself, so the click goes straight on to
        // the batch.
        desktop.existingFilesAnswer = ExistingFilesAnswer::Replace;
        // In place before Start and until the test ends, so the whole run sees it. It makes the
        // second image fail, leaving one frame before the failure and one after.
        ToolEnvironment environment{{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-2.png"}};
        QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
        QVERIFY(runToTheEnd(*c));
        QVERIFY(failed(*c));

        QVERIFY(QFileInfo(QDir(mOut).filePath("img-1.png")).size() > 0);
        QVERIFY(readTestFile(QDir(mOut).filePath("img-1.png")) != kEarlier.toUtf8());
        QVERIFY(!QFile::exists(QDir(mOut).filePath("img-2.png")));
        // The frame after the failed one was not rendered either. An img-3.png here could only be
        // the earlier batch's.
        QVERIFY(!QFile::exists(QDir(mOut).filePath("img-3.png")));
        const QList<QByteArray> rows = readTestFile(QDir(mOut).filePath(kManifestFileName)).split('\n');
        // A header, three frames, and the empty piece after the last line break. Lines end in CR
        // LF and are split at the LF, hence the CR in the comparisons.
        QCOMPARE(rows.size(), 5);
        QVERIFY2(rows[0].endsWith(",has_image\r"), rows[0].constData());
        // The first column is the frame counted from 0, while the image name counts from 1.
        QVERIFY2(rows[1].startsWith("0,img-1.png,") && rows[1].endsWith(",yes\r"), rows[1].constData());
        QVERIFY2(rows[2].startsWith("1,img-2.png,") && rows[2].endsWith(",no\r"), rows[2].constData());
        QVERIFY2(rows[3].startsWith("2,img-3.png,") && rows[3].endsWith(",no\r"), rows[3].constData());
    }

    void storedChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("asks");
        QTest::newRow("replace") << "replace" << false;
        QTest::newRow("newfolder") << "newfolder" << false;
        QTest::newRow("anything else asks") << "always" << true;
    }
    void storedChoice()
    {
        QFETCH(QString, stored);
        QFETCH(bool, asks);
        {
            QSettings settings;
            // Stored before the window is made, so the value is there whenever the window reads
            // it.
            settings.setValue("EXISTINGFILES", stored);
        }
        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        seedEarlierBatch();
        QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
        QCOMPARE(desktop.existingFilesQuestions.size(), asks ? 1 : 0);
        if (asks)
            return;
        QVERIFY(runToTheEnd(*c));
        QVERIFY(!failed(*c));
        const QString batchFolder = stored == "replace" ? mOut : QDir(mOut).filePath("batch-002");
        QVERIFY(readTestFile(QDir(batchFolder).filePath("img-1.png")) != kEarlier.toUtf8());
        // The seeded image survives in the output folder exactly when the batch went to batch-002;
        // with "replace" both sides are false.
        QCOMPARE(readTestFile(QDir(mOut).filePath("img-1.png")) == kEarlier.toUtf8(), stored == "newfolder");
    }

    // The filter kept in the output folder under a run file's name, or the
    // input image under an image's: Start refuses before anything is asked
    // or written, and the file stays byte for byte.
    void startRefusesToTakeItsInputs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFilter");
        QTest::newRow("filter as run file 1") << "bth-run-1.kvxml" << true;
        QTest::newRow("input image as image 1") << "img-1.png" << false;
    }
    void startRefusesToTakeItsInputs()
    {
        QFETCH(QString, name);
        QFETCH(bool, isFilter);

        RecordingDesktop desktop;
        auto c = startWindow(desktop);
        const QString path = QDir(mOut).filePath(name);
        // A real filter, so that loading it succeeds. For the image row the same bytes serve as
        // img-1.png, since the refusal depends on the path and not on what the file holds.
        QVERIFY(QFile::copy(fixturePath("run/four_kinds.kvxml"), path));
        if (isFilter) {
            c->filterSession().setPath(path);
            c->filterSession().load();
            QVERIFY(c->filterSession().document());
        } else {
            c->paths().setImagePath(path);
        }
        const QByteArray bytes = readTestFile(path);
        // Drops whatever was recorded while the window was set up, so the alert compared below can
        // only come from Start.
        desktop.clear();

        QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
        QCOMPARE(desktop.alerts,
                 (QList<RecordedAlert>{{"Error:", (isFilter ? "The filter " : "The input image ") + path
                                                      + " is a file this batch would write or remove: keep it in "
                                                        "another folder, or choose another output folder."}}));
        // img-1.png is also a name the batch would write, so it would count as an earlier result.
        // The refusal has to come first, or Replace could be offered for the batch's own input.
        QCOMPARE(desktop.existingFilesQuestions.size(), 0);
        QVERIFY(!sheetOpen(*c));
        QCOMPARE(QDir(mOut).entryList(QDir::Files), QStringList{name});
        QCOMPARE(readTestFile(path), bytes);
    }

    // The question as the application shows it: window-modal, its three
    // answers and the check box.
    void questionBox_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("check");
        QTest::addColumn<int>("answer");
        QTest::newRow("Replace") << "Replace" << false << int(ExistingFilesAnswer::Replace);
        QTest::newRow("New Folder, do not ask again") << "New Folder" << true << int(ExistingFilesAnswer::NewFolder);
        QTest::newRow("Cancel") << "Cancel" << false << int(ExistingFilesAnswer::Cancel);
    }
    void questionBox()
    {
        QFETCH(QString, button);
        QFETCH(bool, check);
        QFETCH(int, answer);

        QtDesktop desktop;
        MainWindow c(desktop);
        c.loadWindow();
        c.window()->show();
        // Stays empty until the callback runs, which tells "not answered yet" apart from an answer
        // of Cancel.
        std::optional<std::pair<ExistingFilesAnswer, bool>> given;
        desktop.askAboutExistingFiles(&c, "Title", "Message",
                                      [&](ExistingFilesAnswer a, bool remember) { given.emplace(a, remember); });

        // The call above returns with the box still open, so the box is looked up among the
        // window's children and the answer arrives later through the callback.
        const QList<QMessageBox*> boxes = c.window()->findChildren<QMessageBox*>();
        QCOMPARE(boxes.size(), 1);
        QMessageBox* box = boxes.first();
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QStringLiteral("Title"));
        QCOMPARE(box->informativeText(), QStringLiteral("Message"));
        QStringList titles;
        QAbstractButton* clicked = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            // The ampersand marks a keyboard shortcut and may be part of the text. text() returns
            // a copy, so removing it leaves the button as it is.
            titles << b->text().remove(u'&');
            if (b->text().remove(u'&') == button)
                clicked = b;
        }
        // The order of the buttons in a message box follows the platform, so the titles are sorted
        // before they are compared.
        titles.sort();
        QCOMPARE(titles, (QStringList{"Cancel", "New Folder", "Replace"}));
        // Return keeps the earlier batch where it is.
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("New Folder"));
        QVERIFY(box->checkBox());
        QCOMPARE(box->checkBox()->text(), QStringLiteral("Do not ask again"));
        QVERIFY(!box->checkBox()->isChecked());
        QVERIFY(!given);

        box->checkBox()->setChecked(check);
        // Becomes null when the box is deleted, whereas the plain pointer would be left dangling.
        // The deletion may need the event loop, so the check after the click waits for it.
        QPointer<QMessageBox> closed(box);
        QVERIFY(clicked);
        clicked->click();
        QTRY_VERIFY(!closed);
        QVERIFY(given);
        QCOMPARE(int(given->first), answer);
        QCOMPARE(given->second, check);
    }

    // An alert with what the system said behind its details button.
    void alertDetail()
    {
        QtDesktop desktop;
        MainWindow c(desktop);
        c.loadWindow();
        c.window()->show();
        desktop.alert(&c, "Error:", "Could not create runfile.", "/out/bth-run-0.kvxml: No space left on device");
        QMessageBox* box = c.window()->findChild<QMessageBox*>();
        QVERIFY(box);
        QCOMPARE(box->detailedText(), QStringLiteral("/out/bth-run-0.kvxml: No space left on device"));
        box->buttons().first()->click();
        // Through the interface the window calls it by, without a detail.
        static_cast<Desktop&>(desktop).alert(&c, "Error:", "No filter choosen");
        // Waits until the first box is gone; otherwise findChild() could return that one, with its
        // detail, instead of the second.
        QTRY_COMPARE(c.window()->findChildren<QMessageBox*>().size(), 1);
        QCOMPARE(c.window()->findChild<QMessageBox*>()->detailedText(), QString());
    }
};

QTEST_MAIN(TestExistingOutput)
#include "test_existing_output.moc"
