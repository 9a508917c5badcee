// What a cluster batch writes and runs, without a cluster: the chunks'
// control files against the one a local run writes, the job script run by
// sh in a folder whose name a shell would misread, the sbatch array
// ranges, the splitting of the extra arguments and the batch record.

#include "cluster/cluster_files.h"
#include "cluster/shell_words.h"
#include "cluster/slurm_scheduler.h"
#include "core/batch/batch_writer.h"
#include "core/batch/random_source.h"
#include "core/batch/setup_file.h"
#include "core/filter/filter_loader.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The Task elements of a control file, in order, and its GlobalSettings.
QStringList taskElements(const QByteArray& control)
{
    // The lazy .*? ends a match at the nearest closing tag; a greedy one would run from the first
    // <Task> to the last </Task> and return a single element. DotMatchesEverythingOption lets a
    // task span several lines.
    static const QRegularExpression task(QStringLiteral("<Task>.*?</Task>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QStringList tasks;
    for (const QRegularExpressionMatch& match : task.globalMatch(QString::fromUtf8(control)))
        tasks << match.captured();
    return tasks;
}

// Takes everything from the opening tag to the end of the document, so whatever follows the
// settings is compared along with them. Without the tag the result is a null string.
QString globalSettings(const QByteArray& control)
{
    const QString text = QString::fromUtf8(control);
    const qsizetype start = text.indexOf(QLatin1String("<GlobalSettings>"));
    return start < 0 ? QString() : text.mid(start);
}

// The job script of `batch`, written to `script` (in its folder when
// empty) and run by sh as the array task `index`.
struct ScriptRun {
    int status = -1;  // -1: it did not end
    QString output;
};
// `index` reaches the script through the environment, under the variable name that jobScriptBytes
// was given, as a scheduler hands an array task its number. Callers compare both the exit status
// and the printed text.
ScriptRun runJobScript(const ClusterBatch& batch, int index, QString script = {})
{
    // A caller passes its own path when the batch's output folder does not exist, since the script
    // could not be written there.
    if (script.isEmpty())
        script = QDir(batch.outputFolder).filePath(kJobScriptName);
    writeTestFile(script, jobScriptBytes(batch, QStringLiteral("KVBATCH_TEST_INDEX")));
    QProcess sh;
    // Starts from the test's own environment so that the script keeps PATH and the rest; an
    // environment holding just the index would take those away.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KVBATCH_TEST_INDEX"), QString::number(index));
    sh.setProcessEnvironment(environment);
    // The script is an argument to sh, so it needs no execute permission. QProcess passes the list
    // without a shell, so quotes and blanks in the path need no escaping here.
    sh.start(QStringLiteral("/bin/sh"), {script});
    // False after ten seconds, or when sh could not be started. The empty result keeps status -1,
    // which matches no status the tests expect, so a hanging script shows up as a failed
    // comparison.
    if (!sh.waitForFinished(10000))
        return {};
    // Only standard output is returned, so the messages the tests search for must be printed there
    // and not on standard error.
    return {sh.exitCode(), QString::fromLocal8Bit(sh.readAllStandardOutput())};
}

}  // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row. All
// of them work below the one temporary folder, so each test or row needs paths of its own there.
class TestClusterFiles : public QObject {
    Q_OBJECT

private:
    // Deleted with everything in it when the test object is destroyed.
    QTemporaryDir mDir;
    // The number of the last folder handed out by folder(). It is never reset, so rows of one test
    // do not meet each other's files.
    int mFolders = 0;

    // Two calls with the same frame count give setups that differ only in their output folder,
    // which is what lets a chunked batch be compared with a local one.
    BatchSetup rippleSetup(const QString& out, int frames)
    {
        BatchSetup setup = freshSetup(examplePath(QStringLiteral("ripple.kvxml")));
        for (ControlRecord& record : setup.records) {
            if (record.controlId == QLatin1String("amplitude")) {
                // A random control makes the run files depend on the generator, so the comparison
                // also shows that chunking does not change which values are drawn.
                record.active = 1;
                record.popState = Random;
            }
        }
        setup.frameCount = frames;
        setup.outputFolder = out;
        return setup;
    }

    // Creates and returns a new empty folder. The counter is raised first, so the names are "1",
    // "2" and so on.
    QString folder()
    {
        const QString path = mDir.filePath(QString::number(++mFolders));
        QDir().mkpath(path);
        return path;
    }

private slots:
    void chunksSplitTheLocalControlFile_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<std::vector<int32_t>>("onlyFrames");
        QTest::addColumn<QList<int>>("chunkTasks");  // tasks per chunk written, by chunk number
        // Ten frames by three fill chunks 0 to 2 with three tasks each and leave one for chunk 3.
        QTest::newRow("10 in chunks of 3") << 10 << 3 << std::vector<int32_t>{} << QList<int>{3, 3, 3, 1};
        QTest::newRow("one chunk of all") << 7 << 7 << std::vector<int32_t>{} << QList<int>{7};
        QTest::newRow("chunk larger than the batch") << 4 << 100 << std::vector<int32_t>{} << QList<int>{4};
        QTest::newRow("one frame per chunk") << 3 << 1 << std::vector<int32_t>{} << QList<int>{1, 1, 1};
        // Chunk numbers follow the frame number, not the position in the list: 4 and 5 belong to
        // chunk 1 (frames 3 to 5), 6 to 8 to chunk 2 and 9 to chunk 3. Chunk 0 has nothing to
        // render, hence the leading zero.
        QTest::newRow("from frame 4 of 10")
            << 10 << 3 << std::vector<int32_t>{4, 5, 6, 7, 8, 9} << QList<int>{0, 2, 3, 1};
    }

    // Run files equal a local run's byte for byte; the chunks' tasks, in
    // chunk order, are the local control file's tasks; every chunk carries
    // the same settings.
    void chunksSplitTheLocalControlFile()
    {
        QFETCH(int, frames);
        QFETCH(int, chunkSize);
        QFETCH(std::vector<int32_t>, onlyFrames);
        QFETCH(QList<int>, chunkTasks);

        // The local run comes first and is the reference; its frames, run files, tasks, settings
        // and manifest are what the chunked run is held against.
        const QString localOut = folder();
        BatchSetup local = rippleSetup(localOut, frames);
        RandomSource random(11);
        WriteOptions localOptions;
        localOptions.onlyFrames = onlyFrames;
        const BatchFiles localFiles = writeBatch(local, random.generator(), localOptions);
        QVERIFY(localFiles.ok());

        const QString chunkOut = folder();
        BatchSetup chunked = rippleSetup(chunkOut, frames);
        // Puts the generator back to where it stood before the local run. Otherwise the second
        // batch would carry on from the first one's draws and its random values would differ.
        random.restore(RandomState{11, 0});
        WriteOptions options = localOptions;
        // The one option in which the two runs differ.
        options.framesPerChunk = chunkSize;
        const BatchFiles files = writeBatch(chunked, random.generator(), options);
        QVERIFY(files.ok());
        // A chunked batch reports no single control file and leaves none on disk either.
        QVERIFY(files.controlFile.isEmpty());
        QVERIFY(!QFile::exists(QDir(chunkOut).filePath(kControlFileName)));
        QCOMPARE(files.frames, localFiles.frames);

        // The files are compared as they are, with no path replaced, so a run file must not depend
        // on the folder it is written to.
        for (const int32_t frame : files.frames) {
            const QString name = QStringLiteral("bth-run-%1.kvxml").arg(frame);
            QCOMPARE(readTestFile(QDir(chunkOut).filePath(name)), readTestFile(QDir(localOut).filePath(name)));
        }
        const QByteArray localControl = readTestFile(localFiles.controlFile);
        QStringList localTasks = taskElements(localControl);
        // Tasks carry the path of their output folder, the one expected difference. In the first
        // row the local folder is "1" and the chunked one "2", so the path ending in 1 is swapped
        // for the one ending in 2.
        for (QString& task : localTasks)
            task.replace(localOut, chunkOut);

        QStringList chunkedTasks;
        // Starts at zero for each expected chunk, so a chunk for which no control file is written
        // keeps 0 and matches a 0 in the row.
        QList<int> counts(chunkTasks.size(), 0);
        for (const auto& [chunk, path] : files.chunkControlFiles) {
            QCOMPARE(path, QDir(chunkOut).filePath(chunkControlFileName(chunk)));
            const QByteArray control = readTestFile(path);
            QVERIFY(control.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
            QCOMPARE(globalSettings(control), globalSettings(localControl));
            const QStringList tasks = taskElements(control);
            // Must come before the indexing below, which is out of bounds for a chunk number the
            // row does not expect. QVERIFY leaves the test when it fails.
            QVERIFY(chunk >= 0 && chunk < counts.size());
            counts[chunk] = int(tasks.size());
            chunkedTasks << tasks;
        }
        QCOMPARE(counts, chunkTasks);
        // Tasks were appended in the order the chunk files are listed, so this fails on a lost or
        // doubled task and also on chunks listed out of order.
        QCOMPARE(chunkedTasks, localTasks);
        // The manifest is the whole batch's, as a local run writes it.
        QCOMPARE(readTestFile(QDir(chunkOut).filePath(QStringLiteral("kvbatch_manifest.csv"))),
                 readTestFile(QDir(localOut).filePath(QStringLiteral("kvbatch_manifest.csv"))));
    }

    void shellWords_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QString() << QStringList{} << QString();
        QTest::newRow("blanks between") << QStringLiteral("  --nice=5 \t --exclusive ")
                                        << QStringList{"--nice=5", "--exclusive"} << QString();
        QTest::newRow("single quotes keep everything")
            << QStringLiteral("--comment='a \"b\" $c \\d'") << QStringList{"--comment=a \"b\" $c \\d"} << QString();
        QTest::newRow("double quotes and their escapes")
            << QStringLiteral("\"a \\\"b\\\" \\\\ \\x\"") << QStringList{"a \"b\" \\ \\x"} << QString();
        QTest::newRow("backslash outside quotes") << QStringLiteral("a\\ b c") << QStringList{"a b", "c"} << QString();
        // A pair of quotes with nothing between them still makes a word, so '' x gives two words,
        // the first empty.
        QTest::newRow("empty quoted word") << QStringLiteral("'' x") << QStringList{"", "x"} << QString();
        QTest::newRow("unclosed single quote")
            << QStringLiteral("--comment='x") << QStringList{} << QStringLiteral("a single quote is not closed");
        QTest::newRow("unclosed double quote")
            << QStringLiteral("\"x") << QStringList{} << QStringLiteral("a double quote is not closed");
        QTest::newRow("trailing backslash")
            << QStringLiteral("x \\") << QStringList{} << QStringLiteral("it ends in a backslash");
    }

    // A missing error counts as an empty string, which is how the rows mark success. The words are
    // compared only then, so what the function leaves in them after an error is not laid down
    // here.
    void shellWords()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QFETCH(QString, error);
        const SplitWords split = splitShellWords(line);
        QCOMPARE(split.error.value_or(QString()), error);
        if (error.isEmpty())
            QCOMPARE(split.words, words);
    }

    void arrayRanges_data()
    {
        QTest::addColumn<std::vector<int32_t>>("tasks");
        QTest::addColumn<int>("maxRunning");
        QTest::addColumn<QString>("ranges");
        // A limit of 0 means none, and no % suffix is written.
        QTest::newRow("all, no limit") << std::vector<int32_t>{0, 1, 2, 3} << 0 << QStringLiteral("0-3");
        QTest::newRow("all, two at once")
            << std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7} << 2 << QStringLiteral("0-7%2");
        QTest::newRow("one") << std::vector<int32_t>{5} << 0 << QStringLiteral("5");
        // Neighbouring numbers join into a range and lone ones stand alone: 1, then 4 to 6, then
        // 9. The %3 at the end applies to the whole array and lets three tasks run at once.
        QTest::newRow("runs and singles") << std::vector<int32_t>{1, 4, 5, 6, 9} << 3 << QStringLiteral("1,4-6,9%3");
    }

    void arrayRanges()
    {
        QFETCH(std::vector<int32_t>, tasks);
        QFETCH(int, maxRunning);
        QFETCH(QString, ranges);
        QCOMPARE(slurmArrayRanges(tasks, maxRunning), ranges);
    }

    // The job script as a task runs it: in a folder a shell would split and
    // expand, the tool gets its chunk's control file and the environment
    // addition, and the status file gets the tool's status.
    void jobScriptRunsTheChunk_data()
    {
        // 3 is neither 0 nor 1, so a script that only reported success or failure would not pass.
        QTest::addColumn<int>("toolStatus");
        QTest::addColumn<bool>("onNodes");
        QTest::newRow("tool succeeds") << 0 << false;
        QTest::newRow("tool fails") << 3 << false;
        QTest::newRow("task writer succeeds") << 0 << true;
        QTest::newRow("task writer fails") << 3 << true;
    }

    void jobScriptRunsTheChunk()
    {
        QFETCH(int, toolStatus);
        QFETCH(bool, onNodes);
        // Holds both kinds of quotes, a variable, backticks and blanks, so a path left unquoted in
        // the script would break or change. Status and flag end the name and give each row its own
        // folder, such as "31" for 3 and true.
        const QString out =
            mDir.filePath(QStringLiteral("it's \"a\" $HOME `x` %a folder %1%2").arg(toolStatus).arg(onNodes));
        QVERIFY(QDir().mkpath(out));
        if (onNodes) {
            // The task's kvbatch-cli, which says what it was given; its
            // version a text a shell would split.
            const QString cli = QDir(out).filePath(QStringLiteral("kvbatch 'cli'.sh"));
            // Prints each argument followed by a bar, so an argument split by the shell would show
            // as extra bars. Its second argument is the output folder, where it leaves the file
            // "seen" before ending with the row's status.
            writeTestFile(
                cli,
                QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > \"$2/seen\"\nexit %1\n").arg(toolStatus).toUtf8());
            // The job script runs this file by its path, so it needs the execute bit; the
            // permissions it already has are kept.
            QFile::setPermissions(cli, QFile::permissions(cli) | QFile::ExeOwner);
            writeTestFile(QDir(out).filePath(kTaskSetupName), "{}");
            ClusterBatch batch;
            batch.outputFolder = out;
            // Index 2 is a chunk number, not a position in this list of two. The --start expected
            // below is 5, not the 10 that chunk 2 itself holds.
            batch.chunks = {ClusterChunk{{1, 5, 5}, {}}, ClusterChunk{{2, 10, 5}, {}}};
            batch.taskWriter = TaskWriter{cli, QStringLiteral("0.1 'beta' $x")};
            QCOMPARE(runJobScript(batch, 2).status, toolStatus);
            QCOMPARE(QString::fromUtf8(readTestFile(QDir(out).filePath(QStringLiteral("seen")))),
                     QStringLiteral("render-chunk|%1|2|--start|5|--submitted-by|0.1 'beta' $x|").arg(out));
            QCOMPARE(readTestFile(QDir(out).filePath(taskStatusName(2))), QByteArray::number(toolStatus) + '\n');
            // The rest of the test is for a batch without a task writer, whose control files exist
            // before the tasks run.
            return;
        }
        const QString tool = QDir(out).filePath(QStringLiteral("tool 'x'.sh"));
        // Records its first argument and NSUnbufferedIO in a file beside the control file.
        // runJobScript adds only the index to the environment, so the YES expected below is the
        // job script's doing.
        writeTestFile(tool,
                      QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$1\" \"$NSUnbufferedIO\" > \"$1.seen\"\nexit %1\n")
                          .arg(toolStatus)
                          .toUtf8());
        QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner);
        writeTestFile(QDir(out).filePath(QStringLiteral("controlfile-3.xml")), "<Tasks/>");

        ClusterBatch batch;
        batch.tool = tool;
        batch.outputFolder = out;
        QCOMPARE(runJobScript(batch, 3).status, toolStatus);
        const QString control = QDir(out).filePath(QStringLiteral("controlfile-3.xml"));
        QCOMPARE(QString::fromUtf8(readTestFile(control + QStringLiteral(".seen"))), control + QStringLiteral("|YES"));
        // The status file holds the decimal status and a newline, "3\n" in the failing row.
        QCOMPARE(readTestFile(QDir(out).filePath(taskStatusName(3))), QByteArray::number(toolStatus) + '\n');
    }

    // A task whose node has no kvbatch-cli at the path the job script
    // names says what is needed, and the task fails with a status.
    void jobScriptWithoutItsTaskWriter()
    {
        const QString out = folder();
        writeTestFile(QDir(out).filePath(kTaskSetupName), "{}");
        ClusterBatch batch;
        batch.outputFolder = out;
        batch.chunks = {ClusterChunk{{0, 0, 5}, {}}};
        // The folder "not installed" is never created, so nothing can be found at this path.
        batch.taskWriter = TaskWriter{QDir(out).filePath(QStringLiteral("not installed/kvbatch-cli")),
                                      QStringLiteral("0.1")};
        const ScriptRun run = runJobScript(batch, 0);
        // The script's own status, as no program was run. It differs from the 66 for an
        // unreachable folder, so the two causes can be told apart.
        QCOMPARE(run.status, 69);
        QVERIFY(
            run.output.contains(QLatin1String("kvbatch-cli must be on a file system the compute nodes share, or "
                                              "installed at that path in version 0.1")));
        QCOMPARE(readTestFile(QDir(out).filePath(taskStatusName(0))), QByteArray("69\n"));
    }

    // What the tasks of a batch written on the nodes start from: the bytes
    // of the filter the batch was loaded from, and a setup naming the copy
    // that opens as the batch's; a filter changed since the load is refused
    // and nothing is written.
    void taskSetup()
    {
        const QString out = folder();
        const QString filter = QDir(out).filePath(QStringLiteral("mine.kvxml"));
        // A copy, because the test later changes the filter and must leave the example as it is.
        QVERIFY(QFile::copy(examplePath(QStringLiteral("ripple.kvxml")), filter));
        BatchSetup setup = freshSetup(filter);
        setup.outputFolder = out;
        setup.frameCount = 12;
        setup.random = RandomState{9, 4};
        // Given as a relative path on purpose: the written setup must hold the absolute one, since
        // a task need not start in the folder the batch was written from.
        setup.toolPath = QStringLiteral("relative/tool");
        QString error;
        QVERIFY2(writeTaskSetup(setup, &error), qPrintable(error));
        QCOMPARE(readTestFile(QDir(out).filePath(kTaskFilterName)), readTestFile(filter));
        const OpenedSetup opened = openSetupFile(QDir(out).filePath(kTaskSetupName));
        QVERIFY(!opened.error);
        QVERIFY(!opened.filterChanged);
        QCOMPARE(opened.setup.filterPath, QDir(out).filePath(kTaskFilterName));
        QCOMPARE(opened.setup.random, setup.random);
        QCOMPARE(opened.setup.frameCount, 12);
        QCOMPARE(opened.setup.toolPath, QFileInfo(QStringLiteral("relative/tool")).absoluteFilePath());

        // A new folder, so that the listing at the end shows only what the refused call left
        // behind.
        const QString again = folder();
        setup.outputFolder = again;
        // The added XML comment changes the bytes but not what the filter means, so this shows
        // that any difference in the file is refused.
        writeTestFile(filter, readTestFile(filter) + "<!-- changed -->\n");
        QVERIFY(!writeTaskSetup(setup, &error));
        QCOMPARE(error, QStringLiteral("The filter %1 has changed since the batch was written.").arg(filter));
        QCOMPARE(QDir(again).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A task whose node does not see the folder says what is needed.
    void jobScriptWithoutItsControlFile()
    {
        ClusterBatch batch;
        // This tool would end with 0, so the 66 expected below can only come from the script's
        // check ahead of it.
        batch.tool = QStringLiteral("/bin/true");
        batch.outputFolder = mDir.filePath(QStringLiteral("not shared"));
        // The output folder does not exist, so the script is written beside it instead of in it.
        const ScriptRun run = runJobScript(batch, 0, mDir.filePath(QStringLiteral("job.sh")));
        QCOMPARE(run.status, 66);
        QVERIFY(
            run.output.contains(QLatin1String("the output folder must be on a file system the compute nodes share")));
    }

    // The three records are written to the same file in turn, each replacing the one before: a
    // full one, one lacking the optional keys and one with nothing but its format.
    void recordRoundTrip()
    {
        const QString out = folder();
        ClusterBatch batch;
        batch.scheduler = QStringLiteral("slurm");
        batch.tool = QStringLiteral("/opt/render tool");
        batch.outputFolder = out;
        batch.cleanup = false;
        batch.logFile = false;
        batch.settings.renderOn = RenderOn::Slurm;
        batch.settings.partition = QStringLiteral("gpu");
        batch.settings.framesPerTask = 5;
        batch.settings.maxRunning = 2;
        batch.settings.extraArguments = QStringLiteral("--nice=1");
        batch.chunks = {ClusterChunk{0, 0, 5, QStringLiteral("12")}, ClusterChunk{1, 5, 3, QStringLiteral("14")}};
        // The comma and the quotes have to survive the writing and reading of the record.
        batch.imageNames = ClusterImageNames{QStringLiteral("shot, \"final\""), 1, 2};
        batch.manifest = true;
        batch.taskWriter = TaskWriter{QStringLiteral("/opt/kvbatch 'x'/kvbatch-cli"), QStringLiteral("0.1")};
        writeTestFile(QDir(out).filePath(kClusterBatchFileName), clusterBatchBytes(batch));
        const ReadClusterBatch read = readClusterBatch(out);
        QVERIFY(!read.error);
        // Compares the batch as a whole, so the fields set above need no checks of their own.
        QVERIFY(read.batch == batch);

        // A record from before the image names were kept still reads, and
        // says it knows neither those names nor a manifest of its own.
        QJsonObject older = QJsonDocument::fromJson(clusterBatchBytes(batch)).object();
        older.remove(QStringLiteral("images"));
        older.remove(QStringLiteral("manifest"));
        older.remove(QStringLiteral("taskWriter"));
        writeTestFile(QDir(out).filePath(kClusterBatchFileName), QJsonDocument(older).toJson());
        const ReadClusterBatch old = readClusterBatch(out);
        QVERIFY(!old.error);
        QCOMPARE(old.batch.imageNames, std::nullopt);
        QVERIFY(!old.batch.manifest);
        QCOMPARE(old.batch.taskWriter, std::nullopt);
        // The missing keys must not disturb the rest of the record.
        QCOMPARE(old.batch.chunks, batch.chunks);

        // Valid JSON with the right format name is not enough: a record without its other contents
        // is an error, not an empty batch.
        writeTestFile(QDir(out).filePath(kClusterBatchFileName), "{\"format\": \"kvbatch-cluster-batch\"}");
        QVERIFY(readClusterBatch(out).error);
        const QString empty = folder();
        QCOMPARE(readClusterBatch(empty).error.value_or(QString()),
                 QStringLiteral("There is no cluster batch in %1 (no kvbatch_cluster.json there).").arg(empty));
    }
};

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestClusterFiles)
#include "test_cluster_files.moc"
