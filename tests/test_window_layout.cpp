// The main window as laid out: it fits a small laptop screen, gives the
// parameter table the room, and every control can be reached with Tab in
// reading order.

#include "window/batch_controller.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"

#include <QMainWindow>
#include <QtTest>

class TestWindowLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { resetSettings(); }
    void fitsSmallScreen();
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
    // The height left over goes to the table, not to the option groups.
    const int rowHeight = c.ui.mList->verticalHeader()->defaultSectionSize();
    QVERIFY2(c.ui.mList->viewport()->height() >= 8 * rowHeight,
             qPrintable(QStringLiteral("table shows %1 rows").arg(c.ui.mList->viewport()->height() / rowHeight)));
    int optionsHeight = 0;
    for (const QWidget* group : {c.ui.framesGroup, c.ui.formatGroup, c.ui.renderGroup, c.ui.afterGroup})
        optionsHeight = std::max(optionsHeight, group->sizeHint().height());
    QCOMPARE(c.ui.framesGroup->height(), optionsHeight);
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
    const QList<QWidget*> readingOrder = {
        c.ui.chooseToolButton, c.ui.chooseOutputButton, c.ui.chooseImageButton, c.ui.chooseFilterButton, c.ui.mList,
        c.ui.mPresetsPopup, c.ui.mSL_SliderMode, c.ui.mSL_FromSlider, c.ui.mSL_FromField, c.ui.saveSLButton, c.ui.mISL_ToField,
        c.ui.mVAR_ToField, c.ui.mCHK_SliderMode, c.ui.mFrameCountField, c.ui.mWidthField, c.ui.mHeightField,
        c.ui.mFileNamePrefixField, c.ui.mFileNameSuffixPopup, c.ui.mFileTypePopup, c.ui.mJPEG_QualityField,
        c.ui.mTIFF_FloatFormatCheckbox, c.ui.mTGA_FlipOrderCheckbox, c.ui.mRO_AntiAlias, c.ui.mRO_Progressive, c.ui.mOS_Cleanup,
        c.ui.mOS_Logfile, c.ui.startButton};
    qsizetype previous = -1;
    for (QWidget* w : readingOrder) {
        const qsizetype at = chain.indexOf(w);
        QVERIFY2(at > previous, qPrintable(w->objectName()));
        previous = at;
    }
}

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
