// What a screen reader and a keyboard user meet: every focusable widget of
// the main window, the gallery and the dialogs has a name of its own, no two
// mnemonics of one window are alike, Tab follows the layout, the table's rows
// and the gallery's tiles read as sentences, the sliders read their values,
// the focus stays on the progress sheet when its run ends, and the gallery
// and its dialogs close with Escape. Asked of Qt's accessibility interfaces, offscreen: no screen reader
// or AT-SPI bus is needed.

#include "core/batch/manifest.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/cluster/cluster_settings_dialog.h"
#include "window/controls/parameter_table_model.h"
#include "window/gallery/gallery_window.h"
#include "window/gallery/results_filter_model.h"
#include "window/gallery/results_model.h"
#include "window/preview/frame_preview.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QDialog>
#include <QListView>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

// An upper limit on waiting for a batch or a preview to end, not a pause: a run that ends sooner
// lets the test go on at once.
constexpr int kRunTimeoutMs = 60000;

// Each value names a state to bring about, not always a window of its own: the option pages and
// rows all show inside the main window, and three of the gallery's values are other views of the
// gallery. A new value needs a case in openSurface, one in closeSurface if it leaves something
// open or changed, and a row in the data of the tests that should visit it.
enum class Surface {
    MainWindow,
    JpegOptions,
    TiffOptions,
    TgaOptions,
    SliderPage,
    IntSliderPage,
    AnglePage,
    CheckboxPage,
    VariationsPage,
    Gallery,
    GalleryFullSize,
    GalleryPlot,
    GalleryCompare,
    VaryAround,
    KeepAsPreset,
    RenderAgain,
    ProgressSheet,
    ClusterSettings,
    Preview,
};

// The row of the four-kinds filter whose control label starts with `kind`.
int rowOfKind(const MainWindow& window, const QString& kind)
{
    // Matches on the text the table displays, so the four-kinds filter has to label its controls
    // with their kind in brackets. When several rows start alike the first one wins, and -1 means
    // there is none.
    const QAbstractItemModel* model = child<QTableView>(window, "mList")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, ControlsPanel::kParamColumn).data().toString().startsWith(kind))
            return row;
    }
    return -1;
}

// The widgets a keyboard user reaches in `window`: shown, taking Tab, and
// of this window rather than of a dialog over it.
QList<QWidget*> focusableWidgets(QWidget* window)
{
    QList<QWidget*> found;
    // findChildren goes down the whole tree and also returns the widgets of dialogs parented to
    // this window, which is why each widget's own window() is compared below. isVisibleTo drops
    // what sits on a hidden page.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // A spin box's field is the spin box itself to a screen reader.
        const bool proxy = qobject_cast<QAbstractSpinBox*>(widget->parentWidget());
        if (widget->window() == window && widget->isVisibleTo(window) && (widget->focusPolicy() & Qt::TabFocus)
            && !proxy)
            found << widget;
    }
    return found;
}

QString describe(const QWidget* widget)
{
    // Gives the object name and the class, as in "startButton (QPushButton)", so that a widget
    // without an object name can still be told by its class in a fault line.
    return QStringLiteral("%1 (%2)").arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()));
}

// The letter each mnemonic of `text` underlines, lower case; none without.
QString mnemonicOf(const QString& text)
{
    // The sequence for "&Start" prints as Alt+S, and its last part in lower case gives "s". A text
    // with no mnemonic gives an empty sequence and so an empty string, which the caller skips.
    const QKeySequence key = QKeySequence::mnemonic(text);
    return key.isEmpty() ? QString() : key.toString().section(u'+', -1).toLower();
}

// Two mnemonics alike where Alt reaches both at once: among the window's
// shown labels, buttons and group boxes together with its menu bar, and
// within each of its menus.
QStringList mnemonicClashes(QWidget* window)
{
    QStringList clashes;
    auto check = [&clashes](const QString& scope, const QList<std::pair<QString, QString>>& texts) {
        // Made anew for each call of check, so a letter used in one menu does not count against
        // another menu or the window itself.
        std::map<QString, QString> seen;
        for (const auto& [owner, text] : texts) {
            const QString letter = mnemonicOf(text);
            if (letter.isEmpty())
                continue;
            // The first owner of a letter stays in the map and later ones are reported against it:
            // three texts sharing Alt+S give two lines, both naming the first.
            if (const auto at = seen.find(letter); at != seen.end())
                clashes << QStringLiteral("%1: Alt+%2 is both %3 and %4").arg(scope, letter, at->second, owner);
            else
                seen.emplace(letter, owner);
        }
    };
    QList<std::pair<QString, QString>> texts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->window() != window || !widget->isVisibleTo(window))
            continue;
        // A label counts only with a buddy, since its mnemonic does nothing but move the focus
        // there.
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
            texts << std::pair{describe(widget), label->text()};
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << std::pair{describe(widget), button->text()};
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            texts << std::pair{describe(widget), group->title()};
    }
    // menuWidget() is asked first because QMainWindow::menuBar() creates an empty menu bar when
    // there is none, which would alter the window under test. Windows that are no QMainWindow skip
    // the menus altogether.
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuWidget()) {
        for (QAction* menu : main->menuBar()->actions()) {
            // A menu's title joins the window's own texts, because Alt reaches it together with
            // the labels and buttons. Its entries are checked apart, as they answer only while the
            // menu is open.
            texts << std::pair{QStringLiteral("the menu ") + menu->text(), menu->text()};
            if (!menu->menu())
                continue;
            QList<std::pair<QString, QString>> items;
            for (QAction* item : menu->menu()->actions())
                items << std::pair{item->text(), item->text()};
            check(QStringLiteral("menu ") + menu->text(), items);
        }
    }
    check(window->objectName(), texts);
    return clashes;
}

// The dialog the gallery opened last, or none.
QDialog* openDialog(GalleryWindow& gallery)
{
    // Takes the first visible dialog in child order and passes over hidden ones, which may still
    // be children of the gallery after they were rejected. With two open at once the answer would
    // depend on that order, so each dialog is closed before the next is opened.
    for (QDialog* dialog : gallery.findChildren<QDialog*>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

}  // namespace

// Lets a QVariant hold a Surface, which addColumn and QFETCH need. The macro has to stand at
// global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Surface)

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order they are declared, and they all share the one window,
    // batch and gallery made here. Whatever a test leaves switched on, selected or open is what
    // the next one meets, so reordering them can change results.
    void initTestCase();
    void cleanupTestCase();
    void everyFocusableWidgetIsNamed_data();
    void everyFocusableWidgetIsNamed();
    void tabFollowsTheLayout();
    void tableRowsReadAsSentences();
    void slidersReadTheirValues();
    void galleryTilesReadNameMarksAndValues();
    void escapeCloses_data();
    void escapeCloses();
    void galleryButtonsTakeReturn();
    void abortedRunKeepsTheFocus();

private:
    // The window or dialog `surface` names, shown; the dialogs are rejected
    // again by closeSurface.
    QWidget* openSurface(Surface surface);
    // `shown` must be what openSurface returned for the same surface; only the dialog cases use
    // it.
    void closeSurface(Surface surface, QWidget* shown);
    // Valid only once the results have been shown, since it dereferences the pointer unchecked.
    // initTestCase opens the gallery and verifies the pointer before any test asks for it.
    GalleryWindow& gallery() { return *mWindow->results().gallery(); }

    // Declared ahead of mWindow, which is started with a reference to it: members are destroyed in
    // reverse order, so the desktop and the folder outlive the window.
    RecordingDesktop mDesktop;
    std::unique_ptr<QTemporaryDir> mDir;
    QString mOut;
    std::unique_ptr<MainWindow> mWindow;
};

void TestAccessibility::initTestCase()
{
    // Fills mDir, which owns the folder, and returns the path to use; an empty path means the
    // folder could not be made.
    mOut = freshBatchFolder(mDir);
    QVERIFY(!mOut.isEmpty());
    mWindow = startManifestWindow(mDesktop, mOut);
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    // A real batch runs to its end first, because the gallery needs its results. An alert on the
    // way fails the whole set-up, with the alert's own message.
    mWindow->batchRun().startBatch();
    QVERIFY(runUntilBatchEnds(*mWindow, kRunTimeoutMs));
    // value(0) gives a default alert when the list is empty, so building the message is valid even
    // when there is nothing to report.
    QVERIFY2(mDesktop.alerts.isEmpty(), qPrintable(mDesktop.alerts.value(0).message));
    child<QAction>(*mWindow, "actionShowResults")->trigger();
    QVERIFY(mWindow->results().gallery());
    QVERIFY(gallery().isVisible());
    // Later tests count on at least three frames: the comparison selects rows 0 and 1, and the
    // full-size view steps from row 1 to row 2.
    QCOMPARE(gallery().results().rowCount(), 3);
}

void TestAccessibility::cleanupTestCase()
{
    // The window goes here, while the desktop and the batch folder it works with still exist.
    mWindow.reset();
}

// Brings the surface about through the same widgets, actions and keys a user has, and returns the
// window to examine. Where it can tell that the state did not come about it returns null; callers
// verify both the pointer and its visibility.
QWidget* TestAccessibility::openSurface(Surface surface)
{
    auto selectKind = [this](const QString& kind) -> QWidget* {
        const int row = rowOfKind(*mWindow, kind);
        if (row < 0)
            return nullptr;
        QTableView* table = child<QTableView>(*mWindow, "mList");
        // The row stays switched on afterwards, as closeSurface does nothing for the row surfaces.
        // Tests that need a row off have to switch it off themselves.
        table->model()->setData(table->model()->index(row, ControlsPanel::kCheckColumn), Qt::Checked,
                                Qt::CheckStateRole);
        table->selectRow(row);
        return mWindow.get();
    };
    auto galleryButton = [this](const char* name) -> QWidget* {
        gallery().selectRow(0);
        // click() returns only when the button's handler has, so the dialog must be opened without
        // blocking. A handler that ran the dialog with exec() would hang the test here.
        child<QPushButton>(gallery(), name)->click();
        return openDialog(gallery());
    };
    switch (surface) {
    case Surface::MainWindow: return mWindow.get();
    // Entries 0, 2 and 3 of the popup are the formats with a surface of their own; closeSurface
    // goes back to entry 1.
    case Surface::JpegOptions: child<QComboBox>(*mWindow, "mFileTypePopup")->setCurrentIndex(0); return mWindow.get();
    case Surface::TiffOptions: child<QComboBox>(*mWindow, "mFileTypePopup")->setCurrentIndex(2); return mWindow.get();
    case Surface::TgaOptions: child<QComboBox>(*mWindow, "mFileTypePopup")->setCurrentIndex(3); return mWindow.get();
    case Surface::SliderPage: return selectKind(QStringLiteral("[Slider]"));
    case Surface::IntSliderPage: return selectKind(QStringLiteral("[IntSlider]"));
    case Surface::AnglePage: return selectKind(QStringLiteral("[Angle]"));
    case Surface::CheckboxPage: return selectKind(QStringLiteral("[Checkbox]"));
    case Surface::VariationsPage: return selectKind(QStringLiteral("[Variation]"));
    case Surface::Gallery: gallery().selectRow(0); return &gallery();
    case Surface::GalleryPlot:
        gallery().selectRow(0);
        // Sets the state rather than clicking, so the plot ends up shown whatever the button was
        // before.
        child<QPushButton>(gallery(), "mPlotButton")->setChecked(true);
        return &gallery();
    case Surface::GalleryFullSize:
        gallery().selectRow(0);
        QTest::keyClick(child<QListView>(gallery(), "mGrid"), Qt::Key_Return);
        return &gallery();
    case Surface::GalleryCompare: {
        gallery().selectRow(0);
        auto* grid = child<QListView>(gallery(), "mGrid");
        // Select adds the second tile and keeps the first, where a plain click would replace it.
        // The index is taken from shown(), because a selection model accepts only indexes of the
        // model its view displays.
        grid->selectionModel()->select(gallery().shown().index(1, 0), QItemSelectionModel::Select);
        QTest::keyClick(grid, Qt::Key_C);
        return gallery().isShowingCompare() ? &gallery() : nullptr;
    }
    case Surface::VaryAround: return galleryButton("mVaryButton");
    case Surface::KeepAsPreset: return galleryButton("mKeepButton");
    case Surface::RenderAgain: return galleryButton("mRenderAgainButton");
    case Surface::ProgressSheet: {
        // Holds only until this block returns, so it covers startBatch and not the runs of other
        // tests. The long sleep keeps the run going while its sheet is examined.
        ToolEnvironment environment{{"DEMO_RENDER_TEST_SLEEP_MS", "60000"}};
        // Set before the start, as the folder already holds the frames of the batch from
        // initTestCase. The answer stays in force for later batches.
        mDesktop.existingFilesAnswer = ExistingFilesAnswer::Replace;
        mWindow->batchRun().startBatch();
        return mWindow->batchRun().sheet();
    }
    case Surface::Preview:
        child<QAction>(*mWindow, "actionPreviewFrame")->trigger();
        // Returns the main window and not the preview, so names and mnemonics are compared across
        // the whole window while the preview is showing.
        return mWindow->preview().isVisible() ? mWindow.get() : nullptr;
    case Surface::ClusterSettings:
        child<QPushButton>(*mWindow, "clusterSettingsButton")->click();
        return mWindow->findChild<ClusterSettingsDialog*>();
    }
    return nullptr;
}

// Undoes openSurface so that the next data row starts from a known state. A QVERIFY that fails in
// here leaves only this method: the test is marked as failed, but its caller carries on.
void TestAccessibility::closeSurface(Surface surface, QWidget* shown)
{
    switch (surface) {
    case Surface::JpegOptions:
    case Surface::TiffOptions:
    case Surface::TgaOptions: child<QComboBox>(*mWindow, "mFileTypePopup")->setCurrentIndex(1); break;
    // Sent to the full-size view and not to the gallery window, since Escape there goes back to
    // the grid, while in the grid it closes the gallery.
    case Surface::GalleryFullSize: QTest::keyClick(child<QScrollArea>(gallery(), "mFullScroll"), Qt::Key_Escape); break;
    case Surface::GalleryPlot: child<QPushButton>(gallery(), "mPlotButton")->setChecked(false); break;
    case Surface::Preview:
        // Waits for the preview's run before hiding it, so that no process is still at work when
        // the next surface opens.
        QTRY_VERIFY_WITH_TIMEOUT(!mWindow->preview().runner().isRunning(), kRunTimeoutMs);
        mWindow->preview().hide();
        break;
    case Surface::GalleryCompare:
        QTest::keyClick(child<QWidget>(gallery(), "mCompare"), Qt::Key_Escape);
        QVERIFY(!gallery().isShowingCompare());
        // One Escape must leave the comparison only; the gallery around it stays open.
        QVERIFY(gallery().isVisible());
        break;
    case Surface::VaryAround:
    case Surface::KeepAsPreset:
    case Surface::RenderAgain:
    // The cast holds because these four surfaces return what openDialog or the search for
    // ClusterSettingsDialog found.
    case Surface::ClusterSettings: static_cast<QDialog*>(shown)->reject(); break;
    case Surface::ProgressSheet:
        // The run is cancelled and waited out before the sheet closes, so the next batch does not
        // start on top of this one.
        mWindow->batchRun().cancelBatch();
        QVERIFY(runUntilBatchEnds(*mWindow, kRunTimeoutMs));
        mWindow->batchRun().sheetClose();
        break;
    default: break;
    }
}

void TestAccessibility::everyFocusableWidgetIsNamed_data()
{
    // The column's name has to match the variable in QFETCH. With one row per surface, a failure
    // names the surface and the others are still examined.
    QTest::addColumn<Surface>("surface");
    QTest::newRow("main window") << Surface::MainWindow;
    QTest::newRow("JPEG options") << Surface::JpegOptions;
    QTest::newRow("TIFF options") << Surface::TiffOptions;
    QTest::newRow("TGA options") << Surface::TgaOptions;
    QTest::newRow("Slider row") << Surface::SliderPage;
    QTest::newRow("IntSlider row") << Surface::IntSliderPage;
    QTest::newRow("Angle row") << Surface::AnglePage;
    QTest::newRow("Checkbox row") << Surface::CheckboxPage;
    QTest::newRow("Variation row") << Surface::VariationsPage;
    QTest::newRow("gallery") << Surface::Gallery;
    QTest::newRow("gallery full size") << Surface::GalleryFullSize;
    QTest::newRow("gallery with its plot") << Surface::GalleryPlot;
    QTest::newRow("gallery compare") << Surface::GalleryCompare;
    QTest::newRow("Vary Around This") << Surface::VaryAround;
    QTest::newRow("Keep as Preset") << Surface::KeepAsPreset;
    QTest::newRow("Render Again") << Surface::RenderAgain;
    QTest::newRow("progress sheet") << Surface::ProgressSheet;
    QTest::newRow("cluster settings") << Surface::ClusterSettings;
    QTest::newRow("preview") << Surface::Preview;
}

void TestAccessibility::everyFocusableWidgetIsNamed()
{
    QFETCH(Surface, surface);
    QWidget* shown = openSurface(surface);
    QVERIFY(shown);
    QVERIFY(shown->isVisible());

    // Faults are gathered instead of verified one by one. A failing QVERIFY returns at once, which
    // would hide the remaining faults and leave the surface open for the next row.
    QStringList faults;
    // A name and role read the same for two widgets leave the listener
    // unable to tell them apart: five "Choose…" buttons, or two fields
    // named only after the group they sit in.
    std::map<std::pair<QString, int>, QString> named;
    const QList<QWidget*> widgets = focusableWidgets(shown);
    // Without this, a surface where no widget was found would pass with nothing examined.
    QVERIFY(!widgets.isEmpty());
    for (QWidget* widget : widgets) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (!face) {
            faults << describe(widget) + QStringLiteral(": no accessible interface");
            continue;
        }
        // Trimmed, so a name made of blanks counts as none.
        const QString name = face->text(QAccessible::Name).trimmed();
        if (name.isEmpty()) {
            faults << describe(widget) + QStringLiteral(": no name");
            continue;
        }
        // A missing description is a fault of its own but does not end the widget's checks,
        // whereas without a name there is nothing further to compare.
        if (face->text(QAccessible::Description).trimmed().isEmpty())
            faults << describe(widget) + QStringLiteral(" \"%1\": no description").arg(name);
        // Qt names a field without a label after the group box it sits in.
        for (QWidget* up = widget->parentWidget(); up && up != shown; up = up->parentWidget()) {
            // Looks at every group box between the widget and the window, not just the nearest,
            // and objects only when the name equals the title exactly.
            if (auto* group = qobject_cast<QGroupBox*>(up); group && group->title() == name)
                faults << describe(widget) + QStringLiteral(": named only after its group, \"%1\"").arg(name);
        }
        // The role is part of the key, so a slider and a text field may both be called "From", but
        // two sliders may not. emplace keeps the earlier entry, and at->second then names the
        // widget that had the name first.
        const auto [at, added] = named.emplace(std::pair{name, int(face->role())}, describe(widget));
        if (!added)
            faults << QStringLiteral("%1 and %2 are both named \"%3\"").arg(at->second, describe(widget), name);
    }
    faults << mnemonicClashes(shown);
    // Must come before the final QVERIFY2, which returns from the test when there are faults.
    closeSurface(surface, shown);
    for (const QString& fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(),
             qPrintable(QStringLiteral("%1 faults among %2 widgets").arg(faults.size()).arg(widgets.size())));
}

void TestAccessibility::tabFollowsTheLayout()
{
    // From the first path field, Tab takes each field and its chooser in
    // turn, then the table, the options and the bottom row.
    QApplication::setActiveWindow(mWindow.get());
    QLineEdit* first = child<QLineEdit>(*mWindow, "mToolPathField");
    first->setFocus(Qt::TabFocusReason);
    // QApplication::focusWidget() answers for the active window only, and activation may arrive
    // with a later event, so this waits.
    QTRY_COMPARE(QApplication::focusWidget(), first);
    QStringList order{first->objectName()};
    // Ends when Tab comes round to the first field. The two limits stop a walk that never does,
    // for instance when a widget keeps Tab to itself: with 30 focusable widgets it gives up at 32
    // names, and in any case after 200 presses.
    for (int presses = 0; presses < 200 && order.size() < 2 + int(focusableWidgets(mWindow.get()).size()); ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        if (name == first->objectName())
            break;
        order << name;
    }
    const QStringList paths{"mToolPathField",
                            "chooseToolButton",
                            "mOutputDirField",
                            "chooseOutputButton",
                            "mInputImageField",
                            "chooseImageButton",
                            "clearImageButton",
                            "mFilterField",
                            "chooseFilterButton",
                            "reloadFilterButton",
                            "mList"};
    // The path fields, their choosers and the table must follow one another exactly. From there on
    // only the relative order is checked, so options may be added in between without touching this
    // test.
    QCOMPARE(order.mid(0, paths.size()), paths);
    auto at = [&order](const char* name) { return order.indexOf(QString::fromLatin1(name)); };
    // A widget Tab never reached has index -1 and fails here too, since mList was just found at
    // index 10.
    QVERIFY2(at("mPresetsPopup") > at("mList"), qPrintable(order.join(u' ')));
    QVERIFY2(at("mFrameCountField") > at("mPresetsPopup"), qPrintable(order.join(u' ')));
    QVERIFY2(at("mSeedField") > at("mFrameCountField"), qPrintable(order.join(u' ')));
    QVERIFY2(at("startButton") > at("mSeedField"), qPrintable(order.join(u' ')));
    // The first field is not added again when the walk comes round, so the last name is the stop
    // just before it.
    QCOMPARE(order.last(), QStringLiteral("startButton"));
}

void TestAccessibility::tableRowsReadAsSentences()
{
    QTableView* table = child<QTableView>(*mWindow, "mList");
    const int glow = rowOfKind(*mWindow, QStringLiteral("[Slider]"));
    const int invert = rowOfKind(*mWindow, QStringLiteral("[Checkbox]"));
    table->model()->setData(table->model()->index(glow, ControlsPanel::kCheckColumn), Qt::Checked, Qt::CheckStateRole);
    table->selectRow(glow);
    const EditorPageWidgets page = editorPage(*mWindow, Slider);
    // Chosen by its text, so the order of the modes in the popup does not matter.
    page.mode->setCurrentIndex(page.mode->findText(QStringLiteral("Sweep")));
    for (const auto& [field, text] : {std::pair{page.from, "0.2"}, std::pair{page.to, "0.8"}}) {
        field->setFocus();
        // Selects the old text so that the typed one replaces it instead of being added to it.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    page.save->click();
    // Switched off explicitly, because the Checkbox surface of an earlier test leaves this row on.
    table->model()->setData(table->model()->index(invert, ControlsPanel::kCheckColumn), Qt::Unchecked,
                            Qt::CheckStateRole);

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(table);
    QVERIFY(face && face->tableInterface());
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Controls"));
    struct Row {
        int row;
        QString sentence;
        bool on;
    };
    // The name cell and the check cell must both read the whole sentence, so a listener learns the
    // same in either column. A row that is off reads no range: "Invert, off".
    for (const Row& expected : {Row{glow, QStringLiteral("Glow, on, Sweep 0.2 to 0.8"), true},
                                Row{invert, QStringLiteral("Invert, off"), false}}) {
        QAccessibleInterface* name = face->tableInterface()->cellAt(expected.row, ControlsPanel::kParamColumn);
        QVERIFY(name);
        QCOMPARE(name->text(QAccessible::Name), expected.sentence);
        QAccessibleInterface* on = face->tableInterface()->cellAt(expected.row, ControlsPanel::kCheckColumn);
        QVERIFY(on);
        QCOMPARE(on->text(QAccessible::Name), expected.sentence);
        // The check mark is also reported as a state, apart from the words "on" and "off" in the
        // sentence.
        QVERIFY(on->state().checkable);
        QCOMPARE(bool(on->state().checked), expected.on);
    }
    QAccessibleInterface* mode = face->tableInterface()->cellAt(glow, ControlsPanel::kRandomColumn);
    QVERIFY(mode);
    QCOMPARE(mode->text(QAccessible::Name), QStringLiteral("Sweep 0.2 to 0.8"));
}

void TestAccessibility::slidersReadTheirValues()
{
    struct Case {
        int32_t type;
        const char* kind;
        QString typed;
        QString read;
    };
    // `typed` goes into the field and `read` is what the slider must announce. They differ for the
    // angle alone, where 45 is read with its degree sign.
    for (const Case& c : {Case{Slider, "[Slider]", "0.2", "0.2"}, Case{Angle, "[Angle]", "45", "45°"},
                          Case{IntSlider, "[IntSlider]", "7", "7"}}) {
        QTableView* table = child<QTableView>(*mWindow, "mList");
        const int row = rowOfKind(*mWindow, QString::fromLatin1(c.kind));
        table->model()->setData(table->model()->index(row, ControlsPanel::kCheckColumn), Qt::Checked,
                                Qt::CheckStateRole);
        table->selectRow(row);
        const EditorPageWidgets page = editorPage(*mWindow, c.type);
        page.from->setFocus();
        page.from->selectAll();
        QTest::keyClicks(page.from, c.typed);
        // Leaving the field ends the editing, and the slider is asked for its value only after
        // that.
        QTest::keyClick(page.from, Qt::Key_Tab);
        // The part of the field's name before the first underscore is shared by the widgets of one
        // page, so it leads from the From field to the From slider.
        const QString prefix = page.from->objectName().section(u'_', 0, 0);
        auto* slider = child<DoubleSlider>(*mWindow, prefix + QStringLiteral("_FromSlider"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(slider);
        QVERIFY(face && face->valueInterface());
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("From"));
        QCOMPARE(face->text(QAccessible::Value), c.read);
        // The Slider and Angle pages keep single-precision values.
        QCOMPARE(float(face->valueInterface()->currentValue().toDouble()), c.typed.toFloat());
        // Set by a screen reader, the value reaches the field as a move would.
        face->valueInterface()->setCurrentValue(c.typed.toDouble() * 2);
        // Twice the typed value must now stand in the field: 0.4, 90 and 14 for the three cases.
        QCOMPARE(page.from->text().toDouble(), c.typed.toDouble() * 2);
    }
}

void TestAccessibility::galleryTilesReadNameMarksAndValues()
{
    QListView* grid = child<QListView>(gallery(), "mGrid");
    // Back to the grid first, as an earlier test may have left another view open.
    gallery().showGrid();
    gallery().selectRow(1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_P);
    QTest::keyClick(grid, Qt::Key_4);
    const QModelIndex tile = grid->currentIndex();
    const ManifestFrame& frame = gallery().results().frameAt(1);
    // The order is the order of reading: image name, pick, stars, then each manifest column
    // followed by this frame's value.
    QStringList expected{frame.image, QStringLiteral("picked"), QStringLiteral("4 stars")};
    const QStringList& columns = gallery().results().manifest().columns;
    QVERIFY(!columns.isEmpty());
    for (qsizetype c = 0; c < columns.size(); ++c)
        expected << columns[c] + u' ' + frame.values[c];
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(face);
    // A list's accessible children are counted by row, so the tile's row is its child index.
    QAccessibleInterface* cell = face->child(tile.row());
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), expected.join(QStringLiteral(", ")));
    // Unmarked again, the marks are no longer read.
    QTest::keyClick(grid, Qt::Key_P);
    QTest::keyClick(grid, Qt::Key_0);
    // Takes out "picked" and "4 stars", entries 1 and 2, and leaves the image name and the values.
    expected.remove(1, 2);
    QCOMPARE(face->child(tile.row())->text(QAccessible::Name), expected.join(QStringLiteral(", ")));
    // The full-size view is named after the frame it shows, and anew at each step.
    QTest::keyClick(grid, Qt::Key_Return);
    QScrollArea* full = child<QScrollArea>(gallery(), "mFullScroll");
    QVERIFY(full->accessibleName().contains(frame.image));
    QTest::keyClick(full, Qt::Key_Right);
    // The view was opened on row 1, so one step to the right has to show row 2.
    QVERIFY(full->accessibleName().contains(gallery().results().frameAt(2).image));
    QTest::keyClick(full, Qt::Key_Escape);
    QVERIFY(gallery().isVisible());
}

void TestAccessibility::escapeCloses_data()
{
    QTest::addColumn<Surface>("surface");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("gallery, Escape") << Surface::Gallery << QKeySequence(Qt::Key_Escape);
    QTest::newRow("gallery, Ctrl+W") << Surface::Gallery << QKeySequence(Qt::CTRL | Qt::Key_W);
    QTest::newRow("Vary Around This") << Surface::VaryAround << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Keep as Preset") << Surface::KeepAsPreset << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Render Again") << Surface::RenderAgain << QKeySequence(Qt::Key_Escape);
    QTest::newRow("cluster settings") << Surface::ClusterSettings << QKeySequence(Qt::Key_Escape);
}

void TestAccessibility::escapeCloses()
{
    QFETCH(Surface, surface);
    QFETCH(QKeySequence, key);
    // Shown anew for each row, because the gallery rows close it.
    child<QAction>(*mWindow, "actionShowResults")->trigger();
    QVERIFY(gallery().isVisible());
    QWidget* shown = openSurface(surface);
    QVERIFY(shown && shown->isVisible());
    QApplication::setActiveWindow(shown);
    // Keys go to the widget with the focus, as they would from a keyboard, so a field that
    // swallowed Escape would be noticed. The window itself is used when nothing in it has the
    // focus.
    QWidget* target = shown->focusWidget() ? shown->focusWidget() : shown;
    QTest::keySequence(target, key);
    QTRY_VERIFY(!shown->isVisible());
    // Escape in one of the gallery's dialogs must close that dialog alone. The cluster settings
    // belong to the main window, so the gallery is not asked about there.
    if (surface != Surface::Gallery && surface != Surface::ClusterSettings)
        QVERIFY(gallery().isVisible());
}

void TestAccessibility::galleryButtonsTakeReturn()
{
    child<QAction>(*mWindow, "actionShowResults")->trigger();
    gallery().selectRow(0);
    auto* vary = child<QPushButton>(gallery(), "mVaryButton");
    vary->setFocus(Qt::TabFocusReason);
    // A push button answers Space by itself, but Return only when it is a default or auto-default
    // button, and outside a dialog it is not auto-default unless told so.
    QTest::keyClick(vary, Qt::Key_Return);
    QDialog* dialog = openDialog(gallery());
    QVERIFY(dialog);
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
}

void TestAccessibility::abortedRunKeepsTheFocus()
{
    // (The alert the end line sends cannot be watched here: the offscreen
    // platform has no accessibility back end, and Qt drops the events.)
    QWidget* sheet = openSurface(Surface::ProgressSheet);
    QVERIFY(sheet && sheet->isVisible());
    QApplication::setActiveWindow(sheet);
    QPushButton* abort = child<QPushButton>(*sheet, "mAbortButton");
    abort->setFocus();
    // Pressed by keyboard instead of calling cancelBatch, so that Abort holds the focus at the
    // moment the run ends.
    QTest::keyClick(abort, Qt::Key_Space);
    QVERIFY(runUntilBatchEnds(*mWindow, kRunTimeoutMs));
    QLabel* end = child<QLabel>(*sheet, "mRunEndField");
    // Tells an aborted run from one that finished by itself, which would make the focus check
    // below prove something else.
    QVERIFY2(end->text().startsWith(QStringLiteral("Aborted")), qPrintable(end->text()));
    // Abort went away; the focus is on Close, which Return presses.
    QPushButton* close = child<QPushButton>(*sheet, "mCloseButton");
    QCOMPARE(sheet->focusWidget(), close);
    QTest::keyClick(close, Qt::Key_Return);
    // Checked without waiting, so Close has to hide the sheet while it handles the key.
    QVERIFY(!sheet->isVisible());
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
