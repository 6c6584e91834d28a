// The unit's column timers as the 100 ms handler follows them: a timer that
// starts moves the loaded cells of its column into their heating stage, one
// that goes idle ends the heating, a finished one rings and blinks.
#include "mainfixture.h"
#include "ui/main/directdriver.h"
#include "ui/main/timetext.h"

#include <QToolButton>

namespace {

// Records what the main screen asks of the processing screen, then lets the
// built-in driver take the step.
struct RecordingDriver : ProcessingDriver {
    TfrmMain *main = nullptr;
    ProcessingDriver *inner = nullptr;
    QList<std::pair<int, int>> calls; // cell status before the step, steps
    QList<int> drivenFlags;
    void drive(TContainerCell *cell, int steps) override
    {
        calls.append({cell->analysis ? cell->analysis->Status : -1, steps});
        drivenFlags.append(main->unitDriven(1));
        inner->drive(cell, steps);
    }
};

} // namespace

TEST_F(MainFixture, aStartingTimerHeatsTheReadyCellsOfItsColumnOnly)
{
    show();
    ticks100(1); // every timer idle at start
    TAnalysis *ready = load(5, 5);
    TAnalysis *incomplete = load(4, 5);
    incomplete->buksa[2].strNB.clear();
    TAnalysis *otherColumn = load(2, 5);
    w->cmbTemperature1->setCurrentIndex(0); // at the first temperature the data are checked

    unitTimer(1, 600);

    EXPECT_EQ(ready->Status, 6);
    EXPECT_EQ(ready->strStatus, QStringLiteral("Сушка"));
    EXPECT_EQ(ready->curColor, stage::kOrange);
    EXPECT_EQ(ready->remainTime, 40 * 60 * 1000);
    EXPECT_EQ(incomplete->Status, 5);
    EXPECT_EQ(otherColumn->Status, 5);
    EXPECT_EQ(w->cell(6)->analysis, nullptr);
    EXPECT_EQ(w->shownTimer[1], 0xFFFD);
    EXPECT_EQ(w->timerButtons[1]->text(), QStringLiteral("00:10:00"));
    EXPECT_EQ(w->unitDriven(1), 0);

    // Counting on: the caption follows, nothing advances again.
    unitTimer(1, 599);
    EXPECT_EQ(ready->Status, 6);
    EXPECT_EQ(w->timerButtons[1]->text(), QStringLiteral("00:09:59"));
}

TEST_F(MainFixture, goingIdleEndsDryingAndPreDryingInTheSameTick)
{
    show();
    ticks100(1);
    RecordingDriver rec;
    DirectDriver direct(*w);
    rec.main = w.get();
    rec.inner = &direct;
    w->setProcessingDriver(&rec);

    TAnalysis *drying = load(5, 5);
    TAnalysis *preDrying = load(4, 1, 3);
    TAnalysis *cooling = load(6, 3);
    unitTimer(1, 300); // 5 -> 6, 1 -> 2, 3 -> 4 (a running stage also moves on)
    ASSERT_EQ(drying->Status, 6);
    ASSERT_EQ(preDrying->Status, 2);
    ASSERT_EQ(cooling->Status, 4);
    rec.calls.clear();
    rec.drivenFlags.clear();

    unitTimer(1, -1);

    EXPECT_EQ(rec.calls, (QList<std::pair<int, int>>{{2, 2}, {6, 1}}));
    EXPECT_EQ(rec.drivenFlags, (QList<int>{-1, -1}));
    EXPECT_EQ(w->unitDriven(1), 0);
    EXPECT_EQ(preDrying->Status, 4);
    EXPECT_EQ(drying->Status, 7);
    for (int n : {4, 5, 6})
        EXPECT_EQ(w->cell(n)->analysis, nullptr) << n;
    ASSERT_EQ(w->lstCool().size(), 3);
    EXPECT_EQ(w->lstCool()[1]->analysis, preDrying);
    EXPECT_EQ(w->lstCool()[2]->analysis, drying);
    EXPECT_EQ(drying->containerCell, w->lstCool()[2]);
    EXPECT_EQ(w->shownTimer[1], 0xFFFF);
    w->setProcessingDriver(nullptr);
}

TEST_F(MainFixture, aFailingStepLeavesTheColumnNoLongerDriven)
{
    struct Throwing : ProcessingDriver {
        void drive(TContainerCell *, int) override { throw std::runtime_error("step failed"); }
    } throwing;
    show();
    ticks100(1);
    load(7, 5);
    w->setProcessingDriver(&throwing);
    EXPECT_THROW(unitTimer(2, 100), std::runtime_error);
    EXPECT_EQ(w->unitDriven(2), 0);
    EXPECT_EQ(w->shownTimer[2], 0xFFFD); // the start is not taken again
    w->setProcessingDriver(nullptr);
}

TEST_F(MainFixture, aFinishedTimerRingsEveryCycleUntilItChanges)
{
    ticks100(1);
    unitTimer(0, 0);
    // alarmTick is 2 now; the next 0 comes 17 ticks later, then every 19.
    ticks100(16);
    EXPECT_EQ(alarms, 0);
    ticks100(1);
    EXPECT_EQ(alarms, 1);
    ticks100(19 * 3);
    EXPECT_EQ(alarms, 4);
    // Two finished timers still ring once per cycle.
    unitTimer(3, 0);
    ticks100(18);
    EXPECT_EQ(alarms, 5);

    unitTimer(0, -1);
    unitTimer(3, 120);
    ticks100(40);
    EXPECT_EQ(alarms, 5);
    EXPECT_EQ(tones, 0);
}

TEST_F(MainFixture, aSilentFinishShowsZeroTimeWithoutSound)
{
    ticks100(1);
    unitTimer(2, 0xFFFA - 0x10000);
    ticks100(60);
    EXPECT_EQ(alarms, 0);
    EXPECT_EQ(w->shownTimer[2], 0xFFFA);
    for (int n : {7, 8, 9})
        EXPECT_EQ(w->gettimefromcell(n), QStringLiteral("00:00:00"));
    EXPECT_EQ(w->gettimefromcell(1), QString()); // idle
    comlink::timerleft[0].store(3725);
    EXPECT_EQ(w->gettimefromcell(2), QStringLiteral("01:02:05"));
}

TEST_F(MainFixture, glyphFilesAreReadOnceAndOnlyOnStateChanges)
{
    ticks100(1);
    const int afterStart = w->glyphFilesRead();
    ticks100(50);
    unitTimer(0, 0);
    ticks100(100); // blinking black and red
    unitTimer(0, -1);
    unitTimer(0, 0);
    ticks100(100);
    EXPECT_EQ(w->glyphFilesRead() - afterStart, 2); // clockblack and clockred, once each
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(w->timerButtons[0]->icon().isNull());
}

TEST(MainWithoutGlyphs, missingBitmapsAreReportedOnceAndNothingStops)
{
    TempDb tempdb;
    comlink::resetShared();
    QStringList notices;
    TfrmMain w(tempdb.dir() + QStringLiteral("/nothing-here/"), false);
    w.setTimersRunning(false);
    int tones = 0, alarms = 0;
    w.setSoundOutput(std::make_unique<CountingSound>(&tones, &alarms));
    w.showNotice = [&](const QString &m) { notices.append(m); };
    comlink::timerleft[0].store(0);
    for (int i = 0; i < 60; ++i)
        w.timtempTimer();
    comlink::timerleft[0].store(-1);
    w.timtempTimer();
    // nosound.bmp was reported through the default notice before the hook was set.
    EXPECT_EQ(notices.size(), 3) << notices.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(w.timerButtons[0]->icon().isNull());
    comlink::resetShared();
}

TEST(TimerText, secondsAsHoursMinutesSeconds)
{
    struct Row {
        int seconds;
        const char *text;
    } rows[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {65529, "18:12:09"}};
    for (const Row &r : rows)
        EXPECT_EQ(TfrmMain::gettimetimer(static_cast<std::uint16_t>(r.seconds)), QLatin1String(r.text));
    EXPECT_EQ(timetext::cellTimerText(0xFFFF), QString());
    EXPECT_EQ(timetext::cellTimerText(0xFFFA), QStringLiteral("00:00:00"));
}
