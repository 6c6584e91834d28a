// Analyses in progress survive the end of the program: a program ended while a
// sample dries (as a crash ends it: nothing saved at closing) is followed by a
// new one on the same database and the same installation, which rebuilds the
// sample in its cell and follows the unit's column timer from there.
#include "programonsim.h"

#include "ui/main/timetext.h"
#include "ui/main/journalscreen.h"
#include "support/runtool.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using e2e::ProgramOnSim;
using e2e::kLinkWaitMs;

struct Restore : ProgramOnSim {
    int journalRows()
    {
        // Every commit on the disk first, as after a power cut.
        EXPECT_TRUE(program->recorder->flush());
        QSqlQuery q = db::exec(QStringLiteral("select count(*) from journal"));
        return q.next() ? q.value(0).toInt() : -1;
    }

    // Loads cell 5 without pre-drying and starts its drying with the unit,
    // the upper chamber at the temperature of the list's index upper.
    TAnalysis *dryingInCell5(int upper = 0)
    {
        chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
        frmMain->cmbTemperature1->setCurrentIndex(upper);
        frmMain->cmbTemperatureSelect(1);
        TAnalysis *a = loadCell(5, QStringLiteral("Р-5'"), false);
        bottle(1, "11", "10", "20");
        bottle(2, "12", "12", "22");
        step();
        expectPreset(2, 40);
        unitAndWait(QStringLiteral("press 2"), a, 6);
        frmMain->timtempTimer(); // the tick writes the journal
        return a;
    }

    // The whole rest of the measurement: cooling, the weights after drying,
    // the archive row. 12.5 % and 12.4 % give 12.45 %.
    void finish(TAnalysis *a)
    {
        unitAndWait(QStringLiteral("stop 2"), a, 7);
        ASSERT_EQ(frmMain->lstCool().size(), 1);
        TCoolCell *slot = frmMain->lstCool().first();
        QTest::mouseClick(slot, Qt::LeftButton);
        ASSERT_EQ(frmProcessing->CurCell, slot);
        type(4, 1, "18.75");
        type(4, 2, "20.76");
        step();
        const auto rows = archiveRows();
        ASSERT_EQ(rows.size(), 1) << mainMessages.join(QStringLiteral(" / ")).toStdString() << errors.join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(rows[0].np, QStringLiteral("Р-5'"));
        EXPECT_EQ(journalRows(), 0);
    }
};

} // namespace

TEST_F(Restore, ASampleDryingWhenTheProgramEndedIsRebuiltAndFinishedOnce)
{
    // The operator chose the drying temperature, 130 °C, for the upper chamber.
    TAnalysis *a = dryingInCell5(1);
    ASSERT_EQ(frmMain->cmbTemperature1->currentText(), QStringLiteral("130"));
    const qint64 remain = a->remainTime;
    ASSERT_EQ(journalRows(), 1);

    const qsizetype before = mainMessages.size();
    program.reset(); // the program is gone; the unit goes on counting
    startProgram();
    TAnalysis *r = frmMain->cell(5)->analysis;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Status, 6);
    EXPECT_EQ(r->strNp, QStringLiteral("Р-5'"));
    EXPECT_EQ(r->strProduct, productName);
    EXPECT_EQ(r->buksa[2].vesFullDo, 22.0f);
    EXPECT_LE(r->remainTime, remain);
    EXPECT_GT(r->remainTime, remain - 60000);
    // The column still counts: the cell stays in its drying.
    EXPECT_EQ(frmMain->shownTimer[1], timetext::kCounting);
    // The one message of the start, once the window is painted. The chamber
    // stays at the temperature it heats at, quietly: the start is no choice
    // of the operator's to refuse.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainMessages.size() > before; }, kLinkWaitMs));
    EXPECT_EQ(mainMessages.mid(before), QStringList{QStringLiteral("Восстановлено незавершённых измерений: 1")});
    EXPECT_EQ(frmMain->cmbTemperature1->currentText(), QStringLiteral("130"));
    // Left open: a read in progress must not hinder the archive write below.
    QSqlQuery stored = db::exec(QStringLiteral("select t105 from lastused"));
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toInt(), 1);
    finish(r);
}

TEST_F(Restore, AColumnThatWentIdleWhileTheProgramWasDownMovesItsSampleOn)
{
    TAnalysis *a = dryingInCell5();
    ASSERT_NE(a, nullptr);
    program.reset();
    ASSERT_EQ(sim.command(QStringLiteral("stop 2")), QStringLiteral("ok"));
    startProgram();
    // The first idle reading of the column ends the drying, as timtempTimer
    // would have if it had watched the timer go idle.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frmMain->timtempTimer();
            return frmMain->lstCool().size() == 1;
        },
        kLinkWaitMs));
    TAnalysis *r = frmMain->lstCool().first()->analysis;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Status, 7);
    EXPECT_EQ(frmMain->cell(5)->analysis, nullptr);
    // Cooling in a slot is itself journaled and survives a second end.
    frmMain->timtempTimer();
    program.reset();
    startProgram();
    ASSERT_EQ(frmMain->lstCool().size(), 1);
    r = frmMain->lstCool().first()->analysis;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Status, 7);
    TCoolCell *slot = frmMain->lstCool().first();
    QTest::mouseClick(slot, Qt::LeftButton);
    type(4, 1, "18.75");
    type(4, 2, "20.76");
    step();
    ASSERT_EQ(archiveRows().size(), 1);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_TRUE(frmMain->lstCool().isEmpty());
}

TEST_F(Restore, AnArmedSamplePresetsItsColumnAgainAtTheNextStart)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    TAnalysis *a = loadCell(5, QStringLiteral("Р-5'"), false);
    bottle(1, "11", "10", "20");
    bottle(2, "12", "12", "22");
    step(); // armed: waits for the column's timer
    ASSERT_EQ(a->Status, 5);
    frmMain->timtempTimer();
    program.reset();
    // The preset never reached the unit (or the unit lost it meanwhile).
    ASSERT_EQ(sim.command(QStringLiteral("duration 2 60")), QStringLiteral("ok"));
    startProgram();
    ASSERT_NE(frmMain->cell(5)->analysis, nullptr);
    EXPECT_EQ(frmMain->cell(5)->analysis->Status, 5);
    expectPreset(2, 40);
}

// A normal close leaves ulma.db whole by itself: a copy of that one file
// (what the manual calls a backup) holds the finished result and the sample
// still in progress, without the write-ahead log beside it.
TEST_F(Restore, AfterANormalCloseACopyOfTheDatabaseFileAloneHoldsEverything)
{
    TAnalysis *a = dryingInCell5();
    finish(a);
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    loadCell(8, QStringLiteral("В-8"), false);
    bottle(1, "21", "10", "20");
    bottle(2, "22", "12", "22");
    frmMain->timtempTimer();
    frmMain->onClose(); // as closing the window does
    program.reset();
    Program::closeDatabase();

    EXPECT_EQ(QFileInfo(tdb.path() + QStringLiteral("-wal")).size(), 0) << "the log is folded in";
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.path() + QStringLiteral("/ulma.db");
    ASSERT_TRUE(QFile::copy(tdb.path(), copy));
    const ToolRun r = runTool(QStringLiteral("sqlite3"),
                              {copy, QStringLiteral("select (select count(*) from Analizy) || ' ' ||"
                                                    " (select count(*) from journal)")});
    EXPECT_EQ(r.text().trimmed(), QStringLiteral("1 1")) << r.err.toStdString();
}

// Closing with a sample in progress: the question says the sample is kept
// and comes back, nothing repeats it after, and the next start has it back.
TEST_F(Restore, ClosingSaysOnceThatAnalysesComeBack)
{
    TAnalysis *a = loadCell(5, QStringLiteral("C-1"), false);
    ASSERT_NE(a, nullptr);
    frmProcessing->close();
    QStringList asked;
    frmMain->confirm = [&](const QString &q) {
        asked << q;
        return true;
    };
    frmMain->close();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("восстановлены при следующем запуске"))) << asked[0].toStdString();
    EXPECT_FALSE(asked[0].contains(QStringLiteral("потерять"))) << asked[0].toStdString();
    EXPECT_TRUE(mainMessages.isEmpty()) << mainMessages.join('|').toStdString();
    program.reset();
    startProgram();
    ASSERT_NE(frmMain->cell(5)->analysis, nullptr);
    EXPECT_EQ(frmMain->cell(5)->analysis->strNp, QStringLiteral("C-1"));
}
