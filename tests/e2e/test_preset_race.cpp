// A unit-timer preset made right after the link started, before the unit's
// answers to the start-up reads of its timer durations have arrived, must
// still reach the unit: the operator may load a cell at once.
#include "link/simprocess.h"
#include "ui_main/mainfixture.h"

#include "db/settings.h"
#include "link/comengine.h"

#include <QRegularExpression>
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

    int simDuration(int column)
    {
        const QRegularExpression re(QStringLiteral("timer %1: \\S+ value=\\S+ duration=(\\d+)").arg(column));
        const auto m = re.match(sim.command(QStringLiteral("status")));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

} // namespace

TEST_F(PresetAtStart, PresetMadeBeforeTheDurationsWereReadReachesTheUnit)
{
    TAnalysis *a = load(5, 5); // drying of 40 minutes in column 2
    engine->start();
    w->writetimecell(w->cell(5), a->DryTime);

    // The link settles: every duration read back, the preset's repeats over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return durationsRead >= 4 && comlink::zaprostimewrite[2].count.load() == 0; }, kWaitMs))
        << durationsRead;
    (void)QTest::qWaitFor([&] { return simDuration(2) == 40 * 60; }, 1000);
    EXPECT_EQ(simDuration(2), 40 * 60) << "the unit kept its old duration";
    EXPECT_EQ(comlink::timeset[1].load(), 40 * 60) << "the read-back replaced the preset";
}
