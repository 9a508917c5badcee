// Edit > Undo and Redo: each change a user makes to the batch is one step,
// named for it; Undo puts the whole batch back as it stood, Redo makes the
// change again; back at the saved setup the window has nothing unsaved; a
// batch is no step; a step whose filter file has moved on is refused.

#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

using Change = std::function<void(MainWindow&, const QTemporaryDir&)>;

// Rows of the four-kinds filter.
enum { kGlow, kRings, kTurn, kInvert };

// A window on a copy of the four-kinds filter, which a test may edit.
std::unique_ptr<MainWindow> windowOnCopy(RecordingDesktop& desktop, const QTemporaryDir& dir)
{
    const QString filter = dir.filePath(QStringLiteral("four_kinds.kvxml"));
    // QFile::copy() does not overwrite, and a second window on the same folder should see the
    // edits already made to the copy, so the file is copied only once.
    if (!QFile::exists(filter))
        QFile::copy(fixturePath(QStringLiteral("run/four_kinds.kvxml")), filter);
    // The window picks its filter and output folder from the store during loadWindow(), so both
    // must be written before it is created.
    QSettings settings;
    settings.setValue(QStringLiteral("FILTERPATH"), filter);
    settings.setValue(QStringLiteral("OUTPATH"), dir.path());
    settings.sync();
    auto c = std::make_unique<MainWindow>(desktop);
    c->loadWindow();
    c->show();
    return c;
}

void selectRow(MainWindow& c, int row)
{
    // Clearing first leaves `row` as the only selected row, whatever was selected before.
    child<QTableView>(c, "mList")->clearSelection();
    child<QTableView>(c, "mList")->selectRow(row);
}

// Switches `row` on with a click on its On box, as the user does.
void switchOn(MainWindow& c, int row)
{
    QAbstractItemModel* model = child<QTableView>(c, "mList")->model();
    // Setting the check state through the model is what the view does on a real click, so the
    // change takes the same way as the user's.
    model->setData(model->index(row, ControlsPanel::kCheckColumn), Qt::Checked, Qt::CheckStateRole);
}

BatchSetup batchOf(const MainWindow& c)
{
    // The state of the random generator is left out, as undo does not restore it. Two setups
    // compare equal when everything else in them agrees.
    return SetupHistory::withoutRandomState(c.setupFromWindow());
}

QAction* undoAction(MainWindow& c)
{
    return child<QAction>(c, "actionUndo");
}

QAction* redoAction(MainWindow& c)
{
    return child<QAction>(c, "actionRedo");
}

}  // namespace

// Lets QtTest keep a Change in a data column and hand it back through QFETCH.
Q_DECLARE_METATYPE(Change)

class TestUndo : public QObject {
    Q_OBJECT
private slots:
    void init() { resetSettings(); }
    void undoAndRedoEachChange_data();
    void undoAndRedoEachChange();
    void undoBackToTheSavedSetupClearsTheMark();
    void aBatchIsNoStep();
    void reloadOfAChangedFilterIsNotUndone();
};

void TestUndo::undoAndRedoEachChange_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("step");
    QTest::newRow("a row switched on") << Change([](MainWindow& c, const QTemporaryDir&) { switchOn(c, kRings); })
                                       << "Switch On Rings";
    QTest::newRow("a range saved") << Change([](MainWindow& c, const QTemporaryDir&) {
        switchOn(c, kGlow);
        // Switching Glow on was only preparation and made a step of its own. The stack is emptied
        // and the history told to start from the present setup, so that saving the range is the
        // one step the test finds.
        c.setupDocument().history().stack().clear();
        c.setupDocument().history().begin(c.setupFromWindow());
        selectRow(c, kGlow);
        const EditorPageWidgets page = editorPage(c, Slider);
        page.mode->setCurrentIndex(page.mode->findText(QStringLiteral("Sweep")));
        // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by
        // the user. The signal is emitted by hand so that the window reacts as it would to a real
        // choice; the format and preset rows do the same.
        emit page.mode->activated(page.mode->currentIndex());
        page.to->setText(QStringLiteral("0.5"));
        QTest::mouseClick(page.save, Qt::LeftButton);
    }) << "Save Range of Glow";
    // Each key is a change of the field, and all of them one step.
    QTest::newRow("frames typed") << Change([](MainWindow& c, const QTemporaryDir&) {
        QLineEdit* frames = child<QLineEdit>(c, "mFrameCountField");
        frames->setFocus(Qt::TabFocusReason);
        // With the old number selected, the typed digits replace it and are not added to it.
        frames->selectAll();
        QTest::keyClicks(frames, QStringLiteral("120"));
    }) << "Change Frames";
    QTest::newRow("a format chosen") << Change([](MainWindow& c, const QTemporaryDir&) {
        QComboBox* type = child<QComboBox>(c, "mFileTypePopup");
        type->setCurrentIndex(2);
        emit type->activated(2);
    }) << "Change Format";
    QTest::newRow("a preset chosen") << Change([](MainWindow& c, const QTemporaryDir&) {
        QComboBox* presets = child<QComboBox>(c, "mPresetsPopup");
        presets->setCurrentIndex(1);
        emit presets->activated(1);
    }) << "Choose Preset";
    QTest::newRow("another filter") << Change([](MainWindow& c, const QTemporaryDir&) {
        c.paths().filterChosen(examplePath(QStringLiteral("ripple.kvxml")));
    }) << "Choose Filter";
}

void TestUndo::undoAndRedoEachChange()
{
    QFETCH(Change, change);
    QFETCH(QString, step);
    QTemporaryDir dir;
    RecordingDesktop desktop;
    auto c = windowOnCopy(desktop, dir);
    // Loading the stored filter at start-up is not a step, so a new window has nothing to undo.
    QVERIFY(!undoAction(*c)->isEnabled());
    change(*c, dir);
    // The state before the change cannot simply be read ahead of it, because a change may prepare
    // the window first, as the range row does by switching Glow on. The lambda leaves the window
    // as it was after the change.
    const BatchSetup before = [&c] {
        // What the step starts from: undone once, read, and redone.
        undoAction(*c)->trigger();
        BatchSetup setup = batchOf(*c);
        redoAction(*c)->trigger();
        return setup;
    }();
    const BatchSetup after = batchOf(*c);
    // If the change had done nothing, the comparisons below would hold without proving anything.
    QVERIFY(after != before);
    QCOMPARE(undoAction(*c)->text(), QStringLiteral("&Undo ") + step);
    // Three typed digits must also count as one step here. The undo and redo in the lambda above
    // do not alter the count, since the stack keeps undone steps until a new one is pushed.
    QCOMPARE(c->setupDocument().history().stack().count(), 1);

    undoAction(*c)->trigger();
    QCOMPARE(batchOf(*c), before);
    QCOMPARE(redoAction(*c)->text(), QStringLiteral("&Redo ") + step);
    QVERIFY(!undoAction(*c)->isEnabled());
    redoAction(*c)->trigger();
    QCOMPARE(batchOf(*c), after);
    // value(0) gives an empty alert when the list is empty, so the message can be built even when
    // nothing went wrong.
    QVERIFY2(desktop.alerts.isEmpty(), qPrintable(desktop.alerts.value(0).message));
}

void TestUndo::undoBackToTheSavedSetupClearsTheMark()
{
    QTemporaryDir dir;
    RecordingDesktop desktop;
    auto c = windowOnCopy(desktop, dir);
    // Writing the setup marks this point in the history as saved. The mark on the window then
    // depends on whether the history stands at that point, so it goes away with undo and comes
    // back with redo.
    QVERIFY(c->setupDocument().writeSetup(dir.filePath(QStringLiteral("mine.kvbatch"))));
    QVERIFY(!c->isWindowModified());
    switchOn(*c, kTurn);
    QVERIFY(c->isWindowModified());
    undoAction(*c)->trigger();
    QVERIFY(!c->isWindowModified());
    redoAction(*c)->trigger();
    QVERIFY(c->isWindowModified());
}

void TestUndo::aBatchIsNoStep()
{
    QTemporaryDir dir;
    RecordingDesktop desktop;
    auto c = startBatchWindow(desktop, demoRenderPath(), dir.path());
    c->setupDocument().history().begin(c->setupFromWindow());
    switchOn(*c, kGlow);
    selectRow(*c, kGlow);
    const EditorPageWidgets page = editorPage(*c, Slider);
    page.mode->setCurrentIndex(page.mode->findText(QStringLiteral("Sweep")));
    QTest::mouseClick(page.save, Qt::LeftButton);
    // Counted after the preparation, so the later check does not depend on how many steps that
    // took.
    const int steps = c->setupDocument().history().stack().count();
    const RandomState drawn = c->batchRun().random().state();

    c->batchRun().startBatch();
    QVERIFY(runUntilBatchEnds(*c));
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    // The sweep went on, and that is no step of the user's; taking back the
    // range does not take back the generator.
    QCOMPARE(c->setupDocument().history().stack().count(), steps);
    // The batch must really have drawn numbers. Otherwise the last comparison, that undo leaves
    // the generator alone, could not fail.
    QVERIFY(c->batchRun().random().state() != drawn);
    const RandomState afterBatch = c->batchRun().random().state();
    undoAction(*c)->trigger();
    // The last step was saving the sweep, so undoing it brings Glow back to Random.
    QCOMPARE(c->filterSession().records()[kGlow].popState, int(Random));
    QCOMPARE(c->batchRun().random().state(), afterBatch);
}

void TestUndo::reloadOfAChangedFilterIsNotUndone()
{
    QTemporaryDir dir;
    RecordingDesktop desktop;
    auto c = windowOnCopy(desktop, dir);
    const QString filter = dir.filePath(QStringLiteral("four_kinds.kvxml"));
    QByteArray bytes = readTestFile(filter);
    // replace() changes `bytes` in place and returns it, so the renamed control goes straight into
    // the file that the window has loaded.
    writeTestFile(filter, bytes.replace("value-en=\"Glow\"", "value-en=\"Shine\""));
    c->controls().reloadFilter();
    QCOMPARE(undoAction(*c)->text(), QStringLiteral("&Undo Reload Filter"));
    const BatchSetup reloaded = batchOf(*c);

    undoAction(*c)->trigger();
    // The step would have to go back to a filter that is no longer on disk in that form, so it is
    // refused with an alert.
    QCOMPARE(desktop.alerts,
             (QList<RecordedAlert>{
                 {QStringLiteral("Error:"),
                  QStringLiteral("The filter %1 has changed since: this step cannot be undone.").arg(filter)}}));
    // A refused undo leaves the batch as it was and the step on the stack, so the action stays
    // enabled.
    QCOMPARE(batchOf(*c), reloaded);
    QVERIFY(!undoAction(*c)->isEnabled());
}

QTEST_MAIN(TestUndo)
#include "test_undo.moc"
