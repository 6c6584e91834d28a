// Two samples in the cells of one column share the unit's column timer: one
// press starts both dryings, one stop ends both, each reaches the archive with
// its own result, also while the operator has one of them open.
#include "programonsim.h"

namespace {
using SharedColumn = e2e::ProgramOnSim;
}

TEST_F(SharedColumn, OneTimerCarriesBothSamplesToTheirOwnRows)
{
    chooseMethod(QStringLiteral("ГОСТ 9404-88"));
    TAnalysis *a = loadCell(7, QStringLiteral("A"), false);
    ASSERT_NE(a, nullptr);
    bottle(1, "1", "10", "20");
    bottle(2, "2", "10", "20");
    step(); // armed
    TAnalysis *b = loadCell(9, QStringLiteral("B"), false);
    ASSERT_NE(b, nullptr);
    bottle(1, "3", "10", "20");
    bottle(2, "4", "10", "20");
    step(); // armed
    // The operator looks at the second sample again when the timer starts.
    QTest::mouseClick(frmMain->cell(9), Qt::LeftButton);
    ASSERT_EQ(frmProcessing->CurCell, frmMain->cell(9));
    expectPreset(3, 40);

    unitAndWait(QStringLiteral("press 3"), b, 6);
    EXPECT_EQ(a->Status, 6);
    EXPECT_EQ(frmMain->cell(7)->analysis, a);
    EXPECT_EQ(frmMain->cell(9)->analysis, b);
    unitAndWait(QStringLiteral("stop 3"), b, 7);
    EXPECT_EQ(a->Status, 7);
    ASSERT_EQ(frmMain->lstCool().size(), 2);
    EXPECT_EQ(frmMain->lstCool()[0]->analysis, a);
    EXPECT_EQ(frmMain->lstCool()[1]->analysis, b);

    // A: (10 - 9) * 100 / 10 = 10 % twice; B: (10 - 8.5) * 100 / 10 = 15 % twice.
    QTest::mouseClick(frmMain->lstCool()[1], Qt::LeftButton);
    type(4, 1, "18.5");
    type(4, 2, "18.5");
    step();
    ASSERT_EQ(frmMain->lstCool().size(), 1);
    QTest::mouseClick(frmMain->lstCool()[0], Qt::LeftButton);
    type(4, 1, "19");
    type(4, 2, "19");
    step();
    EXPECT_TRUE(frmMain->lstCool().isEmpty());

    const auto rows = archiveRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].np, QStringLiteral("B"));
    EXPECT_DOUBLE_EQ(rows[0].vlaznost, 15.0);
    EXPECT_EQ(rows[1].np, QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(rows[1].vlaznost, 10.0);
    for (const auto &r : rows)
        EXPECT_DOUBLE_EQ(r.dW, 0.0);
}
