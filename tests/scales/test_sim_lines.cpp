// voren-sim's balance lines, every model, read by the dialog's own parsers:
// the weight, the steadiness, negative and overload readings come out as the
// dialog shows them for a real balance.
#include "scalerig.h"

#include "balancelines.h"
#include "scales/balanceparsers.h"

#include <gtest/gtest.h>

using namespace scales;

namespace {

// Models 3, 5 and 8 are treated as sending no steadiness mark: for them the test expects every
// reading to show as stable, whether the line was made steady or not.
bool hasSteadinessFlag(int model) { return model != 3 && model != 5 && model != 8; }
// Only models 2, 9, 10 and 11 are expected to show kNegativeText for a negative weight. Every
// other model must read a negative weight back as a number, such as -3.25.
bool reportsNegative(int model) { return model == 2 || model == 9 || model == 10 || model == 11; }

// Appends the line to whatever the rig still holds and ticks until pending is empty. The loop
// relies on tick taking bytes from pending. One further tick then runs on the empty buffer.
void feedLine(ScaleRig &rig, const QByteArray &line)
{
    rig.pending += line;
    while (!rig.pending.isEmpty())
        rig.tick();
    rig.tick();
}

} // namespace

TEST(SimulatedBalanceLines, EveryModelReadsBackWeightSteadinessAndSign)
{
    // Thirteen models, four weights and two steadiness states make 104 runs. Each run builds a
    // fresh rig, so no reading carries over from the one before.
    for (int model = 0; model <= 12; ++model) {
        for (double grams : {0.0, 12.345, 250.5, -3.25}) {
            for (bool steady : {true, false}) {
                ScaleRig rig(model, false);
                // The third field is false here; the overload test sets it to true.
                const QByteArray line = balancelines::line(model, {grams, steady, false});
                feedLine(rig, line);
                // Names the model and the raw line, so a failure shows exactly what the parser was
                // given.
                const std::string what = "model " + std::to_string(model) + " [" + line.toStdString() + "]";
                EXPECT_EQ(rig.t.view().stable, steady || !hasSteadinessFlag(model)) << what;
                // A negative weight on a model that reports it must show the negative text and
                // give no acceptable weight. The continue skips the numeric comparison.
                if (grams < 0 && reportsNegative(model)) {
                    EXPECT_EQ(rig.currw(), QString::fromUtf8(kNegativeText)) << what;
                    EXPECT_FALSE(rig.t.acceptableWeight()) << what;
                    continue;
                }
                const auto w = rig.t.acceptableWeight();
                ASSERT_TRUE(w) << what << " shows " << rig.currw().toStdString();
                // The 0.006 tolerance admits two-decimal readings on models 3 and 12: 12.345 read
                // as 12.34 or 12.35 is off by 0.005. The other models must match exactly.
                EXPECT_NEAR(*w, grams, model == 3 || model == 12 ? 0.006 : 1e-9) << what;
            }
        }
    }
}

TEST(SimulatedBalanceLines, OverloadIsNeverAcceptable)
{
    // A normal 100 g reading must be acceptable first, so a failure after the overloaded line is
    // caused by the overload alone.
    for (int model = 0; model <= 12; ++model) {
        ScaleRig rig(model, true);
        feedLine(rig, balancelines::line(model, {100.0, true, false}));
        ASSERT_TRUE(rig.t.acceptableWeight()) << model;
        feedLine(rig, balancelines::line(model, {100.0, true, true}));
        if (model == 12) { // OHAUS 5202 keeps the last reading for 5 s, then shows the error
            EXPECT_TRUE(rig.t.acceptableWeight());
            rig.waitMs(5000);
            // After the wait, a new overloaded line is fed so the rig has a reading to replace the
            // one it kept.
            feedLine(rig, balancelines::line(model, {100.0, true, true}));
            EXPECT_EQ(rig.currw(), QString::fromUtf8(kConvertError));
        }
        EXPECT_FALSE(rig.t.acceptableWeight()) << model << " " << rig.currw().toStdString();
        // Models 7 and 3 put their message in labeldiff. An empty expected text means every other
        // model is checked through currw for kConvertError.
        const QString expected = model == 7   ? QString::fromUtf8(kOverloadText)
                                 : model == 3 ? QString::fromUtf8(kConvertError)
                                              : QString();
        if (!expected.isEmpty()) {
            EXPECT_EQ(rig.labeldiff(), expected) << model;
        } else {
            EXPECT_EQ(rig.currw(), QString::fromUtf8(kConvertError)) << model;
        }
    }
}
