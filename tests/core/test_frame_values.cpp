// A frame of a finished batch taken back: Vary Around This per row type,
// what it says it will do, and Use These Values' status line.

#include "core/batch/frame_values.h"
#include "core/batch/variation_engine.h"
#include "core/filter/value_list.h"

#include <QTest>

// QTest keeps the cells of a data table by their meta type, so Number has to be one for
// addColumn<Number>() and QFETCH(Number, …) to work.
Q_DECLARE_METATYPE(Number)

namespace {

// Makes an active row that stands in Sweep. The tables below expect Random or List, so a mode that
// was left untouched shows up as a failure.
ControlRecord row(int32_t type, const QString& name)
{
    ControlRecord r = type == Variation ? generateVariationsSettings() : makeControlRecord(type, name);
    // Set for both branches, since generateVariationsSettings() takes no name and the expected
    // descriptions all begin with "Glow".
    r.controlName = name;
    r.active = 1;
    r.popState = Sweep;
    return r;
}

}  // namespace

class TestFrameValues : public QObject {
    Q_OBJECT
private slots:
    void varyAroundPerRowType_data();
    void varyAroundPerRowType();
    void varyAroundTwiceKeepsItsWidth();
    void keptRowsRenderTheFramesValue();
    void tookValuesLine();
};

void TestFrameValues::varyAroundPerRowType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("varyTheseToo");
    QTest::addColumn<int>("mode");
    QTest::addColumn<Number>("from");
    QTest::addColumn<Number>("to");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("description");

    // A Slider's or Angle's expected limits pass through float, and Numbers compare exactly: 0.4
    // becomes 0.4000000059604645, which a plain 0.4 would not equal.
    const auto f = [](double value) { return Number(double(float(value))); };
    // A share of 0.1 of the limits 0 to 1 is 0.1 to either side of 0.5.
    QTest::newRow("slider") << int(Slider) << "0.500" << false << int(Random) << f(0.4) << f(0.6) << ""
                            << "Glow: 0.4 to 0.6 (0.5 ± 0.1)";
    QTest::newRow("angle, a share of 0 to 360")
        << int(Angle) << "180.000" << false << int(Random) << f(144) << f(216) << ""
        << "Glow: 144 to 216 (180 ± 36)";
    // 0.1 of 1000 is 100. The limits stay whole Numbers: 400.0 as a double would not compare equal
    // to 400.
    QTest::newRow("int slider, a share of 0 to 1000")
        << int(IntSlider) << "500" << false << int(Random) << Number(400) << Number(600) << ""
        << "Glow: 400 to 600 (500 ± 100)";
    // Not ±3000 of random noise: the picked frame's own noise.
    QTest::newRow("variations keep the frame's number")
        << int(Variation) << "1234" << false << int(List) << Number(1) << Number(30000) << "1234"
        << "Glow: stays 1234";
    // From and To stay at the whole range 0 to 1. The frame's state lives in the one-value list.
    QTest::newRow("a check box keeps its state")
        << int(Checkbox) << "true" << false << int(List) << Number(0) << Number(1) << "1"
        << "Glow: stays on";
    QTest::newRow("a check box kept off")
        << int(Checkbox) << "false" << false << int(List) << Number(0) << Number(1) << "0"
        << "Glow: stays off";
    // 0.1 of 1 to 30000 is 2999.9. 29999 less that is 26999.1, taken as 26999; 29999 plus that is
    // 32998.9, cut to 30000.
    QTest::newRow("variations too, clamped at 30000")
        << int(Variation) << "29999" << true << int(Random) << Number(26999) << Number(30000) << ""
        << "Glow: 26999 to 30000 (29999 ± 2999.9)";
    QTest::newRow("a check box too") << int(Checkbox) << "true" << true << int(Random) << Number(0) << Number(1) << ""
                                     << "Glow: off or on";
}

void TestFrameValues::varyAroundPerRowType()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(bool, varyTheseToo);
    QFETCH(int, mode);
    QFETCH(Number, from);
    QFETCH(Number, to);
    QFETCH(QString, list);
    QFETCH(QString, description);

    const ControlRecord original = row(type, "Glow");
    const ControlRecord other = row(Slider, "Other");
    // The frame's row stands second here but first in the frame, so matching by position would
    // change "Other" instead.
    std::vector<ControlRecord> records{other, original};
    const std::vector<RecordText> frame{{original, text}};

    // Asked before varyAroundFrame() rewrites the records, as the sentence is worked out from the
    // rows as they still are.
    QCOMPARE(varyAroundDescription(records, frame, 0.1, varyTheseToo), QStringList{description});
    QCOMPARE(varyAroundFrame(records, frame, 0.1, varyTheseToo), 1);
    QCOMPARE(records[0], other);
    const ControlRecord& varied = records[1];
    QVERIFY(varied.isActive());
    QCOMPARE(varied.popState, int32_t(mode));
    QCOMPARE(varied.minValue, from);
    QCOMPARE(varied.maxValue, to);
    if (mode == List) {
        QCOMPARE(varied.listText, list);
        // In List the running value is a place counted from 0, so a list of one value has to start
        // at 0.
        QCOMPARE(varied.startValue, Number(0));
    }
}

// The share is of the control's limits: a second Vary Around of a frame
// of the varied batch is as wide as the first, not a tenth of it.
void TestFrameValues::varyAroundTwiceKeepsItsWidth()
{
    const ControlRecord original = row(Slider, "Glow");
    std::vector<ControlRecord> records{original};
    QCOMPARE(varyAroundFrame(records, {{original, "0.500"}}, 0.1), 1);
    // A copy, because the next call overwrites records[0] while it is also the frame's record.
    const ControlRecord first = records[0];
    QCOMPARE(varyAroundFrame(records, {{first, "0.450"}}, 0.1), 1);
    // The second range is 0.45 ± 0.1. A tenth of the first range, 0.2 wide, would have given 0.45
    // ± 0.02.
    QCOMPARE(toDouble(records[0].maxValue) - toDouble(records[0].minValue), double(float(0.55)) - double(float(0.35)));
}

// The kept rows give exactly the frame's value, frame after frame.
void TestFrameValues::keptRowsRenderTheFramesValue()
{
    std::vector<ControlRecord> records{row(Checkbox, "Invert"), row(Variation, "Variations")};
    const std::vector<RecordText> frame{{records[0], "true"}, {records[1], "4711"}};
    // Rows that keep their value count as changed too, so both are in the result.
    QCOMPARE(varyAroundFrame(records, frame, 0.3), 2);
    // variationStep() also moves the row on, so this walks all three frames; a list of one value
    // must give that value each time.
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(frameValueText(*variationStep(records[0], 3)), QStringLiteral("true"));
        QCOMPARE(frameValueText(*variationStep(records[1], 3)), QStringLiteral("4711"));
    }
}

void TestFrameValues::tookValuesLine()
{
    std::vector<ControlRecord> records{row(Slider, "Rings"), row(Checkbox, "Off"), row(Angle, "Phase")};
    // The frame knows nothing of "Off", which leaves a gap between the rows that take a value.
    const std::vector<RecordText> frame{{records[0], "0.250"}, {records[2], "90.000"}};
    QStringList taken;
    std::vector<size_t> takenRows;
    QCOMPARE(useFrameValues(records, frame, &taken, &takenRows), 2);
    QCOMPARE(frameValuesTakenLine(taken, 7), QStringLiteral("Rings, Phase: took frame 7's values"));
    // The rows whose labels then say so: the check box between took none.
    QCOMPARE(takenRows, (std::vector<size_t>{0, 2}));
}

QTEST_GUILESS_MAIN(TestFrameValues)
#include "test_frame_values.moc"
