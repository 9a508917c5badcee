// The variation engine: the value each record takes in a frame, the running
// value Sweep, Toggle and List leave behind, the draws Random and Spread
// consume, and how a Spread batch shares its range out among its frames.

#include "core/batch/batch_setup.h"
#include "core/batch/random_source.h"
#include "core/batch/variation_engine.h"
#include "core/filter/record_labels.h"
#include "core/filter/value_list.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <deque>

// QTest stores table cells in QVariant, so the two variant types must be known to the meta-type
// system before a column of them is added or fetched. The macro has to stand at global scope,
// which is why it comes ahead of the anonymous namespace.
Q_DECLARE_METATYPE(Number)
Q_DECLARE_METATYPE(FrameValue)

namespace {

// Builds an active record whose range and running value come straight from the arguments. The
// alternative held by each Number matters: Number(0) holds an int32_t and Number(0.0) a double,
// and the tests check which kind a step writes back into startValue. The mode is stored unchecked,
// so a test can ask for one that does not exist.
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
    // Left empty, this turns any draw into an abort, which suits the tests that expect none. A
    // test that expects draws loads exactly as many as it allows.
    std::deque<long> values;
    int taken = 0;
    // The returned callable keeps a pointer to this object, so the Draws must outlive it and must
    // not be moved meanwhile. In return, values refilled or a counter reset between steps take
    // effect at once, even for a generator handed out earlier.
    RandomGenerator generator()
    {
        return [this] {
            // Counted before the queue is looked at. An unexpected draw on an empty queue ends the
            // whole test program through qFatal, so it cannot pass unnoticed as a made-up value.
            ++taken;
            if (values.empty())
                qFatal("more draws than expected");
            const long value = values.front();
            values.pop_front();
            return value;
        };
    }
};

// Tells apart what numberText does not show: a running value of 0 reads "0" whether it is stored
// as an integer or as a double.
QString kindOf(const Number& number)
{
    return std::holds_alternative<int32_t>(number) ? QStringLiteral("int") : QStringLiteral("double");
}

// One batch as the run file writer makes it: the batch's own draws first,
// then every active record's step, in list order, frame after frame. The
// values by frame, each frame's in list order of the active records.
std::vector<std::vector<FrameValue>> runBatch(std::vector<ControlRecord>& records, int32_t frameCount,
                                              const RandomGenerator& generator)
{
    // Has to be built before the first step, because its constructor may take draws of its own
    // from the same generator. Building it later would give the frames the draws meant for the
    // batch and change their values.
    const BatchVariation batch(records, frameCount, generator);
    std::vector<std::vector<FrameValue>> frames;
    // Frames on the outside, records on the inside: this order decides which record gets which
    // draw. With two Random records over two frames, draws 1 and 2 go to frame 0 and draws 3 and 4
    // to frame 1. Swapping the loops would deal them out differently.
    for (int32_t frame = 0; frame < frameCount; ++frame) {
        std::vector<FrameValue> values;
        // The index counts inactive records too, since batch.inputs() is asked by position in the
        // full list. The columns of the result count only records that gave a value, so the two
        // numberings part ways after the first inactive row.
        for (size_t i = 0; i < records.size(); ++i) {
            if (!records[i].isActive())
                continue;
            // The step changes the caller's record: running values stay in it after the batch, so
            // a second call with the same vector carries on from there. A record that yields
            // nothing leaves no gap, and the columns after it move up by one.
            if (const std::optional<FrameValue> value = variationStep(records[i], frameCount, generator,
                                                                      batch.inputs(i, frame)))
                values.push_back(*value);
        }
        frames.push_back(std::move(values));
    }
    return frames;
}

// Brings the three kinds of frame value to one scale for comparing and sorting. Once double and
// int32_t are ruled out, std::get<bool> throws if the variant holds anything but a bool.
double asDouble(const FrameValue& value)
{
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    if (const auto* integer = std::get_if<int32_t>(&value))
        return *integer;
    return std::get<bool>(value) ? 1.0 : 0.0;
}

// The running value starts at the minimum, and the id doubles as the name because the frame count
// errors quote the name, as in "Amount (10)". The steps are set even for a check box, which is
// expected to disregard them.
ControlRecord gridRecord(int32_t type, Number minimum, Number maximum, int32_t steps, const QString& id)
{
    ControlRecord r = record(type, Grid, minimum, minimum, maximum);
    r.gridSteps = steps;
    r.controlId = id;
    r.controlName = id;
    return r;
}

// The range is fixed at 0 to 1 while the lists under test hold values such as 270 or 1e12. The
// expected results keep those values, so a List is not clipped to its record's range. For a List,
// start is the position of the next value, not a value.
ControlRecord listRecord(int32_t type, const QString& text, Number start = 0)
{
    ControlRecord r = record(type, List, start, Number(0), Number(1));
    r.listText = text;
    return r;
}

}  // namespace

// Needed for the tables that pass whole record lists. The comma-free type name is what lets the
// vector go through the macro as a single argument.
Q_DECLARE_METATYPE(std::vector<ControlRecord>)

class TestVariationEngine : public QObject {
    Q_OBJECT
private slots:
    // QTest runs the private slots as tests. A slot with the same name plus _data runs first and
    // fills the table, then the test itself runs once per row. Renaming one of a pair without the
    // other leaves the test without its rows.
    void sweepStepsThroughTheRange_data();
    void sweepStepsThroughTheRange();
    void sweepRulesMeetTheUpperEnd_data();
    void sweepRulesMeetTheUpperEnd();
    void randomMapsOneDrawIntoTheRange_data();
    void randomMapsOneDrawIntoTheRange();
    void unknownModeOrTypeYieldsNothing_data();
    void unknownModeOrTypeYieldsNothing();
    void randomTakesItsDrawFromRandom();
    void valuesAreWrittenInTheirFormat_data();
    void valuesAreWrittenInTheirFormat();

    void valueListsAreRead_data();
    void valueListsAreRead();
    void listGivesItsValuesInTurn_data();
    void listGivesItsValuesInTurn();
    void listGoesOnInTheNextBatch();
    void listWithoutValuesGivesNothing_data();
    void listWithoutValuesGivesNothing();
    void spreadPutsItsDrawInItsStratum_data();
    void spreadPutsItsDrawInItsStratum();
    void spreadCoversEveryStratumOncePerBatch_data();
    void spreadCoversEveryStratumOncePerBatch();
    void spreadReproducesFromItsSeed();
    void batchWithoutSpreadDrawsNothingBeforeItsFrames_data();
    void batchWithoutSpreadDrawsNothingBeforeItsFrames();

    void gridGivesEveryCombination_data();
    void gridGivesEveryCombination();
    void gridFrameCountFollowsTheProduct_data();
    void gridFrameCountFollowsTheProduct();
};

void TestVariationEngine::sweepStepsThroughTheRange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Number>("start");
    QTest::addColumn<Number>("minimum");
    QTest::addColumn<Number>("maximum");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QStringList>("values");  // one more step than frames shows the restart
    QTest::addColumn<QString>("finalStart");
    QTest::addColumn<QString>("finalKind");

    // Each step adds (maximum - minimum) / frames to the running value, stores the sum and yields
    // it. Here the step is 0.25, so four steps reach 1.000, the fifth would be 1.25 and gives
    // 0.000 instead, and the eighth leaves 0.75 stored.
    QTest::newRow("slider 0..1 over 4, then a second batch restarts at the lower end")
        << int(Slider) << Number(0.0) << Number(0.0) << Number(1.0) << 4
        << QStringList{"0.250", "0.500", "0.750", "1.000", "0.000", "0.250", "0.500", "0.750"} << "0.75"
        << "double";
    // The overshoot is not carried over: 1.0 + 0.25 gives 0.000, not 0.250 as a wrap by remainder
    // would.
    QTest::newRow("slider at its upper end yields the lower end itself")
        << int(Slider) << Number(1.0) << Number(0.0) << Number(1.0) << 4 << QStringList{"0.000", "0.250"} << "0.25"
        << "double";
    QTest::newRow("slider over one frame takes the whole range")
        << int(Slider) << Number(0.0) << Number(0.0) << Number(1.0) << 1 << QStringList{"1.000", "0.000"} << "0"
        << "double";
    QTest::newRow("angle 0..360 over 4") << int(Angle) << Number(0.0) << Number(0.0) << Number(360.0) << 4
                                         << QStringList{"90.000", "180.000", "270.000", "360.000", "0.000"} << "0"
                                         << "double";
    // (9 - 1) / 4 makes a step of 2, giving 3, 5, 7, 9. The next sum, 11, is past the maximum and
    // starts over at 1.
    QTest::newRow("intslider 1..9 over 4")
        << int(IntSlider) << Number(1) << Number(1) << Number(9) << 4 << QStringList{"3", "5", "7", "9", "1"} << "1"
        << "int";
    // (3 - 1) / 4 is 0.5 and becomes a step of 1. The range is therefore used up after two frames:
    // 2, 3, then 4 is too far and gives 1, then 2. Rounding the step means an integer sweep need
    // not end on its last frame.
    QTest::newRow("intslider 1..3 over 4: half a step rounds up")
        << int(IntSlider) << Number(1) << Number(1) << Number(3) << 4 << QStringList{"2", "3", "1", "2"} << "2"
        << "int";
    // 3 / 10 is 0.3, which rounds to a step of 0, so the value stays at its start for the whole
    // batch.
    QTest::newRow("intslider 0..3 over 10: the step rounds to nothing")
        << int(IntSlider) << Number(0) << Number(0) << Number(3) << 10 << QStringList{"0", "0", "0"} << "0"
        << "int";
    // 5 / 2 is 2.5 and becomes 3: 0 goes to 3, 6 is past 5 and gives 0, then 3 again. Rounding
    // half to even would make the step 2 and the first value 2.
    QTest::newRow("intslider 0..5 over 2: 2.5 rounds away from zero, not down")
        << int(IntSlider) << Number(0) << Number(0) << Number(5) << 2 << QStringList{"3", "0", "3"} << "3"
        << "int";
    // The step is again 3, so -5 goes to -2 and the next sum, 1, is past 0 and restarts at -5. It
    // is the step that gets rounded, and it is positive even when the range is negative.
    QTest::newRow("intslider -5..0 over 2")
        << int(IntSlider) << Number(-5) << Number(-5) << Number(0) << 2 << QStringList{"-2", "-5"} << "-5"
        << "int";
    // The start is cut to 2 before the step of 2 is added, hence 4. Rounding 2.9 to 3 would give
    // 5. The value stored afterwards is an integer.
    QTest::newRow("intslider reads a double start as an integer")
        << int(IntSlider) << Number(2.9) << Number(1) << Number(9) << 4 << QStringList{"4"} << "4"
        << "int";
    // 29999 / 3 is 9999.67 and rounds to 10000. The third sum, 30001, is one past the maximum, so
    // the last frame of the batch already gives 1.
    QTest::newRow("variation sweeps like an intslider")
        << int(Variation) << Number(1) << Number(1) << Number(30000) << 3 << QStringList{"10001", "20001", "1"} << "1"
        << "int";
    // A check box does not divide its range by the frames: each step flips the state, yields a
    // bool and stores it as the integer 1 or 0 for the next step.
    QTest::newRow("checkbox toggles and stores 1 or 0") << int(Checkbox) << Number(0) << Number(0) << Number(1) << 4
                                                        << QStringList{"true", "false", "true", "false"} << "0"
                                                        << "int";
    QTest::newRow("checkbox with any start but 0 turns off")
        << int(Checkbox) << Number(7) << Number(0) << Number(1) << 4 << QStringList{"false", "true"} << "1"
        << "int";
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

    ControlRecord r = record(type, Sweep, start, minimum, maximum);
    Draws draws;
    QStringList got;
    // The number of steps comes from the expected list, not from the frame count, so a row can run
    // past the end of a batch and show what the next one begins with.
    for (qsizetype i = 0; i < values.size(); ++i) {
        const std::optional<FrameValue> value = variationStep(r, frames, draws.generator());
        QVERIFY(value.has_value());
        got << frameValueText(*value);
    }
    QCOMPARE(got, values);
    // Text and kind are checked separately: a slider has to keep a double and an integer control
    // an int32_t, even where both read the same. A kind that changed would show up in the saved
    // running value.
    QCOMPARE(numberText(r.startValue), finalStart);
    QCOMPARE(kindOf(r.startValue), finalKind);
    QCOMPARE(draws.taken, 0);
    QCOMPARE(numberText(r.minValue), numberText(minimum));
    QCOMPARE(numberText(r.maxValue), numberText(maximum));
}

// A single-precision range walked in double steps can pass To by a hair at
// the step meant to land on it. Setups saved before there was a rule keep
// giving From there; every other setup gets To.
void TestVariationEngine::sweepRulesMeetTheUpperEnd_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Number>("start");
    QTest::addColumn<Number>("minimum");
    QTest::addColumn<Number>("maximum");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QStringList>("strict");     // one step each under SweepRule::Strict
    QTest::addColumn<QStringList>("landsOnTo");  // the same steps under SweepRule::LandsOnTo
    // After this many steps LandsOnTo's running value is To exactly; -1: never.
    QTest::addColumn<int>("stepsToTo");

    // Nine values that both rules agree on. The step is double(0.8f) / 10, slightly more than
    // 0.08, and its repeated addition collects rounding error, so the rules part at the tenth
    // value only.
    const QStringList eightTenths{"0.080", "0.160", "0.240", "0.320", "0.400", "0.480", "0.560", "0.640", "0.720"};
    QTest::newRow("slider 0 to 0.8f over 10: the tenth step passes 0.8f by rounding")
        << int(Slider) << Number(0.0) << Number(0.0) << Number(double(0.8f)) << 10
        << eightTenths + QStringList{"0.000", "0.080"} << eightTenths + QStringList{"0.800", "0.000"} << 10;
    const QStringList sevenths{"51.429", "102.857", "154.286", "205.714", "257.143", "308.571"};
    QTest::newRow("angle 0 to 360 over 7")
        << int(Angle) << Number(0.0) << Number(0.0) << Number(360.0) << 7 << sevenths + QStringList{"0.000", "51.429"}
        << sevenths + QStringList{"360.000", "0.000"} << 7;
    // 0.7500001 + 0.25 passes 1.0 by 0.0000001, far less than a thousandth of the step, which is
    // 0.00025. LandsOnTo takes that for To, while Strict starts over.
    QTest::newRow("a running value a hair off the steps, from a frame's value")
        << int(Slider) << Number(0.7500001) << Number(0.0) << Number(1.0) << 4 << QStringList{"0.000", "0.250"}
        << QStringList{"1.000", "0.000"} << 1;
    // What passes To by more is a step past it, under either rule.
    QTest::newRow("past To by more than a thousandth of the step")
        << int(Slider) << Number(0.751) << Number(0.0) << Number(1.0) << 4 << QStringList{"0.000", "0.250"}
        << QStringList{"0.000", "0.250"} << -1;
    // 360 + 90 is a whole step past To, so LandsOnTo restarts as Strict does. Its tolerance
    // applies to a step meant to land on To, not to one that leaves it.
    QTest::newRow("at To, the next step starts over at From")
        << int(Angle) << Number(360.0) << Number(0.0) << Number(360.0) << 4 << QStringList{"0.000", "90.000"}
        << QStringList{"0.000", "90.000"} << -1;
    // Quarters have exact binary forms, so the fourth sum equals 1.0 with no error and the rules
    // have nothing to differ about.
    const QStringList quarters{"0.250", "0.500", "0.750", "1.000", "0.000", "0.250"};
    QTest::newRow("slider 0 to 1 over 4 lands on To exactly")
        << int(Slider) << Number(0.0) << Number(0.0) << Number(1.0) << 4 << quarters << quarters << 4;
    QTest::newRow("one frame takes the whole range")
        << int(Slider) << Number(0.0) << Number(0.0) << Number(1.0) << 1 << QStringList{"1.000", "0.000"}
        << QStringList{"1.000", "0.000"} << 1;
    // Integer steps add up exactly: only the rounding of the step itself,
    // which the rule leaves alone, takes them past To.
    QTest::newRow("intslider 1 to 3 over 4") << int(IntSlider) << Number(1) << Number(1) << Number(3) << 4
                                             << QStringList{"2", "3", "1", "2"} << QStringList{"2", "3", "1", "2"} << 2;
    // 29999 / 10 rounds to 3000, and ten steps from 1 reach 30001. That is past To by 1, less than
    // a thousandth of the step, yet both rules give 1. The tolerance for double sums must not be
    // extended to integer sweeps.
    const QStringList thousands{"3001", "6001", "9001", "12001", "15001", "18001", "21001", "24001", "27001", "1"};
    QTest::newRow("variations 1 to 30000 over 10: the rounded step passes To by 1")
        << int(Variation) << Number(1) << Number(1) << Number(30000) << 10 << thousands << thousands << -1;
}

void TestVariationEngine::sweepRulesMeetTheUpperEnd()
{
    QFETCH(int, type);
    QFETCH(Number, start);
    QFETCH(Number, minimum);
    QFETCH(Number, maximum);
    QFETCH(int, frames);
    QFETCH(QStringList, strict);
    QFETCH(QStringList, landsOnTo);
    QFETCH(int, stepsToTo);

    // Both rules walk the same row from the same start. The record is built anew inside the loop
    // because each step overwrites its running value, and the second rule would otherwise start
    // where the first one stopped.
    for (const SweepRule rule : {SweepRule::Strict, SweepRule::LandsOnTo}) {
        const QStringList& expected = rule == SweepRule::Strict ? strict : landsOnTo;
        ControlRecord r = record(type, Sweep, start, minimum, maximum);
        StepInputs inputs;
        inputs.sweepRule = rule;
        Draws draws;
        QStringList got;
        // step + 1 is the number of steps taken so far. It starts at 1, so a stepsToTo of -1 never
        // matches and the check for an exact To is skipped.
        for (qsizetype step = 0; step < expected.size(); ++step) {
            const std::optional<FrameValue> value = variationStep(r, frames, draws.generator(), inputs);
            QVERIFY(value.has_value());
            got << frameValueText(*value);
            // Stored as To itself, so the next step passes it by a whole
            // step and starts over at From.
            if (rule == SweepRule::LandsOnTo && step + 1 == stepsToTo)
                QCOMPARE(r.startValue, maximum);
        }
        QCOMPARE(got, expected);
        QCOMPARE(draws.taken, 0);
    }
}

void TestVariationEngine::randomMapsOneDrawIntoTheRange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Number>("minimum");
    QTest::addColumn<Number>("maximum");
    QTest::addColumn<qlonglong>("draw");
    QTest::addColumn<QString>("value");

    // The draw is divided by 2147483647, the largest one, so the top draw gives a fraction of
    // exactly 1 and the maximum itself: 1 + 29999 = 30000. One draw lower gives 29998.99999, which
    // truncates to 29998 and yields 29999.
    QTest::newRow("variation: top draw reaches the maximum")
        << int(Variation) << Number(1) << Number(30000) << 2147483647LL << "30000";
    QTest::newRow("variation: one below the top draw truncates below the maximum")
        << int(Variation) << Number(1) << Number(30000) << 2147483646LL << "29999";
    QTest::newRow("variation: zero draw gives the minimum")
        << int(Variation) << Number(1) << Number(30000) << 0LL << "1";
    // 536870912 / 2147483647 × 2 is a hair above 0.5. A variation truncates it to 0, while the
    // next row's int slider rounds the same number to 1. The two integer types share a sweep but
    // not this mapping.
    QTest::newRow("variation truncates a quarter of 0..2")
        << int(Variation) << Number(0) << Number(2) << 536870912LL << "0";
    QTest::newRow("intslider rounds the same quarter of 0..2")
        << int(IntSlider) << Number(0) << Number(2) << 536870912LL << "1";
    QTest::newRow("intslider top draw") << int(IntSlider) << Number(1) << Number(1000) << 2147483647LL << "1000";
    QTest::newRow("slider zero draw") << int(Slider) << Number(0.0) << Number(1.0) << 0LL << "0.000";
    QTest::newRow("slider top draw") << int(Slider) << Number(0.0) << Number(1.0) << 2147483647LL << "1.000";
    QTest::newRow("slider middle of 2..4") << int(Slider) << Number(2.0) << Number(4.0) << 1073741824LL << "3.000";
    QTest::newRow("angle top draw") << int(Angle) << Number(0.0) << Number(360.0) << 2147483647LL << "360.000";
    QTest::newRow("checkbox: 2^30 is above one half")
        << int(Checkbox) << Number(0) << Number(1) << 1073741824LL << "true";
    // Half of 2147483647 is 1073741823.5, so these two neighbouring draws lie on either side of
    // one half and pin the threshold down to a single draw.
    QTest::newRow("checkbox: one less is below") << int(Checkbox) << Number(0) << Number(1) << 1073741823LL << "false";
}

void TestVariationEngine::randomMapsOneDrawIntoTheRange()
{
    QFETCH(int, type);
    QFETCH(Number, minimum);
    QFETCH(Number, maximum);
    QFETCH(qlonglong, draw);
    QFETCH(QString, value);

    // The start takes the kind that suits the type, so the checks at the end notice a step that
    // rewrites the running value in another kind, and not just one that changes its amount.
    const Number start = type == Slider || type == Angle ? Number(0.5) : Number(1);
    ControlRecord r = record(type, Random, start, minimum, maximum);
    Draws draws;
    // A single draw is queued: a second one would abort, and a step that takes none fails the
    // count below.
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
    QTest::newRow("slider, mode 7") << int(Slider) << 7;
    QTest::newRow("intslider, mode -1") << int(IntSlider) << -1;
    QTest::newRow("checkbox, mode 5") << int(Checkbox) << 5;
    QTest::newRow("variation, grid") << int(Variation) << int(Grid);
    QTest::newRow("variation, mode 7") << int(Variation) << 7;
    // A check box has no range to spread, the Variations row no Spread.
    QTest::newRow("checkbox, spread") << int(Checkbox) << int(Spread);
    QTest::newRow("variation, spread") << int(Variation) << int(Spread);
    // Type 9 stands for a control type the engine does not know. It is tried in three valid modes,
    // so here it is the type alone that must stop the step.
    QTest::newRow("type 9, list") << 9 << int(List);
    QTest::newRow("type 9, random") << 9 << int(Random);
    QTest::newRow("type 9, sweep") << 9 << int(Sweep);
}

void TestVariationEngine::unknownModeOrTypeYieldsNothing()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    ControlRecord r = record(type, mode, Number(0), Number(0), Number(10));
    // A list that reads without fault, for a check box too, so that the List row fails because of
    // its type and not for lack of values.
    r.listText = QStringLiteral("1, 0");
    Draws draws;
    // Even with a stratum to go to.
    QVERIFY(!variationStep(r, 4, draws.generator(), StepInputs{nullptr, 1}).has_value());
    // No draw may be taken for a step that gives no value. Otherwise one unknown record would
    // shift the draws of the records after it in the batch.
    QCOMPARE(draws.taken, 0);
    QCOMPARE(numberText(r.startValue), QStringLiteral("0"));
    // Unknown types and modes still write as they always did (the run file
    // leaves their control alone only for a mode it does not know).
    QCOMPARE(modeGivesValues(r), mode == Random || mode == Sweep);
}

void TestVariationEngine::randomTakesItsDrawFromRandom()
{
    // The default generator is the process-wide random(): one Random step
    // moves its sequence on by exactly one.
    ControlRecord r = generateVariationsSettings();
    // After seeding, the step should use up the first number, which makes afterStep the second.
    // The same seed is then set again, one number is skipped, and the next must equal afterStep.
    // The sequence belongs to the whole process, so nothing else may call random() in between.
    srandom(4242);
    QVERIFY(variationStep(r, 10).has_value());
    const long afterStep = random();
    srandom(4242);
    const long first = random();
    QCOMPARE(random(), afterStep);
    // Without this the comparison above would prove little: if the first two numbers were equal, a
    // step that took no draw could pass as well.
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
    // 0.0625 and -2.0625 are exact in binary, so they are true halves at the third decimal and not
    // merely close to one. Rounding half to even would write 0.062 and -2.062 here.
    QTest::newRow("exact half, negative") << FrameValue(-2.0625) << "-2.063";
    QTest::newRow("whole angle") << FrameValue(360.0) << "360.000";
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

void TestVariationEngine::valueListsAreRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<double>>("values");
    // Empty when the text could be read. Otherwise the values are expected to be empty as well:
    // one bad entry discards the whole list, so "0.1, abc, 0.5" does not leave 0.1 and 0.5 behind.
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("label");  // the parameter table's, for a List row

    const QList<double> none;
    QTest::newRow("commas and spaces") << "0.1, 0.25, 0.5" << int(Slider) << QList<double>{0.1, 0.25, 0.5} << ""
                                       << "[List] 0.1, 0.25, 0.5";
    QTest::newRow("spaces only, ends trimmed")
        << "  0.1 0.25\t0.5 " << int(Slider) << QList<double>{0.1, 0.25, 0.5} << ""
        << "[List] 0.1, 0.25, 0.5";
    // Runs of separators count as one, and those at either end are dropped, so no empty entry
    // turns into a zero or an error.
    QTest::newRow("commas only, doubled, at the ends") << ",0.75,,0.5," << int(Angle) << QList<double>{0.75, 0.5} << ""
                                                       << "[List] 0.75, 0.5";
    QTest::newRow("signs and exponents") << "-1.5e1, +2, 1E-3" << int(Angle) << QList<double>{-15.0, 2.0, 0.001} << ""
                                         << "[List] -15, 2, 0.001";
    // The comma parts values, so it cannot be the decimal separator too.
    QTest::newRow("a decimal comma is two values") << "0,5" << int(Slider) << QList<double>{0.0, 5.0} << ""
                                                   << "[List] 0, 5";
    // Reading keeps the values as typed. Rounding belongs to the use of the list, so the label
    // shows 2, 2, -3, just what the control will be given, while the list still holds 1.5, 2.49
    // and -2.5.
    QTest::newRow("int slider shows its values rounded")
        << "1.5, 2.49, -2.5" << int(IntSlider) << QList<double>{1.5, 2.49, -2.5} << ""
        << "[List] 2, 2, -3";
    QTest::newRow("check box ones and zeros") << "1 0 0" << int(Checkbox) << QList<double>{1.0, 0.0, 0.0} << ""
                                              << "[List] 1, 0, 0";
    // The label shows the first eight values and then the total, which keeps the table cell short.
    // The list that was read stays complete.
    QTest::newRow("a long list is cut short in the table")
        << "1 2 3 4 5 6 7 8 9 10" << int(IntSlider) << QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << ""
        << QString::fromUtf8("[List] 1, 2, 3, 4, 5, 6, 7, 8, … (10 values)");

    const QString empty = QStringLiteral("no values: type them separated by commas, such as \"0.1, 0.25, 0.5\"");
    QTest::newRow("empty") << "" << int(Slider) << none << empty << "";
    QTest::newRow("separators only") << " , ,\t" << int(Slider) << none << empty << "";
    QTest::newRow("a word among numbers") << "0.1, abc, 0.5" << int(Slider) << none << "\"abc\" is not a number"
                                          << "";
    QTest::newRow("a number glued to a word") << "0.1x" << int(Slider) << none << "\"0.1x\" is not a number"
                                              << "";
    // Words that a number parser may well accept as infinity or not-a-number are refused, as is
    // 1e400, which is too large for a double. The values that come out of a list are therefore
    // finite.
    QTest::newRow("infinity") << "inf" << int(Angle) << none << "\"inf\" is not a number"
                              << "";
    QTest::newRow("beyond a double") << "1e400" << int(Angle) << none << "\"1e400\" is not a number"
                                     << "";
    QTest::newRow("not a number") << "nan" << int(Slider) << none << "\"nan\" is not a number"
                                  << "";
    QTest::newRow("a group separator") << "1;000" << int(IntSlider) << none << "\"1;000\" is not a number"
                                       << "";
    QTest::newRow("check box half on") << "1, 0.5" << int(Checkbox) << none << "\"0.5\" is neither 0 (off) nor 1 (on)"
                                       << "";
}

void TestVariationEngine::valueListsAreRead()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QList<double>, values);
    QFETCH(QString, problem);
    QFETCH(QString, label);
    // The type takes part in reading, since a check box accepts nothing but 0 and 1 where the
    // other types take any finite number.
    const ValueList list = readValueList(text, type);
    QCOMPARE(QList<double>(list.values.begin(), list.values.end()), values);
    QCOMPARE(list.problem, problem);
    ControlRecord r = listRecord(type, text);
    QCOMPARE(modeLabel(r).value_or(QString()), label);
    // A List record counts as giving values exactly when its text yields at least one. The label
    // follows the same condition, so the table and the engine cannot disagree about a list.
    QCOMPARE(modeGivesValues(r), !values.isEmpty());
}

void TestVariationEngine::listGivesItsValuesInTurn_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Number>("start");
    QTest::addColumn<QStringList>("values");  // one step each
    // The position is stored already wrapped. Seven steps over three values leave 7 mod 3 = 1, not
    // 7, and in the number kind of the control: a double for a slider, although it is an index.
    QTest::addColumn<QString>("finalStart");  // the position of the next value
    QTest::addColumn<QString>("finalKind");

    QTest::newRow("slider, round and round")
        << int(Slider) << "0.1, 0.25, 0.5" << Number(0.0)
        << QStringList{"0.100", "0.250", "0.500", "0.100", "0.250", "0.500", "0.100"} << "1"
        << "double";
    // Starting at position 2 gives 180, then 270, wraps to 0 and leaves 1 as the next position.
    // The start is an index here even though it could pass for an angle.
    QTest::newRow("angle from its running position")
        << int(Angle) << "0 90 180 270" << Number(2.0) << QStringList{"180.000", "270.000", "0.000"} << "1"
        << "double";
    QTest::newRow("one value, every frame")
        << int(Slider) << "0.5" << Number(0.0) << QStringList{"0.500", "0.500", "0.500"} << "0"
        << "double";
    QTest::newRow("int slider rounds half away from zero, as a sweep's step")
        << int(IntSlider) << "1.5, 2.49, -2.5, 7" << Number(0) << QStringList{"2", "2", "-3", "7", "2"} << "1"
        << "int";
    // The value is held to the int32_t limits before it is converted. A direct cast of 1e12 to a
    // 32-bit integer would be undefined behaviour.
    QTest::newRow("int slider beyond 32 bits stays at the limit")
        << int(IntSlider) << "1e12, -1e12" << Number(0) << QStringList{"2147483647", "-2147483648"} << "0"
        << "int";
    QTest::newRow("variation as an int slider")
        << int(Variation) << "5, 10" << Number(1) << QStringList{"10", "5", "10"} << "0"
        << "int";
    QTest::newRow("check box ones and zeros")
        << int(Checkbox) << "1, 0, 0" << Number(0) << QStringList{"true", "false", "false", "true"} << "1"
        << "int";
    // A running value from elsewhere (a setup file, a list since
    // shortened) still lands on a value.
    QTest::newRow("a position past the end wraps")
        << int(Slider) << "0.1, 0.2" << Number(5.0) << QStringList{"0.200", "0.100"} << "1"
        << "double";
    // -1 means the last of three values, position 2, then 0, leaving 1. The C++ remainder of -1 by
    // 3 is -1, so it has to be brought back into 0 to 2 before it can index the list.
    QTest::newRow("a negative position counts from the end")
        << int(IntSlider) << "3 4 5" << Number(-1) << QStringList{"5", "3"} << "1"
        << "int";
}

void TestVariationEngine::listGivesItsValuesInTurn()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(Number, start);
    QFETCH(QStringList, values);
    QFETCH(QString, finalStart);
    QFETCH(QString, finalKind);

    ControlRecord r = listRecord(type, text, start);
    // Read once for the batch or at every step: the same values.
    const std::vector<double> list = readValueList(text, type).values;
    // Two equal records run side by side: r has its text read at each step, and same gets the
    // finished list. In the end their running values must match too, not just what they yielded.
    ControlRecord same = r;
    Draws draws;
    QStringList got;
    QStringList gotFromList;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const std::optional<FrameValue> value = variationStep(r, 3, draws.generator());
        QVERIFY(value.has_value());
        got << frameValueText(*value);
        const std::optional<FrameValue> fromList = variationStep(same, 3, draws.generator(), StepInputs{&list, {}});
        QVERIFY(fromList.has_value());
        gotFromList << frameValueText(*fromList);
    }
    QCOMPARE(got, values);
    QCOMPARE(gotFromList, values);
    QCOMPARE(numberText(r.startValue), finalStart);
    QCOMPARE(kindOf(r.startValue), finalKind);
    QCOMPARE(same.startValue, r.startValue);
    QCOMPARE(draws.taken, 0);
}

void TestVariationEngine::listGoesOnInTheNextBatch()
{
    // Two batches of four frames over a list of three: the second goes on
    // where the first stopped, as a sweep does, and the Random record beside
    // it takes one draw a frame, as without the list.
    std::vector<ControlRecord> records{listRecord(Slider, "0.1, 0.25, 0.5"),
                                       record(Slider, Random, Number(0.0), Number(0.0), Number(1.0))};
    QStringList listed;
    Draws draws;
    for (int batch = 0; batch < 2; ++batch) {
        // Exactly four draws for four frames. If the List record took one as well, the queue would
        // run dry and abort the program.
        draws.values = {0, 0, 0, 0};
        for (const std::vector<FrameValue>& frame : runBatch(records, 4, draws.generator())) {
            QCOMPARE(frame.size(), size_t(2));
            listed << frameValueText(frame[0]);
        }
    }
    QCOMPARE(listed, (QStringList{"0.100", "0.250", "0.500", "0.100", "0.250", "0.500", "0.100", "0.250"}));
    QCOMPARE(draws.taken, 8);
    // Eight steps over three values: 8 mod 3 leaves position 2, where a third batch would begin.
    QCOMPARE(records[0].startValue, Number(2.0));
}

void TestVariationEngine::listWithoutValuesGivesNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("slider, empty") << int(Slider) << "";
    // The 90 is a good value, yet the word after it spoils the list, so the record gives nothing
    // instead of a shorter list.
    QTest::newRow("angle, a word") << int(Angle) << "90, ninety";
    QTest::newRow("check box, a two") << int(Checkbox) << "0 1 2";
}

void TestVariationEngine::listWithoutValuesGivesNothing()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    // Starts at 1 so that a step which reset the position to 0 would be seen in the comparison
    // with the copy below.
    ControlRecord r = listRecord(type, text, Number(1));
    const ControlRecord before = r;
    Draws draws;
    QVERIFY(!variationStep(r, 4, draws.generator()).has_value());
    QCOMPARE(r, before);
    QCOMPARE(draws.taken, 0);
    QVERIFY(!modeGivesValues(r));
    QVERIFY(!modeLabel(r).has_value());
}

void TestVariationEngine::spreadPutsItsDrawInItsStratum_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Number>("minimum");
    QTest::addColumn<Number>("maximum");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("stratum");
    QTest::addColumn<qlonglong>("draw");
    QTest::addColumn<double>("value");

    // The value is minimum + (stratum + u) × width, where width is the range divided by the frames
    // and u is the draw divided by 2^31. A zero draw thus gives the lower edge of its part.
    QTest::newRow("slider, first part, zero draw") << int(Slider) << Number(0.0) << Number(1.0) << 4 << 0 << 0LL << 0.0;
    // The second part of four begins at 0.25, and a draw of 2^30 makes u one half: (1 + 0.5) ×
    // 0.25 = 0.375.
    QTest::newRow("slider, second part, middle")
        << int(Slider) << Number(0.0) << Number(1.0) << 4 << 1 << 1073741824LL << 0.375;
    // The top draw stays inside its part: u is below 1.
    QTest::newRow("slider, last part, top draw") << int(Slider) << Number(0.0) << Number(1.0) << 4 << 3 << 2147483647LL
                                                 << 0.75 + 0.25 * (2147483647.0 / 2147483648.0);
    QTest::newRow("slider 0.2..0.8 over 3")
        << int(Slider) << Number(0.2) << Number(0.8) << 3 << 2 << 1073741824LL << 0.2 + 2.5 * 0.2;
    // Twelve parts of 30 degrees: the last begins at 11 × 30 = 330, and 360 itself is not reached,
    // unlike in Random, whose top draw gives the maximum.
    QTest::newRow("angle, twelve parts") << int(Angle) << Number(0.0) << Number(360.0) << 12 << 11 << 0LL << 330.0;
    QTest::newRow("one frame is the whole range")
        << int(Angle) << Number(90.0) << Number(180.0) << 1 << 0 << 1073741824LL << 135.0;
    // The parts are 2.5 wide, so (1 + 0.5) × 2.5 = 3.75, which rounds to 4. The rounding comes
    // last, after the draw has been placed in its part.
    QTest::newRow("int slider rounds as Random does")
        << int(IntSlider) << Number(0) << Number(10) << 4 << 1 << 1073741824LL << 4.0;
    QTest::newRow("int slider, first part, zero draw")
        << int(IntSlider) << Number(5) << Number(9) << 2 << 0 << 0LL << 5.0;
}

void TestVariationEngine::spreadPutsItsDrawInItsStratum()
{
    QFETCH(int, type);
    QFETCH(Number, minimum);
    QFETCH(Number, maximum);
    QFETCH(int, frames);
    QFETCH(int, stratum);
    QFETCH(qlonglong, draw);
    QFETCH(double, value);

    ControlRecord r = record(type, Spread, minimum, minimum, maximum);
    const ControlRecord before = r;
    Draws draws;
    draws.values = {long(draw)};
    const std::optional<FrameValue> got = variationStep(r, frames, draws.generator(), StepInputs{nullptr, stratum});
    QVERIFY(got.has_value());
    // The kind is checked apart from the amount, because asDouble hides it: an IntSlider must
    // yield an int32_t and the other types here a double.
    QCOMPARE(std::holds_alternative<int32_t>(*got), type == IntSlider);
    QCOMPARE(asDouble(*got), value);
    QCOMPARE(draws.taken, 1);
    // Spread keeps no running value.
    QCOMPARE(r, before);

    // Without a stratum, or with one outside the batch: no value, no draw.
    for (const std::optional<int32_t> outside :
         {std::optional<int32_t>(), std::optional<int32_t>(-1), std::optional<int32_t>(frames)}) {
        // One draw is kept ready on purpose. A step that wrongly takes it then fails the count
        // below with a clear message instead of aborting. Valid strata run from 0 to frames - 1,
        // so frames itself is the first one outside.
        draws.values = {0};
        draws.taken = 0;
        QVERIFY(!variationStep(r, frames, draws.generator(), StepInputs{nullptr, outside}).has_value());
        QCOMPARE(draws.taken, 0);
    }
}

void TestVariationEngine::spreadCoversEveryStratumOncePerBatch_data()
{
    QTest::addColumn<std::vector<ControlRecord>>("records");
    QTest::addColumn<int>("frames");
    QTest::addColumn<uint>("seed");

    const ControlRecord amount = record(Slider, Spread, Number(0.0), Number(0.0), Number(1.0));
    const ControlRecord narrow = record(Slider, Spread, Number(0.2), Number(0.2), Number(0.8));
    const ControlRecord turn = record(Angle, Spread, Number(-90.0), Number(-90.0), Number(270.0));
    const ControlRecord grain = record(IntSlider, Spread, Number(1), Number(1), Number(1000));
    // Same as the first record but inactive. It must take up neither a column nor a draw when it
    // stands among the others.
    ControlRecord off = amount;
    off.active = 0;
    const ControlRecord random = record(Slider, Random, Number(0.0), Number(0.0), Number(1.0));
    const ControlRecord sweep = record(IntSlider, Sweep, Number(1), Number(1), Number(9));
    ControlRecord list = listRecord(Slider, "0.1 0.9");

    QTest::newRow("one record, one frame") << std::vector<ControlRecord>{amount} << 1 << 1u;
    QTest::newRow("one record, two frames") << std::vector<ControlRecord>{amount} << 2 << 2u;
    QTest::newRow("three controls over twelve frames")
        << std::vector<ControlRecord>{amount, turn, grain, generateVariationsSettings()} << 12 << 20240601u;
    QTest::newRow("among the other modes and an inactive row")
        << std::vector<ControlRecord>{random, off, narrow, sweep, turn, list} << 7 << 99u;
    QTest::newRow("many frames") << std::vector<ControlRecord>{narrow, grain} << 997 << 4242u;
}

void TestVariationEngine::spreadCoversEveryStratumOncePerBatch()
{
    QFETCH(std::vector<ControlRecord>, records);
    QFETCH(int, frames);
    QFETCH(uint, seed);

    // One source serves both batches, so the second is shuffled with later draws and the coverage
    // is checked for a different order as well.
    RandomSource source(seed);
    // The Sweep and List rows move on from batch to batch in this copy, while the original records
    // keep supplying the ranges and modes for the checks.
    std::vector<ControlRecord> running = records;
    for (int batch = 0; batch < 2; ++batch) {
        const std::vector<std::vector<FrameValue>> values = runBatch(running, frames, source.generator());
        size_t column = 0;
        for (const ControlRecord& r : records) {
            if (!r.isActive())
                continue;
            // The column is counted before the mode is looked at, because a Random or Sweep record
            // also fills one. Skipping the count would make the following Spread record read its
            // neighbour's values.
            const size_t at = column++;
            if (r.popState != Spread)
                continue;
            std::vector<double> taken;
            for (const std::vector<FrameValue>& frame : values)
                taken.push_back(asDouble(frame.at(at)));
            // The k-th smallest value in the k-th part: with as many values
            // as parts, each part holds exactly one. An IntSlider's parts
            // end at rounded values.
            std::vector<double> sorted = taken;
            std::sort(sorted.begin(), sorted.end());
            const double lower = toDouble(r.minValue);
            const double width = (toDouble(r.maxValue) - lower) / frames;
            // An IntSlider's value may lie up to half a unit outside its part: with 1 to 1000 over
            // 12 frames the second part begins at 84.25, and 84.4 is rounded to 84. For the other
            // types only the rounding error of the double arithmetic is allowed.
            const double slack = r.controlType == IntSlider ? 0.5 : 1e-9 * width;
            for (int k = 0; k < frames; ++k) {
                const double from = lower + k * width - slack;
                const double to = lower + (k + 1) * width + slack;
                QVERIFY2(sorted[size_t(k)] >= from && sorted[size_t(k)] <= to,
                         qPrintable(QStringLiteral("batch %1, column %2: part %3 is %4 to %5, holds %6")
                                        .arg(batch)
                                        .arg(at)
                                        .arg(k)
                                        .arg(from)
                                        .arg(to)
                                        .arg(sorted[size_t(k)])));
            }
            // Shuffled, not a sweep through the parts.
            if (frames >= 12)
                QVERIFY(taken != sorted);
        }
        // Two Spread records do not share one order: frames would then
        // rise and fall in step across the controls.
        if (frames >= 12) {
            std::vector<std::vector<double>> spreadColumns;
            size_t c = 0;
            for (const ControlRecord& r : records) {
                if (!r.isActive())
                    continue;
                if (r.popState == Spread && r.controlType != IntSlider) {
                    // Turns each value back into the number of its part, so that orders are
                    // compared and not amounts: a slider from 0 to 1 and an angle from -90 to 270
                    // become comparable. IntSliders are left out because rounding can push a value
                    // into the neighbouring part.
                    std::vector<double> ranks;
                    for (const std::vector<FrameValue>& frame : values)
                        ranks.push_back(std::floor((asDouble(frame.at(c)) - toDouble(r.minValue))
                                                   / (toDouble(r.maxValue) - toDouble(r.minValue)) * frames));
                    spreadColumns.push_back(ranks);
                }
                ++c;
            }
            // Each further column is compared with the first one. With fewer than two columns the
            // loop does not run, so a table row with a single such Spread control passes here.
            for (size_t a = 1; a < spreadColumns.size(); ++a)
                QVERIFY(spreadColumns[a] != spreadColumns[0]);
        }
    }
}

void TestVariationEngine::spreadReproducesFromItsSeed()
{
    const std::vector<ControlRecord> records{record(Slider, Spread, Number(0.0), Number(0.0), Number(1.0)),
                                             record(Slider, Random, Number(0.0), Number(0.0), Number(1.0)),
                                             record(IntSlider, Spread, Number(1), Number(1), Number(50))};
    // Plays one batch from a given random state, a seed plus the number of draws already taken. It
    // works on a fresh copy of the records, so the calls cannot influence each other through
    // running values.
    const auto batchFrom = [&records](RandomState state) {
        RandomSource source(state.seed);
        source.restore(state);
        std::vector<ControlRecord> copy = records;
        QStringList texts;
        for (const std::vector<FrameValue>& frame : runBatch(copy, 10, source.generator())) {
            for (const FrameValue& value : frame)
                texts << QString::number(asDouble(value), 'g', 17);
        }
        // Two shuffles of ten parts (nine draws each), then a draw per
        // frame for each of the three records.
        return std::pair{texts, source.state().draws - state.draws};
    };
    const auto [first, draws] = batchFrom({77, 0});
    // 18 draws for the two shuffles and 30 for the frames make 48. The count is part of what makes
    // a batch repeatable: one draw more or less would shift whatever follows from the same source.
    QCOMPARE(draws, uint64_t(2 * 9 + 10 * 3));
    QCOMPARE(batchFrom({77, 0}).first, first);
    QVERIFY(batchFrom({78, 0}).first != first);
    // From where a batch's random state says it started, whatever came before.
    QCOMPARE(batchFrom({77, 5}).first, batchFrom({77, 5}).first);
    QVERIFY(batchFrom({77, 5}).first != first);
}

void TestVariationEngine::batchWithoutSpreadDrawsNothingBeforeItsFrames_data()
{
    QTest::addColumn<std::vector<ControlRecord>>("records");
    ControlRecord spreadOff = record(Slider, Spread, Number(0.0), Number(0.0), Number(1.0));
    spreadOff.active = 0;
    // The engine gives no value for a check box in Spread, so no order may be shuffled for it
    // either. Shuffling anyway would shift the draws of each record in the batch.
    ControlRecord checkboxSpread = record(Checkbox, Spread, Number(0), Number(0), Number(1));
    QTest::newRow("Random and Sweep") << std::vector<ControlRecord>{
        record(Slider, Random, Number(0.0), Number(0.0), Number(1.0)),
        record(IntSlider, Sweep, Number(1), Number(1), Number(9)), generateVariationsSettings()};
    QTest::newRow("a List") << std::vector<ControlRecord>{listRecord(Angle, "0 90"), generateVariationsSettings()};
    QTest::newRow("an inactive Spread row") << std::vector<ControlRecord>{spreadOff, generateVariationsSettings()};
    QTest::newRow("a check box in Spread, which takes no step")
        << std::vector<ControlRecord>{checkboxSpread, generateVariationsSettings()};
}

void TestVariationEngine::batchWithoutSpreadDrawsNothingBeforeItsFrames()
{
    QFETCH(std::vector<ControlRecord>, records);
    // The batch's own draws come before the first frame's: a batch that
    // needs none must take none, so it gets the values it always got.
    Draws draws;
    // The queue is empty, so a draw taken during construction would abort at once.
    const BatchVariation batch(records, 25, draws.generator());
    QCOMPARE(draws.taken, 0);
    for (size_t i = 0; i < records.size(); ++i)
        QVERIFY(!batch.inputs(i, 0).stratum.has_value());
}

// Each frame's values, in list order of the active records, joined by
// spaces; the batch's values a frame a line.
void TestVariationEngine::gridGivesEveryCombination_data()
{
    QTest::addColumn<std::vector<ControlRecord>>("records");
    QTest::addColumn<QStringList>("frames");

    // Seven steps are asked for, but a check box has two states and counts as two. The rows below
    // rely on it: three slider steps and this one make 6 frames, not 21.
    ControlRecord flip = gridRecord(Checkbox, Number(0), Number(1), 7, "flip");
    // The steps divide the range into one interval fewer than there are steps: 1.0 / (5 - 1) =
    // 0.25. A sweep over five frames would divide by 5 and leave out the lower end.
    QTest::newRow("a slider in 5 steps, ends included")
        << std::vector{gridRecord(Slider, Number(0.0), Number(1.0), 5, "a")}
        << QStringList{"0.000", "0.250", "0.500", "0.750", "1.000"};
    // The last step is To itself, not 0.1 + 6 × 0.1 a hair beside it.
    QTest::newRow("a single-precision range lands on To")
        << std::vector{gridRecord(Slider, Number(double(0.1f)), Number(double(0.7f)), 4, "a")}
        << QStringList{"0.100", "0.300", "0.500", "0.700"};
    QTest::newRow("an int slider rounds its steps")
        << std::vector{gridRecord(IntSlider, Number(1), Number(10), 4, "n")} << QStringList{"1", "4", "7", "10"};
    // With a single step there is no interval to divide the range by, so the lower end is used and
    // the upper one plays no part.
    QTest::newRow("one step is From") << std::vector{gridRecord(Angle, Number(90.0), Number(180.0), 1, "t")}
                                      << QStringList{"90.000"};
    // The frame number is read like an odometer whose last row turns fastest: frame 3 gives 3 mod
    // 2 = 1, hence true, and 3 / 2 = 1, hence the slider's second step, 0.500.
    QTest::newRow("the first Grid row changes slowest")
        << std::vector{gridRecord(Slider, Number(0.0), Number(1.0), 3, "a"), flip}
        << QStringList{"0.000 false", "0.000 true", "0.500 false", "0.500 true", "1.000 false", "1.000 true"};
    QTest::newRow("a check box first: off, on, whatever its steps")
        << std::vector{flip, gridRecord(IntSlider, Number(0), Number(2), 3, "n")}
        << QStringList{"false 0", "false 1", "false 2", "true 0", "true 1", "true 2"};
    ControlRecord off = gridRecord(Slider, Number(0.0), Number(1.0), 9, "off");
    off.active = 0;
    // Its step depends on the grid: two angles times two check box states make 4 frames, so 4 / 4
    // = 1 is added per frame. Had the inactive row counted with its 9 steps, there would be 36
    // frames.
    ControlRecord sweep = record(IntSlider, Sweep, Number(0), Number(0), Number(4));
    QTest::newRow("other rows keep their modes; an inactive Grid row is no axis")
        << std::vector{gridRecord(Angle, Number(0.0), Number(360.0), 2, "t"), off, sweep, flip}
        << QStringList{"0.000 1 false", "0.000 2 true", "360.000 3 false", "360.000 4 true"};
}

void TestVariationEngine::gridGivesEveryCombination()
{
    QFETCH(std::vector<ControlRecord>, records);
    QFETCH(QStringList, frames);

    const std::optional<int64_t> count = gridFrameCount(records);
    // QCOMPARE leaves the function when it fails, so the count is known to be present, and equal
    // to the number of rows, by the time it is dereferenced below.
    QCOMPARE(count, std::optional<int64_t>(frames.size()));
    const std::vector<ControlRecord> before = records;
    Draws none;
    QStringList made;
    for (const std::vector<FrameValue>& frame : runBatch(records, int32_t(*count), none.generator())) {
        QStringList texts;
        for (const FrameValue& value : frame)
            texts << frameValueText(value);
        made << texts.join(u' ');
    }
    QCOMPARE(made, frames);
    // A grid draws nothing and leaves its rows' running values alone.
    QCOMPARE(none.taken, 0);
    // Only Grid rows are compared with the copy, since a Sweep row beside them is meant to move
    // on.
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].popState == Grid)
            QCOMPARE(records[i], before[i]);
    }
}

void TestVariationEngine::gridFrameCountFollowsTheProduct_data()
{
    QTest::addColumn<std::vector<ControlRecord>>("records");
    QTest::addColumn<int>("suffixStyle");
    // 10 is what a new BatchSetup starts with. It is therefore expected both where no Grid row
    // exists and where the grid is refused: an error must not leave the setup with a changed
    // count.
    QTest::addColumn<int>("frames");     // the frame count the setup is left with
    QTest::addColumn<QString>("error");  // empty: taken

    // The three steps have no effect, and the message for the refused grid names Invert with 2,
    // the number actually multiplied.
    const ControlRecord flip = gridRecord(Checkbox, Number(0), Number(1), 3, "Invert");
    const ControlRecord amount = gridRecord(Slider, Number(0.0), Number(1.0), 10, "Amount");
    const ControlRecord scale = gridRecord(IntSlider, Number(1), Number(100), 12, "Scale");
    QTest::newRow("no Grid row keeps the count") << std::vector{generateVariationsSettings()} << 0 << 10 << "";
    QTest::newRow("two rows") << std::vector{amount, flip} << 0 << 20 << "";
    QTest::newRow("at the suffix's limit") << std::vector{amount, flip} << 2 << 20 << "";
    QTest::newRow("past the letters' limit")
        << std::vector{amount, scale, flip} << 2 << 10
        << "The grid of Amount (10) × Scale (12) × Invert (2) makes 240 frames, more than the 25 the suffix \"-a\" "
           "can name.";
    // Five rows of 9999 steps multiply to about 10^20, more than a 64-bit integer holds. Three
    // rows still stay below 1099511627776, which is 2^40, and the fourth passes it. The message
    // then says "more than" that bound instead of giving a product.
    ControlRecord wide = gridRecord(Slider, Number(0.0), Number(1.0), 9999, "Wide");
    QTest::newRow("past every limit, without overflow")
        << std::vector{wide, wide, wide, wide, wide} << 1 << 10
        << "The grid of Wide (9999) × Wide (9999) × Wide (9999) × Wide (9999) × Wide (9999) makes more than "
           "1099511627776 frames, more than the 9999 the suffix \"-0001\" can name.";
}

void TestVariationEngine::gridFrameCountFollowsTheProduct()
{
    QFETCH(std::vector<ControlRecord>, records);
    QFETCH(int, suffixStyle);
    QFETCH(int, frames);
    QFETCH(QString, error);

    BatchSetup setup;
    setup.records = records;
    setup.suffixStyle = suffixStyle;
    // Changes the setup only on success, when it writes the product into frameCount. An empty
    // optional means the count was accepted or there was no grid, and the comparison below treats
    // it as an empty message.
    const std::optional<Problem> problem = applyGridFrameCount(setup);
    QCOMPARE(problem ? problem->message : QString(), error);
    QCOMPARE(setup.frameCount, frames);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after the class because Q_OBJECT stands in a .cpp file here, and the generated code needs the
// full class definition.
QTEST_GUILESS_MAIN(TestVariationEngine)
#include "test_variation_engine.moc"
