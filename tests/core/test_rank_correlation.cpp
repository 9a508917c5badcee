// The rank correlation the gallery's plot bars: shared ranks for equal
// values, known correlations, and none where nothing rises or falls.

#include "core/explore/rank_correlation.h"

#include <QTest>
#include <cmath>

using Values = std::vector<double>;
// Lets whole value lists be cells of the correlation table.
Q_DECLARE_METATYPE(Values)

class TestRankCorrelation : public QObject {
    Q_OBJECT
private slots:
    void equalValuesShareTheirRanks();
    void correlation_data();
    void correlation();
};

void TestRankCorrelation::equalValuesShareTheirRanks()
{
    // Sorted, the two 3s take places 3 and 4, so both get the mean, 3.5.
    QCOMPARE(ranks({3, 1, 3, 2}), Values({3.5, 1, 3.5, 2}));
    // Places 1, 2 and 3 shared by three equal values: their mean is 2.
    QCOMPARE(ranks({5, 5, 5}), Values({2, 2, 2}));
    QCOMPARE(ranks({}), Values());
}

void TestRankCorrelation::correlation_data()
{
    QTest::addColumn<Values>("a");
    QTest::addColumn<Values>("b");
    QTest::addColumn<bool>("defined");
    QTest::addColumn<double>("expected");
    QTest::newRow("rising together") << Values{1, 2, 3} << Values{10, 20, 30} << true << 1.0;
    QTest::newRow("one falls as the other rises") << Values{1, 2, 3} << Values{30, 20, 10} << true << -1.0;
    // The cubes do not lie on a line, so a correlation of the values themselves would stay below
    // 1; ranks 1 to 4 on both sides give exactly 1.
    QTest::newRow("any rising shape") << Values{1, 2, 3, 4} << Values{1, 8, 27, 64} << true << 1.0;
    // Σd² = 14 over six: 1 − 6·14 / (6·35).
    QTest::newRow("ranks 3 1 2 6 5 4") << Values{3, 1, 2, 6, 5, 4} << Values{1, 2, 3, 4, 5, 6} << true << 0.6;
    // Ranks 1.5 1.5 3.5 3.5 against 1 to 4: 4 / √(5 · 4).
    QTest::newRow("ties") << Values{1, 2, 3, 4} << Values{1, 1, 2, 2} << true << 4 / std::sqrt(20.0);
    // The zeros share rank 2.5 and the ones 5.5, placed alike at both ends, so the products
    // cancel. That is a real 0, unlike the undefined rows below.
    QTest::newRow("as often high at either end") << Values{1, 0, 0, 0, 0, 1} << Values{0, 1, 2, 3, 4, 5} << true << 0.0;
    // Equal ranks have no spread, which would put a 0 under the fraction.
    QTest::newRow("one value throughout") << Values{2, 2, 2} << Values{1, 2, 3} << false << 0.0;
    QTest::newRow("a single frame") << Values{1} << Values{4} << false << 0.0;
    QTest::newRow("lengths apart") << Values{1, 2, 3} << Values{1, 2} << false << 0.0;
}

void TestRankCorrelation::correlation()
{
    QFETCH(Values, a);
    QFETCH(Values, b);
    QFETCH(bool, defined);
    QFETCH(double, expected);
    const std::optional<double> found = rankCorrelation(a, b);
    QCOMPARE(found.has_value(), defined);
    // The expected 0.0 of an undefined row is filler, and an empty optional must not be
    // dereferenced.
    if (defined)
        QVERIFY2(std::abs(*found - expected) < 1e-12, qPrintable(QString::number(*found, 'g', 17)));
}

QTEST_GUILESS_MAIN(TestRankCorrelation)
#include "test_rank_correlation.moc"
