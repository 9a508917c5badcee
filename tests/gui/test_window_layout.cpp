// The main window as laid out: it fits a 1366x768 laptop screen at 125 %,
// gives the parameter table the room, remembers its frame, and every
// control can be reached with Tab in reading order.

#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/main_window/main_window.h"
#include "window/paths/choosers.h"

#include <QHeaderView>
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
    void panesKeptAtAnotherScale_data();
    void panesKeptAtAnotherScale();
    void tabFollowsReadingOrder();
};

void TestWindowLayout::fitsSmallScreen()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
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
    const int rowHeight = child<QTableView>(c, "mList")->verticalHeader()->defaultSectionSize();
    QVERIFY2(child<QTableView>(c, "mList")->viewport()->height() >= 8 * rowHeight,
             qPrintable(QStringLiteral("table shows %1 rows")
                            .arg(child<QTableView>(c, "mList")->viewport()->height() / rowHeight)));
    int optionsHeight = 0;
    for (const QWidget* group : {child<QGroupBox>(c, "framesGroup"), child<QGroupBox>(c, "formatGroup"),
                                 child<QGroupBox>(c, "renderGroup"), child<QGroupBox>(c, "afterGroup")})
        optionsHeight = std::max(optionsHeight, group->sizeHint().height());
    QCOMPARE(child<QGroupBox>(c, "framesGroup")->height(), optionsHeight);
}

void TestWindowLayout::fitsLaptopAt125()
{
    QTemporaryDir out;
    store(kToolPathKey, demoRenderPath());
    store(kOutputPathKey, out.path());
    store(kFilterPathKey, examplePath(QStringLiteral("ripple.kvxml")));
    RecordingDesktop desktop;
    MainWindow c(desktop);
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
    const int rowHeight = child<QTableView>(c, "mList")->verticalHeader()->defaultSectionSize();
    QVERIFY2(child<QTableView>(c, "mList")->viewport()->height() >= 6 * rowHeight,
             qPrintable(QStringLiteral("table shows %1 rows")
                            .arg(child<QTableView>(c, "mList")->viewport()->height() / rowHeight)));
    for (const QWidget* group : {child<QGroupBox>(c, "framesGroup"), child<QGroupBox>(c, "formatGroup"),
                                 child<QGroupBox>(c, "renderGroup"), child<QGroupBox>(c, "afterGroup")})
        QVERIFY2(group->width() >= group->sizeHint().width(),
                 qPrintable(group->objectName()
                            + QStringLiteral(" %1 < %2").arg(group->width()).arg(group->sizeHint().width())));
    QVERIFY(wholeInWindow(child<QPushButton>(c, "startButton")));

    // Shrunk as far as it goes, it still fits a screen with a panel, Start
    // stays in view, and the options scroll to every group.
    const QSize smallest = c.minimumSizeHint();
    QVERIFY(smallest.width() <= screen.width());
    QVERIFY(smallest.height() + kWindowFrameHeight + 30 <= screen.height());
    c.resize(smallest);
    QTRY_COMPARE(c.size(), smallest);
    for (const QWidget* w : {static_cast<QWidget*>(child<QPushButton>(c, "startButton")),
                             static_cast<QWidget*>(child<QPushButton>(c, "chooseFilterButton")),
                             static_cast<QWidget*>(child<QComboBox>(c, "mPresetsPopup"))})
        QVERIFY2(wholeInWindow(w), qPrintable(w->objectName()));
    QVERIFY(child<QTableView>(c, "mList")->viewport()->height() >= 2 * rowHeight);
    const QScrollBar* scroll = child<OptionsPanel>(c, "optionsScroll")->verticalScrollBar();
    QVERIFY(scroll->maximum() >= child<QWidget>(c, "optionsWidget")->height()
                                     - child<OptionsPanel>(c, "optionsScroll")->viewport()->height());
    child<OptionsPanel>(c, "optionsScroll")->ensureWidgetVisible(child<QLabel>(c, "mImageNamesField"));
    QVERIFY(child<OptionsPanel>(c, "optionsScroll")
                ->viewport()
                ->rect()
                .contains(child<QLabel>(c, "mImageNamesField")
                              ->mapTo(child<OptionsPanel>(c, "optionsScroll")->viewport(), QPoint(0, 0))));
}

void TestWindowLayout::remembersFrameAndColumns()
{
    store(kFilterPathKey, examplePath(QStringLiteral("ripple.kvxml")));
    QList<int> panes;
    QRect frame;
    {
        RecordingDesktop desktop;
        MainWindow c(desktop);
        c.loadWindow();
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        c.setGeometry(QRect(30, 40, 900, 560));
        QTRY_COMPARE(c.geometry(), QRect(30, 40, 900, 560));
        // The user drags the Control column wider (leaving the Mode column
        // its default width), and the panes apart.
        child<QTableView>(c, "mList")->horizontalHeader()->resizeSection(ControlsPanel::kParamColumn, 250);
        child<QSplitter>(c, "mainSplitter")->setSizes({260, 90});
        panes = child<QSplitter>(c, "mainSplitter")->sizes();
        frame = c.geometry();
        c.close();
    }
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    QCOMPARE(c.geometry(), frame);
    QCOMPARE(child<QSplitter>(c, "mainSplitter")->sizes(), panes);
    QVERIFY2(std::abs(child<QTableView>(c, "mList")->columnWidth(ControlsPanel::kParamColumn) - 250) <= 2,
             qPrintable(QString::number(child<QTableView>(c, "mList")->columnWidth(ControlsPanel::kParamColumn))));

    // The columns share a wider table as they shared the narrower one.
    const int room = child<QTableView>(c, "mList")->viewport()->width()
                     - child<QTableView>(c, "mList")->columnWidth(ControlsPanel::kCheckColumn);
    const double share = double(child<QTableView>(c, "mList")->columnWidth(ControlsPanel::kParamColumn)) / room;
    c.resize(c.width() + 200, c.height());
    QTRY_VERIFY(child<QTableView>(c, "mList")->viewport()->width()
                    - child<QTableView>(c, "mList")->columnWidth(ControlsPanel::kCheckColumn)
                > room);
    const int wider = child<QTableView>(c, "mList")->viewport()->width()
                      - child<QTableView>(c, "mList")->columnWidth(ControlsPanel::kCheckColumn);
    QVERIFY(child<QTableView>(c, "mList")->columnWidth(ControlsPanel::kParamColumn) > 250);
    QVERIFY(std::abs(child<QTableView>(c, "mList")->columnWidth(ControlsPanel::kParamColumn) - share * wider) <= 2);
    // The Mode column takes the rest, to the table's edge.
    QCOMPARE(child<QTableView>(c, "mList")->horizontalHeader()->length(),
             child<QTableView>(c, "mList")->viewport()->width());

    // Dragged to its widest share and the window made as narrow as it goes,
    // the Control column still leaves the Mode column in the table.
    QHeaderView* header = child<QTableView>(c, "mList")->horizontalHeader();
    header->resizeSection(ControlsPanel::kParamColumn, wider);
    c.resize(c.minimumSizeHint().width(), c.height());
    QTRY_VERIFY(child<QTableView>(c, "mList")->viewport()->width()
                    - child<QTableView>(c, "mList")->columnWidth(ControlsPanel::kCheckColumn)
                < wider);
    QCOMPARE(header->length(), child<QTableView>(c, "mList")->viewport()->width());
    QVERIFY(header->sectionSize(ControlsPanel::kRandomColumn) >= header->minimumSectionSize());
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
    MainWindow c(desktop);
    c.loadWindow();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    // As on a first start.
    const QRect screen = c.screen()->availableGeometry();
    QVERIFY(screen.contains(c.geometry()));
    QVERIFY(c.width() >= c.minimumSizeHint().width());
    QVERIFY(child<QTableView>(c, "mList")->columnWidth(ControlsPanel::kParamColumn) > 0);
    QVERIFY(desktop.alerts.isEmpty());
}

void TestWindowLayout::panesKeptAtAnotherScale_data()
{
    QTest::addColumn<QVariant>("scale");
    QTest::addColumn<bool>("kept");
    QTest::newRow("this scale") << QVariant(1.25) << true;
    QTest::newRow("100 %") << QVariant(1.0) << false;
    QTest::newRow("200 %") << QVariant(2.0) << false;
    // Kept before the scale was: from which, nobody knows.
    QTest::newRow("no scale") << QVariant() << false;
}

// Pane sizes are pixels of the scale they were kept at: at another, the
// options would come back squashed. They are placed as on a first start.
void TestWindowLayout::panesKeptAtAnotherScale()
{
    QFETCH(QVariant, scale);
    QFETCH(bool, kept);
    store(kFilterPathKey, examplePath(QStringLiteral("ripple.kvxml")));
    QList<int> squashed;
    {
        RecordingDesktop desktop;
        MainWindow c(desktop);
        c.loadWindow();
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        auto* panes = child<QSplitter>(c, "mainSplitter");
        const int total = panes->sizes().value(0) + panes->sizes().value(1);
        panes->setSizes({total - 60, 60});
        squashed = panes->sizes();
        QVariantList stored{panes->saveState(), child<QSplitter>(c, "middleSplitter")->saveState()};
        if (scale.isValid())
            stored << scale;
        store(kPaneSizesKey, stored);
        // As the last window of that scale left it.
        store(kWindowGeometryKey, c.saveGeometry());
    }
    const auto startedPanes = [] {
        RecordingDesktop desktop;
        MainWindow c(desktop);
        c.loadWindow();
        c.show();
        return QTest::qWaitForWindowExposed(&c) ? child<QSplitter>(c, "mainSplitter")->sizes() : QList<int>();
    };
    const QList<int> sizes = startedPanes();
    QVERIFY(!sizes.isEmpty());
    if (kept) {
        QCOMPARE(sizes, squashed);
        return;
    }
    QVERIFY(sizes.value(1) > squashed.value(1));
    QSettings().remove(QLatin1String(kPaneSizesKey));
    QCOMPARE(sizes, startedPanes());
}

void TestWindowLayout::tabFollowsReadingOrder()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    QList<QWidget*> chain;
    for (QWidget* w = child<QPushButton>(c, "chooseToolButton"); !chain.contains(w); w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w;
    }
    const QList<QWidget*> readingOrder = {child<QPushButton>(c, "chooseToolButton"),
                                          child<QPushButton>(c, "chooseOutputButton"),
                                          child<QPushButton>(c, "chooseImageButton"),
                                          child<QPushButton>(c, "chooseFilterButton"),
                                          child<QTableView>(c, "mList"),
                                          child<QComboBox>(c, "mPresetsPopup"),
                                          child<QComboBox>(c, "mSL_SliderMode"),
                                          child<DoubleSlider>(c, "mSL_FromSlider"),
                                          child<QLineEdit>(c, "mSL_FromField"),
                                          child<QPushButton>(c, "saveSLButton"),
                                          child<QLineEdit>(c, "mISL_ToField"),
                                          child<QLineEdit>(c, "mVAR_ToField"),
                                          child<QComboBox>(c, "mCHK_SliderMode"),
                                          child<QLineEdit>(c, "mFrameCountField"),
                                          child<QLineEdit>(c, "mWidthField"),
                                          child<QLineEdit>(c, "mHeightField"),
                                          child<QLineEdit>(c, "mFileNamePrefixField"),
                                          child<QComboBox>(c, "mFileNameSuffixPopup"),
                                          child<QComboBox>(c, "mFileTypePopup"),
                                          child<QLineEdit>(c, "mJPEG_QualityField"),
                                          child<QCheckBox>(c, "mTIFF_FloatFormatCheckbox"),
                                          child<QCheckBox>(c, "mTGA_FlipOrderCheckbox"),
                                          child<QCheckBox>(c, "mRO_AntiAlias"),
                                          child<QCheckBox>(c, "mRO_Progressive"),
                                          child<QCheckBox>(c, "mOS_Cleanup"),
                                          child<QCheckBox>(c, "mOS_Logfile"),
                                          child<QPushButton>(c, "startButton")};
    qsizetype previous = -1;
    for (QWidget* w : readingOrder) {
        const qsizetype at = chain.indexOf(w);
        QVERIFY2(at > previous, qPrintable(w->objectName()));
        previous = at;
    }
}

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
