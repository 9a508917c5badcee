// Evolve and Suggest on batches made in memory: which frames are parents,
// what the proposals keep to, the preference model, that a proposal comes
// again from its seed, and the plot's bars from the model.

#include "core/batch/random_source.h"
#include "core/explore/evolve.h"
#include "core/explore/explore_space.h"
#include "core/explore/marked_batch.h"
#include "core/explore/next_batch.h"
#include "core/explore/preference_model.h"
#include "core/explore/star_dependence.h"
#include "core/filter/value_list.h"

#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// The range goes into minValue and maxValue, and the row is made active so that it counts as
// varied. rowsFoundByIdInAnotherBatch clears active again to take a row out.
ControlRecord row(int32_t type, const QString& id, Number from, Number to)
{
    // generateVariationsSettings takes no id, so for the Variations row the id passed in becomes
    // nothing but its controlName.
    ControlRecord r = type == Variation ? generateVariationsSettings() : makeControlRecord(type, id);
    r.controlName = id;
    r.active = 1;
    r.minValue = from;
    r.maxValue = to;
    return r;
}

// Amount (Slider 0.2 to 0.8), Count (IntSlider 0 to 40 of 40), Invert
// (Checkbox) and the Variations row.
BatchSetup baseSetup()
{
    // The tests address these rows by index: 0 Amount, 1 Count, 2 Invert, 3 Variations. The texts
    // of each frame are written in the same order, so a reordering here has to be carried into
    // every frame list and index below.
    BatchSetup setup;
    setup.records = {row(Slider, "Amount", 0.2, 0.8), row(IntSlider, "Count", 0, 40), row(Checkbox, "Invert", 0, 1),
                     row(Variation, "Variations", 1, 30000)};
    // Count is scaled by the control's own limit: with 40 here a Count of 4 becomes the coordinate
    // 0.1, which unrenderedAndIncompleteFramesAreLeftOut expects.
    setup.records[1].controlMax = 40;
    return setup;
}

// One batch of `base`'s rows with these frames (texts in row order) and
// marks by frame.
MarkedBatch batchOf(const BatchSetup& base, const std::vector<QStringList>& frames, const FrameMarks& marks)
{
    // A frame's number is its index in `frames`, so the marks are keyed by that index. hasImage
    // keeps its default; a test that wants an unrendered frame clears it on the returned batch.
    MarkedBatch batch;
    batch.manifest = QStringLiteral("/renders/a/kvbatch_manifest.csv");
    batch.records = base.records;
    for (size_t k = 0; k < frames.size(); ++k) {
        ManifestFrame frame;
        frame.frame = int32_t(k);
        frame.values = frames[k];
        batch.frames.push_back(frame);
    }
    batch.marks = marks;
    return batch;
}

// Lets a test write its marks inline as pairs of frame number and mark. A frame that is not listed
// has no entry at all, which is how an unmarked frame is made here.
FrameMarks stars(std::initializer_list<std::pair<int32_t, FrameMark>> marks)
{
    FrameMarks all;
    for (const auto& [frame, mark] : marks)
        all.insert(frame, mark);
    return all;
}

// A proposal's values are carried as text in the record's listText, one per frame. They are read
// back with the record's own control type, which is why a check box comes back as 1.0 and not as a
// word.
std::vector<double> listValues(const ControlRecord& record)
{
    return readValueList(record.listText, record.controlType).values;
}

}  // namespace

// Qt Test calls each private slot and pairs it with the slot of the same name plus _data, whose
// rows it runs one by one. The object has no fields: each test builds its own batch and seeds its
// own RandomSource, so the tests don't depend on their order.
class TestExplore : public QObject {
    Q_OBJECT
private slots:
    void starsOfAMark_data();
    void starsOfAMark();
    void parentsOfEvolve_data();
    void parentsOfEvolve();
    void proposalsKeepToTheirRows_data();
    void proposalsKeepToTheirRows();
    void evolveStepsShrinkAsTheParentsAgree();
    void proposalComesAgainFromItsSeed_data();
    void proposalComesAgainFromItsSeed();
    void unrenderedAndIncompleteFramesAreLeftOut();
    void modelLearnsWhichRowsMatter();
    void suggestSpreadsItsFrames();
    void nothingToProposeIsSaid_data();
    void nothingToProposeIsSaid();
    void rowsFoundByIdInAnotherBatch();
    void modelBarsWhatTheStarsDependOn_data();
    void modelBarsWhatTheStarsDependOn();
    void modelFitsAtMostItsFramesMarkedFirst();
    void modelBarsRankTheRows();
};

void TestExplore::starsOfAMark_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("counted");
    // The flag is stored as an int and cast back to PickFlag in the test, so the enum needs no
    // metatype of its own.
    QTest::newRow("stars alone") << int(PickFlag::None) << 3 << 3;
    QTest::newRow("a pick counts 5") << int(PickFlag::Picked) << 1 << 5;
    QTest::newRow("a reject counts 0, whatever its stars") << int(PickFlag::Rejected) << 4 << 0;
    QTest::newRow("unmarked") << int(PickFlag::None) << 0 << 0;
}

void TestExplore::starsOfAMark()
{
    QFETCH(int, flag);
    QFETCH(int, given);
    QFETCH(int, counted);
    // Covers the one number the rest of the code ranks by: a pick with 1 star gives 5, a reject
    // with 4 stars gives 0.
    QCOMPARE(frameStars(FrameMark{PickFlag(flag), given}), counted);
}

void TestExplore::parentsOfEvolve_data()
{
    QTest::addColumn<std::vector<int>>("marks");  // per frame: -1 reject, 6 pick, else stars
    QTest::addColumn<std::vector<size_t>>("parents");
    // Frame 0 has 5 stars, as many as a pick counts for, and still is no parent: once there is a
    // pick, the stars of the other frames don't matter.
    QTest::newRow("the picks, whatever the stars") << std::vector{5, 6, 0, 6} << std::vector<size_t>{1, 3};
    // Frames 1 and 3 tie at 4 stars and both become parents; a tie is not cut to one frame.
    QTest::newRow("no pick: the most stars") << std::vector{2, 4, -1, 4} << std::vector<size_t>{1, 3};
    // All four frames count 0 stars, so they tie for the most. The expected empty list shows that
    // a best of 0 makes no parents.
    QTest::newRow("nothing marked: none") << std::vector{0, -1, 0, 0} << std::vector<size_t>{};
}

void TestExplore::parentsOfEvolve()
{
    QFETCH(std::vector<int>, marks);
    QFETCH(std::vector<size_t>, parents);
    std::vector<Observation> seen;
    for (const int mark : marks) {
        // The observation's frame number and point stay at their defaults, since the parents are
        // chosen from picked and stars. The result holds indexes into `seen`, not frame numbers.
        Observation observation;
        observation.picked = mark == 6;
        observation.stars = frameStars(mark == 6    ? FrameMark{PickFlag::Picked, 0}
                                       : mark == -1 ? FrameMark{PickFlag::Rejected, 0}
                                                    : FrameMark{PickFlag::None, mark});
        seen.push_back(observation);
    }
    QCOMPARE(::evolveParents(seen), parents);
}

// Values inside each row's own range, whole numbers for the IntSlider, a
// parent's state for the check box and a parent's variation number.
void TestExplore::proposalsKeepToTheirRows_data()
{
    QTest::addColumn<bool>("evolve");
    QTest::newRow("evolve") << true;
    QTest::newRow("suggest") << false;
}

void TestExplore::proposalsKeepToTheirRows()
{
    QFETCH(bool, evolve);
    const BatchSetup base = baseSetup();
    // The two picks sit near the ends of their ranges (Amount 0.790 and 0.210, Count 39 and 2), so
    // a step from either can easily overshoot and has to be kept inside. Both have Invert true,
    // and the variation numbers 99 and 5 belong to unmarked frames, so neither may turn up in the
    // proposal.
    const MarkedBatch batch = batchOf(base,
                                      {{"0.790", "39", "true", "17"},
                                       {"0.210", "2", "true", "4242"},
                                       {"0.500", "20", "true", "99"},
                                       {"0.300", "10", "true", "5"}},
                                      stars({{0, {PickFlag::Picked, 0}}, {1, {PickFlag::Picked, 0}}}));
    RandomSource random(11);
    NextBatchOptions options;
    options.frames = 40;
    options.evolve = evolve;
    const NextBatch next = proposeNextBatch(base, {batch}, options, random.generator());
    QVERIFY(!next.error);
    QCOMPARE(next.setup.frameCount, 40);
    const std::vector<double> amounts = listValues(next.setup.records[0]);
    const std::vector<double> counts = listValues(next.setup.records[1]);
    const std::vector<double> inverts = listValues(next.setup.records[2]);
    const std::vector<double> variations = listValues(next.setup.records[3]);
    // The loop below indexes all four lists up to 39. A failed QCOMPARE returns from the test, so
    // a short list is reported here and never read past its end.
    for (const std::vector<double>* values : {&amounts, &counts, &inverts, &variations})
        QCOMPARE(values->size(), size_t(40));
    for (int k = 0; k < 40; ++k) {
        // The ends are taken as floats widened to double, since 0.8f is slightly above 0.8. The
        // slack of 5e-4 is half a unit in the third decimal, so a value rounded to three places
        // still passes.
        QVERIFY2(amounts[k] >= double(0.2f) - 5e-4 && amounts[k] <= double(0.8f) + 5e-4,
                 qPrintable(QString::number(amounts[k])));
        QVERIFY(counts[k] >= 0 && counts[k] <= 40 && std::trunc(counts[k]) == counts[k]);
        // Both parents have the box checked, so no frame may come out unchecked.
        QCOMPARE(inverts[k], 1.0);
        // Suggest's best frames are the two picks too.
        QVERIFY(variations[k] == 17 || variations[k] == 4242);
    }
    // The base rows came with a range; in the proposal every row, Variations too, has to hold a
    // list and stay active.
    for (const ControlRecord& record : next.setup.records) {
        QCOMPARE(record.popState, int32_t(List));
        QVERIFY(record.isActive());
    }
    // The proposal records where it came from: the manifest of the batch and the frame numbers of
    // its parents, here the two picks.
    QCOMPARE(next.setup.parents, (std::vector<ParentBatch>{{batch.manifest, {0, 1}}}));
}

// Two parents that agree in Amount and differ in Count: Amount moves by
// the floor's steps, Count by their spread.
void TestExplore::evolveStepsShrinkAsTheParentsAgree()
{
    const BatchSetup base = baseSetup();
    // Neither frame is picked, but both have 4 stars, so the tie makes both of them parents.
    const MarkedBatch batch = batchOf(base, {{"0.500", "4", "false", "1"}, {"0.500", "36", "false", "2"}},
                                      stars({{0, {PickFlag::None, 4}}, {1, {PickFlag::None, 4}}}));
    RandomSource random(5);
    NextBatchOptions options;
    // Two hundred frames keep the measured deviation steady enough for the thresholds below.
    options.frames = 200;
    options.evolve = true;
    options.floor = 0.01;
    const NextBatch next = proposeNextBatch(base, {batch}, options, random.generator());
    QVERIFY(!next.error);
    // Standard deviation over all the values, divided by the width of the control's limits, so
    // that Amount (0 to 1) and Count (0 to 40) can be compared with the same kind of fraction.
    const auto deviation = [](const std::vector<double>& values, double scale) {
        double mean = 0;
        for (const double v : values)
            mean += v;
        mean /= double(values.size());
        double sum = 0;
        for (const double v : values)
            sum += (v - mean) * (v - mean);
        return std::sqrt(sum / double(values.size())) / scale;
    };
    // The floor, 1 % of the limits 0 to 1; the parents' spread, 16 of 40.
    QVERIFY(deviation(listValues(next.setup.records[0]), 1.0) < 0.02);
    // Counts 4 and 36 have the mean 20 and lie 16 from it, which is 16 / 40 = 0.4. The threshold
    // of 0.3 leaves room for chance and for values held inside 0 to 40.
    QVERIFY(deviation(listValues(next.setup.records[1]), 40.0) > 0.3);
}

void TestExplore::proposalComesAgainFromItsSeed_data()
{
    QTest::addColumn<bool>("evolve");
    QTest::newRow("evolve") << true;
    QTest::newRow("suggest") << false;
}

void TestExplore::proposalComesAgainFromItsSeed()
{
    QFETCH(bool, evolve);
    const BatchSetup base = baseSetup();
    const MarkedBatch batch = batchOf(base, {{"0.700", "30", "true", "8"}, {"0.300", "5", "false", "9"}},
                                      stars({{0, {PickFlag::None, 3}}, {1, {PickFlag::None, 1}}}));
    NextBatchOptions options;
    options.evolve = evolve;
    // The RandomSource is made anew in each call. With one shared source the second proposal would
    // go on from where the first left off, and equal seeds would no longer mean equal draws.
    const auto propose = [&](uint32_t seed) {
        RandomSource random(seed);
        return proposeNextBatch(base, {batch}, options, random.generator()).setup;
    };
    // Whole setups are compared, so each record's list and the parents have to agree, not just the
    // frame count.
    QCOMPARE(propose(3), propose(3));
    QVERIFY(!(propose(3) == propose(4)));
}

void TestExplore::unrenderedAndIncompleteFramesAreLeftOut()
{
    const BatchSetup base = baseSetup();
    // Frame 0 is complete but unmarked, frame 1 has an empty text for Count, and frame 2 is
    // complete and has 5 stars but loses its image on the next line. Frame 0 alone is left, so a
    // mark is not needed to be an observation and does not make up for a missing image.
    MarkedBatch batch = batchOf(base,
                                {{"0.500", "4", "false", "1"}, {"0.600", "", "true", "2"}, {"0.700", "8", "true", "3"}},
                                stars({{2, {PickFlag::None, 5}}}));
    batch.frames[2].hasImage = false;
    const ExploreSpace space = exploreSpace(base.records);
    // Amount, Count and Invert each give a dimension. Variations gives none and is kept apart as a
    // record index, because its numbers are taken over from parents and not moved along a scale.
    QCOMPARE(space.dimensions.size(), size_t(3));
    QCOMPARE(space.variationRecord, std::optional<size_t>(3));
    const std::vector<Observation> seen = observations(space, base.records, {batch});
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].frame, 0);
    // Scaled by the control's limits, not the row's range.
    QCOMPARE(seen[0].point, (std::vector<double>{0.5, 0.1, 0.0}));
    QCOMPARE(seen[0].variation, std::optional<int32_t>(1));
}

// Stars that depend on the first coordinate alone: a short length scale
// there, a long one along the other, and the highest stars predicted where
// they were given.
void TestExplore::modelLearnsWhichRowsMatter()
{
    RandomSource random(1);
    std::vector<std::vector<double>> points;
    std::vector<double> given;
    for (int k = 0; k < 40; ++k) {
        const double x = unitDraw(random.generator());
        const double y = unitDraw(random.generator());
        points.push_back({x, y});
        // One star is lost for each full 0.08 between x and 0.3: x = 0.5 is 2.5 steps away,
        // floored to 2, which gives 3 stars. From 0.4 away the result is held at 0. y is drawn but
        // never enters the stars.
        given.push_back(std::max(0.0, 5.0 - std::floor(std::abs(x - 0.3) / 0.08)));
    }
    const PreferenceModel model(points, given);
    // A shorter length scale means that the prediction changes faster along that coordinate, so
    // the one that decides the stars must have the shorter.
    QVERIFY2(model.lengthScales()(0) < model.lengthScales()(1),
             qPrintable(QStringLiteral("%1 %2").arg(model.lengthScales()(0)).arg(model.lengthScales()(1))));
    Eigen::MatrixXd at(2, 2);
    // Eigen fills the matrix row by row, and each column is one point: the first row holds the two
    // x values, the second the two y values. The points are (0.3, 0.5), where the rule above gives
    // 5 stars, and (0.9, 0.5), where 7 steps away gives 0.
    at << 0.3, 0.9, 0.5, 0.5;
    Eigen::VectorXd mean;
    Eigen::VectorXd deviation;
    model.predict(at, mean, deviation);
    QVERIFY2(mean(0) > 3.5 && mean(1) < 1.5, qPrintable(QStringLiteral("%1 %2").arg(mean(0)).arg(mean(1))));
}

// The frames of one batch are not one frame ten times.
void TestExplore::suggestSpreadsItsFrames()
{
    const BatchSetup base = baseSetup();
    const MarkedBatch batch = batchOf(base, {{"0.500", "20", "true", "1"}, {"0.250", "2", "false", "2"}},
                                      stars({{0, {PickFlag::None, 4}}, {1, {PickFlag::None, 1}}}));
    const ExploreSpace space = exploreSpace(base.records);
    RandomSource random(2);
    // Calls suggestProposal itself rather than proposeNextBatch, to compare the points in the
    // space's coordinates and not the texts written from them.
    const Proposal proposal = suggestProposal(space, observations(space, base.records, {batch}), 10,
                                              random.generator());
    QCOMPARE(proposal.points.size(), size_t(10));
    for (size_t a = 0; a < proposal.points.size(); ++a) {
        // Compares each of the 45 pairs once. Two points pass as soon as one coordinate differs.
        for (size_t b = a + 1; b < proposal.points.size(); ++b)
            QVERIFY(proposal.points[a] != proposal.points[b]);
    }
}

void TestExplore::nothingToProposeIsSaid_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no row to move") << "variations only"
                                    << "The batch varies no Slider, IntSlider, Angle or Checkbox row: there is nothing "
                                       "to propose.";
    QTest::newRow("no frame with every value") << "no frames"
                                               << "No frame of the batch has a value for each of its varied rows.";
    QTest::newRow("Evolve without a mark") << "unmarked"
                                           << "Evolve needs parents: pick frames, or give them stars, first.";
}

void TestExplore::nothingToProposeIsSaid()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    BatchSetup base = baseSetup();
    // With Variations as the one row the space has no dimension to move in, whatever the frames
    // hold.
    if (kind == "variations only")
        base.records = {row(Variation, "Variations", 1, 30000)};
    // "no frames" gives an empty batch; the other two kinds get one frame without a mark. That
    // frame counts 0 stars, so in the "unmarked" case Evolve finds no parent.
    const MarkedBatch batch = batchOf(
        base, kind == "no frames" ? std::vector<QStringList>{} : std::vector<QStringList>{{"0.5", "3", "true", "1"}},
        {});
    NextBatchOptions options;
    // Evolve is on for all three kinds, since the message about parents belongs to Evolve.
    options.evolve = true;
    RandomSource random(1);
    const NextBatch next = proposeNextBatch(base, {batch}, options, random.generator());
    // Must come before the message is read: the check returns from the test when there is no error
    // to look into.
    QVERIFY(next.error);
    QCOMPARE(next.error->message, message);
}

// An earlier batch that varied its rows in another order, or one row
// fewer: each value is read from the column of its own row.
void TestExplore::rowsFoundByIdInAnotherBatch()
{
    const BatchSetup base = baseSetup();
    MarkedBatch earlier = batchOf(base, {{"true", "0.500", "1"}}, {});
    // The columns of the earlier batch are Invert, Amount, Variations, in the order of the frame's
    // three texts.
    earlier.records = {base.records[2], base.records[0], base.records[3]};
    // Count is put in front as an inactive row. It takes a place among the records but has no
    // column, so Amount is record 2 and column 1; a lookup that used the record's index would read
    // the variation number as Amount.
    earlier.records.insert(earlier.records.begin(), base.records[1]);
    earlier.records.front().active = 0;
    QCOMPARE(manifestColumn(earlier.records, base.records[0]), std::optional<qsizetype>(1));
    QCOMPARE(manifestColumn(earlier.records, base.records[1]), std::nullopt);
    // Count is not in the earlier batch: its frame is no observation.
    const ExploreSpace space = exploreSpace(base.records);
    QVERIFY(observations(space, base.records, {earlier}).empty());
    BatchSetup withoutCount = base;
    withoutCount.records[1].active = 0;
    const ExploreSpace two = exploreSpace(withoutCount.records);
    const std::vector<Observation> seen = observations(two, withoutCount.records, {earlier});
    QCOMPARE(seen.size(), size_t(1));
    // The point follows the rows of the current setup, Amount and then Invert, although the
    // earlier batch has them the other way round.
    QCOMPARE(seen[0].point, (std::vector<double>{0.5, 1.0}));
    QCOMPARE(seen[0].variation, std::optional<int32_t>(1));
}

namespace {

// Forty frames over Amount, Count and Invert, spread without pattern; the
// stars rise to 5 at Count 20 and fall 1 every 4 on either side, whatever
// Amount and Invert are (a reject for none). The first `marked` frames
// have their marks, or with `flat` all 3 stars.
MarkedBatch dependsOnCount(const BatchSetup& base, int marked, bool flat)
{
    std::vector<QStringList> frames;
    FrameMarks marks;
    for (int k = 0; k < 40; ++k) {
        // The fractional part of k * 0.618 jumps about between 0 and 1, so Amount covers 0.2 to
        // 0.8 without rising along with the frame number.
        const double amount = 0.2 + 0.6 * std::fmod(k * 0.618, 1.0);
        // 7 and 41 have no common factor, so the forty frames get forty different counts from 0 to
        // 40.
        const int count = (k * 7) % 41;
        frames.push_back({QString::number(amount, 'f', 3), QString::number(count), k % 2 ? "true" : "false",
                          QString::number(k + 1)});
        // The division is in whole numbers: counts 17 to 23 all give 5 stars, count 3 gives 5 - 17
        // / 4 = 1, and count 0 gives 0.
        const int stars = flat ? 3 : std::max(0, 5 - std::abs(count - 20) / 4);
        // A frame with no stars is entered as a reject, because a mark without flag or stars
        // counts as no mark. Frames from `marked` on stay in the batch without an entry.
        if (k < marked)
            marks.insert(k, stars == 0 ? FrameMark{PickFlag::Rejected, 0} : FrameMark{PickFlag::None, stars});
    }
    return batchOf(base, frames, marks);
}

}  // namespace

void TestExplore::modelBarsWhatTheStarsDependOn_data()
{
    QTest::addColumn<int>("marked");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("amountVaried");
    QTest::addColumn<bool>("model");
    QTest::newRow("every frame marked") << 40 << false << true << true;
    QTest::newRow("Amount not varied: Count is the first column") << 40 << false << false << true;
    // This row and the next sit on either side of the limit: exactly kDependenceLeastMarks marks
    // give a model, one fewer gives none.
    QTest::newRow("just enough marks") << int(kDependenceLeastMarks) << false << true << true;
    QTest::newRow("one mark too few") << int(kDependenceLeastMarks) - 1 << false << true << false;
    // With 3 stars everywhere there is no difference for a row to explain, so no bars are expected
    // however many marks there are.
    QTest::newRow("every frame the same stars") << 40 << true << true << false;
}

void TestExplore::modelBarsWhatTheStarsDependOn()
{
    QFETCH(int, marked);
    QFETCH(bool, flat);
    QFETCH(bool, amountVaried);
    QFETCH(bool, model);
    BatchSetup base = baseSetup();
    MarkedBatch batch = dependsOnCount(base, marked, flat);
    // The row and its column have to go together: Amount is made inactive in both sets of records,
    // and its text, the first, is removed from each frame. If the text stayed, Count would be read
    // from Amount's values.
    if (!amountVaried) {
        base.records[0].active = 0;
        batch.records = base.records;
        for (ManifestFrame& frame : batch.frames)
            frame.values.removeFirst();
    }
    const std::optional<std::vector<RowDependence>> bars = modelDependence(base.records, batch);
    QCOMPARE(bars.has_value(), model);
    // The cases without a model end here, before the empty optional would be read.
    if (!model)
        return;
    // A bar for each row the model works in, Variations none.
    std::vector<size_t> records;
    std::vector<qsizetype> columns;
    for (const RowDependence& bar : *bars) {
        records.push_back(bar.record);
        columns.push_back(bar.column);
    }
    // A bar's record is an index into all the records, its column a place among the varied ones.
    // Without Amount they part: Count is record 1 but column 0.
    QCOMPARE(records, amountVaried ? std::vector<size_t>({0, 1, 2}) : std::vector<size_t>({1, 2}));
    QCOMPARE(columns, amountVaried ? std::vector<qsizetype>({0, 1, 2}) : std::vector<qsizetype>({0, 1}));
    QString amounts;
    for (const RowDependence& bar : *bars)
        amounts += QStringLiteral("%1 ").arg(bar.amount);
    for (const RowDependence& bar : *bars) {
        // Count's bar is compared with 1 exactly, so the bars have to be scaled by the largest of
        // them; the other rows have to stay above 0 and below 1.
        QVERIFY2(bar.amount > 0 && bar.amount <= 1, qPrintable(amounts));
        if (bar.record == 1)
            QVERIFY2(bar.amount == 1, qPrintable(amounts));
        else
            QVERIFY2(bar.amount < 1, qPrintable(amounts));
    }
}

// Stars that follow Count closely and Amount a little, and Invert not at
// all: the bars rank the three rows so, Count's at 1.
void TestExplore::modelBarsRankTheRows()
{
    const BatchSetup base = baseSetup();
    std::vector<QStringList> frames;
    FrameMarks marks;
    for (int k = 0; k < 80; ++k) {
        // Amount and Count step by different fractions, so neither follows the other and their
        // effects can be told apart.
        const double amount = std::fmod(k * 0.618034, 1.0);
        const int count = int(std::fmod(k * 0.754878, 1.0) * 40);
        frames.push_back({QString::number(amount, 'f', 3), QString::number(count), k % 3 ? "true" : "false",
                          QString::number(k + 1)});
        // Count can take off up to 5 stars (count 0: 20 / 4), while Amount moves the result by at
        // most 0.75 either way. Count 20 with Amount 0.5 gives 4.5, which lround turns into 5. The
        // clamp to 1 keeps every frame marked.
        const double stars = 4.5 - std::abs(count - 20) / 4.0 + 1.5 * (amount - 0.5);
        marks.insert(k, FrameMark{PickFlag::None, std::clamp(int(std::lround(stars)), 1, 5)});
    }
    const std::optional<std::vector<RowDependence>> bars = modelDependence(base.records, batchOf(base, frames, marks));
    QVERIFY(bars);
    // The map is sorted by record, so the check of its keys holds whatever order the bars come in.
    QMap<size_t, double> amount;
    QString shown;
    for (const RowDependence& bar : *bars) {
        amount.insert(bar.record, bar.amount);
        shown += QStringLiteral("%1: %2 ").arg(bar.record).arg(bar.amount);
    }
    QCOMPARE(amount.keys(), (QList<size_t>{0, 1, 2}));
    QVERIFY2(amount[1] == 1 && amount[0] < 1 && amount[2] < amount[0], qPrintable(shown));
}

// A batch of a thousand frames: the fit takes its marked frames, a reject
// among them and a frame without a mark not, at most its share of them
// spread over the batch, in frame order.
void TestExplore::modelFitsAtMostItsFramesMarkedFirst()
{
    std::vector<Observation> seen(1000);
    FrameMarks marks;
    for (int32_t k = 0; k < 1000; ++k) {
        seen[size_t(k)].frame = k;
        // Marks the twenty frames 7, 57, 107 and so on up to 957, by turns a reject and 2 stars.
        if (k % 50 == 7)
            marks.insert(k, k % 100 == 7 ? FrameMark{PickFlag::Rejected, 0} : FrameMark{PickFlag::None, 2});
    }
    // The entry is there but has neither flag nor stars, so frame 8 must not be taken for a marked
    // one.
    marks.insert(8, FrameMark{PickFlag::None, 0});  // a mark taken back
    const auto framesOf = [](const std::vector<Observation>& fitted) {
        std::vector<int32_t> frames;
        for (const Observation& observation : fitted)
            frames.push_back(observation.frame);
        return frames;
    };
    std::vector<int32_t> expected;
    for (int32_t k = 7; k < 1000; k += 50)
        expected.push_back(k);
    // Twenty marked frames are below the share, so all are taken, rejects included, and the places
    // left are not filled with unmarked frames.
    QCOMPARE(framesOf(dependenceFrames(seen, marks)), expected);

    // More marked frames than the share: every other one of 600, from the first.
    marks.clear();
    // Marks 200 to 799 are 600 frames, twice the share, so a step of 2 from frame 200 gives
    // exactly 300, the last being 798.
    for (int32_t k = 200; k < 800; ++k)
        marks.insert(k, FrameMark{PickFlag::None, 1});
    // The step of 2 below follows from this constant. If the share changes, the build stops here
    // instead of the comparison failing for a reason hard to see.
    static_assert(kDependenceMostFrames == 300);
    expected.clear();
    for (int32_t k = 200; k < 800; k += 2)
        expected.push_back(k);
    QCOMPARE(framesOf(dependenceFrames(seen, marks)), expected);
}

// Makes a main with a QCoreApplication and no GUI. The moc file has to be included because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestExplore)
#include "test_explore.moc"
