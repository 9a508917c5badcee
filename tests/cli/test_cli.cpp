// kvbatch-cli as a user or a script runs it: the real program started as a
// process, on setup files written here from the example ripple filter, with
// demo-render as the render tool.

#include "cli/command_table.h"
#include "cluster/cluster_files.h"
#include "core/batch/batch_setup.h"
#include "core/batch/batch_writer.h"
#include "core/batch/manifest.h"
#include "core/batch/random_source.h"
#include "core/batch/setup_file.h"
#include "core/explore/next_batch.h"
#include "core/explore/picks_file.h"
#include "core/filter/filter_loader.h"
#include "core/filter/record_labels.h"
#include "core/filter/value_list.h"
#include "core/run/render_runner.h"
#include "support/batch_folder.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bounds each single wait, not a whole test: finish, the waits for a first progress line and the
// wait for three running tools each get up to a minute. It is generous so that a busy machine does
// not fail a test that would have ended, while a hung program still ends as a failure.
constexpr int kRunTimeoutMs = 60000;

// The exit statuses --help documents.
constexpr int kUsage = 2;
// Covers more than the setup file itself. The tests expect it as well for a missing manifest, an
// unloadable filter, a preset the filter lacks, a refused row change, a batch that would take its
// own input, and a retry or attach with nothing to work on.
constexpr int kBadSetup = 3;
// Expected when the output folder is missing, when the log cannot be written although the images
// are there, and when standard output takes nothing.
constexpr int kWriteFailed = 4;
// Stands for any failure of the render tool: its own exit status, an end by a signal, or a program
// that could not be started. The tool's own status is not passed through; it appears in the
// message and, with --events, as toolStatus.
constexpr int kToolFailed = 5;
constexpr int kAborted = 6;

// What one run of the program left behind. The -1 in status lies outside the statuses 0 to 6 the
// program uses, so a crash or a timeout cannot pass for an expected failure when a test compares
// it with one of the constants above.
struct CliRun {
    int status = -1;  // -1 when it crashed or did not end
    QByteArray out;
    QByteArray err;

    // Blank lines are dropped, so a test that compares the whole list does not see them, and
    // value(0) is the first line with text in it. The bytes are decoded in the locale's encoding,
    // because the messages carry file paths.
    QStringList errLines() const { return QString::fromLocal8Bit(err).split(u'\n', Qt::SkipEmptyParts); }
};

// Names in `set` are applied first and names in `unset` removed afterwards, so a name given in
// both ends up removed. The rest of the test's own environment stays, so PATH and the like still
// reach the program and the tool it starts.
QProcessEnvironment cliEnvironment(const QMap<QString, QString>& set, const QStringList& unset = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = set.begin(); it != set.end(); ++it)
        environment.insert(it.key(), it.value());
    for (const QString& name : unset)
        environment.remove(name);
    return environment;
}

// Waits for the end, then adds what the pipes still hold to what `run` already has. A caller that
// has read part of the output while the program ran must pass that run in, or the early lines are
// missing from the result; abortBySignal and eventsReadByAScript do so.
CliRun finish(QProcess& process, CliRun run = {})
{
    // False stands for a timeout and also for a program that could not be started; both end as -1.
    // Without the kill a hung program would outlive the test and go on writing into a folder that
    // is about to be removed.
    if (!process.waitForFinished(kRunTimeoutMs)) {
        process.kill();
        // The second wait collects the killed process, so the reads below get all it had written
        // before it died.
        process.waitForFinished();
        run.status = -1;
    } else {
        // The exit code means something only after a normal exit. A crash could otherwise show up
        // as a small number equal to one of the documented statuses.
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    run.out += process.readAllStandardOutput();
    run.err += process.readAllStandardError();
    return run;
}

// Runs the program to its end and returns its status and both streams. The arguments go to the
// process as a list, with no shell between, so paths with spaces and ids such as ##@@## need no
// quoting.
CliRun runCli(const QStringList& arguments, const QMap<QString, QString>& environment = {},
              const QStringList& unset = {})
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(environment, unset));
    process.start(QStringLiteral(KVBATCH_CLI), arguments);
    return finish(process);
}

// The bytes are keyed by file name and not by path, so the maps of two folders can be compared
// directly. QMap keeps its keys sorted, which is why the expected lists in the tests stand in name
// order.
QMap<QString, QByteArray> runFileBytes(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : runFiles(folder))
        files[name] = readTestFile(QDir(folder).filePath(name));
    return files;
}

// The column `name` of a manifest, row by row.
QStringList manifestColumn(const QString& manifestPath, const QString& name)
{
    // Rows end in CR LF and are split at plain commas, with no handling of quoted fields. That
    // suits the columns the tests read, such as numbers, yes or no and image names; a value with a
    // comma in it would shift the columns after it.
    const QStringList rows =
        QString::fromUtf8(readTestFile(manifestPath)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (rows.isEmpty())
        return {};
    // A column that is not there gives -1, and value(-1) below is an empty string. The result then
    // has one empty string for each row instead of being empty, so a comparison with real values
    // fails while the row count still matches.
    const qsizetype column = rows[0].split(u',').indexOf(name);
    QStringList values;
    for (const QString& row : rows.mid(1))
        values << row.split(u',').value(column);
    return values;
}

// Each line of `out` read strictly as one JSON object, as a script reads
// the events; none when a line is anything else, with `error` saying which.
std::optional<QList<QJsonObject>> jsonLines(const QByteArray& out, QString* error)
{
    QList<QJsonObject> objects;
    // Splitting "a\nb\n" gives three pieces, the last one empty, and the loop stops at that piece.
    // Empty output is a single empty piece and gives an empty list, not an error. An empty line in
    // the middle is parsed like the others and refused.
    const QList<QByteArray> lines = out.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The last line ends with its line break, leaving nothing after it.
        if (i == lines.size() - 1 && lines[i].isEmpty())
            break;
        QJsonParseError parsed;
        const QJsonDocument document = QJsonDocument::fromJson(lines[i], &parsed);
        // A line may be valid JSON and still be refused: an array parses without error but is no
        // object. The number in the message counts from 1, so it matches what an editor shows for
        // the saved output.
        if (parsed.error != QJsonParseError::NoError || !document.isObject()) {
            *error = QString("line %1 is no JSON object: %2").arg(i + 1).arg(QString::fromUtf8(lines[i]));
            return std::nullopt;
        }
        objects << document.object();
    }
    return objects;
}

// An object without "event" gives an empty string rather than being left out. The names therefore
// keep the positions of the events, and an index found in this list can be used on the event list,
// as eventsReadByAScript does for the problem event.
QStringList eventNames(const QList<QJsonObject>& events)
{
    QStringList names;
    for (const QJsonObject& event : events)
        names << event.value("event").toString();
    return names;
}

// Returns the first record with that id, or null. The pointer leads into the caller's vector, so a
// change through it changes that setup, and it holds only while the vector is neither resized nor
// replaced.
ControlRecord* findRecord(std::vector<ControlRecord>& records, const QString& id)
{
    for (ControlRecord& record : records) {
        if (record.controlId == id)
            return &record;
    }
    return nullptr;
}

// The processes still running whose command line names `text`: the render
// tools of a batch in that folder.
QStringList processesNaming(const QString& text)
{
    // Linux keeps one folder for each process under /proc, with the command line in the file
    // cmdline, its arguments separated by zero bytes. The text must therefore lie within one
    // argument. Other folders there that have no such file are skipped because they cannot be
    // opened.
    QStringList found;
    const QByteArray wanted = text.toLocal8Bit();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process that ends between the listing and this line can no longer be opened and is not
        // counted, which is right for a search for those still running.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted))
            found << pid;
    }
    return found;
}

// The lines of a batch's log that head a chunk's output, in their order.
QStringList chunkHeadings(const QString& log)
{
    // Picks out lines such as "== chunk 1 (frames 2 to 3) ==" and leaves the tool's output between
    // them aside. As the order is kept, comparing the list checks both that no chunk is missing
    // and that they were put together in chunk order.
    QStringList headings;
    for (const QString& line : QString::fromUtf8(readTestFile(log)).split(u'\n')) {
        if (line.startsWith(QLatin1String("== chunk ")))
            headings << line;
    }
    return headings;
}

}  // namespace

// QtTest runs the private slots in turn, and calls init before each data row, so no test sees
// files of another. A slot ending in _data fills the table for the slot of the same name. The
// helpers build a setup in memory, write it under mDir, and the tests then start the real program
// on it and look at its status, its streams and the files it left.
class TestCli : public QObject {
    Q_OBJECT

private:
    // Owns the folder that holds the setup, the filter copy and the extra output folders, and
    // removes it with everything in it when it goes. init has it filled through freshBatchFolder
    // before a helper dereferences it.
    std::unique_ptr<QTemporaryDir> mDir;
    // Where the ripple setup writes. Tests compare its whole content before and after a refusal,
    // so setups and helper files are kept out of it unless the test is about such a file.
    QString mOut;
    // A copy of the example made anew for each row, because several tests edit or delete the
    // filter after a setup has been saved from it.
    QString mFilter;

    // Five 24x16 JPG frames of the ripple filter's "Gentle" preset into
    // mOut, demo-render as the tool: Amplitude drawn at random, Phase swept
    // over 0 to 360, the Variations row drawn as a fresh load has it.
    BatchSetup rippleSetup() const
    {
        BatchSetup setup = freshSetup(mFilter);
        // A row the filter does not have is skipped without a word. The setup would then keep the
        // loader's state for it, which shows up later as unexpected values rather than here.
        if (ControlRecord* amplitude = findRecord(setup.records, QStringLiteral("amplitude"))) {
            amplitude->active = 1;
            amplitude->popState = Random;
        }
        if (ControlRecord* phase = findRecord(setup.records, QStringLiteral("phase"))) {
            phase->active = 1;
            phase->popState = Sweep;
            phase->minValue = 0.0;
            phase->maxValue = 360.0;
            // For a sweep this is the running value before the first step. The step is the range
            // divided by the frame count and is taken before a frame gets its value: with 3 frames
            // it is 120, so the frames get 120, 240 and 360, as saveState checks. With the 5
            // frames here it is 72.
            phase->startValue = 0.0;
        }
        // Many expectations rest on this number: frames 0 to 4, images img-1 to img-5, the chunk
        // headings, the lowest refused --start and the lines reading "of 5". Changing it means
        // going through all of those.
        setup.frameCount = 5;
        setup.width = QStringLiteral("24");
        setup.height = QStringLiteral("16");
        setup.toolPath = demoRenderPath();
        setup.outputFolder = mOut;
        return setup;
    }

    // The folder passed to setupFileBytes is the one the file is written in, so paths in it can be
    // stored relative to the setup. The default name is the same on each call, so a second call in
    // a test replaces the file, which listAndSpreadFromTheCommandLine uses to undo a saved state.
    QString writeSetup(const BatchSetup& setup, const QString& name = QStringLiteral("batch.kvbatch")) const
    {
        const QString path = mDir->filePath(name);
        writeTestFile(path, setupFileBytes(setup, mDir->path()));
        return path;
    }

    // mkpath also succeeds when the folder is there already, so asking twice for one name gives
    // the same folder with its content. The folders are made in mDir under their own names, apart
    // from what a test checks in mOut.
    QString folder(const QString& name) const
    {
        const QString path = mDir->filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // A setup file the way the row names it; the filter changes, if at
    // all, after the setup is saved.
    QString makeSetup(const QString& kind)
    {
        // Works in three stages: changes to the setup in memory, then changes to the saved bytes
        // for what the writer itself would not produce, then changes to the filter file. The last
        // stage has to follow the saving, because the setup must hold the hash of the filter as it
        // was.
        BatchSetup setup = rippleSetup();
        // The path is returned without a file being written there.
        if (kind == "missing file")
            return mDir->filePath("nowhere.kvbatch");
        if (kind == "no tool")
            setup.toolPath.reset();
        if (kind == "no output folder")
            setup.outputFolder.reset();
        // Path, filter and hash are cleared together, and the rows are cut down to the Variations
        // row, which needs no filter. Leaving one of them behind would describe a setup that is
        // partly with and partly without a filter.
        if (kind == "no filter") {
            setup.filterPath.reset();
            setup.filter.reset();
            setup.filterHash.clear();
            setup.records = {generateVariationsSettings()};
        }
        if (kind == "output folder missing")
            setup.outputFolder = mDir->filePath("gone");
        if (kind == "prefix with a line break")
            setup.prefix = "img\nx";
        QByteArray bytes = setupFileBytes(setup, mDir->path());
        if (kind == "not JSON")
            bytes = "{ \"format\": \"kvbatch-setup\", ";
        // These replacements look for the exact text the setup writer gives, spaces included. If
        // that form changes they find nothing, the setup stays good and the row fails because the
        // program accepts it.
        if (kind == "unknown version")
            bytes.replace("\"version\": 1", "\"version\": 99");
        if (kind == "wrong kind")
            bytes.replace("\"count\": 5", "\"count\": \"5\"");
        // The phase row is saved with 0 to 360, which are also its control's limits. 720 is a
        // proper number in the proper place, so the file parses and is refused for its range
        // alone.
        if (kind == "beyond the limits")
            bytes.replace("\"to\": 360", "\"to\": 720");
        const QString path = mDir->filePath("batch.kvbatch");
        writeTestFile(path, bytes);

        if (kind == "filter missing")
            QFile::remove(mFilter);
        if (kind == "filter not loadable")
            writeTestFile(mFilter, "<Filter><Components>");
        // An XML comment at the end leaves the rows as they were and changes only the bytes. That
        // is enough for the filter to count as changed, so the refusal rests on the file's content
        // and not on its controls.
        if (kind.startsWith("filter changed"))
            writeTestFile(mFilter, readTestFile(mFilter) + "<!-- edited -->\n");
        // The setup's row with the id "phase" then has no control to belong to. The file has
        // changed too, so opening it reports a missing control on top of the changed filter, and
        // writing needs --allow-changed-filter.
        if (kind == "control renamed")
            writeTestFile(mFilter, readTestFile(mFilter).replace("id=\"phase\"", "id=\"turn\""));
        return path;
    }

private slots:
    void init()
    {
        // This comes first because the filter copy below goes into the folder it makes.
        mOut = freshBatchFolder(mDir);
        QVERIFY(!mOut.isEmpty());
        mFilter = mDir->filePath("ripple.kvxml");
        // QFile::copy does not overwrite an existing file, so this relies on the folder being new
        // for each row.
        QVERIFY(QFile::copy(examplePath("ripple.kvxml"), mFilter));
    }

    // ---- arguments

    void usageErrors_data()
    {
        // The table is filled before init has made a folder for any row, so no real path can stand
        // in it. SETUP and MANIFEST are placeholders that usageErrors replaces with the paths of
        // the files it has written.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("hint");

        const QString program = "Try 'kvbatch-cli --help'.";
        const QString run = "Try 'kvbatch-cli run --help'.";
        const QString write = "Try 'kvbatch-cli write --help'.";
        const QString rerender = "Try 'kvbatch-cli rerender --help'.";
        QTest::newRow("no command") << QStringList{} << "kvbatch-cli: no command given" << program;
        QTest::newRow("unknown command") << QStringList{"paint"} << "kvbatch-cli: unknown command 'paint'" << program;
        QTest::newRow("option before the command")
            << QStringList{"--frames", "3"} << "kvbatch-cli: unknown option '--frames' before the command" << program;
        QTest::newRow("no setup") << QStringList{"run"} << "kvbatch-cli: no setup file given" << run;
        QTest::newRow("two setups") << QStringList{"write", "SETUP", "other.kvbatch"}
                                    << "kvbatch-cli: one setup file only, not also 'other.kvbatch'" << write;
        QTest::newRow("unknown option") << QStringList{"run", "SETUP", "--bogus"}
                                        << "kvbatch-cli: Unknown option 'bogus'." << run;
        QTest::newRow("another command's option")
            << QStringList{"write", "SETUP", "--tool", "x"} << "kvbatch-cli: Unknown option 'tool'." << write;
        QTest::newRow("value missing") << QStringList{"run", "SETUP", "--frames"}
                                       << "kvbatch-cli: Missing value after '--frames'." << run;
        QTest::newRow("no frames") << QStringList{"run", "SETUP", "--frames", "0"}
                                   << "kvbatch-cli: --frames takes a whole number of at least 1, not '0'" << run;
        QTest::newRow("negative frames") << QStringList{"write", "SETUP", "--frames=-5"}
                                         << "kvbatch-cli: --frames takes a whole number of at least 1, not '-5'"
                                         << write;
        // The limit depends on the setup's file name suffix: 999 for the one the fresh setup has.
        // sixDigitFramesInThousandFrameFolders shows the same check with 999999.
        QTest::newRow("frames past the suffix limit")
            << QStringList{"run", "SETUP", "--frames", "1000"}
            << "kvbatch-cli: --frames can be at most 999 with this setup's file name suffix, not 1000" << run;
        // The upper bound is the machine's thread count, so the expected line is put together at
        // run time. On a machine with 8 threads it ends in "from 1 to 8, not '0'".
        QTest::newRow("none at once")
            << QStringList{"run", "SETUP", "--jobs", "0"}
            << QStringLiteral("kvbatch-cli: --jobs takes a whole number from 1 to %1, not '0'")
                   .arg(std::max(QThread::idealThreadCount(), 1))
            << run;
        // One more than the machine has is the smallest refused number: 9 on a machine with 8
        // threads. The number is taken from the same call the bound uses, so the row holds on any
        // machine.
        QTest::newRow("more at once than CPUs")
            << QStringList{"run", "SETUP", "--jobs", QString::number(QThread::idealThreadCount() + 1)}
            << QStringLiteral("kvbatch-cli: --jobs takes a whole number from 1 to %1, not '%2'")
                   .arg(std::max(QThread::idealThreadCount(), 1))
                   .arg(QThread::idealThreadCount() + 1)
            << run;
        // Frames count from 0, so with five frames the last start that leaves anything to render
        // is 4.
        QTest::newRow("start at the frame count")
            << QStringList{"run", "SETUP", "--start", "5"}
            << "kvbatch-cli: --start must be below the frame count 5, not 5" << run;
        // 3 would be a good start for the setup's own five frames. The refusal shows that the
        // check uses the count after --frames has replaced it, and the message names that count.
        QTest::newRow("start past --frames") << QStringList{"run", "SETUP", "--frames", "2", "--start", "3"}
                                             << "kvbatch-cli: --start must be below the frame count 2, not 3" << run;
        // 4294967296 is 2 to the power 32, one more than the largest unsigned 32-bit number. Cut
        // down to 32 bits it would become seed 0, so it has to be refused before it is converted.
        QTest::newRow("seed past 32 bits")
            << QStringList{"write", "SETUP", "--seed", "4294967296"}
            << "kvbatch-cli: --seed takes a whole number from 0 to 4294967295, not '4294967296'" << write;
        QTest::newRow("seed not a number")
            << QStringList{"run", "SETUP", "--seed", "12ab"}
            << "kvbatch-cli: --seed takes a whole number from 0 to 4294967295, not '12ab'" << run;
        QTest::newRow("empty output folder")
            << QStringList{"run", "SETUP", "--out="} << "kvbatch-cli: --out takes a path, not an empty text" << run;
        QTest::newRow("replace and a new folder")
            << QStringList{"write", "SETUP", "--replace", "--new-folder"}
            << "kvbatch-cli: --replace and --new-folder cannot both be given" << write;
        QTest::newRow("rerender replaces by its nature") << QStringList{"rerender", "MANIFEST", "1", "--replace"}
                                                         << "kvbatch-cli: Unknown option 'replace'." << rerender;
        QTest::newRow("no manifest") << QStringList{"rerender"} << "kvbatch-cli: no manifest given" << rerender;
        QTest::newRow("no frames to rerender")
            << QStringList{"rerender", "MANIFEST"} << "kvbatch-cli: no frames given" << rerender;
        QTest::newRow("frame not a number") << QStringList{"rerender", "MANIFEST", "1", "x"}
                                            << "kvbatch-cli: 'x' is not a frame number (0, 1, 2, ...)" << rerender;
        // The good frame 1 ahead of it does not help: one frame outside the batch refuses the
        // whole command, and the comparison of the folder shows that frame 1 was not made either.
        QTest::newRow("frame past the batch")
            << QStringList{"rerender", "MANIFEST", "1", "5"}
            << "kvbatch-cli: frame 5 is not in this batch, whose frames are 0 to 4" << rerender;
        // Read as a size this is width 0 and height 16, not a hexadecimal number, so it is refused
        // for its width.
        QTest::newRow("size of zero") << QStringList{"rerender", "MANIFEST", "1", "--size", "0x16"}
                                      << "kvbatch-cli: --size takes WIDTHxHEIGHT, each from 1 to 65535, not '0x16'"
                                      << rerender;
        QTest::newRow("size without a height")
            << QStringList{"rerender", "MANIFEST", "1", "--size", "24"}
            << "kvbatch-cli: --size takes WIDTHxHEIGHT, each from 1 to 65535, not '24'" << rerender;
        const QString controls = "Try 'kvbatch-cli controls --help'.";
        const QString newSetup = "Try 'kvbatch-cli new --help'.";
        QTest::newRow("controls of no filter")
            << QStringList{"controls"} << "kvbatch-cli: no filter file given" << controls;
        QTest::newRow("controls of two filters") << QStringList{"controls", "a.kvxml", "b.kvxml"}
                                                 << "kvbatch-cli: one filter file only, not also 'b.kvxml'" << controls;
        QTest::newRow("new without -o") << QStringList{"new", "a.kvxml", "--vary", "x=Random"}
                                        << "kvbatch-cli: no setup file to write given (-o SETUP)" << newSetup;
        QTest::newRow("new with -o and no path")
            << QStringList{"new", "a.kvxml", "-o"} << "kvbatch-cli: Missing value after '-o'." << newSetup;
        QTest::newRow("events of another kind")
            << QStringList{"run", "SETUP", "--events", "xml"} << "kvbatch-cli: --events takes json, not 'xml'" << run;
        // Both would write to standard output, where a script expects one JSON object a line.
        QTest::newRow("events and a dry run")
            << QStringList{"run", "SETUP", "--events", "json", "--dry-run"}
            << "kvbatch-cli: --events and --dry-run cannot both be given: the plan goes to standard output too" << run;
        QTest::newRow("save-as and a dry run") << QStringList{"write", "SETUP", "--save-as", "x.kvbatch", "--dry-run"}
                                               << "kvbatch-cli: --save-as and --dry-run cannot both be given" << write;
        QTest::newRow("attach with an extra folder")
            << QStringList{"attach", "a", "b"} << "kvbatch-cli: one output folder only, not also 'b'"
            << "Try 'kvbatch-cli attach --help'.";
        // 65536 is one above the largest side, while the height is fine, so this checks that a
        // single side out of range is enough.
        QTest::newRow("size too large")
            << QStringList{"rerender", "MANIFEST", "1", "--size", "65536x10"}
            << "kvbatch-cli: --size takes WIDTHxHEIGHT, each from 1 to 65535, not '65536x10'" << rerender;
    }

    // One line saying what is wrong, one saying where the help is; nothing
    // written, the setup untouched.
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        QFETCH(QString, hint);

        const QString setup = writeSetup(rippleSetup());
        const QByteArray setupBytes = readTestFile(setup);
        // A rerender row needs a batch to refer to, so one is written first. This has to happen
        // before the folder's content is taken below, or the batch itself would count as something
        // the refused command wrote.
        if (arguments.contains("MANIFEST"))
            QCOMPARE(runCli({"write", setup, "--seed", "1"}).status, 0);
        const QMap<QString, QByteArray> before = folderFiles(mOut);
        // The anchors limit the replacement to an argument that is exactly the placeholder, so a
        // longer argument that merely contains the word stays as the row gives it.
        arguments.replaceInStrings(QRegularExpression("^SETUP$"), setup);
        arguments.replaceInStrings(QRegularExpression("^MANIFEST$"), QDir(mOut).filePath(kManifestFileName));

        // The usage line of the command the hint names, between the two.
        const QMap<QString, QString> usages{
            {"Try 'kvbatch-cli --help'.", "Usage: kvbatch-cli COMMAND [options]"},
            {"Try 'kvbatch-cli run --help'.", "Usage: kvbatch-cli run SETUP [options]"},
            {"Try 'kvbatch-cli write --help'.", "Usage: kvbatch-cli write SETUP [options]"},
            {"Try 'kvbatch-cli rerender --help'.", "Usage: kvbatch-cli rerender MANIFEST FRAME... [options]"},
            {"Try 'kvbatch-cli controls --help'.", "Usage: kvbatch-cli controls FILTER [options]"},
            {"Try 'kvbatch-cli new --help'.", "Usage: kvbatch-cli new FILTER -o SETUP [options]"},
            {"Try 'kvbatch-cli attach --help'.",
             "Usage: kvbatch-cli attach DIR [--leave-running] [--events json] [--quiet]"},
        };
        // A row with a hint missing from the map would otherwise look up an empty usage line and
        // fail in the comparison below, where the cause is harder to see.
        QVERIFY(usages.contains(hint));

        const CliRun run = runCli(arguments);
        QCOMPARE(run.status, kUsage);
        // The whole list is compared, so exactly these three lines may appear, in this order, and
        // an additional warning fails the row.
        QCOMPARE(run.errLines(), (QStringList{line, usages[hint], hint}));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(folderFiles(mOut), before);
        QCOMPARE(readTestFile(setup), setupBytes);
    }

    // ---- setups that cannot be used

    void badSetups_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("arguments");
        // The status is a column because the rows do not all end alike: a setup that cannot be
        // used gives 3, while a sound setup whose output folder is gone gives 4.
        QTest::addColumn<int>("status");
        // The line stderr must hold; empty: the problem openSetupFile reports.
        QTest::addColumn<QString>("line");

        const QStringList run{"run", "SETUP"};
        const QStringList write{"write", "SETUP"};
        QTest::newRow("missing file") << "missing file" << run << kBadSetup << QString();
        QTest::newRow("not JSON") << "not JSON" << write << kBadSetup << QString();
        QTest::newRow("unknown version") << "unknown version" << run << kBadSetup << QString();
        QTest::newRow("value of the wrong kind") << "wrong kind" << write << kBadSetup << QString();
        // The lines are compared as whole lines with the program's own words, down to the
        // spelling. A message changed in the program has to be changed here as well. SETUP and
        // FILTER in them are replaced with the real paths in badSetups.
        QTest::newRow("a range beyond its control's limits")
            << "beyond the limits" << run << kBadSetup
            << "kvbatch-cli: Error: Could not open the setup file \"SETUP\": Phase: To 720 is outside the control's "
               "limits 0 to 360.";
        QTest::newRow("prefix with a line break") << "prefix with a line break" << write << kBadSetup << QString();
        QTest::newRow("filter missing") << "filter missing" << run << kBadSetup << QString();
        QTest::newRow("filter not loadable") << "filter not loadable" << write << kBadSetup << QString();
        QTest::newRow("filter changed")
            << "filter changed" << write << kBadSetup
            << "kvbatch-cli: Error: The filter FILTER has changed since the setup SETUP was saved "
               "(--allow-changed-filter uses it as it is now).";
        QTest::newRow("no tool") << "no tool" << run << kBadSetup << "kvbatch-cli: Error: No Batch render tool choosen";
        QTest::newRow("no output folder")
            << "no output folder" << write << kBadSetup << "kvbatch-cli: Error: No output directory choosen";
        QTest::newRow("no filter") << "no filter" << run << kBadSetup << "kvbatch-cli: Error: No filter choosen";
        // The setup opens well here; what fails is creating files in the folder it names. That
        // makes it a write failure and not a bad setup.
        QTest::newRow("output folder missing") << "output folder missing" << run << kWriteFailed
                                               << "kvbatch-cli: Error: Failed to create files in out directory";
    }

    void badSetups()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, line);

        const QString setup = makeSetup(kind);
        const QByteArray setupBytes = readTestFile(setup);
        // Rows without a line take the text from openSetupFile called in this process. This ties
        // the program's message to the library's, title and text joined by one space, without
        // repeating the wording in the table.
        if (line.isEmpty()) {
            const OpenedSetup opened = openSetupFile(setup);
            QVERIFY(opened.error);
            line = "kvbatch-cli: " + opened.error->title + ' ' + opened.error->message;
        }
        line.replace("FILTER", mFilter).replace("SETUP", setup);
        arguments.replaceInStrings(QRegularExpression("^SETUP$"), setup);

        const CliRun run = runCli(arguments);
        QCOMPARE(run.status, status);
        // The line only has to be among those printed, so further lines around it are allowed,
        // unlike in usageErrors. The output of the program is shown when it is not found.
        QVERIFY2(run.errLines().contains(line), run.err.constData());
        QVERIFY(run.out.isEmpty());
        QVERIFY(folderFiles(mOut).isEmpty());
        QCOMPARE(readTestFile(setup), setupBytes);
    }

    // The way past the two refusals a user can overrule or need not meet.
    void refusalsOverruled_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("options");
        // Besides the ones for the controls the filter no longer has.
        QTest::addColumn<QStringList>("warnings");

        // FILTER is replaced with the path in the test itself, since the filter copy does not
        // exist yet when the table is filled.
        const QString changed = "kvbatch-cli: warning: the filter FILTER has changed since the setup was saved";
        QTest::newRow("changed filter allowed")
            << "filter changed" << QStringList{"--allow-changed-filter"} << QStringList{changed};
        QTest::newRow("a varied control gone")
            << "control renamed" << QStringList{"--allow-changed-filter"} << QStringList{changed};
        QTest::newRow("writing needs no tool") << "no tool" << QStringList{} << QStringList{};
    }

    void refusalsOverruled()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, options);
        QFETCH(QStringList, warnings);

        const QString setup = makeSetup(kind);
        const OpenedSetup opened = openSetupFile(setup);
        QVERIFY(!opened.error);
        // Makes sure that the row tests what it says. Without a missing control the expected
        // warnings would shrink to the changed filter alone, and the case would be the same as the
        // row before it.
        if (kind == "control renamed")
            QVERIFY(!opened.missingControls.isEmpty());
        // Goes to the front because the program reports the missing controls before the changed
        // filter, and the complete list is compared in order.
        if (!opened.missingControls.isEmpty())
            warnings.prepend("kvbatch-cli: warning: not in the filter any more: " + opened.missingControls.join(", "));
        warnings.replaceInStrings("FILTER", mFilter);

        const CliRun run = runCli(QStringList{"write", setup} + options);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.errLines(), warnings);
        // The batch is whole even where a varied control is gone: one run file for each of the
        // five frames.
        QCOMPARE(runFiles(mOut).size(), 5);
    }

    // ---- write

    void writeIsRepeatable()
    {
        const QString setup = writeSetup(rippleSetup());
        const CliRun first = runCli({"write", setup, "--seed", "42"});
        QCOMPARE(first.status, 0);
        // Standard output holds the control file's path, a line break and nothing more, so a
        // script can take it as it is. Messages belong on standard error.
        QCOMPARE(QString::fromLocal8Bit(first.out), QDir(mOut).filePath(kControlFileName) + '\n');
        const QMap<QString, QByteArray> written = folderFiles(mOut);
        // The complete content of the folder after a write: run files, control file, manifest and
        // the setup kept beside it. No image and no log is among them, because write does not
        // start the tool.
        QCOMPARE(written.keys(),
                 (QStringList{"bth-run-0.kvxml", "bth-run-1.kvxml", "bth-run-2.kvxml", "bth-run-3.kvxml",
                              "bth-run-4.kvxml", kControlFileName, kManifestFileName, kManifestSetupFileName}));

        // The first batch's manifest is in the way: replaced on request.
        QCOMPARE(runCli({"write", setup, "--seed", "42", "--replace"}).status, 0);
        // Equal maps mean equal names and equal bytes, the manifest included, so nothing in these
        // files may depend on the time or on the batch being the second one in the folder.
        QCOMPARE(folderFiles(mOut), written);

        // Another seed gives other values: the comparison above can fail.
        QCOMPARE(runCli({"write", setup, "--seed", "43", "--replace"}).status, 0);
        QCOMPARE(runFiles(mOut).size(), 5);
        // Each run file has to differ, not just one of them. Amplitude and the variation number
        // are both drawn at random, so a file that stayed the same would point to a frame that
        // does not follow the seed.
        for (const QString& name : runFiles(mOut))
            QVERIFY2(readTestFile(QDir(mOut).filePath(name)) != written.value(name), qPrintable(name));
    }

    // The options replace the setup's own for this batch only.
    void writeOptions()
    {
        const QString setup = writeSetup(rippleSetup());
        const QByteArray setupBytes = readTestFile(setup);
        const QString other = folder("other");
        const CliRun run = runCli({"write", setup, "--frames", "3", "--out", other});
        QCOMPARE(run.status, 0);
        QCOMPARE(QString::fromLocal8Bit(run.out), QDir(other).filePath(kControlFileName) + '\n');
        // --frames takes the five of the setup down to three, and --out moves the batch. The
        // checks that follow show that the setup's own folder got nothing and the setup file kept
        // its bytes.
        QCOMPARE(runFiles(other), (QStringList{"bth-run-0.kvxml", "bth-run-1.kvxml", "bth-run-2.kvxml"}));
        QVERIFY(folderFiles(mOut).isEmpty());
        QCOMPARE(readTestFile(setup), setupBytes);
    }

    // ---- N at once

    void chunksAtOnceGiveWhatOneProcessGives_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::addColumn<QStringList>("headings");

        // Five frames shared out: as many chunks as processes, as long as
        // each other, the last one shorter.
        QTest::newRow("two at once") << "2"
                                     << QStringList{"== chunk 0 (frames 0 to 2) ==", "== chunk 1 (frames 3 to 4) =="};
        // The length of a chunk is the frame count divided by the processes, rounded up. 5 by 3
        // gives 2: frames 0 to 1, 2 to 3, and what is left, frame 4. 5 by 2 gives 3: frames 0 to 2
        // and 3 to 4.
        QTest::newRow("three at once")
            << "3"
            << QStringList{"== chunk 0 (frames 0 to 1) ==", "== chunk 1 (frames 2 to 3) ==", "== chunk 2 (frame 4) =="};
        QTest::newRow("one frame each")
            << "5"
            << QStringList{"== chunk 0 (frame 0) ==", "== chunk 1 (frame 1) ==", "== chunk 2 (frame 2) ==",
                           "== chunk 3 (frame 3) ==", "== chunk 4 (frame 4) =="};
    }

    // The same run files, images and manifest as one process makes; the
    // log holds each chunk's output under its heading, in chunk order.
    void chunksAtOnceGiveWhatOneProcessGives()
    {
        QFETCH(QString, jobs);
        QFETCH(QStringList, headings);

        BatchSetup base = rippleSetup();
        // With cleanup on, the run files would be removed after the rendering and there would be
        // nothing left to compare.
        base.cleanup = false;
        const QString setup = writeSetup(base);
        const QString single = folder("single");
        // Both runs get the same seed. Otherwise the random values would differ between them
        // whatever the number of processes.
        QCOMPARE(runCli({"run", setup, "--seed", "4", "--out", single}).status, 0);
        const CliRun run = runCli({"run", setup, "--seed", "4", "--jobs", jobs});
        QCOMPARE(run.status, 0);

        const QMap<QString, QByteArray> files = runFileBytes(mOut);
        QCOMPARE(files.keys(), runFiles(single));
        for (const QString& name : files.keys())
            QCOMPARE(files[name], readTestFile(QDir(single).filePath(name)));
        // Images are numbered from 1 and frames from 0, so img-1 belongs to frame 0 and img-5 to
        // frame 4. The same shift runs through the tests below.
        for (int frame = 1; frame <= 5; ++frame) {
            const QString image = QStringLiteral("img-%1.jpg").arg(frame);
            const QByteArray bytes = readTestFile(QDir(mOut).filePath(image));
            // The check for empty bytes has to be there: two images that are both missing or empty
            // would otherwise count as equal.
            QVERIFY2(!bytes.isEmpty() && bytes == readTestFile(QDir(single).filePath(image)), qPrintable(image));
        }
        QCOMPARE(readTestFile(QDir(mOut).filePath(kManifestFileName)),
                 readTestFile(QDir(single).filePath(kManifestFileName)));
        // A control file per chunk in place of the one.
        QVERIFY(!QFile::exists(controlFilePath(mOut)));
        QCOMPARE(QDir(mOut).entryList({"controlfile-*.xml"}, QDir::Files).size(), headings.size());

        QCOMPARE(chunkHeadings(logFilePath(mOut)), headings);
        const QString log = QString::fromUtf8(readTestFile(logFilePath(mOut)));
        // The tool ends its output with such a line once for each time it is run, so the count
        // tells how many chunk outputs went into the log.
        QCOMPARE(log.count(QStringLiteral("images written")), headings.size());
        // The chunks' own logs are in the batch's now.
        QCOMPARE(QDir(mOut).entryList({"kvbatch_task-*"}), QStringList{});
        // One progress line over the whole batch; the last has no chunk rendering.
        QVERIFY2(run.errLines().contains("5 of 5 frames rendered 100%"), run.err.constData());
        QVERIFY2(!run.err.contains("0 at once"), run.err.constData());
    }

    void failingChunk_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("line");

        // img-3.jpg is frame 2, the first frame of chunk 1, so that chunk leaves no image at all.
        // Chunk 0 gives two and chunk 2 gives one, hence the 3 of 5 in the message.
        QTest::newRow("exit status") << "DEMO_RENDER_TEST_FAIL_IMAGES"
                                     << "kvbatch-cli: chunk 1 (frames 2 to 3) failed: the render tool ended with "
                                        "status 4: demo-render: failing at img-3.jpg as asked";
        QTest::newRow("killed by the system") << "DEMO_RENDER_TEST_KILL_IMAGES"
                                              << "kvbatch-cli: chunk 1 (frames 2 to 3) failed: the render tool was "
                                                 "killed by signal 9: demo-render: killed at img-3.jpg as asked";
    }

    // One chunk fails: the batch ends failed naming its frames, the other
    // chunks' images stay, the manifest says which frames have one, the
    // failed run's log holds every chunk's output, and what a retry needs
    // stays: the failed chunk's files, every chunk's status and log, the
    // record.
    void failingChunk()
    {
        QFETCH(QString, variable);
        QFETCH(QString, line);

        const QString setup = writeSetup(rippleSetup());
        // The variable reaches the tool through the environment the program passes on, so the same
        // setup renders normally as soon as it is left out.
        const CliRun run = runCli({"run", setup, "--jobs", "3"}, {{variable, "img-3.jpg"}});
        QCOMPARE(run.status, kToolFailed);
        const QStringList lines = run.errLines();
        QVERIFY2(lines.contains(line), run.err.constData());
        QVERIFY2(lines.contains("kvbatch-cli: Error: The batch failed in 1 of 3 chunks (3 of 5 images written)"),
                 run.err.constData());
        for (const char* image : {"img-1.jpg", "img-2.jpg", "img-5.jpg"})
            QVERIFY2(QFileInfo(QDir(mOut).filePath(image)).size() > 0, image);
        QVERIFY(!QFile::exists(QDir(mOut).filePath("img-3.jpg")));
        // Frames 2 and 3 are the failed chunk, and frame 4 after them has its image. With a single
        // process the same failure leaves frame 4 without one, as failedRunMarksTheManifest shows.
        QCOMPARE(manifestColumn(QDir(mOut).filePath(kManifestFileName), "has_image"),
                 (QStringList{"yes", "yes", "no", "no", "yes"}));
        // The run files of the chunks that rendered are gone, and those of the failed one stay,
        // because a retry renders from them.
        QCOMPARE(runFiles(mOut), (QStringList{"bth-run-2.kvxml", "bth-run-3.kvxml"}));
        QCOMPARE(QDir(mOut).entryList({"controlfile*"}), QStringList{"controlfile-1.xml"});
        QCOMPARE(QDir(mOut).entryList({"kvbatch_task-*"}),
                 (QStringList{"kvbatch_task-0.log", "kvbatch_task-0.status", "kvbatch_task-1.log",
                              "kvbatch_task-1.status", "kvbatch_task-2.log", "kvbatch_task-2.status"}));
        QCOMPARE(chunkStatus(mOut, 0), 0);
        // A tool ended by a signal is recorded in the way shells do it, as 128 plus the signal:
        // 128 + 9 = 137 for SIGKILL. This tells it apart from a tool that ended by itself with
        // status 4.
        QCOMPARE(chunkStatus(mOut, 1), variable == "DEMO_RENDER_TEST_KILL_IMAGES" ? 128 + SIGKILL : 4);
        QCOMPARE(chunkStatus(mOut, 2), 0);
        QVERIFY(QFile::exists(QDir(mOut).filePath(kClusterBatchFileName)));
        // The output of a failed batch goes to the path from failedLogPath instead, so the usual
        // log name stands for a batch that succeeded.
        QVERIFY(!QFile::exists(logFilePath(mOut)));
        QCOMPARE(
            chunkHeadings(failedLogPath(mOut)),
            (QStringList{"== chunk 0 (frames 0 to 1) ==", "== chunk 1 (frames 2 to 3) ==", "== chunk 2 (frame 4) =="}));
        QVERIFY(lines.contains("kvbatch-cli: The render tool's output is in " + failedLogPath(mOut)));
        QVERIFY(lines.contains("kvbatch-cli: kvbatch-cli retry " + mOut + " renders the failed chunks again"));

        // A new batch in its place leaves nothing of the failed one to retry.
        QCOMPARE(runCli({"run", setup, "--jobs", "3", "--replace"}).status, 0);
        QCOMPARE(QDir(mOut).entryList({"controlfile*", "kvbatch_task-*", "kvbatch_cluster.json"}), QStringList{});
        // With the batch record removed there is nothing a retry could work from, so it is refused
        // before any tool is started.
        QCOMPARE(runCli({"retry", mOut}).status, kBadSetup);
    }

    // retry after a chunk failed renders that chunk's frames alone: the
    // other chunks' images are not written again, a chunk that fails once
    // more can be retried again, and once every chunk has rendered the
    // batch ends as one that never failed: every image, the manifest
    // marked, the whole log, the batch's files gone.
    void retryRendersOnlyTheFailedChunks()
    {
        const QString setup = writeSetup(rippleSetup());
        const CliRun failed = runCli({"run", setup, "--jobs", "3"}, {{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-3.jpg"}});
        QCOMPARE(failed.status, kToolFailed);
        // The images of the chunks that rendered, put in place of what a
        // render would write: a retry that rendered them again would show.
        const QStringList kept{"img-1.jpg", "img-2.jpg", "img-5.jpg"};
        // First made sure that the image was rendered, then overwritten with a short text. An
        // image that is rendered again replaces the text, so the word still being there at the end
        // proves that its chunk was left alone.
        for (const QString& image : kept) {
            QVERIFY(QFileInfo(QDir(mOut).filePath(image)).size() > 0);
            writeTestFile(QDir(mOut).filePath(image), "kept");
        }

        // Nothing runs on after a batch on this computer: nothing to attach to.
        const CliRun attach = runCli({"attach", mOut});
        QCOMPARE(attach.status, kBadSetup);
        QVERIFY2(attach.err.contains("was rendered on this computer, not on a cluster"), attach.err.constData());

        // The retried chunk fails again one frame further.
        const CliRun again = runCli({"retry", mOut}, {{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-4.jpg"}});
        // Frame 2 renders in this attempt and frame 3, img-4.jpg, fails. The images therefore go
        // from 3 to 4 of 5, and has_image for frame 2 turns to yes although its chunk failed
        // again.
        QCOMPARE(again.status, kToolFailed);
        QVERIFY2(again.errLines().contains("kvbatch-cli: chunk 1 (frames 2 to 3) failed: the render tool ended with "
                                           "status 4: demo-render: failing at img-4.jpg as asked"),
                 again.err.constData());
        QVERIFY2(again.errLines().contains("kvbatch-cli: Error: The batch failed in 1 of 3 chunks (4 of 5 images "
                                           "written)"),
                 again.err.constData());
        QCOMPARE(manifestColumn(QDir(mOut).filePath(kManifestFileName), "has_image"),
                 (QStringList{"yes", "yes", "yes", "no", "yes"}));

        const CliRun retried = runCli({"retry", mOut});
        QCOMPARE(retried.status, 0);
        for (const QString& image : kept)
            QCOMPARE(readTestFile(QDir(mOut).filePath(image)), QByteArray("kept"));
        for (const char* image : {"img-3.jpg", "img-4.jpg"})
            QVERIFY2(QFileInfo(QDir(mOut).filePath(image)).size() > 0, image);
        QCOMPARE(manifestColumn(QDir(mOut).filePath(kManifestFileName), "has_image"),
                 (QStringList{"yes", "yes", "yes", "yes", "yes"}));
        // The headings of all three chunks are expected although the last command ran only one.
        // This is why the failed batch had to keep the logs of the chunks that had rendered.
        QCOMPARE(
            chunkHeadings(logFilePath(mOut)),
            (QStringList{"== chunk 0 (frames 0 to 1) ==", "== chunk 1 (frames 2 to 3) ==", "== chunk 2 (frame 4) =="}));
        QCOMPARE(runFiles(mOut), QStringList{});
        QCOMPARE(QDir(mOut).entryList({"controlfile*", "kvbatch_task-*", "kvbatch_cluster.json"}), QStringList{});
    }

    void abortEndsEveryChunk_data()
    {
        QTest::addColumn<bool>("toolIgnoresTerm");
        QTest::newRow("Ctrl+C") << false;
        QTest::newRow("tools ignore SIGTERM: killed after the grace") << true;
    }

    // Ctrl+C while three chunks render: every tool ends, none is left
    // writing into the folder, and the batch's files are cleaned up.
    void abortEndsEveryChunk()
    {
        QFETCH(bool, toolIgnoresTerm);

        const QString setup = writeSetup(rippleSetup());
        // Long enough a pause that no chunk ends before the abort, however
        // slowly a busy machine starts the three tools.
        QMap<QString, QString> environment{{"DEMO_RENDER_TEST_SLEEP_MS", "10000"}};
        if (toolIgnoresTerm)
            environment["DEMO_RENDER_TEST_IGNORE_TERM"] = "1";
        QProcess process;
        process.setProcessEnvironment(cliEnvironment(environment));
        // waitForReadyRead and similar calls follow the current read channel, and the program's
        // messages come on standard error.
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(KVBATCH_CLI), {"run", setup, "--jobs", "3"});
        QVERIFY(process.waitForStarted());
        CliRun run;
        // Every chunk's tool running, each on its own control file.
        QTRY_COMPARE_WITH_TIMEOUT(processesNaming(mOut).size(), 3, kRunTimeoutMs);
        // The signal goes to the program alone. Ctrl+C in a terminal would reach the tools as
        // well, so this is the harder case: the program has to end its tools itself. The wait
        // before it counts the tools and not the program, whose argument is the setup's path and
        // not the output folder.
        QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);

        run = finish(process, run);
        QCOMPARE(run.status, kAborted);
        QCOMPARE(processesNaming(mOut), QStringList{});
        // How many images got finished depends on the moment of the signal, so the number in the
        // message is compared with what is in the folder and not with a fixed one.
        const int images = int(QDir(mOut).entryList({"img-*.jpg"}, QDir::Files).size());
        QVERIFY2(run.errLines().contains(QString("kvbatch-cli: Aborted: %1 of 5 images written").arg(images)),
                 run.err.constData());
        QCOMPARE(runFiles(mOut), QStringList{});
        QCOMPARE(QDir(mOut).entryList({"controlfile*", "kvbatch_task-*"}), QStringList{});
        // The output of all three chunks is kept under their headings even though none of them
        // came to its end.
        QCOMPARE(chunkHeadings(failedLogPath(mOut)).size(), 3);
    }

    // ---- past 9999 frames

    // The six-digit style: --frames up to 999999, the images in a folder
    // per thousand frames, the manifest naming them there and marking them.
    void sixDigitFramesInThousandFrameFolders()
    {
        BatchSetup base = rippleSetup();
        // Style 3 names images with six digits, as in img-000999.jpg. The frame limit follows the
        // style, which is why 1000000 is the first refused count here and 1000 with the fresh
        // setup's style.
        base.suffixStyle = 3;
        const QString setup = writeSetup(base);
        const CliRun beyond = runCli({"run", setup, "--frames", "1000000"});
        QCOMPARE(beyond.status, kUsage);
        QVERIFY2(beyond.errLines().contains(
                     "kvbatch-cli: --frames can be at most 999999 with this setup's file name suffix, not 1000000"),
                 beyond.err.constData());

        // Starting at 998 keeps this quick: frames 998 to 1001 are rendered, four instead of 1002,
        // and they still cross from one folder to the next. Two processes give chunks of two
        // frames.
        const CliRun run = runCli({"run", setup, "--frames", "1002", "--start", "998", "--jobs", "2"},
                                  {{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-001002.jpg"}});
        QCOMPARE(run.status, kToolFailed);
        for (const char* image : {"000/img-000999.jpg", "000/img-001000.jpg", "001/img-001001.jpg"})
            QVERIFY2(QFileInfo(QDir(mOut).filePath(image)).size() > 0, image);
        const QString manifest = QDir(mOut).filePath(kManifestFileName);
        // The folder goes by the frame and not by the number in the name. img-001000 is frame 999
        // and lies in 000; img-001001 is frame 1000 and is the first in 001.
        QCOMPARE(manifestColumn(manifest, "image"),
                 (QStringList{"000/img-000999.jpg", "000/img-001000.jpg", "001/img-001001.jpg", "001/img-001002.jpg"}));
        QCOMPARE(manifestColumn(manifest, "has_image"), (QStringList{"yes", "yes", "yes", "no"}));
        // Chunks are numbered from frame 0 on, not from the first rendered one. With two frames a
        // chunk, the one that starts at frame 1000 has the number 1000 / 2 = 500.
        QVERIFY2(run.errLines().contains("kvbatch-cli: chunk 500 (frames 1000 to 1001) failed: the render tool ended "
                                         "with status 4: demo-render: failing at img-001002.jpg as asked"),
                 run.err.constData());

        // Replaced by a smaller batch: the earlier one's images go from
        // their folders too, so the folder holds no mix of the two.
        QCOMPARE(runCli({"run", setup, "--frames", "3", "--replace"}).status, 0);
        QCOMPARE(QDir(QDir(mOut).filePath("000")).entryList(QDir::Files),
                 (QStringList{"img-000001.jpg", "img-000002.jpg", "img-000003.jpg"}));
        // Listing a folder that does not exist gives an empty list too, so this holds whether the
        // folder was removed or merely emptied.
        QCOMPARE(QDir(QDir(mOut).filePath("001")).entryList(QDir::Files), QStringList{});
        QCOMPARE(manifestColumn(manifest, "image"),
                 (QStringList{"000/img-000001.jpg", "000/img-000002.jpg", "000/img-000003.jpg"}));
    }

    // ---- run

    void runRendersAndCleansUp()
    {
        const QString setup = writeSetup(rippleSetup());
        const QByteArray setupBytes = readTestFile(setup);
        // A pause before each image, so that its progress lines reach
        // kvbatch-cli in reads of their own however busy the machine is.
        const CliRun run = runCli({"run", setup}, {{"DEMO_RENDER_TEST_SLEEP_MS", "100"}});
        QCOMPARE(run.status, 0);
        for (int frame = 1; frame <= 5; ++frame)
            QVERIFY2(QFileInfo(QDir(mOut).filePath(QStringLiteral("img-%1.jpg").arg(frame))).size() > 0,
                     qPrintable(QString::number(frame)));
        // The setup keeps its cleanup on, so after a success the run files and the control file
        // are gone, and what is left are the images, the log and the manifest with its setup.
        QCOMPARE(runFiles(mOut), QStringList{});
        QVERIFY(!QFile::exists(controlFilePath(mOut)));
        QVERIFY(readTestFile(logFilePath(mOut)).contains("5 images written"));
        QVERIFY(QFile::exists(QDir(mOut).filePath(kManifestFileName)));
        QCOMPARE(readTestFile(setup), setupBytes);
        // Which program it starts, said before anything of the tool's; then,
        // not a terminal: the tool's progress lines, one a line as they
        // change, no bar.
        const QStringList lines = run.errLines();
        QCOMPARE(lines.value(0), "kvbatch-cli: starting the render tool " + demoRenderPath());
        QCOMPARE(lines.filter("starting the render tool").size(), 1);
        // At least one progress line has to match from start to end. Which ones appear is left
        // open, because the percentages that are seen depend on how the output arrives.
        QVERIFY2(!lines.filter(QRegularExpression("^Rendering [1-5] of 5: img-[1-5].jpg [0-9]+%$")).isEmpty(),
                 run.err.constData());
        // No two neighbouring lines are equal, which shows that a progress line is printed when it
        // changes and not on each read.
        QVERIFY(std::adjacent_find(lines.begin(), lines.end()) == lines.end());
        // A carriage return would rewrite a line in place, which makes sense on a terminal and
        // spoils a log file. The word "frame" checked below belongs to the terminal's bar, as in
        // "frame 5 of 5".
        QVERIFY(!run.err.contains('\r'));
        QVERIFY(!run.err.contains("frame"));
    }

    // A folder an earlier batch left its images, manifest and log in: the
    // next batch takes none of their names unasked.
    void earlierBatchInTheFolder_data()
    {
        // SETUP stands for the setup's path. The status column separates the refusal from the two
        // ways out of it, and the folder column tells where the batch has to be found.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("secondFolderTaken");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("batchFolder");  // where the batch went; empty: nowhere

        QTest::newRow("write, neither option") << QStringList{"write", "SETUP"} << false << kUsage << QString();
        QTest::newRow("run, neither option") << QStringList{"run", "SETUP"} << false << kUsage << QString();
        QTest::newRow("run --replace") << QStringList{"run", "SETUP", "--replace"} << false << 0 << "";
        QTest::newRow("write --replace") << QStringList{"write", "SETUP", "--replace"} << false << 0 << "";
        QTest::newRow("run --new-folder") << QStringList{"run", "SETUP", "--new-folder"} << false << 0 << "batch-002";
        QTest::newRow("write --new-folder, batch-002 taken")
            << QStringList{"write", "SETUP", "--new-folder"} << true << 0 << "batch-003";
    }

    void earlierBatchInTheFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, secondFolderTaken);
        QFETCH(int, status);
        QFETCH(QString, batchFolder);

        const QString setup = writeSetup(rippleSetup());
        // Eight names: five images, the manifest, its setup and the log. The refusal quotes this
        // number and names the first file, so the list and the message belong together.
        const QStringList earlier{
            "img-1.jpg", "img-2.jpg", "img-3.jpg", "img-4.jpg", "img-5.jpg", kManifestFileName, kManifestSetupFileName,
            kLogFileName};
        for (const QString& name : earlier)
            writeTestFile(QDir(mOut).filePath(name), "of the earlier batch");
        // It is a plain file and not a folder. The name counts as taken all the same, and the
        // batch has to go on to batch-003.
        if (secondFolderTaken)
            writeTestFile(QDir(mOut).filePath("batch-002"), "a file of that name");
        const QMap<QString, QByteArray> before = folderFiles(mOut);
        arguments.replaceInStrings(QRegularExpression("^SETUP$"), setup);

        const CliRun run = runCli(arguments);
        QCOMPARE(run.status, status);
        if (status == kUsage) {
            QCOMPARE(
                run.errLines(),
                (QStringList{"kvbatch-cli: the output folder " + mOut
                                 + " already holds 8 of the files this batch "
                                   "would write (img-1.jpg first): --replace removes them first, --new-folder writes "
                                   "the batch into batch-002 inside it",
                             "Usage: kvbatch-cli " + arguments.first() + " SETUP [options]",
                             "Try 'kvbatch-cli " + arguments.first() + " --help'."}));
            QCOMPARE(folderFiles(mOut), before);
            // The remaining checks are about a batch that was written, and there is none after a
            // refusal.
            return;
        }
        const bool rendered = arguments.first() == "run";
        if (batchFolder.isEmpty()) {
            // Nothing of the earlier batch is left to mix with this one.
            for (const QString& name : earlier) {
                const QByteArray now = readTestFile(QDir(mOut).filePath(name));
                // Both commands write the manifest and its setup, but only run makes images and a
                // log. After write --replace the earlier images and log therefore have to be gone,
                // since nothing new took their place.
                const bool written = name.startsWith("kvbatch_manifest") || rendered;
                QVERIFY2(written ? !now.isEmpty() && now != "of the earlier batch"
                                 : !QFile::exists(QDir(mOut).filePath(name)),
                         qPrintable(name));
            }
            return;
        }
        // The earlier batch stays as it was; this one is whole in its own folder.
        QCOMPARE(folderFiles(mOut), before);
        // The new folder lies inside the output folder, and the comparison above still holds with
        // it there, so that comparison covers the files directly in the folder.
        const QString folder = QDir(mOut).filePath(batchFolder);
        QVERIFY2(run.errLines().contains("kvbatch-cli: the batch goes into " + folder), run.err.constData());
        QVERIFY(QFile::exists(QDir(folder).filePath(kManifestFileName)));
        QCOMPARE(QFile::exists(QDir(folder).filePath("img-5.jpg")), rendered);
        QCOMPARE(QFile::exists(logFilePath(folder)), rendered);
        // The manifest's setup names the folder the batch went into.
        QCOMPARE(readSetupFile(QDir(folder).filePath(kManifestSetupFileName)).setup.outputFolder,
                 std::optional<QString>(folder));
    }

    // The filter or the input image kept in the output folder under a name
    // the batch writes or removes: refused before anything is written, the
    // file byte for byte as it was.
    void batchNeverTakesItsOwnInputs_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("filter");  // the filter's name in the output folder; empty: elsewhere
        QTest::addColumn<QString>("image");   // the input image's, likewise
        QTest::addColumn<QString>("what");

        // Frame 1 has the run file bth-run-1.kvxml, so the filter would be overwritten when the
        // batch is written. The other rows cover the control file and two images by the same
        // thought.
        QTest::newRow("filter as a run file") << "run"
                                              << "bth-run-1.kvxml"
                                              << ""
                                              << "The filter";
        QTest::newRow("filter as the control file") << "write"
                                                    << "controlfile.xml"
                                                    << ""
                                                    << "The filter";
        QTest::newRow("input image as an image") << "run"
                                                 << ""
                                                 << "img-2.jpg"
                                                 << "The input image";
        QTest::newRow("input image, rerendered over") << "rerender"
                                                      << ""
                                                      << "img-4.jpg"
                                                      << "The input image";
    }

    void batchNeverTakesItsOwnInputs()
    {
        QFETCH(QString, command);
        QFETCH(QString, filter);
        QFETCH(QString, image);
        QFETCH(QString, what);

        BatchSetup base = rippleSetup();
        QString input;
        if (!filter.isEmpty()) {
            input = QDir(mOut).filePath(filter);
            QVERIFY(QFile::copy(mFilter, input));
            const LoadedFilter loaded = loadFilter(input);
            base.filterPath = input;
            // The hash has to belong to the copy. With a hash that does not fit, the setup could
            // be refused for a changed filter, and the check this test is about would not be
            // reached.
            base.filterHash = loaded.hash;
        } else {
            input = QDir(mOut).filePath(image);
            // Any bytes do for the input image. The command is refused before a tool would read
            // it, and the test only needs to see that they stay the same.
            writeTestFile(input, readTestFile(examplePath("ripple.kvxml")));
            base.inputImage = input;
        }
        const QByteArray inputBytes = readTestFile(input);
        const QString setup = writeSetup(base);
        QStringList arguments{command, setup};
        if (command == "rerender") {
            // The manifest of an earlier batch, then frame 3, img-4.jpg.
            const QString other = folder("other");
            // The batch goes to another folder first, because writing it into mOut would run into
            // the very refusal that is tested. The manifest is then copied, and a setup that names
            // mOut is put beside it, so that rerender finds an earlier batch there.
            QCOMPARE(runCli({"write", setup, "--out", other}).status, 0);
            QVERIFY(QFile::copy(QDir(other).filePath(kManifestFileName), QDir(mOut).filePath(kManifestFileName)));
            BatchSetup inHere = base;
            writeTestFile(QDir(mOut).filePath(kManifestSetupFileName), setupFileBytes(inHere, mOut));
            arguments = QStringList{"rerender", QDir(mOut).filePath(kManifestFileName), "3"};
        }
        // Taken after the preparation, so that the copied manifest and its setup belong to the
        // expected content.
        const QMap<QString, QByteArray> before = folderFiles(mOut);

        const CliRun run = runCli(arguments);
        QCOMPARE(run.status, kBadSetup);
        QVERIFY2(run.errLines().contains("kvbatch-cli: Error: " + what + ' ' + input
                                         + " is a file this batch would write or remove: keep it in another "
                                           "folder, or choose another output folder."),
                 run.err.constData());
        QCOMPARE(folderFiles(mOut), before);
        QCOMPARE(readTestFile(input), inputBytes);
    }

    // A run that failed part-way: the manifest, written before it, marks
    // which frames have an image.
    void failedRunMarksTheManifest()
    {
        const QString setup = writeSetup(rippleSetup());
        const CliRun run = runCli({"run", setup}, {{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-3.jpg"}});
        QCOMPARE(run.status, kToolFailed);
        const QString manifest = QDir(mOut).filePath(kManifestFileName);
        // A single process renders in order and stops at img-3.jpg, so all frames from 2 on have
        // no image. The image column still names all five files, whether they were made or not.
        QCOMPARE(manifestColumn(manifest, "has_image"), (QStringList{"yes", "yes", "no", "no", "no"}));
        QCOMPARE(manifestColumn(manifest, "image"),
                 (QStringList{"img-1.jpg", "img-2.jpg", "img-3.jpg", "img-4.jpg", "img-5.jpg"}));

        // A batch that succeeds leaves the manifest as it always was.
        QCOMPARE(runCli({"run", setup, "--replace"}).status, 0);
        // The column appears only after a batch that did not finish, so a missing column means
        // that all images are there.
        QVERIFY(!readTestFile(manifest).contains("has_image"));
        QCOMPARE(manifestColumn(manifest, "image").size(), 5);
    }

    // The images are there, but the log the setup asks for is not: not a
    // success.
    void logFileUnwritable()
    {
        const QString setup = writeSetup(rippleSetup());
        // A folder in the place of the log makes opening the log for writing fail. Unlike taking
        // away permissions, this also works when the tests run as root.
        QVERIFY(QDir().mkpath(logFilePath(mOut)));
        const CliRun run = runCli({"run", setup});
        QCOMPARE(run.status, kWriteFailed);
        QVERIFY2(!run.errLines().filter(QRegularExpression("^kvbatch-cli: Error Writing Log: .+")).isEmpty(),
                 run.err.constData());
        // The images are complete and the cleanup is done as after a success. Only the status and
        // the message tell about the missing log.
        QVERIFY(QFile::exists(QDir(mOut).filePath("img-5.jpg")));
        QCOMPARE(runFiles(mOut), QStringList{});
    }

    // --start K: frames K on, with the values the whole batch gives them.
    void runFromALaterFrame()
    {
        BatchSetup base = rippleSetup();
        base.cleanup = false;
        const QString setup = writeSetup(base);
        const QString whole = folder("whole");
        // The whole batch with the same seed, as the measure for the frames rendered later on
        // their own.
        QCOMPARE(runCli({"write", setup, "--seed", "9", "--out", whole}).status, 0);

        const CliRun run = runCli({"run", setup, "--seed", "9", "--start", "3"});
        QCOMPARE(run.status, 0);
        const QMap<QString, QByteArray> rerun = runFileBytes(mOut);
        QCOMPARE(rerun.keys(), (QStringList{"bth-run-3.kvxml", "bth-run-4.kvxml"}));
        // Equal bytes show that leaving out frames 0 to 2 does not shift the values of frames 3
        // and 4: they get what they get in the whole batch and not the first values of a new one.
        for (const QString& name : rerun.keys())
            QCOMPARE(rerun[name], readTestFile(QDir(whole).filePath(name)));
        QVERIFY(QFile::exists(QDir(mOut).filePath("img-4.jpg")));
        QVERIFY(QFile::exists(QDir(mOut).filePath("img-5.jpg")));
        QVERIFY(!QFile::exists(QDir(mOut).filePath("img-3.jpg")));
    }

    void toolFailures_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("line");

        // The empty tool column keeps the setup's demo-render. An empty string serves as a mark in
        // toolFailures for a tool that did run, which decides whether a failed log is expected.
        QTest::newRow("exit status") << "DEMO_RENDER_TEST_EXIT"
                                     << "3" << QString()
                                     << "kvbatch-cli: Error: The render tool ended with status 3: "
                                        "demo-render: exiting with status 3 as asked";
        QTest::newRow("killed") << "DEMO_RENDER_TEST_SIGNAL"
                                << "9" << QString() << "kvbatch-cli: Error: The render tool ended with status 9";
        // The line ends after the colon because the reason that follows comes from the system.
        // toolFailures therefore compares only the start of the line.
        QTest::newRow("cannot start")
            << QString() << QString() << "/nonexistent/render-tool"
            << "kvbatch-cli: Error: Could not start the render tool /nonexistent/render-tool: ";
    }

    // Status 5, and the batch files cleaned up as after any other end.
    void toolFailures()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, tool);
        QFETCH(QString, line);

        const QString setup = writeSetup(rippleSetup());
        QStringList arguments{"run", setup};
        if (!tool.isEmpty())
            arguments << "--tool" << tool;
        QMap<QString, QString> environment;
        if (!variable.isEmpty())
            environment[variable] = value;

        const CliRun run = runCli(arguments, environment);
        QCOMPARE(run.status, kToolFailed);
        const QStringList lines = run.errLines();
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(line); }),
                 run.err.constData());
        QCOMPARE(runFiles(mOut), QStringList{});
        QVERIFY(!QFile::exists(controlFilePath(mOut)));
        QVERIFY(!QFile::exists(logFilePath(mOut)));
        // A tool that ran and failed leaves what it said, and the line says where.
        const QString failedLog = QDir(mOut).filePath(kFailedLogFileName);
        // A tool that never started has said nothing, so neither the file nor the line that points
        // to it may appear. The two checks go together: the line is printed exactly when the file
        // is there.
        QCOMPARE(QFile::exists(failedLog), tool.isEmpty());
        QCOMPARE(lines.contains("kvbatch-cli: The render tool's output is in " + failedLog), tool.isEmpty());
        if (tool.isEmpty())
            QVERIFY(readTestFile(failedLog).contains("as asked"));
    }

    void abortBySignal_data()
    {
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<bool>("toolIgnoresTerm");

        QTest::newRow("Ctrl+C") << QList<int>{SIGINT} << false;
        QTest::newRow("SIGTERM") << QList<int>{SIGTERM} << false;
        QTest::newRow("tool ignores SIGTERM: killed after the grace") << QList<int>{SIGINT} << true;
        QTest::newRow("second Ctrl+C kills") << QList<int>{SIGINT, SIGINT} << true;
    }

    // A slow run stopped while the tool renders: the aborted status, and no
    // run file or control file left.
    void abortBySignal()
    {
        QFETCH(QList<int>, sent);
        QFETCH(bool, toolIgnoresTerm);

        const QString setup = writeSetup(rippleSetup());
        // With a pause of 1.5 seconds before each image the whole run takes over seven seconds, so
        // the signal sent after the first progress line finds the tool still at work.
        QMap<QString, QString> environment{{"DEMO_RENDER_TEST_SLEEP_MS", "1500"}};
        if (toolIgnoresTerm)
            environment["DEMO_RENDER_TEST_IGNORE_TERM"] = "1";
        QProcess process;
        process.setProcessEnvironment(cliEnvironment(environment));
        // The loop below waits on this channel. On standard output, the default, it would wait in
        // vain for the progress lines.
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(KVBATCH_CLI), {"run", setup});
        QVERIFY(process.waitForStarted());

        // The first progress line: the tool is running.
        CliRun run;
        // Collects what arrives until the word shows up. The loop also ends when the wait times
        // out or the program is gone, and the check after it turns that into a failure with the
        // output shown.
        while (!run.err.contains("Rendering") && process.waitForReadyRead(kRunTimeoutMs))
            run.err += process.readAllStandardError();
        QVERIFY2(run.err.contains("Rendering"), run.err.constData());
        // Shows that the control file was there during the run, so its absence at the end is the
        // work of the cleanup.
        QVERIFY(QFile::exists(controlFilePath(mOut)));
        for (const int signal : sent)
            QCOMPARE(::kill(pid_t(process.processId()), signal), 0);

        // What the loop has read is handed over, because those lines cannot be read a second time.
        run = finish(process, run);
        QCOMPARE(run.status, kAborted);
        // How far it got, counted from the images there.
        const int images = int(QDir(mOut).entryList({"img-*.jpg"}, QDir::Files).size());
        QVERIFY2(run.errLines().contains(QString("kvbatch-cli: Aborted: %1 of 5 images written").arg(images)),
                 run.err.constData());
        QCOMPARE(runFiles(mOut), QStringList{});
        QVERIFY(!QFile::exists(controlFilePath(mOut)));
        QVERIFY(!QFile::exists(logFilePath(mOut)));
        const QString failedLog = QDir(mOut).filePath(kFailedLogFileName);
        // The failed log holds the tool's own words up to the abort, the progress line that was
        // seen above among them.
        QVERIFY(readTestFile(failedLog).contains("Rendering"));
        QVERIFY2(run.errLines().contains("kvbatch-cli: The render tool's output is in " + failedLog),
                 run.err.constData());
    }

    // On a terminal: one line rewritten in place, not the tool's lines.
    void progressOnATerminal()
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling one of the test, and
        // O_CLOEXEC keeps the program from inheriting this end of it.
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(master >= 0);
        // The other end can be opened only after it has been granted and unlocked, so this order
        // is fixed.
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(slave >= 0);
        // Makes a read without data return at once with -1. The drain loop relies on it; otherwise
        // it would block there and never look whether the program has ended.
        fcntl(master, F_SETFL, O_NONBLOCK);

        const QString setup = writeSetup(rippleSetup());
        QProcess process;
        // Runs in the child between fork and exec, where dup2 is among the few calls that are
        // allowed. It puts the terminal in place of the pipe on standard error, and the copy it
        // makes stays open across exec although the original descriptor is marked to close.
        process.setChildProcessModifier([slave] { dup2(slave, STDERR_FILENO); });
        process.start(QStringLiteral(KVBATCH_CLI), {"run", setup});
        ::close(slave);
        // Read while it runs: a full terminal buffer would stop the program.
        QByteArray terminal;
        const auto drain = [&] {
            char buffer[4096];
            ssize_t count = 0;
            // Ends at the first read that gives nothing: no data at the moment, or the far side
            // closed after the program has ended.
            while ((count = ::read(master, buffer, sizeof buffer)) > 0)
                terminal.append(buffer, count);
        };
        // Waits in steps of 50 milliseconds and empties the terminal between them. The drain after
        // the loop takes what was written since the last step.
        while (!process.waitForFinished(50))
            drain();
        drain();
        ::close(master);

        QCOMPARE(process.exitCode(), 0);
        // A carriage return followed by the bar's opening bracket is the mark of a line that is
        // drawn over the previous one.
        QVERIFY2(terminal.contains("\r["), terminal.constData());
        QVERIFY2(terminal.contains("frame 5 of 5 100%"), terminal.constData());
        QVERIFY(terminal.contains("ETA"));
        QVERIFY(!terminal.contains("Rendering"));
        // The last line is closed, so that a shell's prompt starts on a line of its own.
        QVERIFY(terminal.endsWith('\n'));
    }

    // ---- the running values

    void saveState_data()
    {
        QTest::addColumn<bool>("saveState");
        QTest::newRow("--save-state") << true;
        QTest::newRow("without it") << false;
    }

    void saveState()
    {
        QFETCH(bool, saveState);

        BatchSetup base = rippleSetup();
        // Three frames give a step of 360 / 3 = 120 with values that are easy to follow: 120, 240,
        // 360.
        base.frameCount = 3;
        const QString setup = writeSetup(base);
        const QByteArray before = readTestFile(setup);
        QStringList arguments{"run", setup};
        if (saveState)
            arguments << "--save-state";
        QCOMPARE(runCli(arguments).status, 0);
        const QStringList firstPhases = manifestColumn(QDir(mOut).filePath(kManifestFileName), "Phase");
        QCOMPARE(firstPhases, (QStringList{"120.000", "240.000", "360.000"}));

        if (!saveState) {
            QCOMPARE(readTestFile(setup), before);
        } else {
            StoredSetup stored = readSetupFile(setup);
            QVERIFY(!stored.error);
            const ControlRecord* phase = findRecord(stored.setup.records, "phase");
            QVERIFY(phase);
            // What is saved is the value of the last frame, and the next batch takes its first
            // step from there.
            QCOMPARE(toDouble(phase->startValue), 360.0);
        }
        // The next batch goes on from where the sweep stood only when it was saved.
        const QString next = folder("next");
        QCOMPARE(runCli({"write", setup, "--out", next}).status, 0);
        const QStringList nextPhases = manifestColumn(QDir(next).filePath(kManifestFileName), "Phase");
        // From the saved 360 the next step leaves the range and the sweep begins again at 0.
        // Without the saved state the setup still says 0, and the first frame gets 120 as before.
        QCOMPARE(nextPhases.value(0), saveState ? QStringLiteral("0.000") : firstPhases.value(0));
    }

    // A setup whose rows take a List and a Spread renders from the command
    // line; --start and rerender give those frames the values the whole
    // batch gave them, and --save-state keeps where the list stopped.
    void listAndSpreadFromTheCommandLine()
    {
        BatchSetup base = rippleSetup();
        base.cleanup = false;
        ControlRecord* amplitude = findRecord(base.records, QStringLiteral("amplitude"));
        ControlRecord* phase = findRecord(base.records, QStringLiteral("phase"));
        QVERIFY(amplitude && phase);
        // Spread divides the range into as many parts as there are frames and gives each part one
        // value; List takes the values in the order they are written.
        amplitude->popState = Spread;
        phase->popState = List;
        phase->listText = QStringLiteral("0, 90, 180");
        const QString setup = writeSetup(base);
        const QString whole = folder("whole");
        QCOMPARE(runCli({"run", setup, "--seed", "9", "--out", whole, "--save-state"}).status, 0);
        QVERIFY(QFile::exists(QDir(whole).filePath("img-5.jpg")));

        const QString manifest = QDir(whole).filePath(kManifestFileName);
        // Five frames over three values go through the list once and begin again: 0, 90, 180, 0,
        // 90.
        QCOMPARE(manifestColumn(manifest, "Phase"), (QStringList{"0.000", "90.000", "180.000", "0.000", "90.000"}));
        // Amplitude runs from 0 to 1, so value times 5, cut to a whole number, tells which fifth
        // it lies in: 0.437 gives 2.185 and so 2. Sorted, the five frames have to give 0 to 4, one
        // value in each fifth, in whatever order they were drawn.
        QList<int> fifths;
        for (const QString& text : manifestColumn(manifest, "Amplitude"))
            fifths << int(text.toDouble() * 5);
        std::sort(fifths.begin(), fifths.end());
        QCOMPARE(fifths, (QList<int>{0, 1, 2, 3, 4}));

        StoredSetup stored = readSetupFile(setup);
        QVERIFY(!stored.error);
        const ControlRecord* saved = findRecord(stored.setup.records, "phase");
        QVERIFY(saved);
        QCOMPARE(saved->popState, int32_t(List));
        QCOMPARE(saved->listText, phase->listText);
        // For a List row the running value is a position in the list and not a value. Five frames
        // over three entries stop at 5 mod 3 = 2, the entry 180.
        QCOMPARE(toDouble(saved->startValue), 2.0);

        // The saved setup goes on through the list at 180; frames from the
        // third on, and a frame made again, are the whole batch's.
        writeSetup(base);
        const CliRun start = runCli({"run", setup, "--seed", "9", "--start", "3"});
        QCOMPARE(start.status, 0);
        const QMap<QString, QByteArray> later = runFileBytes(mOut);
        QCOMPARE(later.keys(), (QStringList{"bth-run-3.kvxml", "bth-run-4.kvxml"}));
        for (const QString& name : later.keys())
            QCOMPARE(later[name], readTestFile(QDir(whole).filePath(name)));
        const QString again = folder("again");
        QCOMPARE(runCli({"rerender", manifest, "1", "--out", again}).status, 0);
        // One frame made alone from the manifest has to have the same bytes as in the batch,
        // although its Spread value depends on how the whole batch was divided.
        QCOMPARE(runFileBytes(again).value("bth-run-1.kvxml"), readTestFile(QDir(whole).filePath("bth-run-1.kvxml")));
    }

    // Grid rows make every combination, the first slowest, whatever frame
    // count the setup holds; --frames cannot change that, and a grid past
    // the suffix's limit is refused with its numbers.
    void gridFromTheCommandLine()
    {
        BatchSetup base = rippleSetup();
        base.cleanup = false;
        ControlRecord* amplitude = findRecord(base.records, QStringLiteral("amplitude"));
        ControlRecord* invert = findRecord(base.records, QStringLiteral("invert"));
        QVERIFY(amplitude && invert);
        amplitude->popState = Grid;
        // Three steps from 0 to 1 include both ends: 0, 0.5 and 1. The check box has two values,
        // so the grid has 3 x 2 = 6 frames, and the five frames the setup holds do not count.
        amplitude->gridSteps = 3;
        invert->active = 1;
        invert->popState = Grid;
        const QString setup = writeSetup(base);
        QCOMPARE(runCli({"write", setup, "--seed", "4"}).status, 0);
        const QString manifest = QDir(mOut).filePath(kManifestFileName);
        QCOMPARE(manifestColumn(manifest, "Amplitude"),
                 (QStringList{"0.000", "0.000", "0.500", "0.500", "1.000", "1.000"}));
        // The row that comes later changes fastest: Invert switches with each frame while
        // Amplitude stays for two.
        QCOMPARE(manifestColumn(manifest, "Invert"), (QStringList{"false", "true", "false", "true", "false", "true"}));
        // The Sweep of Phase goes on beside the grid, one step a frame of six.
        QCOMPARE(manifestColumn(manifest, "Phase"),
                 (QStringList{"60.000", "120.000", "180.000", "240.000", "300.000", "360.000"}));

        const QMap<QString, QByteArray> before = folderFiles(mOut);
        const CliRun frames = runCli({"write", setup, "--frames", "4", "--replace"});
        QCOMPARE(frames.status, kUsage);
        // A usage error, because the option contradicts the setup. The six frames are named so
        // that the user sees where the count comes from.
        QCOMPARE(frames.errLines().value(0),
                 QStringLiteral("kvbatch-cli: --frames cannot be given: the setup's Grid rows make its 6 frames, every "
                                "combination of them"));
        QCOMPARE(folderFiles(mOut), before);

        // The pointer still leads into base, whose rows were not resized since. 13 steps times the
        // 2 of Invert make 26 frames, one more than the 25 that the letter suffix can name. The
        // frame count is set to 25 so that the setup's own number is within the limit and only the
        // grid goes past it.
        amplitude->gridSteps = 13;
        base.suffixStyle = 2;
        base.frameCount = 25;
        const CliRun tooMany = runCli({"write", writeSetup(base), "--replace"});
        QCOMPARE(tooMany.status, kBadSetup);
        QCOMPARE(tooMany.errLines(),
                 (QStringList{"kvbatch-cli: Error: The grid of Amplitude (13) × Invert (2) makes 26 "
                              "frames, more than the 25 the suffix \"-a\" can name."}));
        QCOMPARE(folderFiles(mOut), before);
    }

    // ---- the next batch from the marks of this one

    // A batch of the ripple setup written into mOut with seed 1, frame 2
    // picked, frame 4 given 3 stars, frame 0 rejected. Its manifest.
    QString markedBatch()
    {
        // Although it stands among the private slots, QtTest does not run this as a test, since it
        // takes only slots that return nothing. An empty path tells the caller that a step failed,
        // and each caller checks for it.
        BatchSetup setup = rippleSetup();
        if (runCli({"write", writeSetup(setup), "--seed", "1"}).status != 0)
            return {};
        // Marks are keyed by frame, each with a flag and a number of stars. One frame is picked,
        // one has stars alone and one is rejected, so a proposal that mixed these up would name
        // other parents than frame 2.
        FrameMarks marks;
        marks.insert(2, FrameMark{PickFlag::Picked, 0});
        marks.insert(4, FrameMark{PickFlag::None, 3});
        marks.insert(0, FrameMark{PickFlag::Rejected, 0});
        if (!writePicksFile(QDir(mOut).filePath(kPicksFileName), marks, nullptr))
            return {};
        return QDir(mOut).filePath(kManifestFileName);
    }

    // Suggest and Evolve give List rows of the proposed values that a batch
    // renders as they stand, reproducibly from the seed, byte for byte as
    // the core's proposedSetupFile (which the gallery calls) gives them.
    void suggestWritesTheNextBatch_data()
    {
        QTest::addColumn<bool>("evolve");
        QTest::newRow("suggest") << false;
        QTest::newRow("evolve") << true;
    }
    void suggestWritesTheNextBatch()
    {
        QFETCH(bool, evolve);
        const QString manifest = markedBatch();
        QVERIFY(!manifest.isEmpty());
        // The seed's value stands at index 5 of this list, and the test changes it there further
        // down. An argument put in before it would move it.
        QStringList arguments{"suggest", manifest, "--frames", "6", "--seed", "7"};
        if (evolve)
            arguments << "--evolve";
        const QString first = mDir->filePath("next.kvbatch");
        const CliRun run = runCli(arguments + QStringList{"-o", first});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.errLines(),
                 QStringList{QStringLiteral("kvbatch-cli: 6 frames from 1 batches, seed 7: %1").arg(first)});

        const QString second = mDir->filePath("again.kvbatch");
        QCOMPARE(runCli(arguments + QStringList{"-o", second}).status, 0);
        QCOMPARE(readTestFile(second), readTestFile(first));
        // The generator gets another seed than the 7 of the command on purpose. The result has to
        // follow the 7 alone, and the state compared below shows that not one number was taken
        // from this generator.
        RandomSource random(99);
        NextBatchOptions options;
        options.frames = 6;
        options.evolve = evolve;
        // The folder is the one the setup file is written to, because paths in it may be relative.
        // Another folder here could change the bytes although the proposal is the same.
        const ProposedSetupFile inProcess = proposedSetupFile({manifest}, options, 7, mDir->path(), random);
        QVERIFY(!inProcess.next.error);
        QCOMPARE(inProcess.bytes, readTestFile(first));
        // The caller's generator is where it was.
        QCOMPARE(random.state(), (RandomState{99, 0}));
        arguments[5] = "8";
        QCOMPARE(runCli(arguments + QStringList{"-o", mDir->filePath("other.kvbatch")}).status, 0);
        // A different seed has to give a different file; otherwise the equal bytes above would
        // prove nothing.
        QVERIFY(readTestFile(mDir->filePath("other.kvbatch")) != readTestFile(first));

        const OpenedSetup opened = openSetupFile(first);
        QVERIFY(!opened.error);
        const BatchSetup& next = opened.setup;
        QCOMPARE(next.frameCount, 6);
        const QStringList frameVariations = manifestColumn(manifest, "Variations");
        const QStringList phases = manifestColumn(manifest, "Phase");
        QCOMPARE(next.parents.size(), size_t(1));
        QCOMPARE(next.parents[0].manifest, QFileInfo(manifest).absoluteFilePath());
        // Evolve breeds from the picked frame; Suggest takes the best
        // frames' variation numbers, and the pick is the best.
        QCOMPARE(next.parents[0].frames, std::vector<int32_t>{2});

        // The setup renders the proposed values as they stand.
        const QString out = folder("next");
        // The proposal is written as an ordinary batch, with no seed given. As its rows are lists,
        // the values must not depend on the seed, and that is what the comparison with the
        // manifest checks.
        QCOMPARE(runCli({"write", first, "--out", out}).status, 0);
        const QString nextManifest = QDir(out).filePath(kManifestFileName);
        std::vector<ControlRecord> records = next.records;
        for (const char* row : {"amplitude", "phase"}) {
            const ControlRecord* record = findRecord(records, row);
            QVERIFY(record);
            QCOMPARE(record->popState, int32_t(List));
            const ValueList values = readValueList(record->listText, record->controlType);
            QCOMPARE(values.values.size(), size_t(6));
            QStringList texts;
            // The manifest shows three decimals, so the listed values are brought to the same form
            // before they are compared.
            for (const double value : values.values)
                texts << QString::number(value, 'f', 3);
            QCOMPARE(manifestColumn(nextManifest, record->controlName.value_or(row)), texts);
        }
        // All six frames take the variation number that frame 2 had in the marked batch.
        QCOMPARE(manifestColumn(nextManifest, "Variations"), QStringList(6, frameVariations[2]));
        if (evolve) {
            // One parent: each value a floor's step or so from its own.
            for (const QString& phase : manifestColumn(nextManifest, "Phase"))
                QVERIFY2(std::abs(phase.toDouble() - phases[2].toDouble()) < 5 * 0.05 * 360, qPrintable(phase));
        }
        // The new batch's kept setup names where it came from.
        const StoredSetup kept = readSetupFile(QDir(out).filePath(kManifestSetupFileName));
        QVERIFY(!kept.error);
        // The parents survive the way from the proposal into the batch's own kept setup. The next
        // test depends on that to get from a batch back to the one before it.
        QCOMPARE(kept.setup.parents, next.parents);
    }

    // A batch without marks of its own learns from the batch it came from.
    void suggestFollowsTheParents()
    {
        const QString manifest = markedBatch();
        QVERIFY(!manifest.isEmpty());
        const QString child = mDir->filePath("child.kvbatch");
        // Its frames all get variation number 77; their children breed from
        // the picked frame of the first batch, and take its number.
        QCOMPARE(runCli({"suggest", manifest, "--evolve", "--seed", "3", "--variation", "77", "-o", child}).status, 0);
        const QString out = folder("child");
        // This batch gets no picks file, which is what sends the next proposal further back to its
        // parent.
        QCOMPARE(runCli({"write", child, "--out", out}).status, 0);
        const QString grandchild = mDir->filePath("grandchild.kvbatch");
        QCOMPARE(runCli({"suggest", QDir(out).filePath(kManifestFileName), "--evolve", "--seed", "3", "-o", grandchild})
                     .status,
                 0);
        const StoredSetup stored = readSetupFile(grandchild);
        QVERIFY(!stored.error);
        // The parent is the first batch with its frame 2, not the unmarked child that was given on
        // the command line.
        QCOMPARE(stored.setup.parents,
                 (std::vector<ParentBatch>{{QFileInfo(manifest).absoluteFilePath(), std::vector<int32_t>{2}}}));
        // Its frames take the variation number of that frame of the first batch.
        std::vector<ControlRecord> records = stored.setup.records;
        const ControlRecord* variations = findRecord(records, kVariationsId);
        QVERIFY(variations);
        QCOMPARE(variations->popState, int32_t(List));
        // Ten entries, because without --frames the proposal is expected to have ten frames and
        // not the five of the earlier batch. The number has to come from the first batch, where 77
        // would mean that it was taken from the child.
        QCOMPARE(readValueList(variations->listText, Variation).values,
                 std::vector<double>(10, manifestColumn(manifest, "Variations")[2].toDouble()));
    }

    void suggestRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("evolve without marks")
            << "unmarked" << kBadSetup
            << "kvbatch-cli: Error: Evolve needs parents: pick frames, or give them stars, first.";
        // The empty line means that only the status is checked, since the message holds a path.
        QTest::newRow("no such manifest") << "missing" << kBadSetup << "";
        QTest::newRow("frames past the suffix's limit")
            << "frames" << kUsage
            << "kvbatch-cli: --frames can be at most 999 with this setup's file name suffix, not 1000";
    }
    void suggestRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, line);
        QString manifest = markedBatch();
        QVERIFY(!manifest.isEmpty());
        // A setup already at -o is replaced only by a whole new one.
        const QString out = mDir->filePath("out.kvbatch");
        QStringList arguments{"suggest", manifest, "-o", out};
        // Puts a file in the way before the command runs. Its text being the same at the end shows
        // that a refused suggest does not touch the file named with -o.
        writeTestFile(out, "mine");
        if (kind == "unmarked") {
            QVERIFY(QFile::remove(QDir(mOut).filePath(kPicksFileName)));
            arguments << "--evolve";
        }
        if (kind == "missing")
            arguments[1] = mDir->filePath("nowhere/kvbatch_manifest.csv");
        if (kind == "frames")
            arguments << "--frames"
                      << "1000";
        const CliRun run = runCli(arguments);
        QCOMPARE(run.status, status);
        if (!line.isEmpty())
            QCOMPARE(run.errLines().value(0), QString(line).replace("OUT", out));
        // Nothing written over.
        QCOMPARE(readTestFile(out), QByteArray("mine"));
    }

    // ---- making frames again

    void rerenderIsByteIdentical_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<QString>("size");

        QTest::newRow("into the batch's folder") << false << QString();
        QTest::newRow("into another folder") << true << QString();
        QTest::newRow("at another size") << true << "40x30";
    }

    void rerenderIsByteIdentical()
    {
        QFETCH(bool, elsewhere);
        QFETCH(QString, size);

        BatchSetup base = rippleSetup();
        base.cleanup = false;
        const QString setup = writeSetup(base);
        QCOMPARE(runCli({"write", setup, "--seed", "77"}).status, 0);
        const QMap<QString, QByteArray> original = folderFiles(mOut);

        const QString target = elsewhere ? folder("again") : mOut;
        // The frames are out of order and 3 is given twice on purpose. Each frame has to be made
        // once, which the two tasks counted in the control file confirm.
        QStringList arguments{"rerender", QDir(mOut).filePath(kManifestFileName), "3", "1", "3"};
        if (elsewhere)
            arguments << "--out" << target;
        if (!size.isEmpty())
            arguments << "--size" << size;
        const CliRun run = runCli(arguments);
        QCOMPARE(run.status, 0);

        const QMap<QString, QByteArray> again = runFileBytes(target);
        // In the batch's own folder the other frames' run files are still there from the write, so
        // all five are expected. In a new folder only the two asked for may appear.
        QCOMPARE(again.keys(),
                 elsewhere ? (QStringList{"bth-run-1.kvxml", "bth-run-3.kvxml"}) : original.keys().filter("bth-run-"));
        for (const QString& name : again.keys())
            QCOMPARE(again[name], original[name]);
        // At another size the images go beside the frames' own.
        const QString tag = size.isEmpty() ? QString() : "@" + size;
        QVERIFY(QFile::exists(QDir(target).filePath("img-2" + tag + ".jpg")));
        QVERIFY(QFile::exists(QDir(target).filePath("img-4" + tag + ".jpg")));
        QVERIFY(!QFile::exists(QDir(target).filePath("img-1" + tag + ".jpg")));
        const QByteArray control = readTestFile(controlFilePath(target));
        QCOMPARE(control.count("<Task>"), 2);
        if (!size.isEmpty())
            QVERIFY2(control.contains("width=\"40\" height=\"30\""), control.constData());
        // The batch's manifest stays as it was, and none is written elsewhere.
        QCOMPARE(readTestFile(QDir(mOut).filePath(kManifestFileName)), original[kManifestFileName]);
        QCOMPARE(readTestFile(QDir(mOut).filePath(kManifestSetupFileName)), original[kManifestSetupFileName]);
        if (elsewhere)
            QVERIFY(!QFile::exists(QDir(target).filePath(kManifestFileName)));
    }

    // The setup beside the manifest is opened as run opens its own: a filter
    // edited since the batch is refused, naming that setup, unless allowed.
    void rerenderOfAChangedFilter_data()
    {
        QTest::addColumn<bool>("allowed");

        QTest::newRow("refused") << false;
        QTest::newRow("allowed") << true;
    }

    void rerenderOfAChangedFilter()
    {
        QFETCH(bool, allowed);

        const QString setup = writeSetup(rippleSetup());
        QCOMPARE(runCli({"write", setup, "--seed", "5"}).status, 0);
        const QMap<QString, QByteArray> before = folderFiles(mOut);
        // The change comes after the batch was written, so the setup kept beside the manifest
        // holds the hash of the earlier filter.
        writeTestFile(mFilter, readTestFile(mFilter) + "<!-- edited -->\n");

        QStringList arguments{"rerender", QDir(mOut).filePath(kManifestFileName), "2"};
        if (allowed)
            arguments << "--allow-changed-filter";
        const CliRun run = runCli(arguments);
        if (!allowed) {
            QCOMPARE(run.status, kBadSetup);
            // The message names the setup beside the manifest and not the one the user wrote the
            // batch from, because the former is what rerender opens.
            QVERIFY2(run.errLines().contains("kvbatch-cli: Error: The filter " + mFilter
                                             + " has changed since the setup "
                                             + QDir(mOut).filePath(kManifestSetupFileName)
                                             + " was saved (--allow-changed-filter uses it as it is now)."),
                     run.err.constData());
            QCOMPARE(folderFiles(mOut), before);
            return;
        }
        QCOMPARE(run.status, 0);
        QVERIFY2(run.errLines().contains("kvbatch-cli: warning: the filter " + mFilter
                                         + " has changed since the setup was saved"),
                 run.err.constData());
        QVERIFY(QFile::exists(QDir(mOut).filePath("img-3.jpg")));
        QVERIFY(!QFile::exists(QDir(mOut).filePath("img-2.jpg")));
    }

    // The random state the manifest's setup records makes the batch again:
    // a clock-seeded batch from its seed, and a batch that started after
    // draws already taken from its seed and those draws.
    void seedReproduction()
    {
        const QString setup = writeSetup(rippleSetup());
        // No seed is given, so the program picks one itself, and the only way to learn it is from
        // the setup kept beside the manifest.
        QCOMPARE(runCli({"write", setup}).status, 0);
        const StoredSetup snapshot = readSetupFile(QDir(mOut).filePath(kManifestSetupFileName));
        QVERIFY(!snapshot.error);
        // A batch started from the command line begins with a generator that has given nothing
        // yet, so the seed alone is enough to make it again.
        QCOMPARE(snapshot.setup.random.draws, uint64_t(0));
        const QString again = folder("again");
        QCOMPARE(runCli({"write", setup, "--seed", QString::number(snapshot.setup.random.seed), "--out", again}).status,
                 0);
        QCOMPARE(folderFiles(again).value(kManifestFileName), folderFiles(mOut).value(kManifestFileName));
        QCOMPARE(runFileBytes(again), runFileBytes(mOut));

        // A batch the window made after others: its generator had already
        // given 17 draws.
        BatchSetup later = rippleSetup();
        const QString laterFolder = folder("later");
        later.outputFolder = laterFolder;
        later.cleanup = false;
        RandomSource random;
        random.restore({1234, 17});
        // The state has to be stored before writeBatch is called, since the writing takes numbers
        // from the generator. Taken afterwards, it would describe the state after the batch and
        // not the one that makes it.
        later.random = random.state();
        QVERIFY(writeBatch(later, random.generator()).ok());
        QCOMPARE(readSetupFile(QDir(laterFolder).filePath(kManifestSetupFileName)).setup.random,
                 (RandomState{1234, 17}));
        const QString remade = folder("remade");
        // The seed 1234 alone would give other values here. The frames match only if the generator
        // is first moved on by the 17 numbers already drawn.
        QCOMPARE(runCli({"rerender", QDir(laterFolder).filePath(kManifestFileName), "0", "4", "--out", remade}).status,
                 0);
        const QMap<QString, QByteArray> frames = runFileBytes(remade);
        QCOMPARE(frames.keys(), (QStringList{"bth-run-0.kvxml", "bth-run-4.kvxml"}));
        for (const QString& name : frames.keys())
            QCOMPARE(frames[name], readTestFile(QDir(laterFolder).filePath(name)));
    }

    // ---- the program itself

    void helpWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("texts");

        const QStringList statuses{
            "0  success", "2  bad usage", "3  bad setup", "4  files could not be written", "5  the render tool failed",
            "6  aborted"};
        QTest::newRow("program") << QStringList{"--help"} << QStringList{"Usage: kvbatch-cli COMMAND"} + statuses;
        QTest::newRow("program, short") << QStringList{"-h"} << QStringList{"rerender MANIFEST FRAME..."};
        QTest::newRow("run") << QStringList{"run", "--help"}
                             << QStringList{"Usage: kvbatch-cli run SETUP", "--save-state", "--start K"} + statuses;
        QTest::newRow("write") << QStringList{"write", "--help"}
                               << QStringList{"Usage: kvbatch-cli write SETUP", "--seed S"} + statuses;
        QTest::newRow("rerender")
            << QStringList{"rerender", "-h"}
            << QStringList{"Usage: kvbatch-cli rerender MANIFEST FRAME...", "kvbatch_manifest.kvbatch", "--size WxH"}
                   + statuses;
        QTest::newRow("version") << QStringList{"--version"} << QStringList{"kvbatch 0.1\n"};
    }

    void helpWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, texts);

        // With these variables gone, a program that tried to connect to a display would fail or
        // complain. The empty standard error checked below rules out a mere warning as well.
        const CliRun run = runCli(arguments, {}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        for (const QString& text : texts)
            QVERIFY2(run.out.contains(text.toUtf8()), qPrintable(text));
    }

    // ---- the table of commands and options

    // Every help lists each option the table gives its command, and no
    // other: a help made from the table cannot drop one. An option is
    // read off the help as it shows it, at the start of an option line
    // ("  --frames N  ", "  -h, --help  ") or in a usage line
    // ("[--leave-running]" in the command's own usage line); the program's
    // help lists every command.
    void helpListsEveryOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("commands");

        // Builds the labels as the help prints them: one dash for a name of one letter, two for
        // longer names, and the value's name after the last one. They are sorted because the test
        // is about which options appear and not about their order.
        const auto shown = [](const std::vector<Option>& options) {
            QStringList labels;
            for (const Option option : options) {
                const OptionEntry& entry = optionEntry(option);
                for (const QString& name : entry.names)
                    labels << (name.size() == 1 ? "-" : "--") + name;
                if (!entry.valueName.isEmpty())
                    labels.last() += ' ' + entry.valueName;
            }
            labels.sort();
            return labels;
        };
        QStringList commands;
        for (const CommandEntry& command : commandTable()) {
            QTest::newRow(qPrintable(command.name))
                << QStringList{command.name, "--help"} << shown(optionsOf(command)) << QStringList{};
            // A hidden command still gets a row for its own help, but the program's help must not
            // list it, which is why it is left out of the expected commands.
            if (!command.hidden)
                commands << command.name + ' ' + command.operands;
        }
        // The program's entry groups its options by help line, so the groups are joined into one
        // flat list before the labels are made.
        std::vector<Option> programOptions;
        for (const OptionLine& line : programEntry().options)
            programOptions.insert(programOptions.end(), line.options.begin(), line.options.end());
        QTest::newRow("program") << QStringList{"--help"} << shown(programOptions) << commands;
    }

    void helpListsEveryOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, options);
        QFETCH(QStringList, commands);

        const CliRun run = runCli(arguments);
        QCOMPARE(run.status, 0);
        const QStringList lines = QString::fromLocal8Bit(run.out).split(u'\n');
        QStringList shownOptions;
        QStringList shownCommands;
        for (const QString& line : lines) {
            // A help that documents several commands has a usage line for each.
            if ((line.startsWith("Usage: ") || line.startsWith("       "))
                && line.mid(7).startsWith("kvbatch-cli " + arguments.first() + ' ')) {
                // Takes what stands in square brackets if it begins with a dash: "[--events json]"
                // gives "--events json", while "[options]" gives nothing.
                static const QRegularExpression bracketed("\\[(-[^]]*)\\]");
                for (const QRegularExpressionMatch& match : bracketed.globalMatch(line))
                    shownOptions << match.captured(1);
            } else if (line.startsWith("  ") && line.size() > 2 && line[2] != ' ') {
                // The label runs from the third character to the next double space. If there is
                // none, the length is negative and mid takes the rest of the line.
                const QString label = line.mid(2, line.indexOf("  ", 2) - 2);
                if (label.startsWith('-'))
                    shownOptions << label.split(", ");
                else if (!label.at(0).isDigit())
                    shownCommands << label;
            }
        }
        shownOptions.sort();
        QCOMPARE(shownOptions, options);
        // Not sorted, so the commands have to be listed in the order of the table. For a single
        // command's help the expected list is empty.
        QCOMPARE(shownCommands, commands);
    }

    // Every command's help shows its example, and the example is a command
    // line kvbatch-cli takes: run in a folder without its files, it gets as
    // far as finding them missing, never to bad usage.
    void helpShowsAnExample_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("example");
        for (const CommandEntry& command : commandTable())
            QTest::newRow(qPrintable(command.name)) << command.name << command.example;
    }

    void helpShowsAnExample()
    {
        QFETCH(QString, command);
        QFETCH(QString, example);
        const CliRun help = runCli({command, "--help"});
        QCOMPARE(help.status, 0);
        // The example has to stand on a line of its own, indented by four spaces, exactly as the
        // table has it.
        QVERIFY2(help.out.contains("\n    " + example.toUtf8() + '\n'), help.out.constData());
        // Splits the example into arguments as a command line, with quoted parts kept together, so
        // that what a user would paste is what gets run.
        QStringList arguments = QProcess::splitCommand(example);
        QCOMPARE(arguments.value(0), QString("kvbatch-cli"));
        QCOMPARE(arguments.value(1), command);
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QProcess process;
        process.setWorkingDirectory(empty.path());
        process.start(QStringLiteral(KVBATCH_CLI), arguments.mid(1));
        const CliRun run = finish(process);
        // A mistake in the example's options would end in status 2. Status 3 shows that the
        // arguments were accepted and only the files were not found.
        QCOMPARE(run.status, kBadSetup);
    }

    // An option's value is checked by its form, once: every command that
    // takes the option refuses the same values, with the same line, and
    // takes the same ones.
    void formChecksAgree_data()
    {
        QTest::addColumn<QString>("option");
        for (const OptionEntry& option : optionTable()) {
            // A switch takes no value, so there is no form to check. The last of an option's names
            // is used for the row and for building "--name=value" below.
            if (option.form.kind != ValueForm::Switch && option.option != Option::Version)
                QTest::newRow(qPrintable(option.names.last())) << option.names.last();
        }
    }

    void formChecksAgree()
    {
        QFETCH(QString, option);
        const auto entry =
            std::find_if(optionTable().begin(), optionTable().end(),
                         [&option](const OptionEntry& candidate) { return candidate.names.last() == option; });
        QVERIFY(entry != optionTable().end());
        // All commands that take this option. The first one sets the measure and the others are
        // compared with it.
        std::vector<const CommandEntry*> takers;
        for (const CommandEntry& command : commandTable()) {
            const std::vector<Option> options = optionsOf(command);
            if (std::find(options.begin(), options.end(), entry->option) != options.end())
                takers.push_back(&command);
        }
        QVERIFY(!takers.empty());

        // A mixed set for all forms together: empty, signed, padded, fractional and mixed text,
        // sizes, and large numbers such as 2147483648, one past the largest signed 32-bit number.
        // No option has to refuse a particular one; what counts is that the commands agree.
        const QStringList values{"",     "0",   "1",     "3",       "-1",      "+3",         " 3",
                                 "x",    "1.5", "12ab",  "100001",  "1025",    "2147483648", "4294967296",
                                 "0x16", "24",  "24x16", "024x016", "65536x10"};
        int refusals = 0;
        for (const QString& value : values) {
            std::optional<QString> refusedWith;
            for (const CommandEntry* command : takers) {
                // Operands that name nothing: a value taken gets as far as
                // opening them, and no further.
                QStringList arguments{command->name};
                // Turns the operand names of the table into arguments: a name with "..." and CHUNK
                // become 0, a dash option such as -o stays, and the others become a path that does
                // not exist. Thus even an accepted value cannot lead to a batch.
                for (const QString& operand : command->operands.split(' ')) {
                    if (operand.startsWith('-'))
                        arguments << operand;
                    else
                        arguments << (operand.endsWith("...") || operand == "CHUNK" ? "0" : mDir->filePath("nowhere"));
                }
                // The value is attached with an equals sign, so an empty one or one with a minus
                // stays with its option and is not read as an argument of its own.
                arguments << "--" + option + '=' + value;
                const CliRun run = runCli(arguments);
                const QString what = command->name + " --" + option + "='" + value + "'";
                // Zero would mean that the command found something to do, and -1 that it crashed.
                // Status 3 for missing files and 2 for a refused value are both above zero.
                QVERIFY2(run.status > 0, qPrintable(what));
                // For an accepted value this stays empty, for a refused one it holds the first
                // line on standard error. The commands that follow have to agree on both, the
                // decision and the wording.
                if (command == takers.front())
                    refusedWith = run.status == kUsage ? std::optional(run.errLines().value(0)) : std::nullopt;
                QVERIFY2((run.status == kUsage) == refusedWith.has_value(), qPrintable(what + ": " + run.err));
                if (refusedWith) {
                    const QStringList lines = run.errLines();
                    QCOMPARE(lines.size(), 3);
                    QCOMPARE(lines[0], *refusedWith);
                    QVERIFY2(lines[1].startsWith("Usage: kvbatch-cli " + command->name + ' '), qPrintable(lines[1]));
                    QCOMPARE(lines[2], "Try 'kvbatch-cli " + command->name + " --help'.");
                    QVERIFY2(refusedWith->startsWith("kvbatch-cli: --" + option + " takes "), qPrintable(*refusedWith));
                }
            }
            refusals += refusedWith ? 1 : 0;
        }
        // Only free text takes every value (a row change's is checked
        // against the filter's rows, once the setup is open).
        QCOMPARE(refusals == 0, entry->form.kind == ValueForm::Text || entry->form.kind == ValueForm::EachText);
    }

    // What nobody received is no success: the control file's path a
    // script reads on, the help and the version, each into a full disk.
    void standardOutputUnwritable_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("write, the control file's path") << QStringList{"write", "SETUP"};
        QTest::newRow("help") << QStringList{"--help"};
        QTest::newRow("version") << QStringList{"--version"};
    }

    void standardOutputUnwritable()
    {
        QFETCH(QStringList, arguments);
        if (arguments.contains("SETUP"))
            arguments.replace(arguments.indexOf("SETUP"), writeSetup(rippleSetup()));

        QProcess process;
        process.setProcessEnvironment(cliEnvironment({}));
        // /dev/full is a Linux device on which each write fails as on a full disk. Such a failure
        // can show up as late as when the buffered output is flushed, so the program has to check
        // that too before it reports success.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(QStringLiteral(KVBATCH_CLI), arguments);
        const CliRun run = finish(process);
        QCOMPARE(run.status, kWriteFailed);
        // The only line expected. For write the batch's files may well be there, but the script
        // did not get the path, and so the run does not count as done.
        QCOMPARE(run.errLines(), QStringList{"kvbatch-cli: Error: Standard output could not be written."});
    }

    // ---- a batch folder someone else filled

    void clusterRecordThatIsAPipe_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("attach") << "attach";
        QTest::newRow("retry") << "retry";
    }

    // Refused at once: waited on, the command would never end.
    void clusterRecordThatIsAPipe()
    {
        QFETCH(QString, command);
        const QString out = folder("pipe record");
        const QString record = QDir(out).filePath(QStringLiteral("kvbatch_cluster.json"));
        // Opening a pipe for reading waits until someone opens it for writing, and here nobody
        // does. A program that simply opened the record would hang until finish kills it, and the
        // status would be -1.
        QCOMPARE(mkfifo(QFile::encodeName(record).constData(), 0600), 0);

        const CliRun run = runCli({command, out});
        QCOMPARE(run.status, kBadSetup);
        QCOMPARE(run.errLines(), QStringList{"kvbatch-cli: Error: " + record + " is not a file."});
    }

    // A pipe in place of a task's log and status: the batch is followed to
    // its end all the same, the chunk counted as failed, and nothing waits
    // on the pipe.
    void taskFilesThatArePipes()
    {
        const QString out = folder("pipe task files");
        ClusterBatch batch;
        batch.scheduler = QStringLiteral("slurm");
        batch.tool = demoRenderPath();
        batch.outputFolder = out;
        // One chunk with the number 0, reported as frames 0 to 1, that was handed to the scheduler
        // as job 4242. No such job exists; the record only has to look as if it had been
        // submitted.
        batch.chunks = {ClusterChunk{0, 0, 2, QStringLiteral("4242")}};
        writeTestFile(QDir(out).filePath(kClusterBatchFileName), clusterBatchBytes(batch));
        for (const QString& name : {taskLogName(QStringLiteral("0")), taskStatusName(0)})
            QCOMPARE(mkfifo(QFile::encodeName(QDir(out).filePath(name)).constData(), 0600), 0);
        // A scheduler that no longer lists the job.
        const QString bin = folder("squeue that lists nothing");
        writeTestFile(QDir(bin).filePath("squeue"), "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(QDir(bin).filePath("squeue"),
                              QFile::permissions(QDir(bin).filePath("squeue")) | QFile::ExeOwner);

        const CliRun run = runCli({"attach", out}, {{"PATH", bin + u':' + qEnvironmentVariable("PATH")}});
        QCOMPARE(run.status, kToolFailed);
        QVERIFY2(run.err.contains("chunk 0 (frames 0 to 1) failed"), run.err.constData());
    }

    // ---- a filter's rows, and setups made from them

    void controlsOfAFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QJsonValue>("name");
        QTest::addColumn<QStringList>("presets");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("values");  // the first preset's; "-" for none

        // A default QJsonValue is null, which is what the output has for a filter without a name.
        const QJsonValue none;
        QTest::newRow("ripple") << examplePath("ripple.kvxml") << QJsonValue("Ripple")
                                << QStringList{"Gentle", "Storm", "Negative"}
                                << QStringList{"amplitude", "rings", "phase", "blur", "invert", "##@@##"}
                                << QStringList{"0.250", "8", "0.000", "2", "false", "1"};
        QTest::newRow("grain") << examplePath("grain.kvxml") << QJsonValue("Grain") << QStringList{"Fine", "Coarse"}
                               << QStringList{"strength", "size", "colour", "##@@##"}
                               << QStringList{"0.150", "1", "false", "7"};
        QTest::newRow("duotone")
            << examplePath("duotone.kvxml") << QJsonValue("Duotone") << QStringList{"Sea and sand", "Poster"}
            << QStringList{"shadow-hue", "highlight-hue", "balance", "saturation", "levels", "keep-luminance", "##@@##"}
            << QStringList{"210.000", "45.000", "0.500", "0.700", "16", "true", "1"};
        // Every row of an id is listed; the run file writer gives the
        // first control of an id in the preset to each of them.
        QTest::newRow("duplicate ids") << fixturePath("controls/duplicate_ids.kvxml") << QJsonValue("Doubled")
                                       << QStringList{"Only"}
                                       << QStringList{"level", "level", "level", "steps", "##@@##"}
                                       << QStringList{"0.125", "0.125", "-", "5", "7"};
        // The second preset has an empty name and is listed all the same, so the index of a preset
        // stays its position in the filter.
        QTest::newRow("non-ASCII names") << fixturePath("controls/non_ascii_names.kvxml") << QJsonValue("Lumière ✦ 光")
                                         << QStringList{"Été", ""} << QStringList{"helligkeit", "kaku", "##@@##"}
                                         << QStringList{"0.5", "45.0", "3"};
        QTest::newRow("no presets") << fixturePath("controls/no_presets.kvxml") << none << QStringList{}
                                    << QStringList{"amount", "mirror", "##@@##"} << QStringList{"-", "-", "-"};
    }

    // The rows the parameter list shows (the loader's records, in their
    // order, labelled as the list labels them), their limits, the preset's
    // values and the modes each editor offers; the table says the same.
    void controlsOfAFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QJsonValue, name);
        QFETCH(QStringList, presets);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, values);

        const CliRun run = runCli({"controls", filter, "--json"});
        QCOMPARE(run.status, 0);
        QJsonParseError parsed;
        const QJsonObject document = QJsonDocument::fromJson(run.out, &parsed).object();
        QCOMPARE(parsed.error, QJsonParseError::NoError);
        QCOMPARE(document.value("format"), QJsonValue("kvbatch-controls"));
        QCOMPARE(document.value("version"), QJsonValue(1));
        QCOMPARE(document.value("name"), name);
        QStringList presetNames;
        for (const QJsonValue preset : document.value("presets").toArray()) {
            // The index has to match the position in the list, because it is the number a user
            // passes to --preset.
            QCOMPARE(preset.toObject().value("index").toInt(), presetNames.size());
            presetNames << preset.toObject().value("name").toString();
        }
        QCOMPARE(presetNames, presets);
        QCOMPARE(document.value("preset"), presets.isEmpty() ? QJsonValue() : QJsonValue(0));

        // The same filter is loaded in this process, and its records are the measure for the rows
        // below. Rows and records are compared by position, so their order is checked as well.
        const LoadedFilter loaded = loadFilter(filter);
        QVERIFY(loaded.controls);
        const std::vector<ControlRecord>& records = *loaded.controls;
        const QJsonArray rows = document.value("controls").toArray();
        QCOMPARE(rows.size(), qsizetype(records.size()));
        QStringList shownIds;
        QStringList shownValues;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows[i].toObject();
            const ControlRecord& record = records[size_t(i)];
            shownIds << row.value("id").toString();
            shownValues << (row.value("value").isNull() ? "-" : row.value("value").toString());
            QCOMPARE(row.value("label").toString(), typeLabel(record));
            QCOMPARE(row.value("name"), record.controlName ? QJsonValue(*record.controlName) : QJsonValue());
            QCOMPARE(row.value("lowest").toDouble(), controlLimits(record).first);
            QCOMPARE(row.value("highest").toDouble(), controlLimits(record).second);
            QStringList modes;
            for (const QJsonValue mode : row.value("modes").toArray())
                modes << mode.toString();
            // A check box offers Toggle in place of Sweep and has no Spread, and the Variations
            // row has neither Spread nor Grid. A control type missing from this map gives an empty
            // list, so a new type fails here until it is added.
            const QMap<int32_t, QStringList> offered{{Slider, {"Random", "Sweep", "List", "Spread", "Grid"}},
                                                     {IntSlider, {"Random", "Sweep", "List", "Spread", "Grid"}},
                                                     {Angle, {"Random", "Sweep", "List", "Spread", "Grid"}},
                                                     {Checkbox, {"Random", "Toggle", "List", "Grid"}},
                                                     {Variation, {"Random", "Sweep", "List"}}};
            QCOMPARE(modes, offered.value(record.controlType));
        }
        QCOMPARE(shownIds, ids);
        QCOMPARE(shownValues, values);

        // The table: a heading, then a line for each row, starting with its id.
        const CliRun table = runCli({"controls", filter});
        QCOMPARE(table.status, 0);
        QStringList lines = QString::fromUtf8(table.out).split('\n', Qt::SkipEmptyParts);
        const qsizetype heading = lines.indexOf(QRegularExpression("^ID +TYPE +NAME +LIMITS +PRESET.* MODES$"));
        // Greater than zero, because something about the filter has to stand above the heading. A
        // heading that is not found gives -1 and fails as well.
        QVERIFY2(heading > 0, table.out.constData());
        lines = lines.mid(heading + 1);
        // Nothing may follow the rows, except blank lines, which the split has already dropped.
        QCOMPARE(lines.size(), ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i) {
            QVERIFY2(lines[i].startsWith(ids[i] + ' '), qPrintable(lines[i]));
            QVERIFY2(lines[i].contains(recordName(records[size_t(i)])), qPrintable(lines[i]));
        }
    }

    void controlsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("a preset the filter lacks")
            << QStringList{"controls", examplePath("grain.kvxml"), "--preset", "2"} << kBadSetup
            << "kvbatch-cli: Error: the filter has no preset 2: it has 2 presets";
        QTest::newRow("no filter file") << QStringList{"controls", "NOWHERE"} << kBadSetup << QString();
        QTest::newRow("not a filter") << QStringList{"controls", fixturePath("filter/lower_case_root.kvxml")}
                                      << kBadSetup << QString();
    }

    // Nothing on standard output, the reason on standard error.
    void controlsRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, line);
        arguments.replaceInStrings(QRegularExpression("^NOWHERE$"), mDir->filePath("nowhere.kvxml"));
        const CliRun run = runCli(arguments);
        QCOMPARE(run.status, status);
        QVERIFY(run.out.isEmpty());
        // One line with the reason and no usage lines: the command was well formed, and it is the
        // filter that cannot be used.
        QCOMPARE(run.errLines().size(), 1);
        if (!line.isEmpty())
            QCOMPARE(run.errLines().first(), line);
    }

    void rowOverrides_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("running");
        QTest::addColumn<QString>("list");

        // The Slider and Angle editors keep single-precision values.
        const double f02 = double(0.2f);
        const double f08 = double(0.8f);
        const double f01 = double(0.1f);
        const double f05 = double(0.5f);
        QTest::newRow("Sweep of a slider with its range")
            << QStringList{"--vary", "amplitude=Sweep:0.2:0.8"} << "amplitude" << true << int(Sweep) << f02 << f08
            << f02 << QString();
        QTest::newRow("Random of an integer slider") << QStringList{"--vary", "rings=Random:2:30"} << "rings" << true
                                                     << int(Random) << 2.0 << 30.0 << 2.0 << QString();
        QTest::newRow("Spread over the row's own range, the mode in any case")
            << QStringList{"--vary", "phase=spread"} << "phase" << true << int(Spread) << 0.0 << 360.0 << 0.0
            << QString();
        // Toggle is stored under the same mode as Sweep; for a check box the range is 0 to 1.
        QTest::newRow("Toggle of a check box") << QStringList{"--vary", "invert=Toggle"} << "invert" << true
                                               << int(Sweep) << 0.0 << 1.0 << 0.0 << QString();
        QTest::newRow("List of an angle") << QStringList{"--vary", "phase=List:0,90,180"} << "phase" << true
                                          << int(List) << 0.0 << 360.0 << 0.0 << "0,90,180";
        QTest::newRow("the Variations row swept") << QStringList{"--vary", "##@@##=Sweep:10:20"} << "##@@##" << true
                                                  << int(Sweep) << 10.0 << 20.0 << 10.0 << QString();
        // One fixed value is kept as a List with a single entry, so there is no mode of its own
        // for it. The row becomes active and its range stays as it was.
        QTest::newRow("--set a slider") << QStringList{"--set", "amplitude=0.5"} << "amplitude" << true << int(List)
                                        << 0.0 << 1.0 << 0.0 << "0.5";
        QTest::newRow("--set a check box on")
            << QStringList{"--set", "invert=on"} << "invert" << true << int(List) << 0.0 << 1.0 << 0.0 << "1";
        QTest::newRow("--set a check box 0")
            << QStringList{"--set", "invert=0"} << "invert" << true << int(List) << 0.0 << 1.0 << 0.0 << "0";
        // The row is only switched off: mode and range stay as the fresh setup has them, so it can
        // be switched on again without losing anything.
        QTest::newRow("--off the Variations row")
            << QStringList{"--off", "##@@##"} << "##@@##" << false << int(Random) << 1.0 << 30000.0 << 1.0 << QString();
        // The second change gives no range, so the one from the first is kept, and with it the
        // running value at its lower end.
        QTest::newRow("a later change of a row wins, the range stays")
            << QStringList{"--vary", "amplitude=Sweep:0.1:0.5", "--vary", "amplitude=Random"} << "amplitude" << true
            << int(Random) << f01 << f05 << f01 << QString();
        QTest::newRow("--off after --vary keeps what was chosen")
            << QStringList{"--vary", "amplitude=Sweep:0.1:0.5", "--off", "amplitude"} << "amplitude" << false
            << int(Sweep) << f01 << f05 << f01 << QString();
        QTest::newRow("--vary after --off") << QStringList{"--off", "amplitude", "--vary", "amplitude=Sweep"}
                                            << "amplitude" << true << int(Sweep) << 0.0 << 1.0 << 0.0 << QString();
        // As the window's Save Setup: a setup keeps the values of List rows only.
        QTest::newRow("a List given up for another mode")
            << QStringList{"--vary", "phase=List:0,90", "--vary", "phase=Sweep"} << "phase" << true << int(Sweep) << 0.0
            << 360.0 << 0.0 << QString();
        // "--vary=amplitude=Sweep" is divided at its first equals sign, and -off with one dash
        // counts as --off. The row changes are applied in the order they are written, whatever
        // other options stand between them.
        QTest::newRow("written --vary=..., with other options between")
            << QStringList{"--vary=amplitude=Sweep", "--frames", "3", "-off", "amplitude", "--seed=4"} << "amplitude"
            << false << int(Sweep) << 0.0 << 1.0 << 0.0 << QString();
    }

    // Grid through --vary: its steps and range as the setup file keeps them.
    void gridOverrides_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("steps");
        QTest::newRow("a slider's range in 5 steps") << "amplitude=Grid:0.2:0.8:5"
                                                     << "amplitude" << double(0.2f) << double(0.8f) << 5;
        // A single number after Grid is the count of steps, and the range is the row's own. That
        // is 1 to 40 here and not the same as the control's limits, which begin at 0.
        QTest::newRow("an integer slider's own range in 4 steps") << "rings=Grid:4"
                                                                  << "rings" << 1.0 << 40.0 << 4;
        // Off and on: a check box's grid has no steps of its own to give.
        QTest::newRow("a check box") << "invert=Grid"
                                     << "invert" << 0.0 << 1.0 << 3;
    }

    void gridOverrides()
    {
        QFETCH(QString, change);
        QFETCH(QString, id);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, steps);
        const QString setup = mDir->filePath("grid.kvbatch");
        // Leaves out tool and output folder, which new does not need: the setup can be completed
        // later or by options of run.
        const CliRun run = runCli(QStringList{"new", mFilter, "-o", setup, "--vary", change});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        OpenedSetup opened = openSetupFile(setup);
        QVERIFY(!opened.error);
        const ControlRecord* record = findRecord(opened.setup.records, id);
        QVERIFY(record);
        QVERIFY(record->isActive());
        QCOMPARE(record->popState, int(Grid));
        QCOMPARE(toDouble(record->minValue), from);
        QCOMPARE(toDouble(record->maxValue), to);
        // For the check box this is the 3 the row already had, since --vary gave no steps for it.
        QCOMPARE(record->gridSteps, steps);
    }

    // new with the changes, read back as the setup opens: the row as the
    // changes, in their order, leave it.
    void rowOverrides()
    {
        QFETCH(QStringList, changes);
        QFETCH(QString, id);
        QFETCH(bool, active);
        QFETCH(int, mode);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, running);
        QFETCH(QString, list);

        const QString setup = mDir->filePath("made.kvbatch");
        const CliRun run = runCli(QStringList{"new", mFilter, "-o", setup} + changes);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        OpenedSetup opened = openSetupFile(setup);
        QVERIFY(!opened.error);
        const ControlRecord* record = findRecord(opened.setup.records, id);
        QVERIFY(record);
        QCOMPARE(record->isActive(), active);
        QCOMPARE(record->popState, mode);
        QCOMPARE(toDouble(record->minValue), from);
        QCOMPARE(toDouble(record->maxValue), to);
        // The running value goes to the lower end of a range that is given, and for a List it is
        // the position 0.
        QCOMPARE(toDouble(record->startValue), running);
        QCOMPARE(record->listText, list);
        // Every other row as the filter gives it.
        const BatchSetup fresh = freshSetup(mFilter);
        // The rows are compared by position with those of an unchanged setup, so a change that
        // also touched a neighbour, or that moved a row, would be seen.
        for (size_t i = 0; i < fresh.records.size(); ++i) {
            if (fresh.records[i].controlId != id)
                QCOMPARE(opened.setup.records[i], fresh.records[i]);
        }
    }

    void rowOverridesRefused_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("line");

        // A placeholder, since the filter copy does not exist yet when the table is filled. The
        // fixtures have fixed paths and can be named directly.
        const QString ripple = "RIPPLE";
        QTest::newRow("beyond the control's limits")
            << ripple << QStringList{"--vary", "amplitude=Sweep:0.2:7"}
            << "Amplitude: To 7 is outside the control's limits 0 to 1 (--vary amplitude=Sweep:0.2:7)";
        QTest::newRow("beyond an integer slider's RangeMax")
            << ripple << QStringList{"--vary", "rings=Sweep:0:41"}
            << "Rings: To 41 is outside the control's limits 0 to 40 (--vary rings=Sweep:0:41)";
        QTest::newRow("From not below To")
            << ripple << QStringList{"--vary", "amplitude=Sweep:0.8:0.2"}
            << "Amplitude.from must be below Amplitude.to (--vary amplitude=Sweep:0.8:0.2)";
        // The two numbers differ as they are typed but become the same single-precision number.
        // The check therefore has to come after the rounding, or an empty range would get through.
        QTest::newRow("From and To the same once single precision")
            << ripple << QStringList{"--vary", "amplitude=Sweep:0.3:0.30000000001"}
            << "Amplitude.from must be below Amplitude.to (--vary amplitude=Sweep:0.3:0.30000000001)";
        QTest::newRow("an integer slider's range not whole")
            << ripple << QStringList{"--vary", "rings=Random:2.5:9"}
            << "Rings.from must be a whole number (--vary rings=Random:2.5:9)";
        QTest::newRow("not a number") << ripple << QStringList{"--vary", "amplitude=Sweep:low:1"}
                                      << "'low' is not a number (--vary amplitude=Sweep:low:1)";
        QTest::newRow("a List value beyond the limits")
            << ripple << QStringList{"--vary", "phase=List:0,400"}
            << "Phase: List value 400 is outside the control's limits 0 to 360 (--vary phase=List:0,400)";
        QTest::newRow("a List of no numbers")
            << ripple << QStringList{"--vary", "phase=List:"}
            << "List takes its values, as in phase=List:V1,V2,V3 (--vary phase=List:)";
        QTest::newRow("--set a slider to a word")
            << ripple << QStringList{"--set", "amplitude=half"}
            << "Amplitude.list must be numbers separated by commas: \"half\" is not a number (--set amplitude=half)";
        QTest::newRow("--set beyond the limits")
            << ripple << QStringList{"--set", "blur=1001"}
            << "Blur radius: List value 1001 is outside the control's limits 0 to 1000 (--set blur=1001)";
        QTest::newRow("--set a check box to a word")
            << ripple << QStringList{"--set", "invert=yes"}
            << "a check box takes on, off, 1 or 0, not 'yes' (--set invert=yes)";
        // Its editor does offer List through --vary, but --set is refused for this row, and the
        // message names the two ways that remain.
        QTest::newRow("--set the Variations row")
            << ripple << QStringList{"--set", "##@@##=5"}
            << "the Variations row cannot take one value (its editor has no List): --off leaves the preset's own, "
               "--vary varies it (--set ##@@##=5)";
        QTest::newRow("Sweep named for a check box")
            << ripple << QStringList{"--vary", "invert=Sweep"}
            << "'Sweep' is not one of its modes: Invert offers Random, Toggle, List or Grid (--vary invert=Sweep)";
        QTest::newRow("Toggle named for a slider")
            << ripple << QStringList{"--vary", "amplitude=Toggle"}
            << "'Toggle' is not one of its modes: Amplitude offers Random, Sweep, List, Spread or Grid (--vary "
               "amplitude=Toggle)";
        QTest::newRow("Spread of the Variations row")
            << ripple << QStringList{"--vary", "##@@##=Spread"}
            << "'Spread' is not one of its modes: Variations offers Random, Sweep or List (--vary ##@@##=Spread)";
        QTest::newRow("a check box's range") << ripple << QStringList{"--vary", "invert=Toggle:0:1"}
                                             << "a check box has no range: invert=Toggle (--vary invert=Toggle:0:1)";
        QTest::newRow("Grid without its steps")
            << ripple << QStringList{"--vary", "amplitude=Grid:0:1"}
            << "Grid takes its steps: amplitude=Grid:STEPS or amplitude=Grid:FROM:TO:STEPS (--vary amplitude=Grid:0:1)";
        QTest::newRow("Grid steps that are no count") << ripple << QStringList{"--vary", "rings=Grid:2:9:x"}
                                                      << "'x' is not a count of steps (--vary rings=Grid:2:9:x)";
        QTest::newRow("STEPS of a Sweep")
            << ripple << QStringList{"--vary", "amplitude=Sweep:0:1:5"}
            << "STEPS is for Grid on a row with a range, as in ID=Grid:FROM:TO:STEPS (--vary amplitude=Sweep:0:1:5)";
        QTest::newRow("Grid of the Variations row")
            << ripple << QStringList{"--vary", "##@@##=Grid:1:5:5"}
            << "'Grid' is not one of its modes: Variations offers Random, Sweep or List (--vary ##@@##=Grid:1:5:5)";
        QTest::newRow("FROM without TO") << ripple << QStringList{"--vary", "amplitude=Sweep:0"}
                                         << "--vary takes ID=MODE or ID=MODE:FROM:TO, not 'Sweep:0' (--vary "
                                            "amplitude=Sweep:0)";
        QTest::newRow("no mode") << ripple << QStringList{"--vary", "amplitude"}
                                 << "--vary takes ID=MODE[:FROM:TO], not 'amplitude'";
        // Ids are compared with their case, so "Amplitude", the name of the row, is not its id
        // "amplitude". The first change was good, and still no setup may be written.
        QTest::newRow("an unknown id, after a change that was fine")
            << ripple << QStringList{"--vary", "amplitude=Sweep", "--off", "Amplitude"}
            << "no row has the id 'Amplitude'; the ids are amplitude rings phase blur invert ##@@## (--off Amplitude)";
        // An id that several rows share names none of them, so the command refuses it instead of
        // changing the first one.
        QTest::newRow("an id of two rows")
            << fixturePath("controls/duplicate_ids.kvxml") << QStringList{"--set", "level=0.5"}
            << "3 rows have the id 'level', so it names none of them; the ids are level steps ##@@## (--set level=0.5)";
        QTest::newRow("a preset the filter lacks")
            << ripple << QStringList{"--preset", "3"} << "the filter has no preset 3: it has 3 presets";
    }

    // Status 3, the change named, and no setup written; the same on run,
    // which writes nothing into its folder either.
    void rowOverridesRefused()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, changes);
        QFETCH(QString, line);
        if (filter == "RIPPLE")
            filter = mFilter;

        const QString made = mDir->filePath("made.kvbatch");
        const CliRun run = runCli(QStringList{"new", filter, "-o", made} + changes);
        QCOMPARE(run.status, kBadSetup);
        QCOMPARE(run.errLines(), QStringList{"kvbatch-cli: Error: " + line});
        QVERIFY(!QFile::exists(made));

        // The same changes are tried on a setup that is complete, with tool and output folder. The
        // refusal can then come only from the changes and not from something else that is missing.
        BatchSetup setup = freshSetup(filter);
        setup.toolPath = demoRenderPath();
        setup.outputFolder = mOut;
        const QString path = writeSetup(setup);
        const QMap<QString, QByteArray> before = folderFiles(mOut);
        const CliRun onRun = runCli(QStringList{"run", path} + changes);
        QCOMPARE(onRun.status, kBadSetup);
        QCOMPARE(onRun.errLines(), QStringList{"kvbatch-cli: Error: " + line});
        QCOMPARE(folderFiles(mOut), before);
    }

    // Paths given relative to where new runs are kept absolute, as the
    // window's choosers give them, so the setup runs from anywhere; the
    // filter beside the setup is named relative to it.
    void newKeepsPathsAbsolute()
    {
        QProcess process;
        // The program runs in mDir, so the relative paths below mean files there and not in the
        // folder the tests were started from.
        process.setWorkingDirectory(mDir->path());
        process.start(QStringLiteral(KVBATCH_CLI),
                      {"new", "ripple.kvxml", "-o", "made.kvbatch", "--tool", "tools/render", "--out", "renders"});
        const CliRun run = finish(process);
        QCOMPARE(run.status, 0);
        const QString made = mDir->filePath("made.kvbatch");
        QVERIFY(readTestFile(made).contains("\"path\": \"ripple.kvxml\""));
        const StoredSetup stored = readSetupFile(made);
        QVERIFY(!stored.error);
        // Neither the tool nor the folder exists. The path is made absolute without being checked,
        // since new renders nothing.
        QCOMPARE(stored.setup.toolPath, std::optional(mDir->filePath("tools/render")));
        QCOMPARE(stored.setup.outputFolder, std::optional(mDir->filePath("renders")));
        QCOMPARE(stored.setup.filterPath, std::optional(mFilter));
    }

    // --save-as on run and write: the setup as it would be saved with the
    // options applied, its own random state kept, and no batch.
    void saveAsWritesTheSetupInstead_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("run") << "run";
        QTest::newRow("write") << "write";
    }

    void saveAsWritesTheSetupInstead()
    {
        QFETCH(QString, command);
        BatchSetup setup = rippleSetup();
        // A state that differs from that of a fresh setup, so it can be seen that --save-as keeps
        // it and does not start a new one.
        setup.random = RandomState{77, 5};
        const QString path = writeSetup(setup);
        const QByteArray before = readTestFile(path);
        const QString other = mDir->filePath("other.kvbatch");

        const CliRun run = runCli({command, path, "--vary", "amplitude=Sweep:0.2:0.8", "--set", "invert=on", "--preset",
                                   "2", "--frames", "3", "--save-as", other});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(folderFiles(mOut), (QMap<QString, QByteArray>{}));
        QCOMPARE(readTestFile(path), before);

        // The expected file is made by applying the same changes by hand and passing the setup
        // through the same writer. The comparison then covers all that is in the file, including
        // what the options must not touch.
        BatchSetup expected = setup;
        ControlRecord* amplitude = findRecord(expected.records, "amplitude");
        ControlRecord* invert = findRecord(expected.records, "invert");
        QVERIFY(amplitude && invert);
        amplitude->active = 1;
        amplitude->popState = Sweep;
        amplitude->minValue = double(0.2f);
        amplitude->maxValue = double(0.8f);
        // A new range moves the running value to its lower end, and the single entry of --set
        // below starts at position 0. Without these two lines the bytes would differ.
        amplitude->startValue = double(0.2f);
        invert->active = 1;
        invert->popState = List;
        invert->listText = "1";
        invert->startValue = 0;
        expected.presetIndex = 2;
        expected.frameCount = 3;
        // The base folder is that of the new file, because relative paths in a setup start from
        // where it lies.
        QCOMPARE(QString::fromUtf8(readTestFile(other)),
                 QString::fromUtf8(setupFileBytes(expected, QFileInfo(other).absolutePath())));

        // --seed becomes the setup's fixed seed: its batches start there.
        QCOMPARE(runCli({command, path, "--seed", "9", "--save-as", other}).status, 0);
        const StoredSetup seeded = readSetupFile(other);
        QVERIFY(!seeded.error);
        QCOMPARE(seeded.setup.fixedSeed, std::optional<uint32_t>(9));
        // The state goes back to the seed with no draws, so the 77 and 5 of the original are gone:
        // the seed that was asked for replaces them.
        QCOMPARE(seeded.setup.random, (RandomState{9, 0}));
        QCOMPARE(folderFiles(mOut), (QMap<QString, QByteArray>{}));

        // The saved setup runs.
        QCOMPARE(runCli({command, path, "--vary", "amplitude=Sweep:0.2:0.8", "--set", "invert=on", "--preset", "2",
                         "--frames", "3", "--save-as", other})
                     .status,
                 0);
        QCOMPARE(runCli({"write", other, "--seed", "1"}).status, 0);
        const QString manifest = QDir(mOut).filePath(kManifestFileName);
        QCOMPARE(manifestColumn(manifest, "Invert"), (QStringList{"true", "true", "true"}));
    }

    // The changes make the frames, and the setup file stays as it was.
    void rowOverridesMakeTheFrames()
    {
        const QString setup = writeSetup(rippleSetup());
        const QByteArray before = readTestFile(setup);
        const CliRun run = runCli({"write", setup, "--seed", "3", "--set", "amplitude=0.5", "--vary",
                                   "phase=List:10,20", "--vary", "invert=Toggle", "--off", "##@@##"});
        QCOMPARE(run.status, 0);
        QCOMPARE(readTestFile(setup), before);
        const QString manifest = QDir(mOut).filePath(kManifestFileName);
        QCOMPARE(manifestColumn(manifest, "Amplitude"), (QStringList{"0.500", "0.500", "0.500", "0.500", "0.500"}));
        // A list of two over five frames ends on its first value again.
        QCOMPARE(manifestColumn(manifest, "Phase"), (QStringList{"10.000", "20.000", "10.000", "20.000", "10.000"}));
        // A Toggle steps before its first frame, as a Sweep does.
        QCOMPARE(manifestColumn(manifest, "Invert"), (QStringList{"true", "false", "true", "false", "true"}));
        // The preset's own variation number in every run file.
        for (const QByteArray& bytes : runFileBytes(mOut))
            QVERIFY(bytes.contains("variation=\"1\""));
    }

    // ---- events a script reads

    void eventsReadByAScript_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("images");      // frame-done events and images written; -1 any
        QTest::addColumn<int>("toolStatus");  // -1 none

        QTest::newRow("done") << QString() << QString() << QString() << false << 0 << "done" << 5 << -1;
        QTest::newRow("the tool fails at the third frame")
            << "DEMO_RENDER_TEST_FAIL_IMAGES"
            << "img-3.jpg" << QString() << false << kToolFailed << "failed" << 2 << 4;
        QTest::newRow("the tool fails at once") << "DEMO_RENDER_TEST_EXIT"
                                                << "3" << QString() << false << kToolFailed << "failed" << 0 << 3;
        QTest::newRow("aborted") << "DEMO_RENDER_TEST_SLEEP_MS"
                                 << "700" << QString() << true << kAborted << "aborted" << -1 << -1;
        QTest::newRow("refused before it starts")
            << QString() << QString() << "/nonexistent/render-tool" << false << kToolFailed << "not-started" << 0 << -1;
        // FRAMES is no tool but a mark that tells the test to pass --frames 1000. This is a usage
        // error after the setup has been read, and a script still gets its closing event.
        QTest::newRow("more frames than the setup's names allow")
            << QString() << QString() << "FRAMES" << false << kUsage << "not-started" << 0 << -1;
    }

    // Every line on standard output is one JSON object; the batch starts
    // with batch-started, each image that appears is one frame-done, and
    // it ends with exactly one batch-ended, its last line, saying what the
    // exit status says. The person's lines stay on standard error.
    void eventsReadByAScript()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, tool);
        QFETCH(bool, abort);
        QFETCH(int, status);
        QFETCH(QString, how);
        QFETCH(int, images);
        QFETCH(int, toolStatus);

        const QString setup = writeSetup(rippleSetup());
        QStringList arguments{"run", setup, "--events", "json", "--quiet"};
        if (tool == "FRAMES")
            arguments << "--frames"
                      << "1000";
        else if (!tool.isEmpty())
            arguments << "--tool" << tool;
        QMap<QString, QString> environment;
        if (!variable.isEmpty())
            environment[variable] = value;
        QProcess process;
        process.setProcessEnvironment(cliEnvironment(environment));
        // The read channel stays at standard output here, because the events arrive there. The
        // loop that waits for the first progress depends on it.
        process.start(QStringLiteral(KVBATCH_CLI), arguments);
        QVERIFY(process.waitForStarted());
        CliRun run;
        if (abort) {
            // Stopped once the script has seen the tool's first progress.
            while (!run.out.contains("\"progress\"") && process.waitForReadyRead(kRunTimeoutMs))
                run.out += process.readAllStandardOutput();
            QVERIFY2(run.out.contains("\"progress\""), run.out.constData());
            // Sent only after a progress event, so the batch has started and the end has to be
            // "aborted" and not "not-started".
            QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
        }
        run = finish(process, run);
        QCOMPARE(run.status, status);

        QString error;
        const std::optional<QList<QJsonObject>> events = jsonLines(run.out, &error);
        QVERIFY2(events, qPrintable(error));
        const QStringList names = eventNames(*events);
        QCOMPARE(names.count("batch-ended"), 1);
        QCOMPARE(names.last(), QString("batch-ended"));
        const QJsonObject ended = events->last();
        QCOMPARE(ended.value("how").toString(), how);
        QCOMPARE(ended.value("exitStatus").toInt(), status);
        // The field may be present only when the tool ended with a status of its own. A value of 0
        // or -1 in its place would mislead a script that merely looks whether it is there.
        QCOMPARE(ended.contains("toolStatus"), toolStatus >= 0);
        if (toolStatus >= 0)
            QCOMPARE(ended.value("toolStatus").toInt(), toolStatus);
        for (const QString& name : names)
            QVERIFY2(QStringList({"batch-started", "progress", "frame-done", "problem", "batch-ended"}).contains(name),
                     qPrintable(name));
        if (how == "not-started") {
            QVERIFY(!names.contains("batch-started"));
            QVERIFY(names.contains("problem"));
            // The positions in names and events are the same, so the index found in one can be
            // used in the other.
            const QJsonObject problem = events->at(names.indexOf("problem"));
            const QString said = problem.value("message").toString();
            QCOMPARE(problem.value("title").toString(), QString(status == kUsage ? "Usage:" : "Error:"));
            QVERIFY2(said.contains(status == kUsage ? "--frames" : "/nonexistent/render-tool"), qPrintable(said));
            // The script and the person get the same words: the message of the event has to appear
            // on standard error too.
            QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
            return;
        }

        QCOMPARE(names.first(), QString("batch-started"));
        const QJsonObject started = events->first();
        QCOMPARE(started.value("folder").toString(), mOut);
        QCOMPARE(started.value("frames").toInt(), 5);
        QVERIFY(started.value("plan").toObject().value("writes").toArray().contains(QJsonValue("img-5.jpg")));
        QVERIFY(started.value("seed").isDouble());

        // Each image once, in frame order, as it is in the folder.
        QList<int> done;
        for (const QJsonObject& event : *events) {
            if (event.value("event") != QJsonValue("frame-done"))
                continue;
            const int frame = event.value("frame").toInt();
            // The event counts frames from 0 and the image's name counts from 1, so frame 2 comes
            // with img-3.jpg. The path is absolute, and the file is expected to exist.
            QCOMPARE(event.value("image").toString(), QDir(mOut).filePath(QString("img-%1.jpg").arg(frame + 1)));
            QVERIFY(QFile::exists(event.value("image").toString()));
            done << frame;
        }
        const int written = int(QDir(mOut).entryList({"img-*.jpg"}, QDir::Files).size());
        // The number of events is compared with the images in the folder, so an image without its
        // event and an event without its image are both found. In the aborted row this is the only
        // check, as the count is not known beforehand.
        QCOMPARE(done.size(), written);
        QVERIFY(std::is_sorted(done.begin(), done.end()));
        QCOMPARE(ended.value("imagesWritten").toInt(), written);
        QCOMPARE(ended.value("frames").toInt(), 5);
        if (images >= 0)
            QCOMPARE(written, images);

        // Progress only goes forward, and says the frames as the percentage does.
        int percent = -1;
        for (const QJsonObject& event : *events) {
            if (event.value("event") != QJsonValue("progress"))
                continue;
            QVERIFY(event.value("percent").toInt() >= percent);
            percent = event.value("percent").toInt();
            // Whole-number division rounds down, so a frame counts only when it is complete: at 79
            // percent it is 79 x 5 / 100 = 3 frames, and at 80 percent 4.
            QCOMPARE(event.value("framesDone").toInt(), percent * 5 / 100);
            QCOMPARE(event.value("frames").toInt(), 5);
        }
        if (how == "done")
            QCOMPARE(percent, 100);
        // --quiet takes away the progress for a person but not the other messages, so the line
        // that names the tool has to be there.
        QVERIFY2(run.err.contains("starting the render tool"), run.err.constData());
        // --quiet: no progress for a person.
        QVERIFY2(!run.err.contains("Rendering"), run.err.constData());
    }

    void linksNoGui()
    {
        QProcess readelf;
        // The dynamic section lists the libraries the program itself asks for, one NEEDED line
        // each. Libraries that are only pulled in by those are not in it.
        readelf.start("readelf", {"-d", QStringLiteral(KVBATCH_CLI)});
        QVERIFY(readelf.waitForFinished(kRunTimeoutMs));
        QCOMPARE(readelf.exitCode(), 0);
        QStringList needed;
        for (const QString& line : QString::fromLocal8Bit(readelf.readAllStandardOutput()).split(u'\n')) {
            if (line.contains("(NEEDED)"))
                needed << line;
        }
        // Qt's core library has to be found first. If the output had another form, the list would
        // be empty, and the two checks below would pass without having looked at anything.
        QVERIFY2(!needed.filter("libQt6Core").isEmpty(), qPrintable(needed.join(u'\n')));
        QCOMPARE(needed.filter("libQt6Gui"), QStringList{});
        QCOMPARE(needed.filter("libQt6Widgets"), QStringList{});
    }
};

// Starts the tests with a QCoreApplication, so they need no display themselves. The include after
// it brings in the code moc generates for the class, which is needed because the class is defined
// in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
