// One user's way through kvbatch, on the real window with the stand-in render
// tool: from an empty settings store to a finished batch, then the next start.
// The file choosers cannot be driven, so their completions are called with
// what the user picked; everything else is clicks and typed keys.

#include "core/batch/batch_writer.h"
#include "core/batch/manifest.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "window/batch_controller.h"
#include "window/editing/parameter_table_model.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QtTest>

namespace {

QModelIndex cell(const BatchController& c, int row, int column)
{
    return c.mTableModel->index(row, column);
}

// Clicks the check box drawn in a row's On cell.
void clickCheckBox(BatchController& c, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(c.ui.mList);
    option.rect = c.ui.mList->visualRect(cell(c, row, BatchController::kCheckColumn));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = c.ui.mList->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, c.ui.mList);
    QTest::mouseClick(c.ui.mList->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

// Selects a row by clicking its control name.
void clickRow(BatchController& c, int row)
{
    const QRect name = c.ui.mList->visualRect(cell(c, row, BatchController::kParamColumn));
    QTest::mouseClick(c.ui.mList->viewport(), Qt::LeftButton, Qt::NoModifier, name.center());
}

// Picks a pop-up item with the keyboard: first item, then down.
void pick(QComboBox* popup, int index)
{
    popup->setFocus(Qt::TabFocusReason);
    QTest::keyClick(popup, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(popup, Qt::Key_Down);
}

// Replaces a field's text by typing, as the user does: into the field,
// select all, type, leave with Tab.
void type(QLineEdit* field, const QString& text)
{
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
}

QStringList manifestRows(const QString& path)
{
    QStringList rows = QString::fromUtf8(readTestFile(path)).split(QStringLiteral("\r\n"));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

}  // namespace

class TestUserJourney : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { resetSettings(); }
    void firstBatchThenNextStart();
};

void TestUserJourney::firstBatchThenNextStart()
{
    QTemporaryDir work;
    const QString output = work.filePath(QStringLiteral("my renders"));
    QVERIFY(QDir().mkpath(output));
    const QString image = work.filePath(QStringLiteral("photo.png"));
    QImage photo(80, 60, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QVERIFY(photo.save(image));
    const QString tool = demoRenderPath();
    const QString filter = examplePath(QStringLiteral("ripple.kvxml"));

    {
        RecordingDesktop desktop;
        BatchController c(desktop);
        c.loadWindow();
        c.window()->show();
        QVERIFY(QTest::qWaitForWindowActive(c.window()));

        // An empty store: nothing chosen, nothing loaded.
        QVERIFY(c.ui.mToolPathField->text().isEmpty());
        QVERIFY(c.ui.mFilterField->text().isEmpty());
        QCOMPARE(c.mTableModel->rowCount(), 0);

        c.toolChosen(tool);
        c.outputFolderChosen(output);
        c.imageChosen(image);
        c.filterChosen(filter);
        // Amplitude, Rings, Phase, Blur radius, Invert, Variations.
        QCOMPARE(c.mTableModel->rowCount(), 6);

        clickCheckBox(c, 0);
        clickCheckBox(c, 1);
        clickCheckBox(c, 2);
        clickCheckBox(c, 4);
        for (int row : {0, 1, 2, 4, 5})
            QVERIFY2(c.mControlsArray[size_t(row)].isActive(), qPrintable(QString::number(row)));
        QVERIFY(!c.mControlsArray[3].isActive());

        // Each row's range, set on its editor page and saved.
        struct RangeEdit {
            int row;
            int page;
            QComboBox* mode;
            int modeIndex;
            QLineEdit* from;  // none for a Checkbox
            QLineEdit* to;
            QString fromText;
            QString toText;
            QPushButton* save;
            QString label;
        };
        const RangeEdit edits[] = {
            {0, 1, c.ui.mSL_SliderMode, Sweep, c.ui.mSL_FromField, c.ui.mSL_ToField, "0.25", "0.75", c.ui.saveSLButton,
             "[Sweep] 0.25 -> 0.75"},
            {1, 2, c.ui.mISL_SliderMode, Sweep, c.ui.mISL_FromField, c.ui.mISL_ToField, "1", "9", c.ui.saveISLButton,
             "[Sweep] 1 -> 9"},
            {2, 3, c.ui.mASL_SliderMode, Random, c.ui.mASL_FromField, c.ui.mASL_ToField, "90", "180",
             c.ui.saveASLButton, "[Random] 90 -> 180"},
            {4, 4, c.ui.mCHK_SliderMode, Sweep, nullptr, nullptr, {}, {}, c.ui.saveCHKButton, "[Toggle] 0 -> 1"},
        };
        for (const RangeEdit& edit : edits) {
            clickRow(c, edit.row);
            QCOMPARE(c.ui.mParamTab->currentIndex(), edit.page);
            pick(edit.mode, edit.modeIndex);
            if (edit.from) {
                type(edit.from, edit.fromText);
                type(edit.to, edit.toText);
            }
            QTest::mouseClick(edit.save, Qt::LeftButton);
            QCOMPARE(c.objectValueForTableColumn(BatchController::kRandomColumn, edit.row).toString(), edit.label);
        }

        type(c.ui.mFrameCountField, QStringLiteral("4"));
        type(c.ui.mFileNamePrefixField, QStringLiteral("shot"));
        type(c.ui.mWidthField, QStringLiteral("64"));
        type(c.ui.mHeightField, QStringLiteral("48"));
        pick(c.ui.mFileTypePopup, 1);        // PNG
        pick(c.ui.mFileNameSuffixPopup, 1);  // -0001
        QCOMPARE(desktop.beeps, 0);

        desktop.logLines.clear();
        QTest::mouseClick(c.ui.startButton, Qt::LeftButton);
        QVERIFY2(desktop.alerts.isEmpty(), qPrintable(desktop.alerts.value(0).message));
        QVERIFY(c.mRunner.process());
        QSignalSpy finished(c.mRunner.process(), &QProcess::finished);
        QVERIFY(finished.wait(120000));
        QCOMPARE(finished.first().at(0).toInt(), 0);

        // A successful run closes the sheet by itself and reports nothing.
        QTRY_VERIFY(!c.mSheet->isVisible());
        QVERIFY(desktop.alerts.isEmpty());
        QCOMPARE(desktop.beeps, 0);

        const QStringList images{QStringLiteral("shot-0001.png"), QStringLiteral("shot-0002.png"),
                                 QStringLiteral("shot-0003.png"), QStringLiteral("shot-0004.png")};
        QSet<QByteArray> pictures;
        for (const QString& name : images) {
            const QString path = QDir(output).filePath(name);
            const QImage rendered(path);
            QVERIFY2(!rendered.isNull(), qPrintable(path));
            QCOMPARE(rendered.size(), QSize(64, 48));
            pictures << readTestFile(path);
        }
        // Every frame had values of its own, so every picture differs.
        QCOMPARE(pictures.size(), 4);

        // The run files and the control file are cleaned up; what is kept is
        // the images, the log and the manifest.
        QStringList kept = images
                           + QStringList{kManifestFileName, kManifestSetupFileName, QStringLiteral("kvbr_logfile.txt")};
        kept.sort();
        QCOMPARE(QDir(output).entryList(QDir::Files, QDir::Name), kept);

        // The log holds what the tool said, as the system log got it.
        const QByteArray log = readTestFile(logFilePath(output));
        QVERIFY(!log.isEmpty());
        QString said;
        for (const QString& line : std::as_const(desktop.logLines))
            if (!line.startsWith(QLatin1String("checkRenderTaskStatus with code=")))
                said += line;
        QCOMPARE(log, said.toUtf8());

        const QStringList rows = manifestRows(QDir(output).filePath(kManifestFileName));
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.first(), QStringLiteral("frame,image,run_file,Amplitude,Rings,Phase,Invert,Variations"));
        const QStringList amplitudes{"0.375", "0.500", "0.625", "0.750"};
        const QStringList rings{"3", "5", "7", "9"};
        const QStringList inverts{"true", "false", "true", "false"};
        for (int k = 0; k < 4; ++k) {
            const QStringList fields = rows[k + 1].split(u',');
            QCOMPARE(fields.size(), 8);
            QCOMPARE(fields[0], QString::number(k));
            QCOMPARE(fields[1], images[k]);
            QCOMPARE(fields[2], QStringLiteral("bth-run-%1.kvxml").arg(k));
            QCOMPARE(fields[3], amplitudes[k]);
            QCOMPARE(fields[4], rings[k]);
            const double phase = fields[5].toDouble();
            QVERIFY2(phase >= 90.0 && phase <= 180.0, qPrintable(fields[5]));
            QCOMPARE(fields[6], inverts[k]);
            bool isNumber = false;
            const int variation = fields[7].toInt(&isNumber);
            QVERIFY2(isNumber && variation >= 1 && variation <= 30000, qPrintable(fields[7]));
        }
    }

    // The next start restores all four paths and loads the filter afresh.
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    QCOMPARE(c.ui.mToolPathField->text(), tool);
    QCOMPARE(c.ui.mOutputDirField->text(), output);
    QCOMPARE(c.ui.mInputImageField->text(), image);
    QCOMPARE(c.ui.mFilterField->text(), filter);
    QCOMPARE(c.mToolPath, tool);
    QCOMPARE(c.mOutputPath, output);
    QCOMPARE(c.mImagePath, image);
    QCOMPARE(c.mFilterPath, filter);
    QCOMPARE(c.mTableModel->rowCount(), 6);
    for (size_t row = 0; row < 5; ++row)
        QVERIFY(!c.mControlsArray[row].isActive());
    QVERIFY(c.mControlsArray[5].isActive());
    QVERIFY(desktop.alerts.isEmpty());
}

QTEST_MAIN(TestUserJourney)
#include "test_user_journey.moc"
