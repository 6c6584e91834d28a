// The once-a-second tick: countdown, blinking, beeps, time in stage 7.
#include "fakes.h"
#include "model/analysis.h"
#include "model/tick.h"

#include <gtest/gtest.h>

namespace {

struct TickFixture : testing::Test {
    FakeHost host;
    HostScope scope{&host};
    FakeCell cell;
    TAnalysis a;

    void SetUp() override
    {
        a.containerCell = &cell;
        cell.analysis = &a;
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            model::containerTimerCheck(&cell);
    }
};

} // namespace

// Sixty one-second ticks bring the countdown exactly to 0 without ending the stage. The next tick
// finds the time already up, so it starts blinking, rings once and enables the step button.
TEST_F(TickFixture, countsDownToZeroThenBlinksAndLetsTheStageEnd)
{
    a.preDryTime = 1;
    a.changeStatus(2);
    // Zeroed after changeStatus so that only the repaints made by the ticks are counted: one per
    // tick.
    cell.repaints = 0;
    ticks(60);
    EXPECT_EQ(a.remainTime, 0);
    EXPECT_FALSE(cell.sparkling);
    EXPECT_FALSE(a.letStopProcess);
    EXPECT_EQ(host.rings, 0);
    EXPECT_EQ(cell.repaints, 60);

    ticks(1);
    EXPECT_TRUE(cell.sparkling);
    EXPECT_TRUE(cell.sparklingStatus);
    EXPECT_TRUE(a.letStopProcess);
    EXPECT_EQ(host.rings, 1);
    EXPECT_EQ(host.stepButtons, 1);
    ticks(1);
    EXPECT_FALSE(cell.sparklingStatus); // blink phase alternates
    EXPECT_TRUE(cell.sparkling);
}

TEST_F(TickFixture, beepsSixtyTimesAfterPreDryingAndFiveAfterCoolingOrDrying)
{
    struct Row {
        int status, beeps;
    } rows[] = {{2, 60}, {4, 5}, {6, 5}};
    for (const Row &r : rows) {
        host.rings = 0;
        // With zero durations the first tick already finds the time up. A hundred ticks outlast
        // the longest beep run, so longBeep must end at 0.
        a.preDryTime = a.CoolTime = a.DryTime = 0;
        a.changeStatus(r.status);
        ticks(100);
        EXPECT_EQ(host.rings, r.beeps) << r.status;
        EXPECT_EQ(a.longBeep, 0);
        EXPECT_TRUE(a.letStopProcess);
    }
}

TEST_F(TickFixture, stagesWithoutAnEndingNeitherBlinkNorBeep)
{
    // Statuses 1, 3 and 5 have no ending, so even a zero remainTime must not blink, ring or let
    // the stage stop.
    for (int status : {1, 3, 5}) {
        a.changeStatus(status);
        a.remainTime = 0;
        ticks(3);
        EXPECT_FALSE(cell.sparkling) << status;
        EXPECT_FALSE(a.letStopProcess);
        EXPECT_EQ(host.rings, 0);
    }
}

TEST_F(TickFixture, stageSevenCountsElapsedTimeUpWhileItsCoolingCountsDown)
{
    cell.cool = true;
    a.changeStatus(7);
    ticks(5);
    EXPECT_EQ(cell.elapsedTime, 5000);
    // Each tick adds 1000 ms to elapsedTime while remainTime counts down from 20 minutes: 1200000
    // − 5000.
    EXPECT_EQ(a.remainTime, 20 * 60 * 1000 - 5000);
    EXPECT_FALSE(cell.sparkling);
    a.remainTime = 0;
    ticks(2);
    EXPECT_EQ(cell.elapsedTime, 7000);
    EXPECT_FALSE(cell.sparkling); // stage 7 never blinks
    EXPECT_EQ(host.rings, 0);
}

TEST_F(TickFixture, aFreeCellIsLeftAlone)
{
    cell.analysis = nullptr;
    ticks(3);
    EXPECT_EQ(cell.repaints, 0);
    EXPECT_EQ(cell.elapsedTime, 0);
    // A null cell must be passed over without a crash.
    model::containerTimerCheck(nullptr);
}

TEST_F(TickFixture, worksWithoutAHost)
{
    model::setAnalysisHost(nullptr);
    a.changeStatus(2);
    ticks(2);
    // Status 2 starts a run of 60 beeps, and 60 − 2 = 58 shows that both ticks counted a beep even
    // with no host to ring.
    EXPECT_TRUE(a.letStopProcess);
    EXPECT_EQ(a.longBeep, 58);
}
