// A whole batch made with the keyboard alone, on the real window with
// demo-render: the paths through their choosers (which the recording
// desktop answers), a row switched on and given a range, the size by its
// mnemonics, a start that is aborted, one that runs to its end, the
// gallery, a pick and Vary Around This. Every widget is reached with Tab
// or a shortcut and pressed with a key; nothing is clicked.

#include "core/batch/manifest.h"
#include "core/explore/picks_file.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/gallery/results_model.h"
#include "window/gallery/thumbnail_loader.h"

#include <QDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kRunTimeoutMs = 60000;

QWidget* focused()
{
    return QApplication::focusWidget();
}

// Presses Tab until the widget named `name` has the focus. The widgets Tab
// went through when it never got there (round the window, or to nothing),
// none when it did.
QString tabTo(const QString& name)
{
    QStringList trail;
    for (int presses = 0; presses < 120 && focused(); ++presses) {
        if (focused()->objectName() == name)
            return QString();
        trail << focused()->objectName();
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    return QStringLiteral("Tab never reached %1: %2").arg(name, trail.join(u' '));
}

// Replaces the focused field's text by typing.
void typeInto(const QString& text)
{
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused(), text);
}

}  // namespace

#define TAB_TO(name)                                    \
    do {                                                \
        const QString missed = tabTo(name);             \
        QVERIFY2(missed.isEmpty(), qPrintable(missed)); \
    } while (false)

class TestKeyboardBatch : public QObject {
    Q_OBJECT
private slots:
    void wholeBatchFromTheKeyboard();
};

void TestKeyboardBatch::wholeBatchFromTheKeyboard()
{
    std::unique_ptr<QTemporaryDir> dir;
    const QString out = freshBatchFolder(dir);
    QVERIFY(!out.isEmpty());
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    child<QLineEdit>(c, "mToolPathField")->setFocus(Qt::TabFocusReason);

    // The three paths, each through its chooser opened with Space.
    struct Chooser {
        const char* button;
        QString chosen;
        const char* field;
    };
    for (const Chooser& chooser :
         {Chooser{"chooseToolButton", demoRenderPath(), "mToolPathField"},
          Chooser{"chooseOutputButton", out, "mOutputDirField"},
          Chooser{"chooseFilterButton", fixturePath("run/four_kinds.kvxml"), "mFilterField"}}) {
        TAB_TO(QString::fromLatin1(chooser.button));
        const qsizetype asked = desktop.panels.size();
        QTest::keyClick(focused(), Qt::Key_Space);
        QCOMPARE(desktop.panels.size(), asked + 1);
        desktop.panels.last().done({chooser.chosen});
        QVERIFY2(!child<QLineEdit>(c, chooser.field)->text().isEmpty(), chooser.field);
    }
    QVERIFY2(desktop.alerts.isEmpty(), qPrintable(desktop.alerts.value(0).message));
    QTableView* table = child<QTableView>(c, "mList");
    QCOMPARE(table->model()->rowCount(), 5);  // Glow, Rings, Turn, Invert, Variations

    // Glow switched on with Space, then swept from 0.2 to 0.8; Return saves.
    TAB_TO(QStringLiteral("mList"));
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(c.filterSession().records()[0].isActive());
    TAB_TO(QStringLiteral("mSL_SliderMode"));
    QTest::keyClick(focused(), Qt::Key_Home);
    QTest::keyClick(focused(), Qt::Key_Down);  // Sweep
    TAB_TO(QStringLiteral("mSL_FromField"));
    typeInto(QStringLiteral("0.2"));
    TAB_TO(QStringLiteral("mSL_ToField"));
    typeInto(QStringLiteral("0.8"));
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString(),
             QStringLiteral("[Sweep] 0.2 -> 0.8"));

    // Frames, width and height by their mnemonics; the manifest with Space.
    struct Field {
        Qt::Key mnemonic;
        const char* name;
        QString text;
    };
    for (const Field& field : {Field{Qt::Key_R, "mFrameCountField", QStringLiteral("3")},
                               Field{Qt::Key_W, "mWidthField", QStringLiteral("24")},
                               Field{Qt::Key_G, "mHeightField", QStringLiteral("16")}}) {
        QTest::keyClick(c.window(), field.mnemonic, Qt::AltModifier);
        QCOMPARE(focused(), child<QLineEdit>(c, field.name));
        typeInto(field.text);
    }
    TAB_TO(QStringLiteral("mOS_Manifest"));
    if (!child<QCheckBox>(c, "mOS_Manifest")->isChecked())
        QTest::keyClick(focused(), Qt::Key_Space);
    QVERIFY(child<QCheckBox>(c, "mOS_Manifest")->isChecked());

    // Started with Ctrl+Return and aborted with Escape; Return closes the
    // sheet from the button that has the focus.
    {
        ToolEnvironment environment{{"DEMO_RENDER_TEST_SLEEP_MS", "60000"}};
        QTest::keyClick(focused(), Qt::Key_Return, Qt::ControlModifier);
    }
    ProgressSheet* sheet = c.batchRun().sheet();
    QVERIFY(sheet && sheet->isVisible());
    QVERIFY2(desktop.alerts.isEmpty(), qPrintable(desktop.alerts.value(0).message));
    QApplication::setActiveWindow(sheet);
    QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet, Qt::Key_Escape);
    QVERIFY(runUntilBatchEnds(c, kRunTimeoutMs));
    QVERIFY2(child<QLabel>(*sheet, "mRunEndField")->text().startsWith(QStringLiteral("Aborted")),
             qPrintable(child<QLabel>(*sheet, "mRunEndField")->text()));
    QCOMPARE(sheet->focusWidget(), child<QPushButton>(*sheet, "mCloseButton"));
    QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
    QVERIFY(!sheet->isVisible());

    // Started again and left to end.
    QApplication::setActiveWindow(c.window());
    QTest::keyClick(c.window(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(runUntilBatchEnds(c, kRunTimeoutMs));
    QVERIFY(!sheet->isVisible());
    QVERIFY2(desktop.alerts.isEmpty(), qPrintable(desktop.alerts.value(0).message));
    QVERIFY(QFile::exists(QDir(out).filePath(kManifestFileName)));

    // The gallery with Ctrl+R; the first frame picked with P.
    QApplication::setActiveWindow(c.window());
    QTest::keyClick(c.window(), Qt::Key_R, Qt::ControlModifier);
    GalleryWindow* gallery = c.results().gallery();
    QVERIFY(gallery && gallery->isVisible());
    // The thumbnails loaded first, so that nothing changes under the keys.
    QTRY_COMPARE_WITH_TIMEOUT(gallery->results().loader().pendingCount(), 0, kRunTimeoutMs);
    QApplication::setActiveWindow(gallery);
    QCOMPARE(focused(), child<QListView>(*gallery, "mGrid"));
    QCOMPARE(gallery->currentRow(), 0);
    QTest::keyClick(focused(), Qt::Key_P);
    QCOMPARE(gallery->results().mark(0).flag, PickFlag::Picked);

    // Vary Around This…, pressed with Return, its dialog accepted with Return.
    TAB_TO(QStringLiteral("mVaryButton"));
    QTest::keyClick(focused(), Qt::Key_Return);
    QDialog* vary = gallery->findChild<QDialog*>();
    QVERIFY(vary && vary->isVisible());
    QApplication::setActiveWindow(vary);
    QTest::keyClick(vary->focusWidget() ? vary->focusWidget() : vary, Qt::Key_Return);
    QTRY_VERIFY(!vary->isVisible());
    QVERIFY2(desktop.alerts.isEmpty(), qPrintable(desktop.alerts.value(0).message));
    QVERIFY2(c.controls()
                 .objectValueForTableColumn(ControlsPanel::kRandomColumn, 0)
                 .toString()
                 .startsWith(QStringLiteral("[Random] ")),
             qPrintable(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString()));

    // Escape closes the gallery again.
    QApplication::setActiveWindow(gallery);
    QVERIFY(gallery->focusWidget());
    QTest::keyClick(gallery->focusWidget(), Qt::Key_Escape);
    QVERIFY(!gallery->isVisible());
}

QTEST_MAIN(TestKeyboardBatch)
#include "test_keyboard_batch.moc"
