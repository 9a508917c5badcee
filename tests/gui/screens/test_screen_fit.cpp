// Every window of kvbatch on the screen it opens on: the main window, the
// gallery and the dialogs lie inside the screen's free area with room for a
// title bar, every button of theirs is inside the screen and uncut, and no
// field, pop-up or label shows less than its whole text. CTest runs this
// under Xvfb at 1366x768 and 1920x1080, each at 100 % and at 125 %
// (QT_SCALE_FACTOR), and says which in KVBATCH_TEST_SCREEN.

#include "core/batch/random_source.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/cluster/cluster_settings_dialog.h"
#include "window/gallery/gallery_window.h"
#include "window/gallery/results_model.h"
#include "window/help/manual_window.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kRunTimeoutMs = 60000;
// Room a window manager takes from the screen: a title bar and borders.
constexpr int kWindowFrameHeight = 40;
constexpr int kWindowFrameWidth = 8;

QRect freeArea(const QWidget& window)
{
    return window.screen()->availableGeometry();
}

// The widget's rectangle as far as the widgets around it show it, up to
// the window or to the page of a scroll area, which scrolls to the rest.
bool wholeUpToScrolling(const QWidget* widget)
{
    QRect shown = widget->rect();
    for (const QWidget* w = widget; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())
            && parent == static_cast<const QAbstractScrollArea*>(parent->parentWidget())->viewport())
            return true;
        shown = shown.translated(w->pos()).intersected(parent->rect());
        if (shown.size() != widget->size())
            return false;
    }
    return true;
}

bool insideScrollArea(const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const QScrollArea*>(w))
            return true;
    return false;
}

// Room a line edit gives its text, as its style lays it out.
int textRoom(const QLineEdit* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field)
                                         : 0;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    // Qt keeps two pixels on either side of the text for the cursor.
    return contents.width() - margins.left() - margins.right() - 4;
}

int textRoom(const QComboBox* popup)
{
    QStyleOptionComboBox option;
    option.initFrom(popup);
    option.rect = popup->rect();
    option.editable = popup->isEditable();
    option.currentText = popup->currentText();
    return popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup).width();
}

QString name(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// What of `window` does not fit, one line each; empty when everything does.
QStringList misfits(const QWidget& window)
{
    QStringList found;
    const QRect room = freeArea(window);
    const QRect frame = window.geometry();
    if (!room.contains(frame) || frame.height() + kWindowFrameHeight > room.height()
        || frame.width() + kWindowFrameWidth > room.width())
        found << QStringLiteral("%1: %2x%3 at %4,%5 on %6x%7")
                     .arg(name(&window))
                     .arg(frame.width())
                     .arg(frame.height())
                     .arg(frame.x())
                     .arg(frame.y())
                     .arg(room.width())
                     .arg(room.height());
    const auto shown = [&window](const QWidget* w) { return w->window() == &window && w->isVisible(); };
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!shown(button))
            continue;
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (!wholeUpToScrolling(button) || (!insideScrollArea(button) && !room.contains(onScreen)))
            found << name(button) + QStringLiteral(" is cut or off the screen");
        if (!button->text().isEmpty() && button->width() < button->sizeHint().width())
            found << name(button) + QStringLiteral(" cuts its text \"%1\"").arg(button->text());
    }
    // A pane may scroll down to what it holds, never sideways.
    for (const QScrollArea* pane : window.findChildren<QScrollArea*>())
        if (shown(pane) && pane->horizontalScrollBar()->maximum() > 0)
            found << name(pane)
                         + QStringLiteral(" scrolls sideways by %1 px").arg(pane->horizontalScrollBar()->maximum());
    for (const QLineEdit* field : window.findChildren<QLineEdit*>()) {
        if (!shown(field) || qobject_cast<const QComboBox*>(field->parentWidget()))
            continue;
        const int needs = field->fontMetrics().horizontalAdvance(field->text());
        if (needs > textRoom(field))
            found << name(field)
                         + QStringLiteral(" shows %1 of %2 px of \"%3\"")
                               .arg(textRoom(field))
                               .arg(needs)
                               .arg(field->text());
    }
    for (const QComboBox* popup : window.findChildren<QComboBox*>()) {
        if (!shown(popup))
            continue;
        const int needs = popup->fontMetrics().horizontalAdvance(popup->currentText());
        if (needs > textRoom(popup))
            found << name(popup)
                         + QStringLiteral(" shows %1 of %2 px of \"%3\"")
                               .arg(textRoom(popup))
                               .arg(needs)
                               .arg(popup->currentText());
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // Labels that wrap or elide on purpose, and pictures, are left out.
        if (!shown(label) || label->wordWrap() || qobject_cast<const ElidingLabel*>(label)
            || label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored || label->text().isEmpty())
            continue;
        if (label->width() < label->sizeHint().width() || !wholeUpToScrolling(label))
            found << name(label) + QStringLiteral(" cuts its text \"%1\"").arg(label->text());
    }
    return found;
}

void store(const char* key, const QVariant& value)
{
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

}  // namespace

class TestScreenFit : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> mDir;
    QString mOut;

    std::unique_ptr<MainWindow> openWindow(RecordingDesktop& desktop)
    {
        store(kToolPathKey, demoRenderPath());
        store(kOutputPathKey, mOut);
        store(kFilterPathKey, examplePath(QStringLiteral("ripple.kvxml")));
        auto c = std::make_unique<MainWindow>(desktop);
        c->loadWindow();
        c->show();
        if (!QTest::qWaitForWindowExposed(c.get()))
            return nullptr;
        return c;
    }

private slots:
    // The screen CTest asked for: without it, the test would pass on
    // whatever screen it found.
    void initTestCase()
    {
        const QList<QByteArray> asked = qgetenv("KVBATCH_TEST_SCREEN").split('x');
        QVERIFY2(asked.size() == 2, "KVBATCH_TEST_SCREEN names no screen");
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal scale = screen->devicePixelRatio();
        QCOMPARE(qRound(screen->geometry().width() * scale), asked[0].toInt());
        QCOMPARE(qRound(screen->geometry().height() * scale), asked[1].toInt());
        QCOMPARE(scale, qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0);
    }

    void init()
    {
        mOut = freshBatchFolder(mDir);
        QVERIFY(!mOut.isEmpty());
    }

    // At its first start and maximised, with a row on its range page, the
    // seed far into its draws, and each page of the range editor.
    void mainWindow()
    {
        RecordingDesktop desktop;
        auto c = openWindow(desktop);
        QVERIFY(c);
        c->options().showRandomState(RandomState{1798951933, 29});
        QCoreApplication::sendPostedEvents();
        QTableView* table = child<QTableView>(*c, "mList");
        const QStringList first = misfits(*c);
        QVERIFY2(first.isEmpty(), qPrintable(first.join(u'\n')));
        // Each row switched on, on its page in each of its modes.
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            c->controls().setObjectValue(1, ControlsPanel::kCheckColumn, row);
            table->setCurrentIndex(table->model()->index(row, ControlsPanel::kParamColumn));
            QCoreApplication::processEvents();
            auto* page = child<QStackedWidget>(*c, "mParamTab")->currentWidget();
            const QList<QComboBox*> modes = page->findChildren<QComboBox*>(QRegularExpression("SliderMode$"));
            for (int mode = 0; mode < (modes.isEmpty() ? 1 : modes.first()->count()); ++mode) {
                if (!modes.isEmpty()) {
                    modes.first()->setCurrentIndex(mode);
                    emit modes.first()->activated(mode);
                }
                QCoreApplication::sendPostedEvents();
                const QStringList found = misfits(*c);
                QVERIFY2(found.isEmpty(),
                         qPrintable(QStringLiteral("row %1, mode %2:\n").arg(row).arg(mode) + found.join(u'\n')));
            }
        }
        c->setGeometry(freeArea(*c).adjusted(0, 0, -kWindowFrameWidth, -kWindowFrameHeight));
        QTRY_COMPARE(c->size(), freeArea(*c).adjusted(0, 0, -kWindowFrameWidth, -kWindowFrameHeight).size());
        const QStringList large = misfits(*c);
        QVERIFY2(large.isEmpty(), qPrintable(large.join(u'\n')));
        // Made larger, the options take what they need before the table
        // shows more than eight rows, filled or empty.
        const int rowHeight = table->verticalHeader()->defaultSectionSize();
        const QScrollBar* options = child<OptionsPanel>(*c, "optionsScroll")->verticalScrollBar();
        QVERIFY2(options->maximum() == 0 || table->viewport()->height() <= 9 * rowHeight,
                 qPrintable(QStringLiteral("the options scroll by %1 px beside a table of %2 rows")
                                .arg(options->maximum())
                                .arg(table->viewport()->height() / rowHeight)));
    }

    // The gallery of a batch and the dialogs, on top of the window.
    void galleryAndDialogs()
    {
        RecordingDesktop desktop;
        auto c = openWindow(desktop);
        QVERIFY(c);
        child<QLineEdit>(*c, "mFrameCountField")->setText("12");
        child<QCheckBox>(*c, "mOS_Manifest")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
        QVERIFY(c->batchRun().sheet()->isVisible());
        const QStringList sheet = misfits(*c->batchRun().sheet());
        QVERIFY2(sheet.isEmpty(), qPrintable(sheet.join(u'\n')));
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
        QCOMPARE(desktop.alerts, QList<RecordedAlert>());

        c->results().showLastResults();
        GalleryWindow* gallery = c->results().gallery();
        QVERIFY(gallery);
        QVERIFY(QTest::qWaitForWindowExposed(gallery));
        QCOMPARE(gallery->results().rowCount(), 12);
        const QStringList found = misfits(*gallery);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));

        // The dialogs a frame's buttons open.
        for (const char* button : {"mVaryButton", "mKeepButton", "mRenderAgainButton"}) {
            child<QPushButton>(*gallery, button)->click();
            QDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = gallery->findChild<QDialog*>()) && dialog->isVisible());
            const QStringList inDialog = misfits(*dialog);
            QVERIFY2(inDialog.isEmpty(), qPrintable(QString::fromLatin1(button) + u'\n' + inDialog.join(u'\n')));
            delete dialog;
        }
        // The manual, from Help.
        child<QAction>(*c, "actionManual")->trigger();
        ManualWindow* manual = c->findChild<ManualWindow*>();
        QVERIFY(manual);
        QVERIFY(QTest::qWaitForWindowExposed(manual));
        const QStringList inManual = misfits(*manual);
        QVERIFY2(inManual.isEmpty(), qPrintable(inManual.join(u'\n')));
        // The main window with the line that says where the batch went.
        const QStringList inWindow = misfits(*c);
        QVERIFY2(inWindow.isEmpty(), qPrintable(inWindow.join(u'\n')));

        ClusterSettingsDialog cluster(c.get());
        cluster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cluster));
        const QStringList inCluster = misfits(cluster);
        QVERIFY2(inCluster.isEmpty(), qPrintable(inCluster.join(u'\n')));
    }
};

QTEST_MAIN(TestScreenFit)
#include "test_screen_fit.moc"
