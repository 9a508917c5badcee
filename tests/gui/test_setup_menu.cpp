// Setup files in the window: saving and opening them again, the setups that
// are refused and the window they leave alone, a filter that lost a
// control, the title and its unsaved-changes mark (the cluster choice and
// its settings among the changes), the question before changes are lost,
// the recent setups, dropping a setup on the window, and the running values
// a batch leaves behind.

#include "core/batch/setup_file.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/controls/parameter_table_model.h"
#include "window/main_window/main_window.h"
#include "window/run/progress_sheet.h"

#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// A change made to a window, the way a user or kvbatch itself makes it.
using WindowChange = std::function<void(MainWindow&)>;
Q_DECLARE_METATYPE(WindowChange)
Q_DECLARE_METATYPE(SaveAnswer)

namespace {

constexpr int kRunTimeoutMs = 60000;
// Rows of the four-kinds filter: glow, rings, turn, invert, then Variations.
enum { kGlow, kRings, kTurn, kInvert, kVariations };

// A fresh store and a fresh folder with a copy of the four-kinds filter (so a
// test may edit it) and an empty output folder.
struct SetupFolder {
    SetupFolder()
    {
        out = freshBatchFolder(dir);
        filter = dir->filePath(QStringLiteral("four_kinds.kvxml"));
        if (out.isEmpty() || !QFile::copy(fixturePath(QStringLiteral("run/four_kinds.kvxml")), filter))
            qFatal("cannot make the setup folder");
    }
    QString path(const QString& name) const { return dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> dir;
    QString out;
    QString filter;
};

// A window as kvbatch starts it, from whatever the store holds.
std::unique_ptr<MainWindow> newWindow(Desktop& desktop)
{
    auto c = std::make_unique<MainWindow>(desktop);
    c->loadWindow();
    c->show();
    return c;
}

// A window on the folder's filter, with the demo render tool and the output
// folder chosen.
std::unique_ptr<MainWindow> windowOn(Desktop& desktop, const SetupFolder& folder)
{
    QSettings settings;
    settings.setValue(QStringLiteral("TOOLPATH"), demoRenderPath());
    settings.setValue(QStringLiteral("OUTPATH"), folder.out);
    settings.setValue(QStringLiteral("FILTERPATH"), folder.filter);
    settings.sync();
    return newWindow(desktop);
}

// Nearly every batch setting away from what a fresh window shows, and a
// fixed seed, so that two windows given the same setup read back alike.
void changeEverything(MainWindow& c)
{
    ControlRecord& glow = c.filterSession().records()[kGlow];
    glow.active = 1;
    glow.popState = Sweep;
    glow.minValue = 0.25;
    glow.startValue = 0.5;
    glow.maxValue = 0.75;
    c.filterSession().records()[kRings].active = 1;
    c.filterSession().records()[kRings].minValue = 3;
    c.filterSession().records()[kRings].startValue = 3;
    c.filterSession().records()[kVariations].active = 0;
    c.controls().reloadTable();
    child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(1);
    child<QComboBox>(c, "mFileNameSuffixPopup")->setCurrentIndex(1);
    c.options().suffixStyleChanged();
    child<QLineEdit>(c, "mFrameCountField")->setText(QStringLiteral("1200"));
    child<QLineEdit>(c, "mWidthField")->setText(QStringLiteral("640"));
    child<QLineEdit>(c, "mHeightField")->setText(QStringLiteral("360"));
    child<QLineEdit>(c, "mFileNamePrefixField")->setText(QStringLiteral("run b"));
    child<QComboBox>(c, "mFileTypePopup")->setCurrentIndex(2);
    child<QLineEdit>(c, "mJPEG_QualityField")->setText(QStringLiteral("77"));
    child<QRadioButton>(c, "tiffDepth1")->setChecked(true);
    child<QRadioButton>(c, "tiffCompression2")->setChecked(true);
    child<QCheckBox>(c, "mTIFF_FloatFormatCheckbox")->setChecked(true);
    child<QCheckBox>(c, "mTGA_FlipOrderCheckbox")->setTristate(true);
    child<QCheckBox>(c, "mTGA_FlipOrderCheckbox")->setCheckState(Qt::PartiallyChecked);
    child<QCheckBox>(c, "mRO_Dither")->setChecked(false);
    child<QCheckBox>(c, "mRO_Progressive")->setChecked(true);
    child<QCheckBox>(c, "mOS_Manifest")->setChecked(false);
    child<QCheckBox>(c, "mOS_Logfile")->setChecked(false);
    child<QComboBox>(c, "mSeedModePopup")->setCurrentIndex(OptionsPanel::kFixedSeed);
    c.options().seedModeChanged();
    child<QLineEdit>(c, "mSeedField")->setText(QStringLiteral("4242"));
}

// The window's setup with the loaded document left out: two windows never
// share one.
BatchSetup setupWithoutDocument(const MainWindow& c)
{
    BatchSetup setup = c.setupFromWindow();
    setup.filter.reset();
    return setup;
}

// Save As through the chooser, answered with `path`.
void saveAs(MainWindow& c, RecordingDesktop& desktop, const QString& path)
{
    const qsizetype before = desktop.savePanels.size();
    c.setupDocument().saveSetupAs();
    QCOMPARE(desktop.savePanels.size(), before + 1);
    desktop.savePanels.last().done(path);
}

// A user's own typing in a field.
void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, text);
}

// The cluster settings dialog opened from the window, changed by `edit`
// and accepted.
void editClusterSettings(MainWindow& c, const std::function<void(QDialog&)>& edit)
{
    child<QPushButton>(c, "clusterSettingsButton")->click();
    auto* dialog = c.findChild<QDialog*>(QStringLiteral("ClusterSettingsDialog"));
    if (!dialog)
        qFatal("no cluster settings dialog");
    edit(*dialog);
    dialog->accept();
}

QJsonObject jsonOf(const QString& path)
{
    return QJsonDocument::fromJson(readTestFile(path)).object();
}

// The stored record of `id` in a setup file, or an empty object.
QJsonObject storedRecord(const QString& path, const QString& id)
{
    for (const QJsonValue& record : jsonOf(path).value(QStringLiteral("records")).toArray()) {
        if (record.toObject().value(QStringLiteral("id")).toString() == id)
            return record.toObject();
    }
    return {};
}

QStringList recentMenuPaths(const MainWindow& c)
{
    QStringList paths;
    for (const QAction* action : child<QMenu>(c, "menuRecentSetups")->actions())
        paths << action->data().toString();
    return paths;
}

bool dropOn(MainWindow& c, QEvent::Type type, const QMimeData* mime)
{
    std::unique_ptr<QDropEvent> event;
    if (type == QEvent::DragEnter)
        event = std::make_unique<QDragEnterEvent>(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    else
        event = std::make_unique<QDropEvent>(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    event->setAccepted(false);
    // Qt hands the drop only to a window that accepted the enter.
    if (type == QEvent::DragEnter)
        QCoreApplication::sendEvent(c.window(), event.get());
    else
        c.filterDropEvent(event.get());
    return event->isAccepted();
}

}  // namespace

class TestSetupMenu : public QObject {
    Q_OBJECT
private slots:
    void fileMenuActions();
    void setupWithoutFramesIsNotSaved();
    void savingTakesTheRangeTypedOnThePage();

    void saveThenOpenGivesTheSameSetup_data();
    void saveThenOpenGivesTheSameSetup();
    void badSetupLeavesTheWindowAlone_data();
    void badSetupLeavesTheWindowAlone();
    void filterThatLostAControl();
    void saveFailureKeepsTheChangesUnsaved();

    void titleAndItsMark_data();
    void titleAndItsMark();
    void unsavedChangesAreAskedAbout_data();
    void unsavedChangesAreAskedAbout();
    void nothingToLoseClosesAtOnce_data();
    void nothingToLoseClosesAtOnce();
    void quitAsksAboutRowsWithSettings_data();
    void quitAsksAboutRowsWithSettings();

    void recentSetups();
    void droppedSetup_data();
    void droppedSetup();
    void pathGivenAtStartOpensAsADrop_data();
    void pathGivenAtStartOpensAsADrop();
    void saveAfterABatchKeepsTheRunningValues();
};

// The setup actions sit in the File menu with their keys, without taking a
// key another action has, and reach their choosers.
void TestSetupMenu::fileMenuActions()
{
    resetSettings();
    RecordingDesktop desktop;
    auto c = newWindow(desktop);
    QCOMPARE(child<QAction>(*c, "actionChooseFilter")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(child<QAction>(*c, "actionOpenSetup")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    QCOMPARE(child<QAction>(*c, "actionSaveSetup")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(child<QAction>(*c, "actionSaveSetupAs")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    QList<QKeySequence> keys;
    for (const QAction* action : c->findChildren<QAction*>()) {
        if (action->shortcut().isEmpty())
            continue;
        QVERIFY2(!keys.contains(action->shortcut()), qPrintable(action->objectName()));
        keys << action->shortcut();
    }
    const QList<QAction*> file = child<QMenu>(*c, "menuFile")->actions();
    for (QAction* action : {child<QAction>(*c, "actionOpenSetup"), child<QMenu>(*c, "menuRecentSetups")->menuAction(),
                            child<QAction>(*c, "actionSaveSetup"), child<QAction>(*c, "actionSaveSetupAs")})
        QVERIFY2(file.contains(action), qPrintable(action->text()));
    // Nothing opened or saved yet: nothing recent to offer.
    QVERIFY(!child<QMenu>(*c, "menuRecentSetups")->menuAction()->isEnabled());

    child<QAction>(*c, "actionOpenSetup")->trigger();
    QCOMPARE(desktop.panels.size(), 1);
    QCOMPARE(desktop.panels.first().request.types, QStringList{kSetupFileSuffix});
    QVERIFY(desktop.panels.first().request.canChooseFiles);
    // Without a setup file Save is Save As.
    child<QAction>(*c, "actionSaveSetup")->trigger();
    child<QAction>(*c, "actionSaveSetupAs")->trigger();
    QCOMPARE(desktop.savePanels.size(), 2);
    for (const RecordedSavePanel& panel : std::as_const(desktop.savePanels))
        QCOMPARE(panel.request.type, kSetupFileSuffix);
}

void TestSetupMenu::saveThenOpenGivesTheSameSetup_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("beside the filter, typed without extension") << "batch"
                                                                << "batch.kvbatch";
    QTest::newRow("in a folder of its own") << "setups/batch.kvbatch"
                                            << "setups/batch.kvbatch";
    QTest::newRow("above the filter's folder") << "../batch.kvbatch"
                                               << "../batch.kvbatch";
    QTest::newRow("extension in capitals") << "Batch.KVBATCH"
                                           << "Batch.KVBATCH";
    QTest::newRow("another extension kept") << "batch.v2"
                                            << "batch.v2.kvbatch";
}

void TestSetupMenu::saveThenOpenGivesTheSameSetup()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    SetupFolder folder;
    // The filter one folder down, so a setup may also sit above it.
    const QString filter = folder.path(QStringLiteral("filters/four_kinds.kvxml"));
    QVERIFY(QDir().mkpath(folder.path(QStringLiteral("filters"))) && QDir().mkpath(folder.path("filters/setups")));
    QVERIFY(QFile::rename(folder.filter, filter));
    folder.filter = filter;

    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    changeEverything(*c);
    const BatchSetup saved = setupWithoutDocument(*c);
    c->setupDocument().saveSetup();
    QCOMPARE(desktop.savePanels.size(), 1);
    // Proposed beside the filter, under its name.
    QCOMPARE(desktop.savePanels.first().request.file, folder.path(QStringLiteral("filters/four_kinds.kvbatch")));
    desktop.savePanels.first().done(folder.path(QStringLiteral("filters/") + typed));
    const QString path = QFileInfo(folder.path(QStringLiteral("filters/") + written)).absoluteFilePath();
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QVERIFY(desktop.alerts.isEmpty());

    // A fresh window and an empty store: all it shows comes from the file.
    resetSettings();
    RecordingDesktop other;
    auto d = newWindow(other);
    QVERIFY(d->filterSession().records().empty());
    d->setupDocument().openSetup(path);
    QVERIFY(other.alerts.isEmpty());
    QVERIFY(other.warnings.isEmpty());
    QVERIFY(other.questions.isEmpty());
    QVERIFY(d->filterSession().document());
    QVERIFY(setupWithoutDocument(*d) == saved);
    // As a filter load puts the filter into the window.
    QCOMPARE(child<QComboBox>(*d, "mPresetsPopup")->count(), 2);
    QCOMPARE(child<QComboBox>(*d, "mPresetsPopup")->currentIndex(), 1);
    QCOMPARE(child<ElidingLabel>(*d, "mFilterInfoField")->text(), QString::fromUtf8("Four Kinds by:Ann Öberg"));
    QCOMPARE(child<QTableView>(*d, "mList")->model()->rowCount(), 5);
    QCOMPARE(child<QLabel>(*d, "mFrameMaxField")->text(), child<QLabel>(*c, "mFrameMaxField")->text());
    // The paths are stored as the choosers store them, all but the tool:
    // this store has never run it, so it does not become the user's own.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("FILTERPATH")).toString(), filter);
    QVERIFY(!settings.contains(QStringLiteral("TOOLPATH")));
    QCOMPARE(settings.value(QStringLiteral("OUTPATH")).toString(), folder.out);
    QVERIFY(!settings.contains(QStringLiteral("IMAGEPATH")));
    QCOMPARE(d->windowTitle(), QFileInfo(path).completeBaseName() + QStringLiteral("[*]"));
    QVERIFY(!d->isWindowModified());
}

void TestSetupMenu::badSetupLeavesTheWindowAlone_data()
{
    QTest::addColumn<QByteArray>("raw");  // the file as it is, when given
    QTest::addColumn<QString>("key");     // else a good file with this "a/b" changed
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("names");  // what the message must say is wrong

    QTest::newRow("not JSON") << QByteArray("{\n  \"format\": \"kvbatch-setup\",\n  \"version\": 1,\n  frames\n")
                              << QString() << QJsonValue() << "line 4";
    QTest::newRow("empty file") << QByteArray(" ") << QString() << QJsonValue() << "JSON";
    QTest::newRow("unknown version") << QByteArray() << "version" << QJsonValue(2) << "version 2";
    QTest::newRow("missing filter") << QByteArray() << "filter/path" << QJsonValue("/no/such/filter.kvxml")
                                    << "/no/such/filter.kvxml";
    QTest::newRow("number as text") << QByteArray() << "frames/count" << QJsonValue("ten") << "frames.count";
    QTest::newRow("frames beyond the style's limit")
        << QByteArray() << "frames/count" << QJsonValue(1000) << "frames.count";
    QTest::newRow("prefix climbing out") << QByteArray() << "frames/prefix" << QJsonValue("../elsewhere")
                                         << "frames.prefix";
    QTest::newRow("prefix from the root") << QByteArray() << "frames/prefix" << QJsonValue("/tmp/x") << "frames.prefix";
    QTest::newRow("radio title not offered")
        << QByteArray() << "output/png/bitDepth" << QJsonValue("12") << "output.png.bitDepth";
}

// Refused with one alert that names the file and what is wrong; nothing in
// the window, the store or the recent list changes.
void TestSetupMenu::badSetupLeavesTheWindowAlone()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, names);
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    const QString good = folder.path(QStringLiteral("good.kvbatch"));
    saveAs(*c, desktop, good);
    // A window with unsaved changes of its own, which must survive.
    type(child<QLineEdit>(*c, "mWidthField"), QStringLiteral("4"));
    QVERIFY(c->isWindowModified());

    QByteArray bytes = raw;
    if (!key.isEmpty()) {
        QJsonObject root = jsonOf(good);
        const QStringList parts = key.split(u'/');
        if (parts.size() == 1) {
            root[parts[0]] = value;
        } else {
            QJsonObject inner = root.value(parts[0]).toObject();
            if (parts.size() == 3) {
                QJsonObject innermost = inner.value(parts[1]).toObject();
                innermost[parts[2]] = value;
                inner[parts[1]] = innermost;
            } else {
                inner[parts[1]] = value;
            }
            root[parts[0]] = inner;
        }
        bytes = QJsonDocument(root).toJson();
    }
    const QString bad = folder.path(QStringLiteral("bad setup.kvbatch"));
    writeTestFile(bad, bytes);

    const BatchSetup before = c->setupFromWindow();
    const QStringList recent = c->setupDocument().recentSetups();
    QSettings settings;
    QVariantMap stored;
    for (const QString& k : settings.allKeys())
        stored[k] = settings.value(k);
    const int presets = child<QComboBox>(*c, "mPresetsPopup")->count();
    const QString info = child<ElidingLabel>(*c, "mFilterInfoField")->text();
    desktop.clear();

    c->setupDocument().openSetup(bad);
    // Changes to lose are asked about first; going on finds the file bad.
    QCOMPARE(desktop.questions.size(), 1);
    desktop.questions.first().done(SaveAnswer::Discard);
    QCOMPARE(desktop.alerts.size(), 1);
    QCOMPARE(desktop.beeps, 1);
    QVERIFY2(desktop.alerts.first().message.contains(bad), qPrintable(desktop.alerts.first().message));
    QVERIFY2(desktop.alerts.first().message.contains(names), qPrintable(desktop.alerts.first().message));
    QVERIFY(desktop.warnings.isEmpty());

    QVERIFY(c->setupFromWindow() == before);
    QCOMPARE(child<QComboBox>(*c, "mPresetsPopup")->count(), presets);
    QCOMPARE(child<ElidingLabel>(*c, "mFilterInfoField")->text(), info);
    QCOMPARE(c->windowTitle(), QStringLiteral("good[*]"));
    QVERIFY(c->isWindowModified());
    QCOMPARE(c->setupDocument().recentSetups(), recent);
    QVariantMap storedAfter;
    for (const QString& k : settings.allKeys())
        storedAfter[k] = settings.value(k);
    QCOMPARE(storedAfter, stored);
}

// The records the filter still has get their settings, the others are named
// in one warning, and nothing else of the setup is lost.
void TestSetupMenu::filterThatLostAControl()
{
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    changeEverything(*c);
    c->filterSession().records()[kInvert].active = 1;
    c->filterSession().records()[kInvert].popState = Sweep;
    const QString path = folder.path(QStringLiteral("lost.kvbatch"));
    saveAs(*c, desktop, path);
    const BatchSetup saved = setupWithoutDocument(*c);

    // The filter loses its Glow slider.
    QByteArray filter = readTestFile(folder.filter);
    const qsizetype start = filter.indexOf("    <SliderControl id=\"glow\">");
    const qsizetype end = filter.indexOf("</SliderControl>") + qsizetype(strlen("</SliderControl>\n"));
    QVERIFY(start > 0 && end > start);
    filter.remove(start, end - start);
    writeTestFile(folder.filter, filter);

    resetSettings();
    RecordingDesktop other;
    auto d = newWindow(other);
    d->setupDocument().openSetup(path);
    QVERIFY(other.alerts.isEmpty());
    QCOMPARE(other.warnings.size(), 2);
    QCOMPARE(other.warnings.first(), (RecordedAlert{QStringLiteral("lost.kvbatch"),
                                                    QStringLiteral("not in the filter any more: [Slider] Glow")}));
    QCOMPARE(other.warnings.last().title, QStringLiteral("lost.kvbatch"));
    QVERIFY2(other.warnings.last().message.contains(folder.filter), qPrintable(other.warnings.last().message));

    // Rings, Turn, Invert and Variations keep what the setup gave them.
    BatchSetup expected = saved;
    expected.records.erase(expected.records.begin() + kGlow);
    expected.filterHash = d->filterSession().hash();
    QVERIFY(expected.filterHash != saved.filterHash);
    QVERIFY(setupWithoutDocument(*d) == expected);
    QCOMPARE(d->filterSession().records()[kInvert - 1].popState, int(Sweep));
    QCOMPARE(d->filterSession().records().back().active, 0);
}

// A save that cannot be written says so and leaves the window as unsaved
// as it was, under its old name.
void TestSetupMenu::saveFailureKeepsTheChangesUnsaved()
{
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    const QString first = folder.path(QStringLiteral("first.kvbatch"));
    saveAs(*c, desktop, first);
    const QByteArray firstBytes = readTestFile(first);
    type(child<QLineEdit>(*c, "mFrameCountField"), QStringLiteral("7"));
    QVERIFY(c->isWindowModified());

    const QString nowhere = folder.path(QStringLiteral("gone/second.kvbatch"));
    saveAs(*c, desktop, nowhere);
    QCOMPARE(desktop.alerts.size(), 1);
    QCOMPARE(desktop.alerts.first().title, QStringLiteral("Error:"));
    QVERIFY2(desktop.alerts.first().message.startsWith(QStringLiteral("Could not save the setup %1: ").arg(nowhere)),
             qPrintable(desktop.alerts.first().message));
    QVERIFY(desktop.alerts.first().message.size()
            > QStringLiteral("Could not save the setup %1: ").arg(nowhere).size());
    QVERIFY(!QFile::exists(nowhere));
    QCOMPARE(c->windowTitle(), QStringLiteral("first[*]"));
    QVERIFY(c->isWindowModified());
    QCOMPARE(readTestFile(first), firstBytes);
    QCOMPARE(c->setupDocument().recentSetups(), QStringList{first});

    // A cancelled chooser writes nothing either.
    c->setupDocument().saveSetupAs();
    desktop.savePanels.last().done(QString());
    QVERIFY(c->isWindowModified());
    QCOMPARE(readTestFile(first), firstBytes);
}

void TestSetupMenu::titleAndItsMark_data()
{
    QTest::addColumn<WindowChange>("change");
    QTest::addColumn<bool>("marks");

    // The user's own changes, each through the signal the widget gives.
    QTest::newRow("frames typed")
        << WindowChange([](MainWindow& c) { type(child<QLineEdit>(c, "mFrameCountField"), "5"); }) << true;
    QTest::newRow("prefix typed")
        << WindowChange([](MainWindow& c) { type(child<QLineEdit>(c, "mFileNamePrefixField"), "x"); }) << true;
    QTest::newRow("JPEG quality typed")
        << WindowChange([](MainWindow& c) { type(child<QLineEdit>(c, "mJPEG_QualityField"), "5"); }) << true;
    QTest::newRow("check box clicked")
        << WindowChange([](MainWindow& c) { child<QCheckBox>(c, "mOS_Manifest")->click(); }) << true;
    QTest::newRow("radio button clicked")
        << WindowChange([](MainWindow& c) { child<QRadioButton>(c, "pngDepth1")->click(); }) << true;
    QTest::newRow("format chosen") << WindowChange([](MainWindow& c) {
        QTest::keyClick(child<QComboBox>(c, "mFileTypePopup"), Qt::Key_Down);
    }) << true;
    QTest::newRow("preset chosen") << WindowChange([](MainWindow& c) {
        QTest::keyClick(child<QComboBox>(c, "mPresetsPopup"), Qt::Key_Down);
    }) << true;
    QTest::newRow("seed mode chosen") << WindowChange([](MainWindow& c) {
        QTest::keyClick(child<QComboBox>(c, "mSeedModePopup"), Qt::Key_Down);
    }) << true;
    QTest::newRow("record switched on") << WindowChange([](MainWindow& c) {
        child<QTableView>(c, "mList")
            ->model()
            ->setData(child<QTableView>(c, "mList")->model()->index(kGlow, ControlsPanel::kCheckColumn), Qt::Checked,
                      Qt::CheckStateRole);
    }) << true;
    QTest::newRow("range saved") << WindowChange([](MainWindow& c) {
        child<QTableView>(c, "mList")->selectRow(kVariations);
        child<DoubleSlider>(c, "mVAR_ToSlider")->setDoubleValue(500);
        child<QPushButton>(c, "saveVARButton")->click();
    }) << true;
    QTest::newRow("output folder chosen")
        << WindowChange([](MainWindow& c) { c.paths().outputFolderChosen(QDir::tempPath()); }) << true;
    QTest::newRow("filter reloaded") << WindowChange([](MainWindow& c) { c.controls().reloadFilter(); }) << true;
    QTest::newRow("render on chosen") << WindowChange([](MainWindow& c) {
        QTest::keyClick(child<QComboBox>(c, "mRenderOnPopup"), Qt::Key_Down);
    }) << true;
    QTest::newRow("cluster settings accepted") << WindowChange([](MainWindow& c) {
        editClusterSettings(c, [](QDialog& dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("mPartitionField")), "gpu");
        });
    }) << true;

    // Changes that change nothing.
    QTest::newRow("keystroke rejected")
        << WindowChange([](MainWindow& c) { type(child<QLineEdit>(c, "mFrameCountField"), "x"); }) << false;
    QTest::newRow("checked radio clicked again")
        << WindowChange([](MainWindow& c) { child<QButtonGroup>(c, "mPNG_BitDepthMatrix")->checkedButton()->click(); })
        << false;
    QTest::newRow("range saved unchanged") << WindowChange([](MainWindow& c) {
        child<QTableView>(c, "mList")->selectRow(kVariations);
        child<QPushButton>(c, "saveVARButton")->click();
    }) << false;
    QTest::newRow("chooser cancelled") << WindowChange([](MainWindow& c) {
        c.paths().setRenderTool();
        static_cast<RecordingDesktop&>(c.desktop()).panels.last().done({});
    }) << false;
    QTest::newRow("cluster settings accepted unchanged")
        << WindowChange([](MainWindow& c) { editClusterSettings(c, [](QDialog&) {}); }) << false;

    // kvbatch's own changes.
    QTest::newRow("own setText")
        << WindowChange([](MainWindow& c) { child<QLineEdit>(c, "mWidthField")->setText("99"); }) << false;
    QTest::newRow("own setChecked")
        << WindowChange([](MainWindow& c) { child<QCheckBox>(c, "mRO_Dither")->setChecked(false); }) << false;
    QTest::newRow("setup applied") << WindowChange([](MainWindow& c) { c.applySetup(c.setupFromWindow()); }) << false;
}

// The filter's file name until there is a setup file; then the setup's
// name, marked by the user's changes only, and cleared by saving.
void TestSetupMenu::titleAndItsMark()
{
    QFETCH(WindowChange, change);
    QFETCH(bool, marks);
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    QCOMPARE(c->windowTitle(), QStringLiteral("four_kinds.kvxml"));

    // Without a setup file nothing is marked and nothing will be asked.
    type(child<QLineEdit>(*c, "mWidthField"), QStringLiteral("0"));
    QCOMPARE(c->windowTitle(), QStringLiteral("four_kinds.kvxml"));
    QVERIFY(!c->isWindowModified());

    const QString path = folder.path(QStringLiteral("my [*] batch.kvbatch"));
    saveAs(*c, desktop, path);
    QCOMPARE(c->windowTitle(), QStringLiteral("my [*][*] batch[*]"));
    QCOMPARE(c->windowFilePath(), path);
    QVERIFY(!c->isWindowModified());

    change(*c);
    QCOMPARE(c->isWindowModified(), marks);
    const BatchSetup changed = c->setupFromWindow();

    c->setupDocument().saveSetup();
    QVERIFY(desktop.alerts.isEmpty());
    QVERIFY(!c->isWindowModified());
    QCOMPARE(desktop.savePanels.size(), 1);
    // What was saved is the window as changed.
    resetSettings();
    RecordingDesktop other;
    auto d = newWindow(other);
    d->setupDocument().openSetup(path);
    BatchSetup reopened = setupWithoutDocument(*d);
    BatchSetup expected = changed;
    expected.filter.reset();
    expected.random = reopened.random;  // a seed new each batch is the window's own
    QVERIFY(reopened == expected);
}

void TestSetupMenu::unsavedChangesAreAskedAbout_data()
{
    QTest::addColumn<bool>("closing");  // else opening another setup
    QTest::addColumn<SaveAnswer>("answer");
    QTest::addColumn<bool>("failingSave");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("saved");

    QTest::newRow("quit, Cancel") << true << SaveAnswer::Cancel << false << false << false;
    QTest::newRow("quit, Discard") << true << SaveAnswer::Discard << false << true << false;
    QTest::newRow("quit, Save") << true << SaveAnswer::Save << false << true << true;
    QTest::newRow("quit, Save fails") << true << SaveAnswer::Save << true << false << false;
    QTest::newRow("open, Cancel") << false << SaveAnswer::Cancel << false << false << false;
    QTest::newRow("open, Discard") << false << SaveAnswer::Discard << false << true << false;
    QTest::newRow("open, Save") << false << SaveAnswer::Save << false << true << true;
    QTest::newRow("open, Save fails") << false << SaveAnswer::Save << true << false << false;
}

void TestSetupMenu::unsavedChangesAreAskedAbout()
{
    QFETCH(bool, closing);
    QFETCH(SaveAnswer, answer);
    QFETCH(bool, failingSave);
    QFETCH(bool, goesOn);
    QFETCH(bool, saved);
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    child<QLineEdit>(*c, "mFrameCountField")->setText(QStringLiteral("3"));
    const QString next = folder.path(QStringLiteral("next.kvbatch"));
    saveAs(*c, desktop, next);
    QVERIFY(QDir().mkpath(folder.path(QStringLiteral("sub"))));
    const QString current = folder.path(failingSave ? QStringLiteral("sub/current.kvbatch")
                                                    : QStringLiteral("current.kvbatch"));
    saveAs(*c, desktop, current);
    type(child<QLineEdit>(*c, "mFrameCountField"), QStringLiteral("9"));
    QVERIFY(c->isWindowModified());
    const QByteArray before = readTestFile(current);
    if (failingSave)
        QVERIFY(QDir(folder.path(QStringLiteral("sub"))).removeRecursively());

    if (closing)
        QVERIFY(!c->close());
    else
        c->setupDocument().openSetup(next);
    // Nothing happens before the answer.
    QCOMPARE(desktop.questions.size(), 1);
    QCOMPARE(desktop.questions.first().setupName, QStringLiteral("current"));
    QVERIFY(c->isVisible());
    QCOMPARE(c->windowTitle(), QStringLiteral("current[*]"));

    desktop.questions.first().done(answer);
    QCOMPARE(desktop.questions.size(), 1);
    if (closing)
        QCOMPARE(c->isVisible(), !goesOn);
    else
        QCOMPARE(c->windowTitle(), goesOn ? QStringLiteral("next[*]") : QStringLiteral("current[*]"));
    // Unsaved still, unless saved or replaced by the other setup.
    QCOMPARE(c->isWindowModified(), !saved && !(goesOn && !closing));
    QCOMPARE(desktop.alerts.size(), failingSave ? 1 : 0);
    if (failingSave)
        QVERIFY(desktop.alerts.first().message.startsWith(QStringLiteral("Could not save the setup ")));
    if (!failingSave) {
        const QJsonObject frames = jsonOf(current).value(QStringLiteral("frames")).toObject();
        QCOMPARE(frames.value(QStringLiteral("count")).toInt(), saved ? 39 : 3);
        QCOMPARE(readTestFile(current) == before, !saved);
    }
}

void TestSetupMenu::nothingToLoseClosesAtOnce_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::newRow("no setup file, edited") << false;
    QTest::newRow("setup file, saved") << true;
}

void TestSetupMenu::nothingToLoseClosesAtOnce()
{
    QFETCH(bool, withFile);
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    if (withFile)
        saveAs(*c, desktop, folder.path(QStringLiteral("a.kvbatch")));
    else
        type(child<QLineEdit>(*c, "mFrameCountField"), QStringLiteral("9"));
    QVERIFY(c->close());
    QVERIFY(!c->isVisible());
    QVERIFY(desktop.questions.isEmpty());
}

void TestSetupMenu::quitAsksAboutRowsWithSettings_data()
{
    QTest::addColumn<bool>("withFile");  // the window has a setup file, saved before `change`
    QTest::addColumn<WindowChange>("change");
    QTest::addColumn<int>("answer");      // -1: no question is asked
    QTest::addColumn<bool>("chooserOk");  // Save without a file: the save chooser ends with OK
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");  // a setup file holds the row switched on

    const WindowChange switchOn([](MainWindow& c) {
        child<QTableView>(c, "mList")
            ->model()
            ->setData(child<QTableView>(c, "mList")->model()->index(kGlow, ControlsPanel::kCheckColumn), Qt::Checked,
                      Qt::CheckStateRole);
    });
    const int save = int(SaveAnswer::Save);
    const int discard = int(SaveAnswer::Discard);
    const int cancel = int(SaveAnswer::Cancel);
    QTest::newRow("no setup, row switched on, Save") << false << switchOn << save << true << true << true;
    QTest::newRow("no setup, row switched on, Save, chooser cancelled")
        << false << switchOn << save << false << false << false;
    QTest::newRow("no setup, row switched on, Discard") << false << switchOn << discard << false << true << false;
    QTest::newRow("no setup, row switched on, Cancel") << false << switchOn << cancel << false << false << false;
    QTest::newRow("no setup, range saved, Cancel") << false << WindowChange([](MainWindow& c) {
        child<QTableView>(c, "mList")->selectRow(kVariations);
        child<DoubleSlider>(c, "mVAR_ToSlider")->setDoubleValue(500);
        child<QPushButton>(c, "saveVARButton")->click();
    }) << cancel << false << false << false;
    QTest::newRow("no setup, only an option typed")
        << false << WindowChange([](MainWindow& c) { type(child<QLineEdit>(c, "mFrameCountField"), "9"); }) << -1
        << false << true << false;
    QTest::newRow("no setup, nothing changed")
        << false << WindowChange([](MainWindow&) {}) << -1 << false << true << false;
    QTest::newRow("setup file, row switched on, Save") << true << switchOn << save << false << true << true;
    QTest::newRow("setup file, row switched on, Cancel") << true << switchOn << cancel << false << false << false;
    QTest::newRow("setup file holding the rows, saved") << true << WindowChange([switchOn](MainWindow& c) {
        switchOn(c);
        c.setupDocument().saveSetup();
    }) << -1 << false << true << true;
}

// File > Quit with rows that carry settings asks as choosing another filter
// does; with a setup file, the question about its unsaved changes.
void TestSetupMenu::quitAsksAboutRowsWithSettings()
{
    QFETCH(bool, withFile);
    QFETCH(WindowChange, change);
    QFETCH(int, answer);
    QFETCH(bool, chooserOk);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    const QString setupFile = folder.path(QStringLiteral("current.kvbatch"));
    if (withFile)
        saveAs(*c, desktop, setupFile);
    desktop.clear();
    change(*c);

    child<QAction>(*c, "actionQuit")->trigger();
    QCOMPARE(desktop.questions.size(), answer < 0 ? 0 : 1);
    if (answer >= 0) {
        // Without a setup file the question names the filter.
        QCOMPARE(desktop.questions.first().setupName,
                 withFile ? QStringLiteral("current") : QStringLiteral("four_kinds"));
        QVERIFY(c->isVisible());
        desktop.questions.first().done(SaveAnswer(answer));
    }
    // Save without a setup file chooses one; with a file it writes that one.
    const bool chooses = answer == int(SaveAnswer::Save) && !withFile;
    QCOMPARE(desktop.savePanels.size(), chooses ? 1 : 0);
    const QString kept = withFile ? setupFile : folder.path(QStringLiteral("kept.kvbatch"));
    if (chooses) {
        QVERIFY(c->isVisible());
        desktop.savePanels.first().done(chooserOk ? kept : QString());
    }
    QCOMPARE(c->isVisible(), !closes);
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    if (!withFile)
        QCOMPARE(QFileInfo::exists(kept), saved);
    if (QFileInfo::exists(kept)) {
        const OpenedSetup opened = openSetupFile(kept);
        QVERIFY(!opened.error);
        QCOMPARE(opened.setup.records.at(kGlow).active, saved ? 1 : 0);
    }
    // Asked once: the answer's own close goes through.
    QCOMPARE(desktop.questions.size(), answer < 0 ? 0 : 1);
}

// The last eight setups opened or saved, most recent first, each once; one
// whose file has gone is dropped when chosen, with the open error.
void TestSetupMenu::recentSetups()
{
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    QStringList saved;
    for (int i = 0; i < 10; ++i) {
        saved.prepend(folder.path(QStringLiteral("setup %1.kvbatch").arg(i)));
        saveAs(*c, desktop, saved.first());
    }
    QCOMPARE(recentMenuPaths(*c), saved.mid(0, 8));
    QCOMPARE(QSettings().value(QStringLiteral("RECENTSETUPS")).toStringList(), saved.mid(0, 8));
    QCOMPARE(child<QMenu>(*c, "menuRecentSetups")->actions().first()->text(), QStringLiteral("setup 9.kvbatch"));
    QVERIFY(child<QMenu>(*c, "menuRecentSetups")->menuAction()->isEnabled());

    // Opening one brings it to the front, not twice.
    child<QMenu>(*c, "menuRecentSetups")->actions().at(3)->trigger();
    QTRY_COMPARE(c->windowTitle(), QStringLiteral("setup 6[*]"));
    QStringList expected = saved.mid(0, 8);
    expected.move(3, 0);
    QCOMPARE(recentMenuPaths(*c), expected);

    // A new window offers the same list.
    {
        RecordingDesktop other;
        auto d = newWindow(other);
        QCOMPARE(recentMenuPaths(*d), expected);
    }

    // A vanished file: one alert naming it, the entry dropped, the window
    // still on the setup it had.
    const QString gone = expected.at(2);
    QVERIFY(QFile::remove(gone));
    desktop.clear();
    child<QMenu>(*c, "menuRecentSetups")->actions().at(2)->trigger();
    QTRY_COMPARE(desktop.alerts.size(), 1);
    QVERIFY2(desktop.alerts.first().message.contains(gone), qPrintable(desktop.alerts.first().message));
    expected.removeAt(2);
    QCOMPARE(recentMenuPaths(*c), expected);
    QCOMPARE(QSettings().value(QStringLiteral("RECENTSETUPS")).toStringList(), expected);
    QCOMPARE(c->windowTitle(), QStringLiteral("setup 6[*]"));

    // A bad file that is still there stays listed.
    writeTestFile(expected.at(1), "not a setup");
    desktop.clear();
    child<QMenu>(*c, "menuRecentSetups")->actions().at(1)->trigger();
    QTRY_COMPARE(desktop.alerts.size(), 1);
    QCOMPARE(recentMenuPaths(*c), expected);
}

void TestSetupMenu::droppedSetup_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("sheetShown");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one setup") << QStringList{"drop.kvbatch"} << false << true;
    QTest::newRow("extension in capitals") << QStringList{"DROP.KVBATCH"} << false << true;
    QTest::newRow("two setups") << QStringList{"drop.kvbatch", "other.kvbatch"} << false << false;
    QTest::newRow("setup and filter") << QStringList{"drop.kvbatch", "four_kinds.kvxml"} << false << false;
    QTest::newRow("while the sheet is up") << QStringList{"drop.kvbatch"} << true << false;
    QTest::newRow("missing file") << QStringList{"missing.kvbatch"} << false << false;
    QTest::newRow("another extension") << QStringList{"drop.json"} << false << false;
}

void TestSetupMenu::droppedSetup()
{
    QFETCH(QStringList, files);
    QFETCH(bool, sheetShown);
    QFETCH(bool, accepted);
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    child<QLineEdit>(*c, "mFrameCountField")->setText(QStringLiteral("17"));
    const QByteArray bytes = setupFileBytes(c->setupFromWindow(), folder.dir->path());
    child<QLineEdit>(*c, "mFrameCountField")->setText(QStringLiteral("3"));
    QList<QUrl> urls;
    for (const QString& file : files) {
        if (file.endsWith(QLatin1String(".kvxml")))
            urls << QUrl::fromLocalFile(folder.filter);
        else
            urls << QUrl::fromLocalFile(folder.path(file));
        if (!file.startsWith(QLatin1String("missing")) && !file.endsWith(QLatin1String(".kvxml")))
            writeTestFile(folder.path(file), bytes);
    }
    QMimeData mime;
    mime.setUrls(urls);
    if (sheetShown)
        c->batchRun().sheet()->show();

    QCOMPARE(dropOn(*c, QEvent::DragEnter, &mime), accepted);
    QCOMPARE(dropOn(*c, QEvent::Drop, &mime), accepted);
    QVERIFY(desktop.alerts.isEmpty());
    QCOMPARE(child<QLineEdit>(*c, "mFrameCountField")->text(), accepted ? QStringLiteral("17") : QStringLiteral("3"));
    QCOMPARE(c->windowTitle(), accepted ? QFileInfo(files.first()).completeBaseName() + QStringLiteral("[*]")
                                        : QStringLiteral("four_kinds.kvxml"));
}

// `kvbatch PATH` opens what a drop of PATH opens; a path that is none of
// those gets the gallery's alert.
void TestSetupMenu::pathGivenAtStartOpensAsADrop_data()
{
    QTest::addColumn<QString>("name");  // in the folder; "" for its filter
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("opened");  // "setup", "filter" or "alert"
    QTest::newRow("a setup") << "start.kvbatch" << false << "setup";
    QTest::newRow("a setup, relative to the current folder") << "start.kvbatch" << true << "setup";
    QTest::newRow("a filter") << "" << false << "filter";
    QTest::newRow("a filter, relative to the current folder") << "" << true << "filter";
    QTest::newRow("another file") << "notes.txt" << false << "alert";
    QTest::newRow("nothing there") << "gone.kvbatch" << false << "alert";
}

void TestSetupMenu::pathGivenAtStartOpensAsADrop()
{
    QFETCH(QString, name);
    QFETCH(bool, relative);
    QFETCH(QString, opened);
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    child<QLineEdit>(*c, "mFrameCountField")->setText(QStringLiteral("17"));
    writeTestFile(folder.path(QStringLiteral("start.kvbatch")),
                  setupFileBytes(c->setupFromWindow(), folder.dir->path()));
    writeTestFile(folder.path(QStringLiteral("notes.txt")), "not a batch");
    const QString other = folder.path(QStringLiteral("other.kvxml"));
    QVERIFY(QFile::copy(folder.filter, other));
    child<QLineEdit>(*c, "mFrameCountField")->setText(QStringLiteral("3"));

    const QString path = name.isEmpty() ? other : folder.path(name);
    const QString current = QDir::currentPath();
    const auto back = qScopeGuard([&current] { QDir::setCurrent(current); });
    QVERIFY(QDir::setCurrent(folder.dir->path()));
    c->openPath(relative ? QFileInfo(path).fileName() : path);

    QCOMPARE(desktop.alerts.size(), opened == QLatin1String("alert") ? 1 : 0);
    QCOMPARE(child<QLineEdit>(*c, "mFrameCountField")->text(),
             opened == QLatin1String("setup") ? QStringLiteral("17") : QStringLiteral("3"));
    QCOMPARE(c->filterSession().path(),
             std::optional<QString>(opened == QLatin1String("filter") ? other : folder.filter));
    if (opened == QLatin1String("setup"))
        QCOMPARE(c->windowTitle(), QStringLiteral("start[*]"));
}

// Sweep goes on where it stood: saving after a batch keeps each advanced
// running value, and a window that opens that setup starts from it.
void TestSetupMenu::saveAfterABatchKeepsTheRunningValues()
{
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    child<QLineEdit>(*c, "mFrameCountField")->setText(QStringLiteral("3"));
    child<QLineEdit>(*c, "mWidthField")->setText(QStringLiteral("24"));
    child<QLineEdit>(*c, "mHeightField")->setText(QStringLiteral("16"));
    child<QComboBox>(*c, "mFileTypePopup")->setCurrentIndex(1);
    child<QCheckBox>(*c, "mOS_Manifest")->setChecked(false);
    ControlRecord& rings = c->filterSession().records()[kRings];
    rings.active = 1;
    rings.popState = Sweep;
    rings.minValue = 1;
    rings.startValue = 1;
    rings.maxValue = 40;
    const QString path = folder.path(QStringLiteral("sweep.kvbatch"));
    saveAs(*c, desktop, path);
    QCOMPARE(storedRecord(path, QStringLiteral("rings")).value(QStringLiteral("running")).toInt(), 1);

    c->batchRun().startBatch();
    QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
    QVERIFY(!c->batchRun().sheet()->isVisible());
    QVERIFY2(desktop.alerts.isEmpty(), desktop.alerts.isEmpty() ? "" : qPrintable(desktop.alerts.first().message));
    const Number advanced = c->filterSession().records()[kRings].startValue;
    QVERIFY(toInt(advanced) != 1);
    // The batch moved the running values: there is something to save.
    QVERIFY(c->isWindowModified());

    c->setupDocument().saveSetup();
    QVERIFY(!c->isWindowModified());
    QCOMPARE(storedRecord(path, QStringLiteral("rings")).value(QStringLiteral("running")).toInt(), toInt(advanced));

    resetSettings();
    RecordingDesktop other;
    auto d = newWindow(other);
    d->setupDocument().openSetup(path);
    QCOMPARE(d->filterSession().records()[kRings].startValue, advanced);
    QCOMPARE(d->filterSession().records()[kRings].popState, int(Sweep));
}

// A setup holds a batch that can start: an empty frame count, which Start
// refuses, is not written either.
void TestSetupMenu::setupWithoutFramesIsNotSaved()
{
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    const QString path = folder.path(QStringLiteral("empty.kvbatch"));
    child<QLineEdit>(*c, "mFrameCountField")->clear();
    saveAs(*c, desktop, path);
    QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{"Error:", "Frames must be at least 1"}}));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(c->windowTitle(), QStringLiteral("four_kinds.kvxml"));

    child<QLineEdit>(*c, "mFrameCountField")->setText(QStringLiteral("4"));
    saveAs(*c, desktop, path);
    QCOMPARE(desktop.alerts.size(), 1);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(jsonOf(path).value("frames").toObject().value("count").toInt(), 4);
}

// A range typed on the editor page and not yet saved goes into the file.
void TestSetupMenu::savingTakesTheRangeTypedOnThePage()
{
    SetupFolder folder;
    RecordingDesktop desktop;
    auto c = windowOn(desktop, folder);
    child<QTableView>(*c, "mList")->selectRow(kVariations);
    child<QLineEdit>(*c, "mVAR_ToField")->selectAll();
    QTest::keyClicks(child<QLineEdit>(*c, "mVAR_ToField"), QStringLiteral("500"));
    QCOMPARE(c->filterSession().records()[kVariations].maxValue, Number(30000));
    const QString path = folder.path(QStringLiteral("typed.kvbatch"));
    saveAs(*c, desktop, path);
    QVERIFY(desktop.alerts.isEmpty());
    QCOMPARE(c->filterSession().records()[kVariations].maxValue, Number(500));
    QCOMPARE(storedRecord(path, kVariationsId).value("to").toInt(), 500);
    QVERIFY(!c->isWindowModified());
}

QTEST_MAIN(TestSetupMenu)
#include "test_setup_menu.moc"
