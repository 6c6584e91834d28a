// A unit-timer preset must reach the unit and stay the program's value for
// its column whenever it is made: right after the link started, before the
// unit answered the start-up reads of its durations, and across a restart of
// the link (which runs those start-up steps again).
#include "support/simprocess.h"
#include "ui_main/mainfixture.h"

#include "db/settings.h"
#include "link/comengine.h"

#include <QTest>

namespace {

constexpr int kWaitMs = 8000;

struct PresetAtStart : MainFixture {
    SimProcess sim;
    std::unique_ptr<Tcomengine> engine;
    int durationsRead = 0;

    void SetUp() override
    {
        ASSERT_TRUE(sim.started());
        MainFixture::SetUp();
        settings::setsettings(QStringLiteral("com"), sim.linkPath());
        engine = std::make_unique<Tcomengine>(w.get());
        engine->syncreadtime = [this] { ++durationsRead; };
    }
    void TearDown() override
    {
        engine.reset();
        MainFixture::TearDown();
    }
};

} // namespace

// Settles the link and checks that the unit and the shared value hold the preset.
#define EXPECT_PRESET_KEPT()                                                                                   \
    do {                                                                                                       \
        ASSERT_TRUE(QTest::qWaitFor(                                                                           \
            [&] { return durationsRead >= 4 && comlink::zaprostimewrite[2].count.load() == 0; }, kWaitMs))     \
            << durationsRead;                                                                                  \
        (void)QTest::qWaitFor([&] { return sim.timerDuration(2) == 40 * 60; }, 1000);                               \
        EXPECT_EQ(sim.timerDuration(2), 40 * 60) << "the unit kept its old duration";                                \
        EXPECT_EQ(comlink::timeset[1].load(), 40 * 60) << "the read-back replaced the preset";                 \
    } while (false)

TEST_F(PresetAtStart, PresetMadeAtOnceAfterTheLinkStartedReachesTheUnit)
{
    TAnalysis *a = load(5, 5); // drying of 40 minutes in column 2
    engine->start();
    w->writetimecell(w->cell(5), a->DryTime);
    EXPECT_PRESET_KEPT();
}

TEST_F(PresetAtStart, PresetMadeAsThePortOpensIsKeptAcrossLaterPresets)
{
    // The port-opened handler runs on the window's thread before the first
    // read of the durations is sent: a preset made there is the earliest one
    // the operator can make on an open port.
    TAnalysis *a = load(5, 5);
    engine->syncpotok = [&] { w->writetimecell(w->cell(5), a->DryTime); };
    engine->start();
    EXPECT_PRESET_KEPT();

    // A later preset of another column sends every column's duration again;
    // column 2 must still get its own.
    load(8, 5);
    w->writetimecell(w->cell(8), 30);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return comlink::zaprostimewrite[3].count.load() == 0 && sim.timerDuration(3) == 30 * 60; }, kWaitMs));
    EXPECT_EQ(sim.timerDuration(2), 40 * 60) << "column 2 was sent a stale duration";
}

TEST_F(PresetAtStart, PresetSurvivesARestartOfTheLink)
{
    // The port settings change (restart) while a sample waits for its column's
    // timer; a later preset of another column must not send the first one an
    // old duration.
    TAnalysis *a = load(5, 5);
    engine->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return durationsRead >= 4; }, kWaitMs));
    w->writetimecell(w->cell(5), a->DryTime);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return comlink::zaprostimewrite[2].count.load() == 0 && sim.timerDuration(2) == 40 * 60; }, kWaitMs));

    engine->restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return durationsRead >= 8; }, kWaitMs)) << durationsRead;
    EXPECT_EQ(comlink::timeset[1].load(), 40 * 60);
    load(8, 5);
    w->writetimecell(w->cell(8), 30);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return comlink::zaprostimewrite[3].count.load() == 0 && sim.timerDuration(3) == 30 * 60; }, kWaitMs));
    EXPECT_EQ(sim.timerDuration(2), 40 * 60) << "column 2 was sent a stale duration";
}
