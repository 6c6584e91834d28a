// The stage machine: entry actions of every stage for every method variant,
// refused durations, and the data checks that guard leaving a stage.
#include "support/methodvariant.h"
#include "fakes.h"
#include "model/analysis.h"

#include <gtest/gtest.h>

namespace {

// remainTime is kept in milliseconds, so a 30-minute pre-drying is expected as 30 * kMin =
// 1,800,000.
constexpr qint64 kMin = 60 * 1000;
// prepare sets remainTime to 12345, so a row marked kUnchanged expects 12345 after the stage is
// entered.
constexpr qint64 kUnchanged = -1;
// A bottle whose row equals this pattern after the stage is entered was left untouched by that
// stage.
const char *const kPattern = "101010"; // rows 1..6 before the stage is entered

// Every value is set to something no stage assigns: remainTime 12345, longBeep 77, t105 9, bottles
// N1 to N4, and sparklingStatus true on the cell. Any assignment the stage makes therefore shows
// up in the checks.
void prepare(TAnalysis &a, int variant, FakeCell *cell)
{
    setVariant(a, variant);
    a.preDryTime = 30;
    a.CoolTime = 25;
    a.DryTime = 125;
    a.remainTime = 12345;
    a.longBeep = 77;
    a.t105 = 9;
    a.ncell = 5;
    for (int k = 1; k <= 4; ++k) {
        a.buksa[k].strNB = QStringLiteral("N%1").arg(k);
        for (int r = 1; r <= 6; ++r)
            a.buksa[k].enabledEdits[r] = kPattern[r - 1] == '1';
    }
    a.containerCell = cell;
    cell->analysis = &a;
    cell->sparklingStatus = true;
}

// Reads enabledEdits[1] to [6] as a string of 0s and 1s; index 0 is not used.
QString rows(const TBuksa &b)
{
    QString s;
    for (int r = 1; r <= 6; ++r)
        s += b.enabledEdits[r] ? '1' : '0';
    return s;
}

// text, colour, t105, remain, longBeep, edits and bottles are the expected fields after entry.
// presetMinutes is the one timer request expected from the host.
struct StageRow {
    int status;
    std::initializer_list<int> variants;
    const char *text;
    TRgb colour;
    int t105;
    qint64 remain; // kUnchanged: kept
    int longBeep;  // -1: kept
    const char *edits[4]; // bottles 1..4
    int presetMinutes;    // -1: no unit timer preset
    const char *bottles;  // strNBuks afterwards ("" = untouched)
};

// The variants differ only where a row repeats its stage. Stage 2 gives t105 1 for variant 4,
// stage 4 names only N1 for variant 4, and stages 5 and 7 treat bottles 3 and 4 differently for
// variants 3 and 4.
const StageRow kStages[] = {
    {0, {1, 2, 3, 4}, "", stage::kWhite, -1, 0, 0, {"000000", "000000", "000000", "000000"}, -1, ""},
    {1, {1, 2, 3, 4}, "Подготовка к подсушке", stage::kPrepare, -1, 0, -1, {"111010", "111010", kPattern, kPattern}, 30, ""},
    {2, {1, 2, 3}, "Подсушка", stage::kYellow, 0, 30 * kMin, 60, {"000000", "000000", kPattern, kPattern}, -1, ""},
    {2, {4}, "Подсушка", stage::kYellow, 1, 30 * kMin, 60, {"000000", "000000", kPattern, kPattern}, -1, ""},
    {3, {1, 2, 3, 4}, "Подготовка к охлаждению", stage::kWhite, -1, kUnchanged, -1, {kPattern, kPattern, kPattern, kPattern}, -1, ""},
    {4, {1, 2, 3}, "Охлаждение после подсушки", stage::kCooling, -1, 25 * kMin, 5, {"000000", "000000", kPattern, kPattern}, -1, "N1 и N2"},
    {4, {4}, "Охлаждение после подсушки", stage::kCooling, -1, 25 * kMin, 5, {"000000", "000000", kPattern, kPattern}, -1, "N1"},
    {5, {1, 2}, "Подготовка к сушке", stage::kPrepare, -1, kUnchanged, -1, {"111010", "111010", kPattern, kPattern}, 125, ""},
    {5, {3, 4}, "Подготовка к сушке", stage::kPrepare, -1, kUnchanged, -1, {"101110", "101110", "111010", "111010"}, 125, ""},
    {6, {1, 2, 3, 4}, "Сушка", stage::kOrange, 0, 125 * kMin, 5, {"000000", "000000", "000000", "000000"}, -1, ""},
    {7, {1, 2}, "Охлаждение после сушки", stage::kWhite, -1, 20 * kMin, -1, {"000101", "000101", kPattern, kPattern}, -1, "N1 и N2"},
    {7, {3, 4}, "Охлаждение после сушки", stage::kWhite, -1, 20 * kMin, -1, {kPattern, kPattern, "000101", "000101"}, -1, "N3 и N4"},
};

} // namespace

// Every stage is entered once for each listed variant, with a fresh host, cell and analysis. Each
// entry must clear letStopProcess and the blink and repaint the cell exactly once. It may send at
// most one preset: stage 1 sends preDryTime (30) and stage 5 sends DryTime (125).
TEST(Stages, entryActionsOfEveryStageAndVariant)
{
    for (const StageRow &row : kStages) {
        for (int variant : row.variants) {
            SCOPED_TRACE(testing::Message() << "stage " << row.status << " variant " << variant);
            FakeHost host;
            HostScope scope(&host);
            FakeCell cell;
            TAnalysis a;
            prepare(a, variant, &cell);
            a.letStopProcess = true;

            a.changeStatus(row.status);

            EXPECT_EQ(a.Status, row.status);
            EXPECT_EQ(a.strStatus, QString::fromUtf8(row.text));
            EXPECT_EQ(a.curColor, row.colour);
            EXPECT_EQ(a.t105, row.t105);
            EXPECT_EQ(a.remainTime, row.remain == kUnchanged ? 12345 : row.remain);
            EXPECT_EQ(a.longBeep, row.longBeep == -1 ? 77 : row.longBeep);
            for (int k = 1; k <= 4; ++k)
                EXPECT_EQ(rows(a.buksa[k]), QString::fromLatin1(row.edits[k - 1])) << "bottle " << k;
            EXPECT_EQ(a.strNBuks, QString::fromUtf8(row.bottles));
            EXPECT_FALSE(a.letStopProcess);
            EXPECT_FALSE(cell.sparklingStatus);
            EXPECT_EQ(cell.repaints, 1);
            if (row.presetMinutes < 0) {
                EXPECT_TRUE(host.presets.isEmpty());
            } else {
                ASSERT_EQ(host.presets.size(), 1);
                EXPECT_EQ(host.presets[0].first, &cell);
                EXPECT_EQ(host.presets[0].second, row.presetMinutes);
            }
        }
    }
}

// The limit lies between 1439 minutes (accepted, remainTime 86,340,000 ms) and 1440 (refused).
// Negative values are refused and 0 is accepted. A refusal throws and leaves the analysis at stage
// 1 with its text.
TEST(Stages, aDayOrMoreIsRefusedAndLeavesTheAnalysisAsItWas)
{
    struct Row {
        int status;
        int TAnalysis::*field;
        int minutes;
        bool accepted;
    } rows[] = {
        {2, &TAnalysis::preDryTime, 1439, true},
        {2, &TAnalysis::preDryTime, 1440, false},
        {4, &TAnalysis::CoolTime, 5000, false},
        {6, &TAnalysis::DryTime, -1, false},
        {6, &TAnalysis::DryTime, 0, true},
    };
    for (const Row &r : rows) {
        TAnalysis a;
        a.changeStatus(1);
        // The row's pointer to member picks which of the three durations gets the test value.
        a.*r.field = r.minutes;
        if (r.accepted) {
            a.changeStatus(r.status);
            EXPECT_EQ(a.Status, r.status);
            EXPECT_EQ(a.remainTime, qint64(r.minutes) * kMin);
        } else {
            EXPECT_THROW(a.changeStatus(r.status), StageDurationError) << r.minutes;
            EXPECT_EQ(a.Status, 1);
            EXPECT_EQ(a.strStatus, QStringLiteral("Подготовка к подсушке"));
        }
    }
}

// Without a containerCell there is nothing to repaint, but stage 1 still asks the host for a
// preset, passing a null cell.
TEST(Stages, noCellMeansNoRepaintAndAPresetRequestWithoutACell)
{
    FakeHost host;
    HostScope scope(&host);
    TAnalysis a;
    a.preDryTime = 10;
    a.changeStatus(1);
    // The host decides that nothing is sent for a missing cell.
    ASSERT_EQ(host.presets.size(), 1);
    EXPECT_EQ(host.presets[0].first, nullptr);
}

namespace {

// Each value other than Complete clears exactly one field from otherwise complete data.
enum Setup { Complete, NoNp, NoNumber1, NoNumber2, NoNumber3, NoVes2, NoFull4, NoAfter1, NoAfter2, NoAfter3 };

struct CheckRow {
    int status;
    std::initializer_list<int> variants;
    int chamberIndex; // -1: a cooling slot
    Setup setup;
    bool ok;
    const char *error;
};

const char *const E1 = "Не указан номер бюксы";
const char *const E2 = "Не заполнены поля измерений";

// Examples: stage 1 in variant 4 ignores bottle 2's number. At stage 5, variants 3 and 4 at
// chamber index 1 need bottle 3 but not bottle 1. Stages 2, 3, 4 and 6 pass even without a sample
// number.
const CheckRow kChecks[] = {
    {0, {1}, 0, Complete, true, ""},
    {0, {1}, 0, NoNp, false, "Не указан номер пробы"},
    {1, {1, 2, 3}, 0, Complete, true, ""},
    {1, {1, 2, 3}, 0, NoNumber2, false, E1},
    {1, {1, 2, 3}, 0, NoVes2, false, E2},
    {1, {1, 2, 3}, 1, NoNumber2, false, E1}, // a chamber at its second temperature too
    {1, {1, 2, 3}, 1, NoVes2, false, E2},
    {1, {4}, 0, NoNumber2, true, ""},       // one bottle pre-dried
    {1, {4}, 0, NoNumber1, false, E1},
    {1, {4}, 1, NoNumber1, false, E1},      // checked whatever the chamber
    {1, {1, 2, 3}, -1, NoNumber1, false, E1}, // no chamber: full check
    {5, {1, 2}, 0, Complete, true, ""},
    {5, {1, 2}, 0, NoNumber2, false, E1},
    {5, {1, 2}, 0, NoVes2, false, E2},
    {5, {1, 2}, 0, NoNumber3, true, ""},
    {5, {1, 2}, 1, NoNumber1, false, E1},
    {5, {1, 2}, 1, NoVes2, false, E2},
    {5, {3, 4}, 1, NoNumber3, false, E1},
    {5, {3, 4}, 1, NoNumber1, true, ""}, // dried in bottles 3 and 4
    {5, {3, 4}, 0, Complete, true, ""},
    {5, {3, 4}, 0, NoNumber3, false, E1},
    {5, {3, 4}, 0, NoFull4, false, E2},
    {5, {3, 4}, 0, NoAfter1, false, E2},
    {5, {3}, 0, NoAfter2, false, E2},
    {5, {4}, 0, NoAfter2, true, ""},
    {7, {1, 2}, -1, Complete, true, ""},
    {7, {1, 2}, -1, NoAfter2, false, E2},
    {7, {1, 2}, -1, NoAfter3, true, ""},
    {7, {3, 4}, -1, NoAfter3, false, E2},
    {7, {3, 4}, -1, NoAfter1, true, ""},
    {7, {3, 4}, -1, NoNumber3, true, ""},
    {2, {1, 4}, 0, NoNp, true, ""},
    {3, {1, 4}, 0, NoNp, true, ""},
    {4, {1, 4}, -1, NoNp, true, ""},
    {6, {1, 4}, 0, NoNp, true, ""},
};

// All four bottles are filled with numbers 1 to 4 and weights 10, 15 and 14.5 before the single
// field is cleared.
void apply(TAnalysis &a, Setup s)
{
    a.strNp = QStringLiteral("П-1");
    for (int k = 1; k <= 4; ++k) {
        a.buksa[k].strNB = QString::number(k);
        a.buksa[k].ves = 10;
        a.buksa[k].vesFullDo = 15;
        a.buksa[k].vesFullPosle = 14.5f;
    }
    switch (s) {
    case Complete: break;
    case NoNp: a.strNp.clear(); break;
    case NoNumber1: a.buksa[1].strNB.clear(); break;
    case NoNumber2: a.buksa[2].strNB.clear(); break;
    case NoNumber3: a.buksa[3].strNB.clear(); break;
    case NoVes2: a.buksa[2].ves = 0; break;
    case NoFull4: a.buksa[4].vesFullDo = 0; break;
    case NoAfter1: a.buksa[1].vesFullPosle = 0; break;
    case NoAfter2: a.buksa[2].vesFullPosle = 0; break;
    case NoAfter3: a.buksa[3].vesFullPosle = 0; break;
    }
}

} // namespace

TEST(DataCheck, whatEachStageNeedsBeforeItIsLeft)
{
    for (const CheckRow &row : kChecks) {
        for (int variant : row.variants) {
            SCOPED_TRACE(testing::Message() << "stage " << row.status << " variant " << variant << " setup "
                                            << row.setup << " chamber " << row.chamberIndex);
            FakeCell cell;
            cell.chamberIndex = row.chamberIndex;
            cell.cool = row.chamberIndex < 0;
            TAnalysis a;
            setVariant(a, variant);
            a.containerCell = &cell;
            apply(a, row.setup);
            // Status is set directly instead of through changeStatus, so no entry action alters
            // the data being checked. The "earlier" error must survive a pass and be replaced on a
            // failure.
            a.Status = row.status;
            a.strError = QStringLiteral("earlier");
            EXPECT_EQ(a.checkData(), row.ok);
            EXPECT_EQ(a.strError, row.ok ? QStringLiteral("earlier") : QString::fromUtf8(row.error));
        }
    }
}
