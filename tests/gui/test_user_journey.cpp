// One user's way through kvbatch, on the real window with the stand-in render
// tool: from an empty settings store to a finished batch, then the next start.
// The file choosers cannot be driven, so their completions are called with
// what the user picked; everything else is clicks and typed keys.

#include "core/batch/batch_writer.h"
#include "core/batch/manifest.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/controls/parameter_table_model.h"
#include "window/main_window/main_window.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QtTest>

namespace {

// Table indexes are asked for afresh at each use, since a QModelIndex must not be kept once its
// model has been reset or its rows have moved.
QModelIndex cell(const MainWindow& c, int row, int column)
{
    return child<QTableView>(c, "mList")->model()->index(row, column);
}

// Clicks the check box drawn in a row's On cell.
void clickCheckBox(MainWindow& c, int row)
{
    // The style works out where the box lies from the same kind of option a delegate would paint
    // with. Without HasCheckIndicator it would lay out no box, and the click would land somewhere
    // else.
    QStyleOptionViewItem option;
    option.initFrom(child<QTableView>(c, "mList"));
    option.rect = child<QTableView>(c, "mList")->visualRect(cell(c, row, ControlsPanel::kCheckColumn));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = child<QTableView>(c, "mList")
                          ->style()
                          ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option,
                                           child<QTableView>(c, "mList"));
    // visualRect answers in viewport coordinates, and so does the box derived from it, so the
    // viewport must receive the click and not the table, whose header would shift the point.
    QTest::mouseClick(child<QTableView>(c, "mList")->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

// Selects a row by clicking its control name.
void clickRow(MainWindow& c, int row)
{
    // The name cell is clicked rather than the On cell, so the row becomes selected with its check
    // state left alone.
    const QRect name = child<QTableView>(c, "mList")->visualRect(cell(c, row, ControlsPanel::kParamColumn));
    QTest::mouseClick(child<QTableView>(c, "mList")->viewport(), Qt::LeftButton, Qt::NoModifier, name.center());
}

// Picks a pop-up item with the keyboard: first item, then down.
void pick(QComboBox* popup, int index)
{
    // Home makes the result independent of the item that was current: index 1 is Home and one
    // Down, index 0 is Home alone. Callers pass enum values such as Sweep as the index, so the
    // items must stand in the order of the enum.
    popup->setFocus(Qt::TabFocusReason);
    QTest::keyClick(popup, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(popup, Qt::Key_Down);
}

// Replaces a field's text by typing, as the user does: into the field,
// select all, type, leave with Tab.
void type(QLineEdit* field, const QString& text)
{
    // The final Tab takes the focus away, which is when a QLineEdit reports that editing has
    // finished. An empty text would send no keys after the select-all and so leave the old text in
    // place.
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
}

QStringList manifestRows(const QString& path)
{
    // A file that ends in a line break yields one empty piece at the end, which is not a row:
    // "a\r\nb\r\n" splits into three pieces and comes back as two rows. Empty content gives an
    // empty list.
    QStringList rows = QString::fromUtf8(readTestFile(path)).split(QStringLiteral("\r\n"));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

}  // namespace

class TestUserJourney : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the test function. The store must not be cleared again between the two
    // starts, as the second one reads what the first one saved.
    void initTestCase() { resetSettings(); }
    void firstBatchThenNextStart();
};

// The first window lives in an inner block and is destroyed before the second is built, so the
// paths can reach the second window through the settings store alone. The folder and file names
// are declared outside the block because both halves compare against them.
void TestUserJourney::firstBatchThenNextStart()
{
    QTemporaryDir work;
    // The space takes the output path through the settings, the run and the log as one that needs
    // correct quoting.
    const QString output = work.filePath(QStringLiteral("my renders"));
    QVERIFY(QDir().mkpath(output));
    const QString image = work.filePath(QStringLiteral("photo.png"));
    // The photo is 80 by 60 and the batch asks for 64 by 48, so the size check on the results
    // shows that the typed size was used and not the photo's own.
    QImage photo(80, 60, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QVERIFY(photo.save(image));
    const QString tool = demoRenderPath();
    const QString filter = examplePath(QStringLiteral("ripple.kvxml"));

    {
        RecordingDesktop desktop;
        MainWindow c(desktop);
        c.loadWindow();
        c.window()->show();
        // Moving the focus, which the typing helpers rely on, works only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(c.window()));

        // An empty store: nothing chosen, nothing loaded.
        QVERIFY(child<QLineEdit>(c, "mToolPathField")->text().isEmpty());
        QVERIFY(child<QLineEdit>(c, "mFilterField")->text().isEmpty());
        QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 0);

        // The list has no rows until the filter is chosen, so the clicks below must come after
        // these calls.
        c.paths().toolChosen(tool);
        c.paths().outputFolderChosen(output);
        c.paths().imageChosen(image);
        c.paths().filterChosen(filter);
        // Amplitude, Rings, Phase, Blur radius, Invert, Variations.
        QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 6);

        // Row 5 is active as loaded and needs no click. Row 3 stays off, and for that reason Blur
        // radius must be absent from the manifest's header further down.
        clickCheckBox(c, 0);
        clickCheckBox(c, 1);
        clickCheckBox(c, 2);
        clickCheckBox(c, 4);
        for (int row : {0, 1, 2, 4, 5})
            QVERIFY2(c.filterSession().records()[size_t(row)].isActive(), qPrintable(QString::number(row)));
        QVERIFY(!c.filterSession().records()[3].isActive());

        // Each row's range, set on its editor page and saved.
        struct RangeEdit {
            int row;
            // Index in mParamTab of the page that must come up when the row is clicked. It is not
            // the row number: row 0 has page 1 and row 4 has page 4.
            int page;
            QComboBox* mode;
            int modeIndex;
            QLineEdit* from;  // none for a Checkbox
            QLineEdit* to;
            QString fromText;
            QString toText;
            QPushButton* save;
            // What the list shows for the row after saving. For a check box, Sweep reads as
            // Toggle.
            QString label;
        };
        const RangeEdit edits[] = {
            {0, 1, child<QComboBox>(c, "mSL_SliderMode"), Sweep, child<QLineEdit>(c, "mSL_FromField"),
             child<QLineEdit>(c, "mSL_ToField"), "0.25", "0.75", child<QPushButton>(c, "saveSLButton"),
             "[Sweep] 0.25 -> 0.75"},
            {1, 2, child<QComboBox>(c, "mISL_SliderMode"), Sweep, child<QLineEdit>(c, "mISL_FromField"),
             child<QLineEdit>(c, "mISL_ToField"), "1", "9", child<QPushButton>(c, "saveISLButton"), "[Sweep] 1 -> 9"},
            {2, 3, child<QComboBox>(c, "mASL_SliderMode"), Random, child<QLineEdit>(c, "mASL_FromField"),
             child<QLineEdit>(c, "mASL_ToField"), "90", "180", child<QPushButton>(c, "saveASLButton"),
             "[Random] 90 -> 180"},
            {4,
             4,
             child<QComboBox>(c, "mCHK_SliderMode"),
             Sweep,
             nullptr,
             nullptr,
             {},
             {},
             child<QPushButton>(c, "saveCHKButton"),
             "[Toggle] 0 -> 1"},
        };
        // The row is clicked first because the selection decides which page is shown and which row
        // Save writes to. Saving comes last, and the row's label then proves that the mode and
        // both values arrived.
        for (const RangeEdit& edit : edits) {
            clickRow(c, edit.row);
            QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), edit.page);
            pick(edit.mode, edit.modeIndex);
            if (edit.from) {
                type(edit.from, edit.fromText);
                type(edit.to, edit.toText);
            }
            QTest::mouseClick(edit.save, Qt::LeftButton);
            QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, edit.row).toString(),
                     edit.label);
        }

        type(child<QLineEdit>(c, "mFrameCountField"), QStringLiteral("4"));
        type(child<QLineEdit>(c, "mFileNamePrefixField"), QStringLiteral("shot"));
        type(child<QLineEdit>(c, "mWidthField"), QStringLiteral("64"));
        type(child<QLineEdit>(c, "mHeightField"), QStringLiteral("48"));
        pick(child<QComboBox>(c, "mFileTypePopup"), 1);        // PNG
        pick(child<QComboBox>(c, "mFileNameSuffixPopup"), 1);  // -0001
        QCOMPARE(desktop.beeps, 0);

        // Drops what was logged before the run, so that the lines left can be compared with the
        // log file.
        desktop.logLines.clear();
        QTest::mouseClick(child<QPushButton>(c, "startButton"), Qt::LeftButton);
        // value(0) gives a default alert when the list is empty, so the message can be built even
        // when the check passes.
        QVERIFY2(desktop.alerts.isEmpty(), qPrintable(desktop.alerts.value(0).message));
        QVERIFY(c.batchRun().runner().process());
        // The spy has to be connected before the event loop runs again, or the end of a quick run
        // could be missed. wait runs that loop for at most two minutes.
        QSignalSpy finished(c.batchRun().runner().process(), &QProcess::finished);
        QVERIFY(finished.wait(120000));
        QCOMPARE(finished.first().at(0).toInt(), 0);

        // A successful run closes the sheet by itself and reports nothing.
        QTRY_VERIFY(!c.batchRun().sheet()->isVisible());
        QVERIFY(desktop.alerts.isEmpty());
        QCOMPARE(desktop.beeps, 0);

        const QStringList images{QStringLiteral("shot-0001.png"), QStringLiteral("shot-0002.png"),
                                 QStringLiteral("shot-0003.png"), QStringLiteral("shot-0004.png")};
        // Holds whole files, so two equal pictures would count once and bring the size below four.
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
        // The listing comes sorted by name, so the expected names are sorted too. The comparison
        // is exact: one leftover run file would fail it.
        kept.sort();
        QCOMPARE(QDir(output).entryList(QDir::Files, QDir::Name), kept);

        // The log holds what the tool said, as the system log got it.
        const QByteArray log = readTestFile(logFilePath(output));
        QVERIFY(!log.isEmpty());
        QString said;
        // The window's own status lines go to the system log but not to the file, so they are left
        // out. The rest is joined with nothing between, as the pieces carry their own line ends.
        for (const QString& line : std::as_const(desktop.logLines))
            if (!line.startsWith(QLatin1String("checkRenderTaskStatus with code=")))
                said += line;
        QCOMPARE(log, said.toUtf8());

        const QStringList rows = manifestRows(QDir(output).filePath(kManifestFileName));
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.first(), QStringLiteral("frame,image,run_file,Amplitude,Rings,Phase,Invert,Variations"));
        // A sweep divides its range by the number of frames and frame 0 already takes one step:
        // 0.25 + 0.5/4 = 0.375, and the last frame reaches 0.75. Rings likewise go 1 + 8/4 = 3,
        // then 5, 7 and 9. The toggle begins with true.
        const QStringList amplitudes{"0.375", "0.500", "0.625", "0.750"};
        const QStringList rings{"3", "5", "7", "9"};
        const QStringList inverts{"true", "false", "true", "false"};
        // Frames and run files count from 0 and images from 1, so frame 0 belongs to
        // bth-run-0.kvxml and shot-0001.png.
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
    MainWindow c(desktop);
    c.loadWindow();
    QCOMPARE(child<QLineEdit>(c, "mToolPathField")->text(), tool);
    QCOMPARE(child<QLineEdit>(c, "mOutputDirField")->text(), output);
    QCOMPARE(child<QLineEdit>(c, "mInputImageField")->text(), image);
    QCOMPARE(child<QLineEdit>(c, "mFilterField")->text(), filter);
    QCOMPARE(c.paths().toolPath(), tool);
    QCOMPARE(c.paths().outputPath(), output);
    QCOMPARE(c.paths().imagePath(), image);
    QCOMPARE(c.filterSession().path(), filter);
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 6);
    // Check marks are not carried over: four of these rows were on when the first window closed.
    // Variations is active again because loading makes it so.
    for (size_t row = 0; row < 5; ++row)
        QVERIFY(!c.filterSession().records()[row].isActive());
    QVERIFY(c.filterSession().records()[5].isActive());
    QVERIFY(desktop.alerts.isEmpty());
}

QTEST_MAIN(TestUserJourney)
#include "test_user_journey.moc"
