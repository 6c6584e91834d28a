// Bottle weights, rounding and the moisture formula of all four method variants.
#include "support/methodvariant.h"
#include "model/analysis.h"
#include "model/rounding.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct Weights {
    float ves, full, after;
};

TAnalysis withVariant(int variant)
{
    TAnalysis a;
    setVariant(a, variant);
    return a;
}

void setBottle(TAnalysis &a, int k, Weights w)
{
    a.buksa[k].ves = w.ves;
    a.buksa[k].vesFullDo = w.full;
    a.buksa[k].vesFullPosle = w.after;
}

} // namespace

TEST(Bottle, sampleWeightIsRoundedDifferenceOrZeroWhenAWeightIsMissing)
{
    struct Row {
        float ves, full;
        double expected;
    } rows[] = {
        {12.5f, 17.25f, 4.75},
        {0.0f, 17.25f, 0.0},
        {12.5f, 0.0f, 0.0},
        {10.0f, 14.49f, 4.49},      // 14.49f is 14.4899997...: four decimals make it exact
        {10.1234f, 15.5678f, 5.4444},
    };
    for (const Row &r : rows) {
        TBuksa b;
        b.ves = r.ves;
        b.vesFullDo = r.full;
        b.vesFullPosle = r.full;
        EXPECT_DOUBLE_EQ(b.CalcVesDo(), r.expected) << r.ves << " " << r.full;
        EXPECT_DOUBLE_EQ(b.CalcVesPosle(), r.expected) << r.ves << " " << r.full;
    }
}

TEST(Rounding, halvesGoToTheEvenNeighbour)
{
    EXPECT_DOUBLE_EQ(model::roundTo(2.5L, 0), 2.0);
    EXPECT_DOUBLE_EQ(model::roundTo(3.5L, 0), 4.0);
    EXPECT_DOUBLE_EQ(model::roundTo(0.125L, 2), 0.12);
    EXPECT_DOUBLE_EQ(model::roundTo(0.375L, 2), 0.38);
    EXPECT_DOUBLE_EQ(model::roundTo(-0.125L, 2), -0.12);
    EXPECT_DOUBLE_EQ(model::roundTo(4.56789L, 4), 4.5679);
}

// The moisture of each variant from the bottles' weights: W1 and W2 the two
// portions, the result their mean, dW their difference. Variants 1 and 2 use
// bottles 1 and 2 alone; 3 combines the pre-drying (1, 2) and drying (3, 4) of
// each portion; 4 uses the one pre-dried bottle 1 for both portions (bottle 2
// plays no part).
TEST(Moisture, ofEachVariant)
{
    struct Row {
        const char *what;
        int variant;
        Weights b1, b2, b3, b4;
        double w1, w2, result, dW;
    } rows[] = {
        // D1 5, P1 4.5; D2 5, P2 4.49 (14.49f is 14.4899997...)
        {"each portion alone", 1, {10, 15, 14.5f}, {10, 15, 14.49f}, {}, {}, 10.0, 10.2, 10.1, 0.2},
        {"each portion alone", 2, {10, 15, 14.5f}, {10, 15, 14.49f}, {}, {}, 10.0, 10.2, 10.1, 0.2},
        // D1 5, P1 4.5; D2 5, P2 4.6; D3 4, P3 3.8; D4 4, P4 3.9
        {"pre-drying and drying of each portion", 3, {10, 15, 14.5f}, {10, 15, 14.6f}, {20, 24, 23.8f},
         {20, 24, 23.9f}, 14.5, 10.3, 12.4, 4.2},
        // D1 5, P1 4.5; D3 4, P3 3.8; D4 5, P4 4
        {"one pre-dried bottle for both portions", 4, {10, 15, 14.5f}, {1, 9, 2}, {20, 24, 23.8f}, {20, 25, 24},
         14.5, 28.0, 21.25, 13.5},
        {"bottle 2 empty in variant 4", 4, {10, 15, 14.5f}, {0, 0, 0}, {20, 24, 23.8f}, {20, 25, 24}, 14.5, 28.0,
         21.25, 13.5},
        // a portion dried to nothing is a hundred per cent
        {"bottle 1 lost its whole sample", 1, {10, 15, 10}, {10, 15, 14.5f}, {}, {}, 100, 10, 55, 90},
        {"bottle 2 lost its whole sample", 2, {10, 15, 14.5f}, {10, 15, 10}, {}, {}, 10, 100, 55, 90},
        {"pre-dried bottle 1 empty after pre-drying", 3, {10, 15, 10}, {10, 15, 14.5f}, {20, 24, 23.8f},
         {20, 24, 23.8f}, 100, 14.5, 57.25, 85.5},
        {"final drying of bottle 4 empties it", 4, {10, 15, 14.5f}, {}, {20, 24, 23.8f}, {20, 25, 20}, 14.5, 100,
         57.25, 85.5},
        // equal weights before drying: no sample, a division by zero, 0
        {"no sample in bottle 1", 1, {10, 10, 10}, {10, 15, 14.5f}, {}, {}, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "variant " << r.variant << ": " << r.what);
        TAnalysis a = withVariant(r.variant);
        ASSERT_EQ(a.metodika(), r.variant);
        setBottle(a, 1, r.b1);
        setBottle(a, 2, r.b2);
        setBottle(a, 3, r.b3);
        setBottle(a, 4, r.b4);
        EXPECT_DOUBLE_EQ(a.Wlaznost(), r.result);
        EXPECT_NEAR(a.W1, r.w1, 1e-9);
        EXPECT_NEAR(a.W2, r.w2, 1e-9);
        EXPECT_DOUBLE_EQ(a.dW, r.dW);
    }
}

TEST(Moisture, aMissingWeightGivesZeroEverywhere)
{
    struct Row {
        int variant;
        int bottle;
    } rows[] = {{1, 1}, {1, 2}, {2, 2}, {3, 1}, {3, 4}, {4, 1}, {4, 3}};
    for (const Row &r : rows) {
        TAnalysis a = withVariant(r.variant);
        for (int k = 1; k <= 4; ++k)
            setBottle(a, k, {10, 15, 14.5f});
        a.buksa[r.bottle].vesFullPosle = 0;
        EXPECT_DOUBLE_EQ(a.Wlaznost(), 0.0) << r.variant << "/" << r.bottle;
        EXPECT_EQ(a.W1, 0.0);
        EXPECT_EQ(a.W2, 0.0);
        EXPECT_EQ(a.dW, 0.0);
    }
    TAnalysis empty;
    EXPECT_DOUBLE_EQ(empty.Wlaznost(), 0.0);
}

TEST(Analysis, hoursAndMinutesAndVariants)
{
    EXPECT_EQ(TAnalysis::h_min(125), 2);
    EXPECT_EQ(TAnalysis::m_min(125), 5);
    EXPECT_EQ(TAnalysis::h_min(59), 0);
    struct Row {
        int vl17, metod, variant;
    } rows[] = {{0, 0, 1}, {0, 3, 2}, {1, 0, 3}, {1, 1, 4}, {2, 0, 3}};
    for (const Row &r : rows) {
        TAnalysis a;
        a.vl17 = r.vl17;
        a.metod = r.metod;
        EXPECT_EQ(a.metodika(), r.variant) << r.vl17 << "/" << r.metod;
    }
    TAnalysis fresh;
    EXPECT_EQ(fresh.Status, 0);
    EXPECT_EQ(fresh.t105, -1);
    EXPECT_EQ(fresh.curColor, stage::kWhite);
}
