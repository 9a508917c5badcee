// The variation engine: the value each record takes in a frame, the running
// value Sweep and Toggle leave behind, and the draws Random consumes.

#include "core/batch/variation_engine.h"

#include <QTest>

#include <cstdlib>
#include <deque>

// Lets Qt Test store these variants in data columns and hand them back through QFETCH. The
// declarations have to stand at global scope, before the first use as a column type.
Q_DECLARE_METATYPE(Number)
Q_DECLARE_METATYPE(FrameValue)

namespace {

// Builds an active record in the given mode. startValue is more than a beginning: Sweep writes the
// running value back to it, so a record must be kept across steps and not built anew for each
// frame.
ControlRecord record(int32_t type, int32_t mode, Number start, Number minimum, Number maximum)
{
    ControlRecord r = makeControlRecord(type, QStringLiteral("c"));
    r.active = 1;
    r.popState = mode;
    r.startValue = start;
    r.minValue = minimum;
    r.maxValue = maximum;
    return r;
}

// Hands out the given draws in order and counts what was taken.
struct Draws {
    std::deque<long> values;
    // Counts requests, and goes up before the queue is looked at.
    int taken = 0;
    // The returned function holds a pointer to this object, so the object has to outlive it.
    // Generators made from the same Draws share one queue and one count.
    RandomGenerator generator()
    {
        return [this] {
            ++taken;
            // An empty queue aborts the run, so a test that queues nothing also proves that no
            // draw is asked for.
            if (values.empty())
                qFatal("more draws than expected");
            const long value = values.front();
            values.pop_front();
            return value;
        };
    }
};

// numberText() gives "0" for an integer and for a double zero alike, so the stored type has to be
// checked separately.
QString kindOf(const Number& number)
{
    return std::holds_alternative<int32_t>(number) ? QStringLiteral("int") : QStringLiteral("double");
}

} // namespace

class TestVariationEngine : public QObject {
    Q_OBJECT
private slots:
    void sweepStepsThroughTheRange_data();
    void sweepStepsThroughTheRange();
    void randomMapsOneDrawIntoTheRange_data();
    void randomMapsOneDrawIntoTheRange();
    void unknownModeOrTypeYieldsNothing_data();
    void unknownModeOrTypeYieldsNothing();
    void randomTakesItsDrawFromRandom();
    void valuesAreWrittenInTheirFormat_data();
    void valuesAreWrittenInTheirFormat();
};

void TestVariationEngine::sweepStepsThroughTheRange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Number>("start");
    QTest::addColumn<Number>("minimum");
    QTest::addColumn<Number>("maximum");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QStringList>("values");   // one more step than frames shows the restart
    QTest::addColumn<QString>("finalStart");
    QTest::addColumn<QString>("finalKind");

    // The step is the range divided by the frames, here 0.25, and is added before the value is
    // given out: the first frame shows 0.250 and the fourth 1.000. The next step would pass the
    // maximum, so the fifth value is the minimum, and the eighth leaves 0.75 as the running value.
    QTest::newRow("slider 0..1 over 4, then a second batch restarts at the lower end")
        << int(Slider) << Number(0.0) << Number(0.0) << Number(1.0) << 4
        << QStringList{"0.250", "0.500", "0.750", "1.000", "0.000", "0.250", "0.500", "0.750"}
        << "0.75" << "double";
    QTest::newRow("slider at its upper end yields the lower end itself")
        << int(Slider) << Number(1.0) << Number(0.0) << Number(1.0) << 4
        << QStringList{"0.000", "0.250"} << "0.25" << "double";
    // With one frame the step equals the whole range, so 0 goes to 1 at once and the next call
    // returns to 0.
    QTest::newRow("slider over one frame takes the whole range")
        << int(Slider) << Number(0.0) << Number(0.0) << Number(1.0) << 1
        << QStringList{"1.000", "0.000"} << "0" << "double";
    QTest::newRow("angle 0..360 over 4")
        << int(Angle) << Number(0.0) << Number(0.0) << Number(360.0) << 4
        << QStringList{"90.000", "180.000", "270.000", "360.000", "0.000"} << "0" << "double";
    // The step is (9 - 1) / 4 = 2, and the running value stays an integer.
    QTest::newRow("intslider 1..9 over 4")
        << int(IntSlider) << Number(1) << Number(1) << Number(9) << 4
        << QStringList{"3", "5", "7", "9", "1"} << "1" << "int";
    // 2 / 4 = 0.5 becomes a step of 1, so the maximum is reached after two frames and the sweep
    // restarts within the batch: 2, 3, 1, 2.
    QTest::newRow("intslider 1..3 over 4: half a step rounds up")
        << int(IntSlider) << Number(1) << Number(1) << Number(3) << 4
        << QStringList{"2", "3", "1", "2"} << "2" << "int";
    // 3 / 10 = 0.3 rounds to a step of 0, so the value stays at the start in every frame.
    QTest::newRow("intslider 0..3 over 10: the step rounds to nothing")
        << int(IntSlider) << Number(0) << Number(0) << Number(3) << 10
        << QStringList{"0", "0", "0"} << "0" << "int";
    // The step becomes 3. From 3 the next value would be 6, which is past 5, so the sweep goes
    // back to 0 without ever giving out the maximum.
    QTest::newRow("intslider 0..5 over 2: 2.5 rounds away from zero, not down")
        << int(IntSlider) << Number(0) << Number(0) << Number(5) << 2
        << QStringList{"3", "0", "3"} << "3" << "int";
    // Again 2.5 becomes 3: -5 goes to -2, and as 1 would be past 0, the next value is -5.
    QTest::newRow("intslider -5..0 over 2")
        << int(IntSlider) << Number(-5) << Number(-5) << Number(0) << 2
        << QStringList{"-2", "-5"} << "-5" << "int";
    // 2.9 is cut to 2, and the step of 2 makes 4. Rounding the start to 3 would have given 5.
    QTest::newRow("intslider reads a double start as an integer")
        << int(IntSlider) << Number(2.9) << Number(1) << Number(9) << 4
        << QStringList{"4"} << "4" << "int";
    // 29999 / 3 rounds to 10000. After 20001 the next value would be 30001, one past the maximum,
    // so the third frame already restarts at 1.
    QTest::newRow("variation sweeps like an intslider")
        << int(Variation) << Number(1) << Number(1) << Number(30000) << 3
        << QStringList{"10001", "20001", "1"} << "1" << "int";
    QTest::newRow("checkbox toggles and stores 1 or 0")
        << int(Checkbox) << Number(0) << Number(0) << Number(1) << 4
        << QStringList{"true", "false", "true", "false"} << "0" << "int";
    // 7 counts as on, so the first step gives false; the second turns it on again and stores 1,
    // not the original 7.
    QTest::newRow("checkbox with any start but 0 turns off")
        << int(Checkbox) << Number(7) << Number(0) << Number(1) << 4
        << QStringList{"false", "true"} << "1" << "int";
}

void TestVariationEngine::sweepStepsThroughTheRange()
{
    QFETCH(int, type);
    QFETCH(Number, start);
    QFETCH(Number, minimum);
    QFETCH(Number, maximum);
    QFETCH(int, frames);
    QFETCH(QStringList, values);
    QFETCH(QString, finalStart);
    QFETCH(QString, finalKind);

    // One record goes through all the steps, since each step continues from the running value that
    // the one before it left behind.
    ControlRecord r = record(type, Sweep, start, minimum, maximum);
    // Left without values, so a Sweep step that asked for a draw would abort the run.
    Draws draws;
    QStringList got;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const std::optional<FrameValue> value = variationStep(r, frames, draws.generator());
        QVERIFY(value.has_value());
        got << frameValueText(*value);
    }
    QCOMPARE(got, values);
    QCOMPARE(numberText(r.startValue), finalStart);
    QCOMPARE(kindOf(r.startValue), finalKind);
    QCOMPARE(draws.taken, 0);
    // The steps may move the running value but not the bounds, which the next batch needs again.
    QCOMPARE(numberText(r.minValue), numberText(minimum));
    QCOMPARE(numberText(r.maxValue), numberText(maximum));
}

void TestVariationEngine::randomMapsOneDrawIntoTheRange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Number>("minimum");
    QTest::addColumn<Number>("maximum");
    QTest::addColumn<qlonglong>("draw");
    QTest::addColumn<QString>("value");

    // 2147483647 is the largest value random() returns. The draw is divided by exactly that, so
    // the top draw gives a fraction of 1 and 1 + 29999 * 1 = 30000.
    QTest::newRow("variation: top draw reaches the maximum")
        << int(Variation) << Number(1) << Number(30000) << 2147483647LL << "30000";
    // The fraction is just short of 1 and the result about 29999.99999, which is cut to 29999.
    // Only the top draw reaches the maximum of this range.
    QTest::newRow("variation: one below the top draw truncates below the maximum")
        << int(Variation) << Number(1) << Number(30000) << 2147483646LL << "29999";
    QTest::newRow("variation: zero draw gives the minimum")
        << int(Variation) << Number(1) << Number(30000) << 0LL << "1";
    // 536870912 is 2^29, a hair over a quarter of the top draw, so 0..2 gives slightly more than
    // 0.5. A variation cuts that to 0, while the intslider in the next row rounds it to 1.
    QTest::newRow("variation truncates a quarter of 0..2")
        << int(Variation) << Number(0) << Number(2) << 536870912LL << "0";
    QTest::newRow("intslider rounds the same quarter of 0..2")
        << int(IntSlider) << Number(0) << Number(2) << 536870912LL << "1";
    QTest::newRow("intslider top draw") << int(IntSlider) << Number(1) << Number(1000) << 2147483647LL << "1000";
    QTest::newRow("slider zero draw") << int(Slider) << Number(0.0) << Number(1.0) << 0LL << "0.000";
    QTest::newRow("slider top draw") << int(Slider) << Number(0.0) << Number(1.0) << 2147483647LL << "1.000";
    QTest::newRow("slider middle of 2..4") << int(Slider) << Number(2.0) << Number(4.0) << 1073741824LL << "3.000";
    QTest::newRow("angle top draw") << int(Angle) << Number(0.0) << Number(360.0) << 2147483647LL << "360.000";
    // Half of the top draw is 1073741823.5, so these two neighbouring draws lie on either side of
    // it.
    QTest::newRow("checkbox: 2^30 is above one half") << int(Checkbox) << Number(0) << Number(1) << 1073741824LL << "true";
    QTest::newRow("checkbox: one less is below") << int(Checkbox) << Number(0) << Number(1) << 1073741823LL << "false";
}

void TestVariationEngine::randomMapsOneDrawIntoTheRange()
{
    QFETCH(int, type);
    QFETCH(Number, minimum);
    QFETCH(Number, maximum);
    QFETCH(qlonglong, draw);
    QFETCH(QString, value);

    // The start has the number type that suits the record type, so the checks at the end can
    // notice a change of type as well as of value.
    const Number start = type == Slider || type == Angle ? Number(0.5) : Number(1);
    ControlRecord r = record(type, Random, start, minimum, maximum);
    Draws draws;
    // Exactly one draw is queued: a second request would abort, and the count below catches a step
    // that took none.
    draws.values = {long(draw)};
    const std::optional<FrameValue> got = variationStep(r, 4, draws.generator());
    QVERIFY(got.has_value());
    QCOMPARE(frameValueText(*got), value);
    QCOMPARE(draws.taken, 1);
    // Random leaves the running value alone.
    QCOMPARE(numberText(r.startValue), numberText(start));
    QCOMPARE(kindOf(r.startValue), kindOf(start));
}

void TestVariationEngine::unknownModeOrTypeYieldsNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::newRow("slider, mode 2") << int(Slider) << 2;
    QTest::newRow("intslider, mode -1") << int(IntSlider) << -1;
    QTest::newRow("checkbox, mode 3") << int(Checkbox) << 3;
    QTest::newRow("variation, mode 2") << int(Variation) << 2;
    // The mode is a known one in these two rows, so it must be the type alone that makes the step
    // yield nothing.
    QTest::newRow("type 9, random") << 9 << int(Random);
    QTest::newRow("type 9, sweep") << 9 << int(Sweep);
}

void TestVariationEngine::unknownModeOrTypeYieldsNothing()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    // The range is not empty, so a Sweep carried out by mistake would move the running value away
    // from 0 and be noticed below.
    ControlRecord r = record(type, mode, Number(0), Number(0), Number(10));
    Draws draws;
    QVERIFY(!variationStep(r, 4, draws.generator()).has_value());
    // A skipped record must not use up a draw, as that would shift the values of the records drawn
    // after it.
    QCOMPARE(draws.taken, 0);
    QCOMPARE(numberText(r.startValue), QStringLiteral("0"));
}

void TestVariationEngine::randomTakesItsDrawFromRandom()
{
    // The default generator is the process-wide random(): one Random step
    // moves its sequence on by exactly one.
    ControlRecord r = generateVariationsSettings();
    srandom(4242);
    // Leaving out the third argument selects the default generator.
    QVERIFY(variationStep(r, 10).has_value());
    const long afterStep = random();
    srandom(4242);
    const long first = random();
    // After reseeding, the first draw is the one the step used, so the second must equal the draw
    // made after the step.
    QCOMPARE(random(), afterStep);
    // Were the first two draws equal, the comparison above would also pass for a step that took no
    // draw.
    QVERIFY(first != afterStep);
}

void TestVariationEngine::valuesAreWrittenInTheirFormat_data()
{
    QTest::addColumn<FrameValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("quarter") << FrameValue(0.25) << "0.250";
    QTest::newRow("three decimals, rounded") << FrameValue(2.0 / 3.0) << "0.667";
    QTest::newRow("negative") << FrameValue(-0.5) << "-0.500";
    // A value exactly halfway rounds away from zero, as run files have always had it.
    QTest::newRow("exact half, up") << FrameValue(0.0625) << "0.063";
    // 0.0625 and -2.0625 are exact in binary, so they are true ties. Rounding half to even would
    // give 0.062 and -2.062.
    QTest::newRow("exact half, negative") << FrameValue(-2.0625) << "-2.063";
    QTest::newRow("whole angle") << FrameValue(360.0) << "360.000";
    // The cast selects the integer alternative, which is written without decimals.
    QTest::newRow("integer") << FrameValue(int32_t(-7)) << "-7";
    QTest::newRow("true") << FrameValue(true) << "true";
    QTest::newRow("false") << FrameValue(false) << "false";
}

void TestVariationEngine::valuesAreWrittenInTheirFormat()
{
    QFETCH(FrameValue, value);
    QFETCH(QString, text);
    QCOMPARE(frameValueText(value), text);
}

QTEST_MAIN(TestVariationEngine)
#include "test_variation_engine.moc"
