// The main screen against the simulated installation: the real link worker
// on voren-sim's pseudo-terminal reports the unit's column timers and the
// controllers' readings, and the screen starts and ends a drying with them.
#include "mainfixture.h"
#include "support/simprocess.h"

#include "db/settings.h"
#include "link/comengine.h"

#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QToolButton>

namespace {

constexpr int kWaitMs = 8000;

struct MainOnSim : MainFixture {
    SimProcess sim;
    std::unique_ptr<Tcomengine> engine;
    int durationsRead = 0; // the unit's answers to the start-up reads of its timer durations

    void SetUp() override
    {
        ASSERT_TRUE(sim.started());
        settings::setsettings(QStringLiteral("com"), sim.linkPath());
        settings::setsettings(QStringLiteral("usedtemp"), QStringLiteral("true"));
        MainFixture::SetUp();
        show();
        w->setTimersRunning(true); // the real 100 ms and 1000 ms timers
        engine = std::make_unique<Tcomengine>(w.get());
        engine->syncreadtime = [this] { ++durationsRead; };
        engine->start();
    }
    void TearDown() override
    {
        engine.reset();
        MainFixture::TearDown();
    }
};

} // namespace

TEST_F(MainOnSim, theUnitsColumnTimerStartsAndEndsTheDrying)
{
    ASSERT_TRUE(w->usedtemp);
    // The link reads the unit's timer durations back at start; a preset made
    // before those answers arrive would be overwritten by them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return durationsRead >= 4 && w->shownTimer[1] == 0xFFFF; }, kWaitMs))
        << durationsRead;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ВОРЕН"));
    TAnalysis *a = load(5, 5); // presets column 2 to the drying time
    ASSERT_EQ(comlink::timeset[1].load(), 40 * 60);

    // The unit acknowledges the preset before its button is pressed.
    ASSERT_TRUE(QTest::qWaitFor([] { return comlink::zaprostimewrite[2].count.load() == 0; }, kWaitMs));
    ASSERT_EQ(sim.command(QStringLiteral("press 2")), QStringLiteral("ok"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->Status == 6; }, kWaitMs));
    EXPECT_EQ(a->strStatus, QStringLiteral("Сушка"));
    EXPECT_EQ(w->cell(5)->analysis, a);
    EXPECT_EQ(w->shownTimer[1], 0xFFFD);
    // The unit counts down from the preset drying time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->timerButtons[1]->text().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(w->timerButtons[1]->text().startsWith(QStringLiteral("00:39:")) ||
                w->timerButtons[1]->text() == QStringLiteral("00:40:00"))
        << w->timerButtons[1]->text().toStdString();
    EXPECT_EQ(w->cell(4)->analysis, nullptr);

    ASSERT_EQ(sim.command(QStringLiteral("stop 2")), QStringLiteral("ok"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->Status == 7; }, kWaitMs));
    EXPECT_EQ(w->cell(5)->analysis, nullptr);
    ASSERT_EQ(w->lstCool().size(), 1);
    EXPECT_EQ(w->lstCool()[0]->analysis, a);
    EXPECT_EQ(w->unitDriven(1), 0);
}

TEST_F(MainOnSim, chamberLabelsFollowTheControllers)
{
    ASSERT_EQ(sim.command(QStringLiteral("temp 2 87.5")), QStringLiteral("ok"));
    const auto expected = [] {
        return QStringLiteral("t=") + QLocale().toString(comlink::temperature[2].load(), 'f', 1) + QStringLiteral("˚C");
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return comlink::temperature[2].load() > 50 && w->lblTemperature2red->text() == expected(); },
                                kWaitMs))
        << w->lblTemperature2red->text().toStdString();
}
