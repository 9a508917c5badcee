// The main window as laid out: it fits a small laptop screen, gives the
// parameter table the room, and every control can be reached with Tab in
// reading order.

#include "app/batch_controller.h"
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
    c.mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.mWindow));
    // A 1280x800 screen less a panel and the title bar.
    const QSize room(1280, 720);
    QVERIFY(c.mWindow->minimumSizeHint().width() <= room.width());
    QVERIFY(c.mWindow->minimumSizeHint().height() <= room.height());
    QVERIFY(c.mWindow->width() <= room.width());
    QVERIFY(c.mWindow->height() <= room.height());
    // The height left over goes to the table, not to the option groups.
    const int rowHeight = c.mList->verticalHeader()->defaultSectionSize();
    QVERIFY2(c.mList->viewport()->height() >= 8 * rowHeight,
             qPrintable(QStringLiteral("table shows %1 rows").arg(c.mList->viewport()->height() / rowHeight)));
    int optionsHeight = 0;
    for (const QWidget* group : {c.framesGroup, c.formatGroup, c.renderGroup, c.afterGroup})
        optionsHeight = std::max(optionsHeight, group->sizeHint().height());
    QCOMPARE(c.framesGroup->height(), optionsHeight);
}

void TestWindowLayout::tabFollowsReadingOrder()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    QList<QWidget*> chain;
    for (QWidget* w = c.chooseToolButton; !chain.contains(w); w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w;
    }
    const QList<QWidget*> readingOrder = {
        c.chooseToolButton, c.chooseOutputButton, c.chooseImageButton, c.chooseFilterButton, c.mList,
        c.mPresetsPopup, c.mSL_SliderMode, c.mSL_FromSlider, c.mSL_FromField, c.saveSLButton, c.mISL_ToField,
        c.mVAR_ToField, c.mCHK_SliderMode, c.mFrameCountField, c.mWidthField, c.mHeightField,
        c.mFileNamePrefixField, c.mFileNameSuffixPopup, c.mFileTypePopup, c.mJPEG_QualityField,
        c.mTIFF_FloatFormatCheckbox, c.mTGA_FlipOrderCheckbox, c.mRO_AntiAlias, c.mRO_Progressive, c.mOS_Cleanup,
        c.mOS_Logfile, c.startButton};
    qsizetype previous = -1;
    for (QWidget* w : readingOrder) {
        const qsizetype at = chain.indexOf(w);
        QVERIFY2(at > previous, qPrintable(w->objectName()));
        previous = at;
    }
}

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
