// The main window as laid out: it fits a 1366x768 laptop screen at 125 %,
// gives the parameter table the room, remembers its frame, and every
// control can be reached with Tab in reading order.

#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "window/batch_controller.h"
#include "window/choosers.h"

#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The screen every test here runs on, a 1366x768 laptop at 125 %: set
// before the application starts, when the offscreen platform reads it.
[[maybe_unused]] const bool kLaptopScreen = [] {
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" KVBATCH_SOURCE_DIR "/tests/fixtures/screens/laptop_1366x768.json");
    qputenv("QT_SCALE_FACTOR", "1.25");
    return true;
}();

// Room a window manager takes from the screen's height: a title bar and a
// bottom border.
constexpr int kWindowFrameHeight = 40;

// `widget` lies wholly inside the window and inside every widget around it.
bool wholeInWindow(const QWidget* widget)
{
    QRect shown = widget->rect();
    for (const QWidget* w = widget; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        shown = shown.translated(w->pos()).intersected(w->parentWidget()->rect());
        if (shown.size() != widget->size())
            return false;
    }
    return widget->isVisible();
}

void store(const char* key, const QVariant& value)
{
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

}  // namespace

class TestWindowLayout : public QObject {
    Q_OBJECT
private slots:
    void init() { resetSettings(); }
    void fitsSmallScreen();
    void fitsLaptopAt125();
    void remembersFrameAndColumns();
    void storedFrameOfAnotherKindIsIgnored_data();
    void storedFrameOfAnotherKindIsIgnored();
    void tabFollowsReadingOrder();
};

void TestWindowLayout::fitsSmallScreen()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.window()));
    // A 1280x800 screen less a panel and the title bar.
    const QSize room(1280, 720);
    QVERIFY(c.window()->minimumSizeHint().width() <= room.width());
    QVERIFY(c.window()->minimumSizeHint().height() <= room.height());
    QVERIFY(c.window()->width() <= room.width());
    QVERIFY(c.window()->height() <= room.height());
    // As big as that screen allows.
    c.window()->resize(room);
    // The height left over goes to the table, not to the option groups.
    const int rowHeight = c.ui.mList->verticalHeader()->defaultSectionSize();
    QVERIFY2(c.ui.mList->viewport()->height() >= 8 * rowHeight,
             qPrintable(QStringLiteral("table shows %1 rows").arg(c.ui.mList->viewport()->height() / rowHeight)));
    int optionsHeight = 0;
    for (const QWidget* group : {c.ui.framesGroup, c.ui.formatGroup, c.ui.renderGroup, c.ui.afterGroup})
        optionsHeight = std::max(optionsHeight, group->sizeHint().height());
    QCOMPARE(c.ui.framesGroup->height(), optionsHeight);
}

void TestWindowLayout::fitsLaptopAt125()
{
    QTemporaryDir out;
    store(kToolPathKey, demoRenderPath());
    store(kOutputPathKey, out.path());
    store(kFilterPathKey, examplePath(QStringLiteral("ripple.kvxml")));
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    const QRect screen = c.screen()->availableGeometry();
    QVERIFY2(std::abs(screen.width() - 1093) <= 1 && std::abs(screen.height() - 614) <= 1,
             qPrintable(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height())));

    // A first start: on the screen, with room for the window's frame.
    QVERIFY(screen.contains(c.geometry()));
    QVERIFY(c.height() + kWindowFrameHeight <= screen.height());
    // The table shows every row of the filter, and no option group is cut
    // narrower than it wants.
    const int rowHeight = c.ui.mList->verticalHeader()->defaultSectionSize();
    QVERIFY2(c.ui.mList->viewport()->height() >= 6 * rowHeight,
             qPrintable(QStringLiteral("table shows %1 rows").arg(c.ui.mList->viewport()->height() / rowHeight)));
    for (const QWidget* group : {c.ui.framesGroup, c.ui.formatGroup, c.ui.renderGroup, c.ui.afterGroup})
        QVERIFY2(group->width() >= group->sizeHint().width(),
                 qPrintable(group->objectName()
                            + QStringLiteral(" %1 < %2").arg(group->width()).arg(group->sizeHint().width())));
    QVERIFY(wholeInWindow(c.ui.startButton));

    // Shrunk as far as it goes, it still fits a screen with a panel, Start
    // stays in view, and the options scroll to every group.
    const QSize smallest = c.minimumSizeHint();
    QVERIFY(smallest.width() <= screen.width());
    QVERIFY(smallest.height() + kWindowFrameHeight + 30 <= screen.height());
    c.resize(smallest);
    QTRY_COMPARE(c.size(), smallest);
    for (const QWidget* w : {static_cast<QWidget*>(c.ui.startButton), static_cast<QWidget*>(c.ui.chooseFilterButton),
                             static_cast<QWidget*>(c.ui.mPresetsPopup)})
        QVERIFY2(wholeInWindow(w), qPrintable(w->objectName()));
    QVERIFY(c.ui.mList->viewport()->height() >= 2 * rowHeight);
    const QScrollBar* scroll = c.ui.optionsScroll->verticalScrollBar();
    QVERIFY(scroll->maximum() >= c.ui.optionsWidget->height() - c.ui.optionsScroll->viewport()->height());
    c.ui.optionsScroll->ensureWidgetVisible(c.ui.mImageNamesField);
    QVERIFY(c.ui.optionsScroll->viewport()->rect().contains(
        c.ui.mImageNamesField->mapTo(c.ui.optionsScroll->viewport(), QPoint(0, 0))));
}

void TestWindowLayout::remembersFrameAndColumns()
{
    store(kFilterPathKey, examplePath(QStringLiteral("ripple.kvxml")));
    QList<int> panes;
    QRect frame;
    {
        RecordingDesktop desktop;
        BatchController c(desktop);
        c.loadWindow();
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        c.setGeometry(QRect(30, 40, 900, 520));
        QTRY_COMPARE(c.geometry(), QRect(30, 40, 900, 520));
        // The user drags the Control column wider, and the panes apart.
        c.ui.mList->horizontalHeader()->resizeSection(BatchController::kParamColumn, 300);
        c.ui.mainSplitter->setSizes({260, 90});
        panes = c.ui.mainSplitter->sizes();
        frame = c.geometry();
        c.close();
    }
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    QCOMPARE(c.geometry(), frame);
    QCOMPARE(c.ui.mainSplitter->sizes(), panes);
    QVERIFY2(std::abs(c.ui.mList->columnWidth(BatchController::kParamColumn) - 300) <= 2,
             qPrintable(QString::number(c.ui.mList->columnWidth(BatchController::kParamColumn))));

    // The columns share a wider table as they shared the narrower one.
    const int room = c.ui.mList->viewport()->width() - c.ui.mList->columnWidth(BatchController::kCheckColumn);
    const double share = double(c.ui.mList->columnWidth(BatchController::kParamColumn)) / room;
    c.resize(c.width() + 200, c.height());
    QTRY_VERIFY(c.ui.mList->viewport()->width() - c.ui.mList->columnWidth(BatchController::kCheckColumn) > room);
    const int wider = c.ui.mList->viewport()->width() - c.ui.mList->columnWidth(BatchController::kCheckColumn);
    QVERIFY(c.ui.mList->columnWidth(BatchController::kParamColumn) > 300);
    QVERIFY(std::abs(c.ui.mList->columnWidth(BatchController::kParamColumn) - share * wider) <= 2);
    // The Mode column takes the rest, to the table's edge.
    QCOMPARE(c.ui.mList->horizontalHeader()->length(), c.ui.mList->viewport()->width());
}

void TestWindowLayout::storedFrameOfAnotherKindIsIgnored_data()
{
    QTest::addColumn<QVariant>("geometry");
    QTest::addColumn<QVariant>("columns");
    QTest::addColumn<QVariant>("panes");
    QTest::newRow("texts") << QVariant("nonsense") << QVariant("x") << QVariant("y");
    QTest::newRow("numbers") << QVariant(7) << QVariant(QVariantList{0, -5}) << QVariant(QVariantList{1, 2, 3});
    QTest::newRow("bytes") << QVariant(QByteArray("\x01\xd9\xd0\xcb", 4)) << QVariant(QVariantList{"a", "b"})
                           << QVariant(QVariantList{QByteArray("z"), QByteArray()});
}

void TestWindowLayout::storedFrameOfAnotherKindIsIgnored()
{
    QFETCH(QVariant, geometry);
    QFETCH(QVariant, columns);
    QFETCH(QVariant, panes);
    store(kWindowGeometryKey, geometry);
    store(kColumnWidthsKey, columns);
    store(kPaneSizesKey, panes);
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    // As on a first start.
    const QRect screen = c.screen()->availableGeometry();
    QVERIFY(screen.contains(c.geometry()));
    QVERIFY(c.width() >= c.minimumSizeHint().width());
    QVERIFY(c.ui.mList->columnWidth(BatchController::kParamColumn) > 0);
    QVERIFY(desktop.alerts.isEmpty());
}

void TestWindowLayout::tabFollowsReadingOrder()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    QList<QWidget*> chain;
    for (QWidget* w = c.ui.chooseToolButton; !chain.contains(w); w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w;
    }
    const QList<QWidget*> readingOrder = {c.ui.chooseToolButton,
                                          c.ui.chooseOutputButton,
                                          c.ui.chooseImageButton,
                                          c.ui.chooseFilterButton,
                                          c.ui.mList,
                                          c.ui.mPresetsPopup,
                                          c.ui.mSL_SliderMode,
                                          c.ui.mSL_FromSlider,
                                          c.ui.mSL_FromField,
                                          c.ui.saveSLButton,
                                          c.ui.mISL_ToField,
                                          c.ui.mVAR_ToField,
                                          c.ui.mCHK_SliderMode,
                                          c.ui.mFrameCountField,
                                          c.ui.mWidthField,
                                          c.ui.mHeightField,
                                          c.ui.mFileNamePrefixField,
                                          c.ui.mFileNameSuffixPopup,
                                          c.ui.mFileTypePopup,
                                          c.ui.mJPEG_QualityField,
                                          c.ui.mTIFF_FloatFormatCheckbox,
                                          c.ui.mTGA_FlipOrderCheckbox,
                                          c.ui.mRO_AntiAlias,
                                          c.ui.mRO_Progressive,
                                          c.ui.mOS_Cleanup,
                                          c.ui.mOS_Logfile,
                                          c.ui.startButton};
    qsizetype previous = -1;
    for (QWidget* w : readingOrder) {
        const qsizetype at = chain.indexOf(w);
        QVERIFY2(at > previous, qPrintable(w->objectName()));
        previous = at;
    }
}

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
