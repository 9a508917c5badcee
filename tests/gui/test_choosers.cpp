// The path choosers, the stored paths, clearing the image, reloading the
// filter, the donation action and dropping a filter on the window.

#include "core/batch/setup_file.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/help/help_menu.h"
#include "window/main_window/main_window.h"
#include "window/paths/choosers.h"
#include "window/run/progress_sheet.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The four choosers, each with its action, completion, fields and key.
struct Chooser {
    // Opens the chooser. Calling it leaves an entry in the recording desktop's panels, whose
    // request is what chooserOffers examines and whose done callback stands for the user's answer.
    void (PathsPanel::*action)();
    // Takes the finished choice. Tests call it directly when the panel itself is not the subject,
    // so no panel entry has to be answered first.
    void (PathsPanel::*chosen)(const QString&);
    // Takes the whole window because the four paths have two owners: the paths panel holds three
    // and the filter session holds the filter's. The lambdas in the table capture nothing, which
    // is what lets them convert to this plain function pointer.
    std::optional<QString> (*path)(MainWindow&);
    // Object name of the line edit, looked up with child<QLineEdit>. It has to match the name the
    // window gives the field.
    const char* textField;
    // Settings key of the path. Tests also append it to a path to make each chooser's value
    // distinct, and cancelChangesNothing uses it as the row name.
    const char* key;
};

// The order must follow the enum below, since tests index the table with Tool, Output, Image and
// Filter. A row moved here without the enum would test one chooser against the expectations of
// another.
const Chooser kChoosers[] = {
    {&PathsPanel::setRenderTool, &PathsPanel::toolChosen, [](MainWindow& c) { return c.paths().toolPath(); },
     "mToolPathField", "TOOLPATH"},
    {&PathsPanel::setOutputDir, &PathsPanel::outputFolderChosen, [](MainWindow& c) { return c.paths().outputPath(); },
     "mOutputDirField", "OUTPATH"},
    {&PathsPanel::setImageFile, &PathsPanel::imageChosen, [](MainWindow& c) { return c.paths().imagePath(); },
     "mInputImageField", "IMAGEPATH"},
    {&PathsPanel::setFilter, &PathsPanel::filterChosen, [](MainWindow& c) { return c.filterSession().path(); },
     "mFilterField", "FILTERPATH"},
};
// Unscoped so that the values convert to int: they go into int columns, index kChoosers and drive
// loops from Tool to Filter. The titles array in chooserOffers relies on the same order.
enum { Tool, Output, Image, Filter };

// Reads through a new QSettings object, independent of any the window holds. A key that is absent
// gives an invalid QVariant, which is why tests compare with a plain QVariant() to say "nothing
// stored".
QVariant storedValue(const char* key)
{
    QSettings settings;
    return settings.value(QLatin1String(key));
}

// The file behind the default QSettings, for tests that read its bytes and so check what has
// really been written, not what QSettings still holds in memory.
QString settingsFilePath()
{
    return QSettings().fileName();
}

// Paths that must come through the store and the fields exactly as chosen.
void addAwkwardPaths()
{
    // QTest::addColumn and newRow add to the table of the test being prepared, so this may be
    // called only from a _data function. The column name has to match the QFETCH in
    // choiceIsStoredAtOnceAndRestored.
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QStringLiteral("/no/such/place/any thing");
    QTest::newRow("spaces and quotes") << QStringLiteral("/tmp/my \"best\" 'renders', v2");
    QTest::newRow("non-ASCII") << QStringLiteral("/tmp/Bilder/Über Ärger/日本語/øre");
    QTest::newRow("leading dash") << QStringLiteral("/tmp/-rf --help");
    // Some of these characters matter to the settings file as well as to a shell: in a file of
    // key=value lines, '=', ';' and '%' have to be escaped or quoted to come back unchanged.
    QTest::newRow("shell characters") << QStringLiteral("/tmp/$(touch x);`id`|&;<>#=%[]");
    // No slash at all, and a dash in front: it must be kept as typed, not made absolute and not
    // read as an option.
    QTest::newRow("relative") << QStringLiteral("-renders");
}

// A copy of an example filter under a name that takes some quoting.
QString copyExampleFilter(const QTemporaryDir& dir, const QString& name)
{
    // The name may hold a folder of its own. For "my filters/film grain v2.kvxml" the next line
    // creates "my filters" in the scratch folder first, because QFile::copy makes no folders.
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QFile::copy refuses to overwrite, so a file left under this name would make the copy fail.
    // Where there is none, remove just returns false, and the result is not needed.
    QFile::remove(path);
    if (!QFile::copy(examplePath(QStringLiteral("grain.kvxml")), path))
        qFatal("cannot copy the example filter to %s", qPrintable(path));
    // The absolute path, which callers pass on to the choosers. The file lives only as long as the
    // caller's QTemporaryDir, so that object has to outlive the use of the path.
    return path;
}

// The ids in the order of the records, so a comparison with an expected list checks the order and
// the number of rows as well as the names.
QStringList controlIds(const MainWindow& c)
{
    QStringList ids;
    for (const ControlRecord& record : c.filterSession().records())
        ids << record.controlId;
    return ids;
}

// The window's answer to one drag event. Qt delivers the enter to the window
// and the move and the drop only to the window that accepted the enter, so
// `throughWindow` false hands the event straight to the handler. The event
// starts with the other answer, so that leaving it alone shows.
bool dragAnswer(MainWindow& c, QEvent::Type type, const QMimeData* mime, bool expected, bool throughWindow)
{
    // One base pointer can hold all three kinds, since QDragEnterEvent derives from QDragMoveEvent
    // and that from QDropEvent. A type other than enter or move falls through to the plain drop
    // event.
    std::unique_ptr<QDropEvent> event;
    if (type == QEvent::DragEnter)
        event = std::make_unique<QDragEnterEvent>(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    else if (type == QEvent::DragMove)
        event = std::make_unique<QDragMoveEvent>(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    else
        event = std::make_unique<QDropEvent>(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // With expected true the event starts refused, and with expected false it starts accepted.
    // Without this, a handler that ignores the event could agree with the expected answer by
    // chance.
    event->setAccepted(!expected);
    // On the direct way, filterDropEvent has to claim the event by returning true, even when its
    // answer is a refusal. If it returns false, the opposite of the expected answer is returned,
    // so the caller's comparison fails: with expected false, the caller gets true.
    if (throughWindow)
        QCoreApplication::sendEvent(c.window(), event.get());
    else if (!c.filterDropEvent(event.get()))
        return !expected;
    return event->isAccepted();
}

}  // namespace

// QtTest finds the private slots by name. A slot with a _data twin runs once for each row of that
// table, and QFETCH looks its columns up by name and type, so a column renamed or retyped in one
// of the two must be changed in the other.
class TestChoosers : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before each test function, and again before each data row. The windows
    // store choices at once in the settings they all share, so without a reset the paths of one
    // row would be restored in the next, and checks for absent keys would fail.
    void init() { resetSettings(); }

    void deletingLastPathComponent_data();
    void deletingLastPathComponent();

    void chooserOffers_data();
    void chooserOffers();
    void panelCompletesIntoItsChooser_data();
    void panelCompletesIntoItsChooser();

    void choiceIsStoredAtOnceAndRestored_data();
    void choiceIsStoredAtOnceAndRestored();
    void cancelChangesNothing_data();
    void cancelChangesNothing();

    void filterChoiceLoadsAwkwardNames_data();
    void filterChoiceLoadsAwkwardNames();
    void filterThatFailsStaysChosen();
    void sameFilterAgainGivesFreshRecords_data();
    void sameFilterAgainGivesFreshRecords();
    void reloadReadsTheFileAgain();
    void reloadKeepsEachRowsSettings_data();
    void reloadKeepsEachRowsSettings();

    void clearImage_data();
    void clearImage();

    void typedPath_data();
    void typedPath();

    void speechCommandLine_data();
    void speechCommandLine();
    void donateOpensPageAndSpeaks_data();
    void donateOpensPageAndSpeaks();

    void badPathsEndTheBatchClearly_data();
    void badPathsEndTheBatchClearly();
    void missingOutputFolderIsAsked_data();
    void missingOutputFolderIsAsked();
    void setupToolIsConfirmedBeforeItRuns_data();
    void setupToolIsConfirmedBeforeItRuns();

    void droppedFilter_data();
    void droppedFilter();
    void dropRefusedWhileSheetIsShown();
    void windowHasIcon();
};

// Each row gives a path and the folder expected from it. The slashes at the end of a path and
// repeated slashes between names do not count as components, so "/work/renders/" and
// "/work//renders" both give "/work".
void TestChoosers::deletingLastPathComponent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::newRow("file") << QStringLiteral("/work/renders/a.kvxml") << QStringLiteral("/work/renders");
    QTest::newRow("folder") << QStringLiteral("/work/renders") << QStringLiteral("/work");
    QTest::newRow("trailing slash") << QStringLiteral("/work/renders/") << QStringLiteral("/work");
    QTest::newRow("double slash") << QStringLiteral("/work//renders") << QStringLiteral("/work");
    // The root is the end of the line: the parent of "/work" keeps its slash, and "/" is its own
    // parent.
    QTest::newRow("top level") << QStringLiteral("/work") << QStringLiteral("/");
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    // A name without a folder gives an empty string, not "." or "/". That is the same value
    // chooserOffers expects as the directory when no path is set.
    QTest::newRow("bare name") << QStringLiteral("renders") << QString();
    QTest::newRow("bare name, slash") << QStringLiteral("renders/") << QString();
    QTest::newRow("relative") << QStringLiteral("work/renders") << QStringLiteral("work");
    QTest::newRow("empty") << QString() << QString();
    // The quotes, the space and the dash after the last slash are ordinary characters; only the
    // slash divides the path.
    QTest::newRow("awkward") << QStringLiteral("/tmp/Ü 'q\"/-x y.kvxml") << QStringLiteral("/tmp/Ü 'q\"");
}

void TestChoosers::deletingLastPathComponent()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    // The leading :: is needed because the test slot has the same name and would otherwise hide
    // the free function under test.
    QCOMPARE(::deletingLastPathComponent(path), folder);
}

// The rows come in pairs, one with a path already chosen and one without. With none, the directory
// and the file of the request are both expected to be empty, which leaves the starting place to
// the desktop.
void TestChoosers::chooserOffers_data()
{
    QTest::addColumn<int>("chooser");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("files");
    QTest::addColumn<bool>("folders");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("directory");

    const QStringList any;
    const QStringList kvxml{QStringLiteral("kvxml")};
    QTest::newRow("tool") << int(Tool) << QStringLiteral("/opt/kv/bin/render") << true << false << any
                          << QStringLiteral("/opt/kv/bin");
    QTest::newRow("tool, none") << int(Tool) << QString() << true << false << any << QString();
    // For a folder the panel opens one level up, in "/home/ann/work", with "renders" as the item
    // selected there. Opening inside "renders" would leave the present choice out of sight.
    QTest::newRow("output") << int(Output) << QStringLiteral("/home/ann/work/renders") << false << true << any
                            << QStringLiteral("/home/ann/work");
    QTest::newRow("output, none") << int(Output) << QString() << false << true << any << QString();
    QTest::newRow("image") << int(Image) << QStringLiteral("/pics/Ölbild 1.png") << true << false << any
                           << QStringLiteral("/pics");
    QTest::newRow("image, none") << int(Image) << QString() << true << false << any << QString();
    // The filter chooser is the one row pair with a file type: it narrows its panel by the
    // extension in types, while the image chooser uses name filters instead.
    QTest::newRow("filter") << int(Filter) << QStringLiteral("/f/-odd 'name'.kvxml") << true << false << kvxml
                            << QStringLiteral("/f");
    QTest::newRow("filter, none") << int(Filter) << QString() << true << false << kvxml << QString();
}

void TestChoosers::chooserOffers()
{
    QFETCH(int, chooser);
    QFETCH(QString, path);
    QFETCH(bool, files);
    QFETCH(bool, folders);
    QFETCH(QStringList, types);
    QFETCH(QString, directory);
    const Chooser& ch = kChoosers[chooser];

    // The path is set as start-up restores it: without loading anything.
    if (!path.isEmpty()) {
        // The value has to be stored before the window is built, since loadWindow is what restores
        // it. None of these paths needs to exist: a stored filter that is missing is remembered
        // without an alert, which the empty alert list below depends on.
        QSettings settings;
        settings.setValue(QLatin1String(ch.key), path);
    }
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // An empty path in the row means that no key was written, and the window must then report no
    // path at all instead of an empty string.
    QCOMPARE(ch.path(c), path.isEmpty() ? std::nullopt : std::optional<QString>(path));

    (c.paths().*ch.action)();
    // The recording desktop keeps the request instead of showing a dialog, so the action returns
    // at once and the request can be read here. The panel is left unanswered, which this test does
    // not need.
    QCOMPARE(desktop.panels.size(), 1);
    const OpenPanelRequest& request = desktop.panels.first().request;
    QCOMPARE(request.canChooseFiles, files);
    QCOMPARE(request.canChooseDirectories, folders);
    QCOMPARE(request.types, types);
    QCOMPARE(request.directory, directory);
    // The request's file is the full path, not just the last component, although the directory is
    // given separately.
    QCOMPARE(request.file, path);
    QVERIFY(desktop.alerts.isEmpty());
    // Each chooser says what it chooses.
    const char* titles[] = {"Choose the Render Tool", "Choose the Output Folder", "Choose the Input Image",
                            "Choose the Filter"};
    QCOMPARE(request.title, QLatin1String(titles[chooser]));
    // The checks after this block concern the image chooser alone; the other three must not offer
    // name filters.
    if (chooser != Image) {
        QVERIFY(request.nameFilters.isEmpty());
        return;
    }
    // Images first, in every format Qt reads, then any file.
    QCOMPARE(request.nameFilters.size(), 2);
    // Qt's filter strings have the form "Name (*.a *.b)", so the patterns are looked for inside
    // one string. The four patterns tested are a sample, as the full list depends on the image
    // formats the Qt installation can read.
    const QString images = request.nameFilters.first();
    QVERIFY2(images.startsWith(QLatin1String("Images (")), qPrintable(images));
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.bmp"})
        QVERIFY2(images.contains(QLatin1String(pattern)), qPrintable(images));
    // Shows that the pattern list is about images and does not also let filters through.
    QVERIFY(!images.contains(QLatin1String("*.kvxml")));
    QCOMPARE(request.nameFilters.last(), QStringLiteral("All files (*)"));
}

void TestChoosers::panelCompletesIntoItsChooser_data()
{
    QTest::addColumn<int>("chooser");
    QTest::newRow("tool") << int(Tool);
    QTest::newRow("output") << int(Output);
    QTest::newRow("image") << int(Image);
    QTest::newRow("filter") << int(Filter);
}

void TestChoosers::panelCompletesIntoItsChooser()
{
    QFETCH(int, chooser);
    const auto action = kChoosers[chooser].action;
    QTemporaryDir dir;
    // One real filter file serves all four rows. The filter row needs a file that loads, since the
    // records are checked at the end, and the other choosers take the path without looking into
    // it.
    const QString path = copyExampleFilter(dir, QStringLiteral("chosen.kvxml"));
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();

    (c.paths().*action)();
    QCOMPARE(desktop.panels.size(), 1);
    // The callback receives a list, as a panel could return several items. Only the first may be
    // used, so the second entry here must not turn up in any field.
    desktop.panels.first().done({path, QStringLiteral("/second/is/ignored")});

    // The chosen path lands in this chooser's fields only.
    for (int other = Tool; other <= Filter; ++other) {
        // All four choosers are checked in each row, not only the one used. This catches a
        // completion wired to the wrong field or key: for the row "image", the tool, output and
        // filter must still have no path, an empty field and no stored value.
        const Chooser& ch = kChoosers[other];
        const bool mine = other == chooser;
        QCOMPARE(ch.path(c), mine ? std::optional<QString>(path) : std::nullopt);
        QCOMPARE(child<QLineEdit>(c, ch.textField)->text(), mine ? path : QString());
        QCOMPARE(storedValue(ch.key), mine ? QVariant(path) : QVariant());
    }
    // Records appear just when the filter chooser was used. The same file chosen as a tool, image
    // or output must not be loaded as a filter.
    QCOMPARE(c.filterSession().records().empty(), chooser != Filter);
}

void TestChoosers::choiceIsStoredAtOnceAndRestored_data()
{
    addAwkwardPaths();
}

void TestChoosers::choiceIsStoredAtOnceAndRestored()
{
    QFETCH(QString, path);
    {
        // The inner block ends the first window and its desktop before the second is built, so
        // that the second can know the paths from the store alone.
        RecordingDesktop desktop;
        MainWindow c(desktop);
        c.loadWindow();
        for (const Chooser& ch : kChoosers) {
            // The key makes the four paths differ: the row "relative" gives "-renders.TOOLPATH",
            // "-renders.OUTPATH" and so on. With one common path, a value stored under the wrong
            // key would go unnoticed.
            const QString chosen = path + QLatin1Char('.') + QLatin1String(ch.key);
            (c.paths().*ch.chosen)(chosen);
            QCOMPARE(ch.path(c), chosen);
            QCOMPARE(child<QLineEdit>(c, ch.textField)->text(), chosen);
            // QSettings objects in one process share their values in memory, so this check could
            // pass before anything is written. The check after it reads the file itself for that
            // reason.
            QCOMPARE(storedValue(ch.key), QVariant(chosen));
            // On disk at once, not when the application ends.
            QVERIFY(readTestFile(settingsFilePath()).contains(QByteArray(ch.key) + '='));
        }
        // A filter that does not exist is reported by the loader, nothing more.
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts.first().title, QStringLiteral("Error:"));
    }

    // The next start shows every path as it was chosen.
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // The filter is left out of this loop because its field follows another rule after a restart,
    // checked separately below.
    for (const Chooser& ch : {kChoosers[Tool], kChoosers[Output], kChoosers[Image]}) {
        const QString chosen = path + QLatin1Char('.') + QLatin1String(ch.key);
        QCOMPARE(ch.path(c), chosen);
        QCOMPARE(child<QLineEdit>(c, ch.textField)->text(), chosen);
    }
    // The filter does not exist, so it is remembered but neither shown nor loaded.
    QCOMPARE(c.filterSession().path(), path + QStringLiteral(".FILTERPATH"));
    // The session still has the path while the field is empty, so the field alone does not tell
    // whether a filter is remembered.
    QVERIFY(child<QLineEdit>(c, "mFilterField")->text().isEmpty());
    QVERIFY(desktop.alerts.isEmpty());
}

void TestChoosers::cancelChangesNothing_data()
{
    QTest::addColumn<int>("chooser");
    // One row for each entry of kChoosers, so a chooser added to the table and the enum before
    // Filter is covered without a change here.
    for (int chooser = Tool; chooser <= Filter; ++chooser)
        QTest::newRow(kChoosers[chooser].key) << chooser;
}

void TestChoosers::cancelChangesNothing()
{
    QFETCH(int, chooser);
    const Chooser& ch = kChoosers[chooser];
    QTemporaryDir dir;
    // The starting path is a loadable filter in all rows, so that choosing it raises no alert when
    // the chooser is the filter's.
    const QString first = copyExampleFilter(dir, QStringLiteral("first.kvxml"));

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    (c.paths().*ch.chosen)(first);
    // For the filter row these are the ids of the loaded controls, for the others an empty list.
    // Comparing them after the cancel shows that the filter was neither dropped nor replaced.
    const QStringList ids = controlIds(c);
    // Forgets what the first choice recorded, so the checks below see only what the cancelled
    // panel causes.
    desktop.clear();

    (c.paths().*ch.action)();
    // An empty list is how a panel reports that it was cancelled.
    desktop.panels.last().done({});
    QCOMPARE(ch.path(c), first);
    QCOMPARE(child<QLineEdit>(c, ch.textField)->text(), first);
    QCOMPARE(storedValue(ch.key), QVariant(first));
    QCOMPARE(controlIds(c), ids);
    QVERIFY(desktop.alerts.isEmpty());
}

void TestChoosers::filterChoiceLoadsAwkwardNames_data()
{
    // Two of the names contain a folder, so the awkward characters are tested in the folder part
    // as well as in the file name.
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << QStringLiteral("my filters/film grain v2.kvxml");
    QTest::newRow("quotes") << QStringLiteral("it's \"grain\".kvxml");
    QTest::newRow("non-ASCII") << QStringLiteral("Körnung/粒子 øre.kvxml");
    QTest::newRow("leading dash") << QStringLiteral("-grain --help.kvxml");
    QTest::newRow("shell characters") << QStringLiteral("$(id);`id`&.kvxml");
}

void TestChoosers::filterChoiceLoadsAwkwardNames()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = copyExampleFilter(dir, name);
    {
        RecordingDesktop desktop;
        MainWindow c(desktop);
        c.loadWindow();
        c.paths().filterChosen(path);
        // value(0) gives an empty entry when the list is empty, so the failure text can be built
        // even when there is no alert; first() must not be called on an empty list.
        QVERIFY2(desktop.alerts.isEmpty(), qPrintable(desktop.alerts.value(0).message));
        QCOMPARE(child<QLineEdit>(c, "mFilterField")->text(), path);
        // The example has three controls, and the variations row comes after them. That makes the
        // four records which other tests expect from the same file.
        QCOMPARE(controlIds(c), (QStringList{QStringLiteral("strength"), QStringLiteral("size"),
                                             QStringLiteral("colour"), kVariationsId}));
        QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->count(), 2);
    }
    // Stored as it was, so the next start loads it again.
    RecordingDesktop desktop;
    // Unlike the missing filter in choiceIsStoredAtOnceAndRestored, this file exists, so the
    // restored path is also shown and loaded, without any call to filterChosen.
    MainWindow c(desktop);
    c.loadWindow();
    QCOMPARE(child<QLineEdit>(c, "mFilterField")->text(), path);
    QCOMPARE(c.filterSession().records().size(), size_t(4));
    QVERIFY(desktop.alerts.isEmpty());
}

void TestChoosers::filterThatFailsStaysChosen()
{
    QTemporaryDir dir;
    const QString good = copyExampleFilter(dir, QStringLiteral("good.kvxml"));
    const QString broken = dir.filePath(QStringLiteral("broken.kvxml"));
    // The elements are left open, so the XML parser itself fails. The file exists and can be read,
    // which separates this case from a missing one.
    writeTestFile(broken, "<Filter><Components><SliderControl id=\"a\">");
    {
        RecordingDesktop desktop;
        MainWindow c(desktop);
        c.loadWindow();
        // A good filter comes first so that there are rows to lose; the test then checks that the
        // failed load leaves them in place.
        c.paths().filterChosen(good);
        c.paths().filterChosen(broken);
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts.first().title, QStringLiteral("Error:"));
        QVERIFY(desktop.alerts.first().message.startsWith(QStringLiteral("XML doc parse error:")));
        QCOMPARE(c.filterSession().path(), broken);
        QCOMPARE(child<QLineEdit>(c, "mFilterField")->text(), broken);
        // The failed path is stored too, replacing the good one. The path, the field and the store
        // therefore name the broken file while the rows still belong to the good one.
        QCOMPARE(storedValue("FILTERPATH"), QVariant(broken));
        // The rows of the last good filter stay until one loads again.
        QCOMPARE(c.filterSession().records().size(), size_t(4));
    }
    // The next start tries it again and reports it again.
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // A file that is there but broken is reported at start-up and shown in the field. A missing
    // file is treated differently: it is passed over in silence and the field stays empty.
    QCOMPARE(desktop.alerts.size(), 1);
    QCOMPARE(child<QLineEdit>(c, "mFilterField")->text(), broken);
}

// Choosing a filter while the rows carry settings asks first, with the
// question about unsaved changes; Save keeps them in a setup file.
void TestChoosers::sameFilterAgainGivesFreshRecords_data()
{
    QTest::addColumn<bool>("settings");    // the rows differ from a fresh load
    QTest::addColumn<int>("answer");       // to the question; -1: none asked
    QTest::addColumn<bool>("saveChosen");  // Save's chooser ends with a file
    QTest::addColumn<bool>("replaced");    // the filter was loaded afresh

    // Without settings on the rows there is nothing to lose, so the load goes ahead unasked. The
    // -1 is outside the answers and means that the question must not appear.
    QTest::newRow("no settings, no question") << false << -1 << false << true;
    QTest::newRow("discard") << true << int(SaveAnswer::Discard) << false << true;
    QTest::newRow("cancel") << true << int(SaveAnswer::Cancel) << false << false;
    QTest::newRow("save") << true << int(SaveAnswer::Save) << true << true;
    // Giving up in the save chooser counts as giving up the load: the settings were not saved, so
    // replacing the rows would lose them.
    QTest::newRow("save, chooser cancelled") << true << int(SaveAnswer::Save) << false << false;
}

void TestChoosers::sameFilterAgainGivesFreshRecords()
{
    QFETCH(bool, settings);
    QFETCH(int, answer);
    QFETCH(bool, saveChosen);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    const QString path = copyExampleFilter(dir, QStringLiteral("grain.kvxml"));
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.paths().filterChosen(path);
    // A copy, not a reference, because the session's records are changed below. It serves as the
    // picture of a fresh load.
    const std::vector<ControlRecord> fresh = c.filterSession().records();
    QCOMPARE(fresh.size(), size_t(4));
    QVERIFY(desktop.questions.isEmpty());

    // What a user and an earlier batch leave behind on the records, within
    // what the range editors take, so that a setup can hold it.
    if (settings) {
        // The records are changed in place, past the table and its editors. The start value is put
        // at the upper limit and the range spans both limits, so the values saved later are the
        // extremes each control allows.
        for (ControlRecord& record : c.filterSession().records()) {
            const auto [lowest, highest] = controlLimits(record);
            record.active = 1;
            record.popState = Sweep;
            record.startValue = highest;
            record.minValue = lowest;
            record.maxValue = highest;
        }
    }
    // When the row has no settings this equals the fresh copy, so the final comparison holds
    // whichever of the two it picks.
    const std::vector<ControlRecord> before = c.filterSession().records();
    c.paths().filterChosen(path);
    // The question is recorded and not answered by the desktop, which gives the test the chance to
    // look at the records while it is still open.
    QCOMPARE(desktop.questions.size(), answer < 0 ? 0 : 1);
    if (answer >= 0) {
        // The name offered is that of grain.kvxml without its folder and extension; no setup has
        // been opened or saved in this window.
        QCOMPARE(desktop.questions.first().setupName, QStringLiteral("grain"));
        // Nothing changes before the answer.
        QCOMPARE(c.filterSession().records(), before);
        desktop.questions.first().done(SaveAnswer(answer));
    }
    const QString setup = dir.filePath(QStringLiteral("kept.kvbatch"));
    // Save leads to a second step, the save panel. An empty path stands for a cancelled panel, and
    // the setup file must exist exactly when a path was given.
    if (answer == int(SaveAnswer::Save)) {
        QCOMPARE(desktop.savePanels.size(), 1);
        desktop.savePanels.first().done(saveChosen ? setup : QString());
        QCOMPARE(QFileInfo::exists(setup), saveChosen);
    }
    QCOMPARE(c.filterSession().records().size(), fresh.size());
    // Replaced rows must equal the fresh copy in full, so no setting may survive the load. Rows
    // that were not replaced must equal the copy taken before, so nothing may be half changed.
    QCOMPARE(c.filterSession().records(), replaced ? fresh : before);
    QCOMPARE(storedValue("FILTERPATH"), QVariant(path));
    QVERIFY(desktop.alerts.isEmpty());
    if (!saveChosen)
        return;
    // The setup holds the settings the load replaced (as numbers of the
    // kind each control takes).
    const OpenedSetup opened = openSetupFile(setup);
    QVERIFY(!opened.error);
    QCOMPARE(opened.setup.records.size(), before.size());
    // Both lists are in the same order, so records are compared by position. The numbers are
    // compared as doubles because saving may change the kind of number but not its value.
    for (size_t i = 0; i < before.size(); ++i) {
        const ControlRecord& kept = opened.setup.records[i];
        QCOMPARE(kept.active, before[i].active);
        QCOMPARE(kept.popState, before[i].popState);
        QCOMPARE(toDouble(kept.minValue), toDouble(before[i].minValue));
        QCOMPARE(toDouble(kept.maxValue), toDouble(before[i].maxValue));
        QCOMPARE(toDouble(kept.startValue), toDouble(before[i].startValue));
    }
}

void TestChoosers::reloadReadsTheFileAgain()
{
    QTemporaryDir dir;
    const QString path = copyExampleFilter(dir, QStringLiteral("changing.kvxml"));
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.paths().filterChosen(path);
    QCOMPARE(c.filterSession().records().size(), size_t(4));
    // Marks a record so that the reload can be seen to build new ones. The edited file has no
    // control with this id, so the mark has nothing to be carried over to.
    c.filterSession().records().front().active = 1;

    // Edited in another program since it was chosen.
    writeTestFile(path, "<Filter><Components><AngleControl id=\"turn\"/></Components></Filter>");
    c.controls().reloadFilter();
    // The old three controls are gone and the one in the edited file has taken their place, with
    // the variations row still at the end.
    QCOMPARE(controlIds(c), (QStringList{QStringLiteral("turn"), kVariationsId}));
    QCOMPARE(c.filterSession().records().front().active, 0);
    QVERIFY(desktop.alerts.isEmpty());

    // Gone since: the loader says so, the path stays, nothing crashes.
    QVERIFY(QFile::remove(path));
    // The second reload finds no file. The failure is reported once, and neither the session's
    // path nor the stored one is cleared, so the user can put the file back and reload.
    c.controls().reloadFilter();
    QCOMPARE(desktop.alerts.size(), 1);
    QCOMPARE(desktop.alerts.first().title, QStringLiteral("Error:"));
    QCOMPARE(c.filterSession().path(), path);
    QCOMPARE(storedValue("FILTERPATH"), QVariant(path));
}

namespace {

// A filter of the given control elements and two presets.
QByteArray filterOf(const QByteArray& controls)
{
    // The name and the two presets are the same in each edited version. That keeps the second
    // preset available after a reload, which the check on the selected preset needs.
    return "<Filter><Information name-en=\"Edited\" author=\"x\"/><Components>" + controls
           + "</Components><Presets><Preset name=\"a\"/><Preset name=\"b\"/></Presets></Filter>";
}

// The names in these elements matter as well as the ids: the warning about a lost row gives the
// type and the name, as in "[Slider] Amount".
const QByteArray kAmount = "<SliderControl id=\"amount\"><Name value-en=\"Amount\"/></SliderControl>";
const QByteArray kSteps =
    "<IntSliderControl id=\"steps\"><Name value-en=\"Steps\"/><RangeMax value=\"9\"/></IntSliderControl>";
// The control that the test leaves as it was loaded. It shows that a row without settings is taken
// from the file like any other and can vanish without a warning.
const QByteArray kTurn = "<AngleControl id=\"turn\"><Name value-en=\"Turn\"/></AngleControl>";

// Gives a pointer into the session's own records, so it must not be kept across a load or reload.
// An id that is not there gives null, which the callers check before they use it.
const ControlRecord* recordOf(const MainWindow& c, const QString& id)
{
    for (const ControlRecord& record : c.filterSession().records()) {
        if (record.controlId == id)
            return &record;
    }
    return nullptr;
}

}  // namespace

// Reload is for a filter edited in another program: each row keeps what the
// user gave it wherever the file still has its control, by id and type.
void TestChoosers::reloadKeepsEachRowsSettings_data()
{
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<QStringList>("kept");   // ids whose settings stay
    QTest::addColumn<QStringList>("fresh");  // ids as a fresh load gives them
    QTest::addColumn<QString>("warning");    // empty: none

    // The variations row is among the kept ones although it is not in the file's components,
    // because the test gives it settings too.
    QTest::newRow("unchanged") << filterOf(kAmount + kSteps + kTurn) << QStringList{"amount", "steps", kVariationsId}
                               << QStringList{"turn"} << "";
    // The controls come back in reverse order, so a reload that matched rows by position would
    // give the settings of "amount" to "turn".
    QTest::newRow("other order") << filterOf(kTurn + kSteps + kAmount) << QStringList{"amount", "steps", kVariationsId}
                                 << QStringList{"turn"} << "";
    // The new control stands in front and moves all the others down by one, again ruling out a
    // match by position. It must itself start like a fresh row.
    QTest::newRow("a control added") << filterOf("<CheckboxControl id=\"new\"/>" + kAmount + kSteps + kTurn)
                                     << QStringList{"amount", "steps", kVariationsId} << QStringList{"new", "turn"}
                                     << "";
    QTest::newRow("a row with settings gone") << filterOf(kAmount + kTurn) << QStringList{"amount", kVariationsId}
                                              << QStringList{"turn"} << "not in the filter any more: [IntSlider] Steps";
    // Gone without settings: nothing lost, nothing said.
    QTest::newRow("a row without settings gone")
        << filterOf(kAmount + kSteps) << QStringList{"amount", "steps", kVariationsId} << QStringList{} << "";
    // The id "amount" is still there but now belongs to an angle control. A slider's range means
    // nothing to it, so the row starts afresh and the lost settings are reported under the old
    // type and name.
    QTest::newRow("a type changed") << filterOf("<AngleControl id=\"amount\"/>" + kSteps + kTurn)
                                    << QStringList{"steps", kVariationsId} << QStringList{"amount", "turn"}
                                    << "not in the filter any more: [Slider] Amount";
}

void TestChoosers::reloadKeepsEachRowsSettings()
{
    QFETCH(QByteArray, edited);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, fresh);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edited.kvxml"));
    writeTestFile(path, filterOf(kAmount + kSteps + kTurn));
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.paths().filterChosen(path);
    QCOMPARE(c.filterSession().records().size(), size_t(4));
    // The user's settings on three rows, and the second preset.
    for (ControlRecord& record : c.filterSession().records()) {
        if (record.controlId == QLatin1String("turn"))
            continue;
        // Flipped instead of set, so that the value differs from the loaded one whether the row
        // starts active or not.
        record.active = record.active ? 0 : 1;
        record.popState = Sweep;
        // The slider gets fractions, 0.25 to 0.5, and the other rows whole numbers, 2 to 5, which
        // lie within the maximum of 9 that the steps control declares.
        record.minValue = record.controlType == Slider ? Number(0.25) : Number(2);
        record.startValue = record.minValue;
        record.maxValue = record.controlType == Slider ? Number(0.5) : Number(5);
    }
    const std::vector<ControlRecord> before = c.filterSession().records();
    // The second preset, since index 0 could also be the result of a popup that was simply filled
    // again.
    child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(1);

    writeTestFile(path, edited);
    // Goes through the menu action, so its connection is tested along with the reload.
    child<QAction>(c, "actionReloadFilter")->trigger();
    // Choosing a filter again asks about unsaved settings, but a reload must not, even in the rows
    // where some settings are lost; that loss is told afterwards as a warning.
    QVERIFY(desktop.questions.isEmpty());
    QVERIFY(desktop.alerts.isEmpty());
    for (const QString& id : kept) {
        const ControlRecord* now = recordOf(c, id);
        QVERIFY2(now, qPrintable(id));
        // The kept ids all come from the filter first loaded, so the search in the copy finds each
        // of them.
        const auto was = std::find_if(before.begin(), before.end(),
                                      [&id](const ControlRecord& r) { return r.controlId == id; });
        QCOMPARE(now->active, was->active);
        QCOMPARE(now->popState, was->popState);
        QCOMPARE(now->minValue, was->minValue);
        QCOMPARE(now->maxValue, was->maxValue);
    }
    for (const QString& id : fresh) {
        const ControlRecord* now = recordOf(c, id);
        QVERIFY2(now, qPrintable(id));
        // Random and inactive is the state of a freshly loaded row. The row whose type changed
        // must be back to it although its id had settings before.
        QCOMPARE(now->popState, int32_t(Random));
        QCOMPARE(now->active, 0);
    }
    // Rules out rows left over from the old file. For "a control added" it is three kept and two
    // fresh, five in all; for "a row with settings gone" it is two and one, so three.
    QCOMPARE(c.filterSession().records().size(), size_t(kept.size() + fresh.size()));
    QList<RecordedAlert> warnings;
    if (!warning.isEmpty())
        warnings << RecordedAlert{QStringLiteral("edited.kvxml"), warning};
    // Compares the whole list, so a row that expects no warning fails on any, and a lost row must
    // give exactly one, titled with the file's name without its folder.
    QCOMPARE(desktop.warnings, warnings);
    QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->currentIndex(), 1);
    // The table shows the rows as they are now.
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), int(c.filterSession().records().size()));
}

void TestChoosers::typedPath_data()
{
    QTest::addColumn<int>("chooser");
    QTest::addColumn<QString>("typed");  // "FILE" and "DIR" stand for a file and a folder that exist
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("alert");
    QTest::newRow("tool, a file") << int(Tool) << "FILE" << true << "";
    // The placeholders are replaced in the expected alert as well as in the typed text, so the
    // message is checked with the real path in it.
    QTest::newRow("tool, a folder") << int(Tool) << "DIR" << false << "There is no file DIR.";
    QTest::newRow("tool, nothing there") << int(Tool) << "DIR/none" << false << "There is no file DIR/none.";
    QTest::newRow("output, a folder") << int(Output) << "DIR" << true << "";
    // Start asks whether to make it, as for a chosen folder gone since.
    QTest::newRow("output, a folder to make") << int(Output) << "DIR/new" << true << "";
    QTest::newRow("output, a file") << int(Output) << "FILE" << false << "FILE is a file, not a folder.";
    QTest::newRow("image, a file, with blanks around") << int(Image) << "  FILE " << true << "";
    // Emptying a field means two things: the image is optional, so an empty field clears it, while
    // an empty filter field falls back to the path chosen before. Neither gives an alert.
    QTest::newRow("image, emptied") << int(Image) << "" << false << "";
    QTest::newRow("filter, emptied") << int(Filter) << "" << false << "";
    QTest::newRow("filter, a folder") << int(Filter) << "DIR" << false << "There is no file DIR.";
}

// A path typed or pasted into a path field and Enter, taken as the chooser
// takes one; refused with the reason otherwise, the field showing the
// path chosen before.
void TestChoosers::typedPath()
{
    QFETCH(int, chooser);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QString, alert);
    QTemporaryDir dir;
    const QString file = copyExampleFilter(dir, QStringLiteral("typed.kvxml"));
    // Takes the text by value because QString::replace changes the string it is called on.
    const auto real = [&dir, &file](QString text) {
        return text.replace(QLatin1String("FILE"), file).replace(QLatin1String("DIR"), dir.path());
    };
    const Chooser& ch = kChoosers[chooser];
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.show();
    // Key presses and focus changes need a window that is really on screen, so this test shows it,
    // which most of the others can do without.
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    // A path that exists and differs from the typed ones, so a refused entry can be told from one
    // that was taken.
    const QString before = examplePath(QStringLiteral("ripple.kvxml"));
    (c.paths().*ch.chosen)(before);
    // Choosing the first path may have recorded something; only the effect of the typing is to be
    // counted.
    desktop.clear();

    auto* field = child<QLineEdit>(c, ch.textField);
    field->setFocus();
    // Empties the field and types with key events, as a user does. Calling setText would not do,
    // since QLineEdit does not emit textEdited for it.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, real(typed));
    QTest::keyClick(field, Qt::Key_Return);
    // Blanks around the path are dropped when it is taken: "  FILE " ends up as the bare file path
    // in the field, the panel and the store. A refused entry leaves the earlier path in all three.
    const QString expected = taken ? real(typed).trimmed() : before;
    if (chooser == Image && typed.isEmpty()) {
        // The optional image is cleared, as Clear does.
        QCOMPARE(ch.path(c), std::nullopt);
        QCOMPARE(field->text(), QString());
    } else {
        QCOMPARE(ch.path(c), std::optional<QString>(expected));
        QCOMPARE(field->text(), expected);
        QCOMPARE(storedValue(ch.key), QVariant(expected));
    }
    QCOMPARE(desktop.alerts.size(), alert.isEmpty() ? 0 : 1);
    if (!alert.isEmpty())
        QCOMPARE(desktop.alerts.first().message, real(alert));
    // Leaving the field afterwards takes nothing again.
    child<QTableView>(c, "mList")->setFocus();
    // QLineEdit emits editingFinished for Return and again when it loses the focus. The entry must
    // be handled once, so the number of alerts may not have grown.
    QCOMPARE(desktop.alerts.size(), alert.isEmpty() ? 0 : 1);
}

void TestChoosers::clearImage_data()
{
    QTest::addColumn<QString>("image");
    // Clearing works on the stored text and does not need the image to exist.
    QTest::newRow("image set") << QStringLiteral("/pics/not an image.kvxml");
    QTest::newRow("none set") << QString();
}

void TestChoosers::clearImage()
{
    QFETCH(QString, image);
    {
        RecordingDesktop desktop;
        MainWindow c(desktop);
        c.loadWindow();
        // A second path beside the image, so that clearing everything instead of the image alone
        // would be noticed.
        c.paths().toolChosen(QStringLiteral("/opt/tool"));
        if (!image.isEmpty())
            c.paths().imageChosen(image);

        // In the row without an image this is called with nothing to clear, and must then pass
        // without an alert or a beep.
        c.paths().clearImage();
        QCOMPARE(c.paths().imagePath(), std::nullopt);
        QCOMPARE(child<QLineEdit>(c, "mInputImageField")->text(), QString());
        // The key has to be gone, not stored with an empty value. The next check asks the same of
        // the file on disk, which QSettings may write later than it changes its values in memory.
        QVERIFY(!QSettings().contains(QStringLiteral("IMAGEPATH")));
        QVERIFY(!readTestFile(settingsFilePath()).contains("IMAGEPATH"));
        // The other paths are not touched.
        QCOMPARE(storedValue("TOOLPATH"), QVariant(QStringLiteral("/opt/tool")));
        QVERIFY(desktop.alerts.isEmpty());
        QCOMPARE(desktop.beeps, 0);
    }
    // The next start has no image; its chooser opens at the default place.
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    QCOMPARE(c.paths().imagePath(), std::nullopt);
    QCOMPARE(child<QLineEdit>(c, "mInputImageField")->text(), QString());
    c.paths().setImageFile();
    QCOMPARE(desktop.panels.size(), 1);
    // With the image cleared, no trace of the old path may be left as a suggested folder or file.
    QCOMPARE(desktop.panels.first().request.directory, QString());
    QCOMPARE(desktop.panels.first().request.file, QString());
}

void TestChoosers::speechCommandLine_data()
{
    QTest::addColumn<QStringList>("executables");
    QTest::addColumn<QStringList>("notExecutable");
    QTest::addColumn<QString>("commandLine");
    // The rows fix the order of preference by taking one program away at a time: say, then
    // spd-say, then espeak-ng.
    QTest::newRow("say") << QStringList{"say", "spd-say", "espeak-ng"} << QStringList()
                         << QStringLiteral("say 'Thank You!'");
    QTest::newRow("spd-say") << QStringList{"spd-say", "espeak-ng"} << QStringList()
                             << QStringLiteral("spd-say 'Thank You!'");
    QTest::newRow("espeak-ng") << QStringList{"espeak-ng"} << QStringList() << QStringLiteral("espeak-ng 'Thank You!'");
    // A file of the right name is not enough. Here say exists without the right to execute it, so
    // the search goes on to espeak-ng.
    QTest::newRow("say not executable") << QStringList{"espeak-ng"} << QStringList{"say"}
                                        << QStringLiteral("espeak-ng 'Thank You!'");
    // Names must match in full, so "say-hello" is not taken for say. With no usable speaker the
    // command line is empty.
    QTest::newRow("none") << QStringList{"festival", "say-hello"} << QStringList{"spd-say"} << QString();
}

void TestChoosers::speechCommandLine()
{
    QFETCH(QStringList, executables);
    QFETCH(QStringList, notExecutable);
    QFETCH(QString, commandLine);
    QTemporaryDir dir;
    // All the files are written alike, and only those listed as executable get the owner's execute
    // permission.
    for (const QString& name : executables + notExecutable) {
        const QString path = dir.filePath(name);
        writeTestFile(path, "#!/bin/sh\n");
        if (executables.contains(name))
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The folders to search are passed in, so speech programs installed on the machine play no
    // part. The leading :: again reaches past the slot of the same name.
    QCOMPARE(::speechCommandLine({dir.path()}), commandLine);
}

void TestChoosers::donateOpensPageAndSpeaks_data()
{
    QTest::addColumn<QString>("speaker");
    QTest::addColumn<QStringList>("shellCommands");
    QTest::addColumn<bool>("opens");  // whether the desktop opens the page
    QTest::newRow("say") << QStringLiteral("say") << QStringList{QStringLiteral("say 'Thank You!'")} << true;
    QTest::newRow("spd-say") << QStringLiteral("spd-say") << QStringList{QStringLiteral("spd-say 'Thank You!'")}
                             << true;
    // Without a speaker the page still opens and no shell command is run.
    QTest::newRow("no speech") << QString() << QStringList() << true;
    // No thanks for a page nobody sees; the alert names it instead.
    QTest::newRow("no browser") << QStringLiteral("say") << QStringList() << false;
}

void TestChoosers::donateOpensPageAndSpeaks()
{
    QFETCH(QString, speaker);
    QFETCH(QStringList, shellCommands);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    if (!speaker.isEmpty()) {
        writeTestFile(dir.filePath(speaker), "#!/bin/sh\n");
        QFile::setPermissions(dir.filePath(speaker), QFile::ReadOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // The scratch folder becomes the whole PATH, so the row's speaker is the only one to be found,
    // or none at all. The old value is kept above and put back right after the click.
    qputenv("PATH", dir.path().toLocal8Bit());

    RecordingDesktop desktop;
    desktop.openUrlSucceeds = opens;
    MainWindow c(desktop);
    // As a build that sets KVBATCH_DONATION_URL has it.
    c.setDonationUrl(donationAddress(QStringLiteral("https://example.org/donate")));
    c.loadWindow();
    // The window is not shown in this test, so isVisible would be false in any case. isHidden
    // tells whether the button itself was hidden.
    QVERIFY(!child<QPushButton>(c, "donateButton")->isHidden());
    QVERIFY(child<QAction>(c, "actionDonate")->isVisible());
    child<QPushButton>(c, "donateButton")->click();
    qputenv("PATH", path);

    // The address is recorded even when the desktop fails to open it, so this holds for the row
    // "no browser" too.
    QCOMPARE(desktop.urls.size(), 1);
    const QUrl url = desktop.urls.first();
    QVERIFY2(url.isValid() && url.scheme().startsWith(QLatin1String("http")), qPrintable(url.toString()));
    QCOMPARE(desktop.shellCommands, shellCommands);
    if (opens) {
        QVERIFY(desktop.alerts.isEmpty());
    } else {
        QCOMPARE(desktop.alerts.size(), 1);
        QVERIFY2(desktop.alerts.first().message.startsWith(
                     QStringLiteral("The desktop could not open https://example.org/donate:")),
                 qPrintable(desktop.alerts.first().message));
    }
    // The beep goes with the alert: one when the page could not be opened, none otherwise.
    QCOMPARE(desktop.beeps, opens ? 0 : 1);
}

void TestChoosers::badPathsEndTheBatchClearly_data()
{
    // In the paths, %1 is a scratch folder that holds "plain.txt" and
    // "renders/"; "DEMO" is the stand-in render tool.
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("alert");  // how the alert's message starts; empty: the tool fails
    // What the tool field says at once, as soon as the tool is chosen.
    QTest::addColumn<QString>("toolProblem");
    const QString demo = QStringLiteral("DEMO");
    const QString renders = QStringLiteral("%1/renders");
    const QString cannotStart = QStringLiteral("Could not start the render tool");
    // Each faulty tool is noticed twice: at once in the tool field, with its own reason, and again
    // at Start, with an alert whose beginning is the same for all three.
    QTest::newRow("tool is a folder") << "%1/renders" << renders << QString() << cannotStart << "renders is a folder";
    QTest::newRow("tool not executable") << "%1/plain.txt" << renders << QString() << cannotStart
                                         << "plain.txt is not executable";
    QTest::newRow("tool gone") << "%1/gone/render" << renders << QString() << cannotStart << "render does not exist";
    // No folder can be made under a plain file: nothing to ask. (A folder
    // that has only gone missing is asked about: missingOutputFolderIsAsked.)
    QTest::newRow("output under a file") << demo << "%1/plain.txt/out" << QString() << "Could not create runfile."
                                         << "";
    // Here the tool is good and starts, so there is no alert to expect. The empty text sends the
    // test to the branch that waits for the tool to fail.
    QTest::newRow("image not an image") << demo << renders << "%1/plain.txt" << QString() << "";
}

void TestChoosers::badPathsEndTheBatchClearly()
{
    QFETCH(QString, tool);
    QFETCH(QString, output);
    QFETCH(QString, image);
    QFETCH(QString, alert);
    QFETCH(QString, toolProblem);
    QTemporaryDir dir;
    writeTestFile(dir.filePath(QStringLiteral("plain.txt")), "not an image, not a program\n");
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("renders")));
    // Turns the words used in the table into real paths. The result replaces the fetched values,
    // so the checks at the end compare with what was actually chosen.
    auto place = [&dir](const QString& path) {
        if (path == QLatin1String("DEMO"))
            return demoRenderPath();
        // An empty path stays empty: arg() on a text without a place marker would only log a
        // warning.
        return path.isEmpty() ? path : path.arg(dir.path());
    };
    tool = place(tool);
    output = place(output);
    image = place(image);

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.paths().toolChosen(tool);
    c.paths().outputFolderChosen(output);
    if (!image.isEmpty())
        c.paths().imageChosen(image);
    c.paths().filterChosen(examplePath(QStringLiteral("grain.kvxml")));
    child<QLineEdit>(c, "mFrameCountField")->setText(QStringLiteral("2"));
    // A path that cannot work is still accepted when chosen, without an alert. The tool's problem
    // shows as a warning in its field and as a hint at Start.
    QVERIFY(desktop.alerts.isEmpty());
    QCOMPARE(child<QAction>(c, "toolWarning")->isVisible(), !toolProblem.isEmpty());
    QCOMPARE(child<QAction>(c, "toolWarning")->toolTip(), toolProblem);
    // isVisibleTo asks whether the label would be visible if the window were, which works although
    // the window is never shown here.
    QCOMPARE(child<QLabel>(c, "mStartHintField")->isVisibleTo(&c), !toolProblem.isEmpty());
    if (!toolProblem.isEmpty()) {
        // For the first row the text reads "To start: choose a render tool that runs (renders is a
        // folder)".
        QCOMPARE(child<QLabel>(c, "mStartHintField")->text(),
                 QStringLiteral("To start: choose a render tool that runs (%1)").arg(toolProblem));
    }

    child<QPushButton>(c, "startButton")->click();
    // Start asks about an output folder that could be created. Under a plain file none can be, so
    // that row must go straight to its alert.
    QVERIFY(desktop.folderQuestions.isEmpty());
    if (alert.isEmpty()) {
        // The tool ran and failed: the sheet stays with its reason and a
        // close button.
        QVERIFY(c.batchRun().runner().process());
        // The spy must be attached before the event loop runs on, or the signal could be missed.
        // The wait allows a minute, for slow machines.
        QSignalSpy finished(c.batchRun().runner().process(), &QProcess::finished);
        QVERIFY(finished.wait(60000));
        // The first argument of finished is the exit code, and the tool has to report the
        // unreadable image with one that is not zero.
        QVERIFY(finished.first().at(0).toInt() != 0);
        QVERIFY(!child<QPushButton>(*c.batchRun().sheet(), "mCloseButton")->isHidden());
        // The reason shown must name the image path, so that the user can tell which file the tool
        // could not use.
        QVERIFY2(child<QLabel>(*c.batchRun().sheet(), "mLogViewField")->text().contains(image),
                 qPrintable(child<QLabel>(*c.batchRun().sheet(), "mLogViewField")->text()));
        QVERIFY(desktop.alerts.isEmpty());
    } else {
        // A process that cannot be started may report this only later through the event loop, so
        // the check is repeated until the alert arrives or the time runs out.
        QTRY_VERIFY(!desktop.alerts.isEmpty());
        QCOMPARE(desktop.alerts.first().title, QStringLiteral("Error:"));
        QVERIFY2(desktop.alerts.first().message.startsWith(alert), qPrintable(desktop.alerts.first().message));
        QTRY_VERIFY(!c.batchRun().sheet()->isVisible());
    }
    // Whatever went wrong, the chosen paths stay as they were chosen.
    QCOMPARE(child<QLineEdit>(c, "mToolPathField")->text(), tool);
    QCOMPARE(child<QLineEdit>(c, "mOutputDirField")->text(), output);
    QCOMPARE(storedValue("TOOLPATH"), QVariant(tool));
    // The store is checked as well as the fields, so a failed batch cannot have replaced the
    // choice for the next start.
    QCOMPARE(storedValue("OUTPATH"), QVariant(output));
}

// An output folder that has gone missing is one question that names it:
// Create It makes it and starts, Choose Another… opens the chooser and
// starts in the folder chosen, Cancel leaves everything as it was.
void TestChoosers::missingOutputFolderIsAsked_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("chosen");     // Choose Another…'s chooser ends with a folder
    QTest::addColumn<QString>("folder");  // where the batch went, under the scratch folder; empty: none

    // Two levels are missing here, "gone" and "deeper", so creating the folder has to make its
    // parents too.
    QTest::newRow("create it") << int(MissingFolderAnswer::Create) << false << "gone/deeper";
    QTest::newRow("choose another") << int(MissingFolderAnswer::ChooseAnother) << true << "other";
    QTest::newRow("choose another, cancelled") << int(MissingFolderAnswer::ChooseAnother) << false << "";
    QTest::newRow("cancel") << int(MissingFolderAnswer::Cancel) << false << "";
}

void TestChoosers::missingOutputFolderIsAsked()
{
    QFETCH(int, answer);
    QFETCH(bool, chosen);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    const QString gone = dir.filePath(QStringLiteral("gone/deeper"));
    const QString other = dir.filePath(QStringLiteral("other"));
    // Only the alternative is created. The folder that is chosen stays missing until the question
    // is answered.
    QVERIFY(QDir().mkpath(other));

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.paths().toolChosen(demoRenderPath());
    c.paths().outputFolderChosen(gone);
    c.paths().filterChosen(examplePath(QStringLiteral("grain.kvxml")));
    // Two small frames keep the run short. The number returns below, where two images are expected
    // in the folder.
    child<QLineEdit>(c, "mFrameCountField")->setText(QStringLiteral("2"));
    child<QLineEdit>(c, "mWidthField")->setText(QStringLiteral("8"));
    child<QLineEdit>(c, "mHeightField")->setText(QStringLiteral("8"));

    child<QPushButton>(c, "startButton")->click();
    QCOMPARE(desktop.folderQuestions.size(), 1);
    QCOMPARE(desktop.folderQuestions.first().folder, gone);
    // Nothing is made or started before the answer.
    QVERIFY(!QFileInfo::exists(gone));
    QVERIFY(!c.batchRun().runner().process());
    desktop.folderQuestions.first().done(MissingFolderAnswer(answer));
    if (answer == int(MissingFolderAnswer::ChooseAnother)) {
        QCOMPARE(desktop.panels.size(), 1);
        QCOMPARE(desktop.panels.first().request.title, QStringLiteral("Choose the Output Folder"));
        QVERIFY(desktop.panels.first().request.canChooseDirectories);
        // An empty list cancels the chooser, which must then have the same effect as Cancel in the
        // question itself.
        desktop.panels.first().done(chosen ? QStringList{other} : QStringList{});
    }
    QVERIFY(desktop.alerts.isEmpty());
    // Still the one question from before: a folder chosen as the replacement exists, and must not
    // lead to another.
    QCOMPARE(desktop.folderQuestions.size(), 1);
    if (folder.isEmpty()) {
        QVERIFY(!c.batchRun().runner().process());
        QVERIFY(!QFileInfo::exists(gone));
        // The missing folder stays chosen after a cancel, so the next Start can ask about it
        // again.
        QCOMPARE(c.paths().outputPath(), std::optional<QString>(gone));
        return;
    }
    QVERIFY(c.batchRun().runner().process());
    QVERIFY(runUntilBatchEnds(c));
    QVERIFY(!c.batchRun().sheet()->isVisible());
    QCOMPARE(QDir(dir.filePath(folder)).entryList({QStringLiteral("*.jpg")}).size(), 2);
    // The folder that was used becomes the chosen one, in the panel and in the store. For Choose
    // Another that is "other" and no longer "gone/deeper".
    QCOMPARE(c.paths().outputPath(), std::optional<QString>(dir.filePath(folder)));
    QCOMPARE(storedValue("OUTPATH"), QVariant(dir.filePath(folder)));
}

void TestChoosers::setupToolIsConfirmedBeforeItRuns_data()
{
    // "demo" is the stand-in render tool, "other" a copy of it elsewhere.
    QTest::addColumn<QStringList>("chosen");  // the tools chosen with the chooser, in order
    QTest::addColumn<QString>("setupTool");
    QTest::addColumn<int>("answer");  // what the question is answered, if asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("runs");  // the tool Start runs; empty: none
    QTest::addColumn<bool>("noToolAlert");

    const int runIt = int(SetupToolAnswer::RunIt);
    const int keep = int(SetupToolAnswer::KeepMyTool);
    const int cancel = int(SetupToolAnswer::Cancel);
    // Rows that expect no question still carry Cancel as the answer. If the question were asked by
    // mistake, the batch would stop and the row would fail.
    QTest::newRow("the user's own tool") << QStringList{"demo"} << "demo" << cancel << false << "demo" << false;
    // A tool chosen earlier remains confirmed after another has taken its place, so the setup may
    // run it without asking.
    QTest::newRow("a tool chosen before the one now")
        << QStringList{"other", "demo"} << "other" << cancel << false << "other" << false;
    QTest::newRow("another tool, Run It") << QStringList{"demo"} << "other" << runIt << true << "other" << false;
    QTest::newRow("another tool, Keep My Tool") << QStringList{"demo"} << "other" << keep << true << "demo" << false;
    QTest::newRow("another tool, Cancel") << QStringList{"demo"} << "other" << cancel << true << "" << false;
    QTest::newRow("no tool of one's own, Run It") << QStringList{} << "other" << runIt << true << "other" << false;
    // Nothing to keep: Start stops as it does before any tool is chosen.
    QTest::newRow("no tool of one's own, Keep My Tool") << QStringList{} << "other" << keep << true << "" << true;
}

// A setup names the program Start runs: one this user has not chosen or run
// before shows at the tool field and is asked about once, and the answer
// Run It is kept in the store for every later window.
void TestChoosers::setupToolIsConfirmedBeforeItRuns()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, setupTool);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QString, runs);
    QFETCH(bool, noToolAlert);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // The same program under two paths. Both can run the batch, and the path of the process tells
    // which of them was started.
    const QMap<QString, QString> tools{{QStringLiteral("demo"), demoRenderPath()},
                                       {QStringLiteral("other"), copyOfDemoRender(dir.filePath("bin/other-render"))}};

    RecordingDesktop desktop;
    // This question is answered by the desktop itself with the value set here, so the answer must
    // be in place before Start. The tools asked about are collected in setupToolQuestions.
    desktop.setupToolAnswer = SetupToolAnswer(answer);
    auto c = std::make_unique<MainWindow>(desktop);
    c->loadWindow();
    for (const QString& tool : chosen)
        c->paths().toolChosen(tools[tool]);
    c->paths().outputFolderChosen(out);
    c->paths().filterChosen(examplePath(QStringLiteral("grain.kvxml")));
    child<QLineEdit>(*c, "mFrameCountField")->setText(QStringLiteral("2"));
    child<QLineEdit>(*c, "mWidthField")->setText(QStringLiteral("24"));
    child<QLineEdit>(*c, "mHeightField")->setText(QStringLiteral("16"));
    // The setup is taken from the window, so everything but the tool matches it and a batch can
    // run with it. Only the tool is exchanged before it is written.
    BatchSetup shared = c->setupFromWindow();
    shared.toolPath = tools[setupTool];
    const QString setupPath = dir.filePath(QStringLiteral("shared.kvbatch"));
    writeTestFile(setupPath, setupFileBytes(shared, dir.path()));
    // Taken before the setup is opened. With "demo" chosen and "other" in the setup, the store
    // must still hold the path of demo afterwards; with no tool chosen, it must still hold
    // nothing.
    const QVariant ownTool = storedValue("TOOLPATH");

    c->setupDocument().openSetup(setupPath);
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    // The field shows the setup's tool even while it is unconfirmed, with the warning beside it.
    // The field and the store can therefore differ at this point.
    QCOMPARE(child<QLineEdit>(*c, "mToolPathField")->text(), tools[setupTool]);
    QCOMPARE(child<QAction>(*c, "toolWarning")->isVisible(), asked);
    QCOMPARE(child<QAction>(*c, "toolWarning")->toolTip(),
             asked ? QStringLiteral("This setup runs %1 as its render tool").arg(tools[setupTool]) : QString());
    // Not taken as the user's own before it is confirmed.
    QCOMPARE(storedValue("TOOLPATH"), asked ? ownTool : QVariant(tools[setupTool]));
    // Opening a setup does not ask. The question waits until the tool is about to be run.
    QVERIFY(desktop.setupToolQuestions.isEmpty());

    // Start asks before anything is written.
    child<QPushButton>(*c, "startButton")->click();
    QCOMPARE(desktop.setupToolQuestions, asked ? QStringList{tools[setupTool]} : QStringList());
    if (runs.isEmpty()) {
        QVERIFY(!c->batchRun().sheet()->isVisible());
        QVERIFY(!c->batchRun().runner().process());
        // The output folder must be entirely empty, so not even a file that prepares the batch may
        // have been written.
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        const QList<RecordedAlert> noTool{{QStringLiteral("Error:"), QStringLiteral("No Batch render tool choosen")}};
        QCOMPARE(desktop.alerts, noToolAlert ? noTool : QList<RecordedAlert>());
        // After Cancel, or Keep My Tool with no tool to keep, the setup's tool is still in the
        // field and still unconfirmed.
        QCOMPARE(child<QLineEdit>(*c, "mToolPathField")->text(), tools[setupTool]);
        QVERIFY(child<QAction>(*c, "toolWarning")->isVisible());
    } else {
        // Runs two batches in the same window. The first Start was pressed above, and the second
        // is pressed at the end of the first pass.
        for (int batch = 0; batch < 2; ++batch) {
            QVERIFY(c->batchRun().runner().process());
            QCOMPARE(c->batchRun().runner().process()->program(), tools[runs]);
            QVERIFY(runUntilBatchEnds(*c));
            QVERIFY(!c->batchRun().sheet()->isVisible());
            QCOMPARE(desktop.alerts, QList<RecordedAlert>());
            // Two images after either batch, not four after the second, as the two runs leave the
            // same number of files.
            QCOMPARE(QDir(out).entryList({QStringLiteral("*.jpg")}).size(), 2);
            // The tool that ran is the one the field shows; a second Start
            // does not ask again.
            QCOMPARE(child<QLineEdit>(*c, "mToolPathField")->text(), tools[runs]);
            QVERIFY(!child<QAction>(*c, "toolWarning")->isVisible());
            // The count is the total for the window, so it must stay at one through the second
            // batch.
            QCOMPARE(desktop.setupToolQuestions.size(), asked ? 1 : 0);
            if (batch == 0)
                child<QPushButton>(*c, "startButton")->click();
        }
        // What Save would now write: Keep My Tool changed the setup's tool.
        QCOMPARE(c->setupFromWindow().toolPath, std::optional<QString>(tools[runs]));
    }

    // A new window opening the setup again: Run It is remembered, other
    // answers are asked again.
    const bool confirmed = !asked || answer == int(SetupToolAnswer::RunIt);
    // A desktop of its own, so questions of the first window are not counted for the second.
    RecordingDesktop later;
    auto d = std::make_unique<MainWindow>(later);
    d->loadWindow();
    d->setupDocument().openSetup(setupPath);
    // Keep My Tool and Cancel leave the file as it is, so it still names the other tool and the
    // warning is back. After Run It, or with a tool known from the start, there is none.
    QCOMPARE(child<QAction>(*d, "toolWarning")->isVisible(), !confirmed);
    if (confirmed)
        QCOMPARE(storedValue("TOOLPATH"), QVariant(tools[setupTool]));
    child<QPushButton>(*d, "startButton")->click();
    QCOMPARE(later.setupToolQuestions, confirmed ? QStringList() : QStringList{tools[setupTool]});
    // Start may have begun a batch in this window. Waiting for its end keeps the tool from still
    // running when the scratch folder is removed.
    QVERIFY(runUntilBatchEnds(*d));
    QVERIFY(!d->batchRun().sheet()->isVisible());
}

void TestChoosers::droppedFilter_data()
{
    QTest::addColumn<QStringList>("files");  // under a scratch folder; "http:" rows are remote
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one filter") << QStringList{"grain.kvxml"} << QString() << true;
    // The extension counts in either case, as files from other systems often have it in capitals.
    QTest::newRow("upper-case extension") << QStringList{"GRAIN.KVXML"} << QString() << true;
    QTest::newRow("awkward name") << QStringList{"-my 'grain' ü.kvxml"} << QString() << true;
    QTest::newRow("two filters") << QStringList{"a.kvxml", "b.kvxml"} << QString() << false;
    QTest::newRow("image") << QStringList{"picture.png"} << QString() << false;
    // The whole name is "kvxml", with no dot, so it has no extension although it ends in the right
    // letters.
    QTest::newRow("no extension") << QStringList{"kvxml"} << QString() << false;
    QTest::newRow("folder named like a filter") << QStringList{"folder.kvxml/"} << QString() << false;
    QTest::newRow("missing file") << QStringList{"missing:gone.kvxml"} << QString() << false;
    QTest::newRow("remote") << QStringList{"http:grain.kvxml"} << QString() << false;
    QTest::newRow("text only") << QStringList() << QStringLiteral("/tmp/grain.kvxml") << false;
}

void TestChoosers::droppedFilter()
{
    QFETCH(QStringList, files);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    QList<QUrl> urls;
    for (const QString& file : files) {
        if (file.startsWith(QLatin1String("http:"))) {
            // mid(5) cuts off "http:" and leaves the name, and mid(8) below does the same for
            // "missing:". A missing file gets a local address but is not created.
            urls << QUrl(QStringLiteral("http://example.invalid/") + file.mid(5));
        } else if (file.startsWith(QLatin1String("missing:"))) {
            urls << QUrl::fromLocalFile(dir.filePath(file.mid(8)));
        } else if (file.endsWith(u'/')) {
            QVERIFY(QDir(dir.path()).mkpath(file));
            // The slash that marks a folder in the table is removed, so the address ends in
            // ".kvxml" like a filter's and only a look at the disk tells them apart.
            urls << QUrl::fromLocalFile(dir.filePath(file.chopped(1)));
        } else {
            urls << QUrl::fromLocalFile(copyExampleFilter(dir, file));
        }
    }
    // The drag events hold only a pointer to this object, so it has to live until the last of them
    // has been handled.
    QMimeData mime;
    // Setting an empty list would still give the data an entry for addresses. The row "text only"
    // is meant to have none.
    if (!urls.isEmpty())
        mime.setUrls(urls);
    if (!text.isEmpty())
        mime.setText(text);

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    QVERIFY(c.window()->acceptDrops());

    // The cursor says yes or no before anything is dropped.
    QCOMPARE(dragAnswer(c, QEvent::DragEnter, &mime, accepted, true), accepted);
    // The move goes straight to the handler in both cases, since Qt passes a move on only to a
    // widget that has accepted an enter.
    QCOMPARE(dragAnswer(c, QEvent::DragMove, &mime, accepted, false), accepted);
    QCOMPARE(c.filterSession().path(), std::nullopt);
    // The last argument follows the row: an accepted drop goes through the window as in real use,
    // while a refused one has to be handed to the handler, because the window would not receive
    // it.
    QCOMPARE(dragAnswer(c, QEvent::Drop, &mime, accepted, accepted), accepted);
    if (accepted) {
        // As if chosen with the filter chooser: stored, shown, loaded.
        const QString path = urls.first().toLocalFile();
        QCOMPARE(c.filterSession().path(), path);
        QCOMPARE(child<QLineEdit>(c, "mFilterField")->text(), path);
        QCOMPARE(storedValue("FILTERPATH"), QVariant(path));
        QCOMPARE(c.filterSession().records().size(), size_t(4));
    } else {
        QCOMPARE(c.filterSession().path(), std::nullopt);
        QVERIFY(child<QLineEdit>(c, "mFilterField")->text().isEmpty());
        QVERIFY(!QSettings().contains(QStringLiteral("FILTERPATH")));
        // A refused drop must leave nothing behind: no path in the session, no text in the field,
        // no stored key and no rows.
        QVERIFY(c.filterSession().records().empty());
    }
    // Refused by the cursor, never by an alert.
    QVERIFY(desktop.alerts.isEmpty());
    QCOMPARE(desktop.beeps, 0);
}

void TestChoosers::dropRefusedWhileSheetIsShown()
{
    QTemporaryDir dir;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(copyExampleFilter(dir, QStringLiteral("grain.kvxml")))});
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // The sheet is shown without a batch, so the refusal is tied to the sheet being on screen and
    // not to a running process.
    c.batchRun().sheet()->show();
    QVERIFY(!dragAnswer(c, QEvent::DragEnter, &mime, false, true));
    // Handed straight to the handler, which has to refuse by itself even if a drop arrives without
    // an accepted enter.
    QVERIFY(!dragAnswer(c, QEvent::Drop, &mime, false, false));
    QCOMPARE(c.filterSession().path(), std::nullopt);

    c.batchRun().sheet()->hide();
    // The same data is accepted once the sheet is hidden, which proves that the sheet was the
    // reason for the refusal.
    QVERIFY(dragAnswer(c, QEvent::DragEnter, &mime, true, true));
    QVERIFY(dragAnswer(c, QEvent::Drop, &mime, true, true));
    QVERIFY(c.filterSession().path().has_value());
}

void TestChoosers::windowHasIcon()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    const QIcon icon = c.window()->windowIcon();
    QVERIFY(!icon.isNull());
    // An icon object can exist without any image in it, for instance when its file cannot be
    // found. Asking for a pixmap shows that there is something to draw.
    QVERIFY(!icon.pixmap(64, 64).isNull());
}

// Makes the application object, runs the slots and returns the result. The moc file has to be
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestChoosers)
#include "test_choosers.moc"
