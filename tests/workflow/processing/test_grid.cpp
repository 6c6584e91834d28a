// The weighing tables: columns per method variant, captions, typing, pasting.
#include "support/rig.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

namespace {
using Grid = Rig;
}

// Each case loads one method variant and checks which bottle columns show, the row captions, the
// second table label and where the W1 and W2 labels stand.
TEST_F(Grid, ColumnsCaptionsAndResultLabelsFollowTheVariant)
{
    struct Case {
        const char *method;
        int methodIdx;
        bool preDry, twoBottles;
        int variant;
        // Indexed by bottle number 1 to 4; index 0 is not read.
        bool shown[5];
        const char *suffix;
        bool table2;
        // W1 sits over this bottle's column and W2 over the next one: bottles 1 and 2 for variant
        // 2, 3 and 4 for variants 3 and 4.
        int resultBottle;
    };
    const Case cases[] = {
        {"ГОСТ 9404-88", 2, false, false, 2, {false, true, true, false, false}, " сушки, г", false, 1},
        {"ГОСТ 29143-91", 1, true, true, 3, {false, true, true, true, true}, " подсушки, г", true, 3},
        {"ГОСТ 13586.5-93", 0, true, false, 4, {false, true, false, true, true}, " подсушки, г", true, 3},
    };
    // Each case loads into its own cell, 1 to 3.
    int n = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        TAnalysis *a = load(n++, c.method, c.methodIdx, c.preDry, c.twoBottles);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->metodika(), c.variant);
        for (int b = 1; b <= 4; ++b)
            for (int row = 1; row <= 6; ++row)
                EXPECT_EQ(proc.grid->edit(row, b)->isVisibleTo(&proc), c.shown[b]) << "row " << row << " bottle " << b;
        EXPECT_EQ(proc.grid->rowLabel(3)->text(), QStringLiteral("Вес бюксы с навеской до") + QString::fromUtf8(c.suffix));
        EXPECT_EQ(proc.grid->rowLabel(6)->text(), QStringLiteral("Вес навески после") + QString::fromUtf8(c.suffix));
        EXPECT_EQ(proc.grid->lblTable2->isVisibleTo(&proc), c.table2);
        EXPECT_EQ(proc.grid->lblW1->x(), proc.grid->edit(1, c.resultBottle)->x());
        EXPECT_EQ(proc.grid->lblW2->x(), proc.grid->edit(1, c.resultBottle + 1)->x());
        EXPECT_EQ(proc.edPreDryTime->isVisibleTo(&proc), c.preDry);
        // Rows 4 and 6 wait for the end of the stage; the computed rows are never typed into.
        EXPECT_FALSE(proc.grid->edit(4, 1)->isEnabled());
        EXPECT_TRUE(proc.grid->edit(5, 1)->isReadOnly());
    }
}

TEST_F(Grid, TypingFollowsTheRulesAndComputedRowsFollow)
{
    load(1, "ГОСТ 9404-88", 2, false);
    QLineEdit *e = proc.grid->edit(2, 1);
    // The zero in the field is cleared on entering, so the field starts empty.
    proc.grid->EditEnter(2, 1);
    EXPECT_EQ(e->text(), QString()); // a zero weight is cleared on entering
    QTest::keyClicks(e, "0");
    // Typing 0 then 5 gives 5, not 05.
    QTest::keyClicks(e, "5");
    EXPECT_EQ(e->text(), QStringLiteral("5"));
    // The comma becomes the decimal separator, x is refused, and the full stop is dropped because
    // a separator is already present.
    QTest::keyClicks(e, ",2x.");  // comma and full stop both give the separator, once
    EXPECT_EQ(e->text(), sep(QStringLiteral("5.2")));
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), QStringLiteral("5"));
    // Erasing the last digit leaves a selected 0, so the next key replaces it.
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), QStringLiteral("0"));
    EXPECT_EQ(e->selectedText(), QStringLiteral("0"));
    QTest::keyClicks(e, "12.5");
    // Leaving the cell shows four decimals.
    proc.grid->EditExit(2, 1);
    EXPECT_EQ(e->text(), sep(QStringLiteral("12.5000")));

    // The sample weight shows 0 until both weights are in, then follows.
    EXPECT_EQ(proc.grid->edit(5, 1)->text(), sep(QStringLiteral("0.0000")));
    proc.grid->EditEnter(3, 1);
    QTest::keyClicks(proc.grid->edit(3, 1), "17.25");
    EXPECT_EQ(proc.grid->edit(5, 1)->text(), sep(QStringLiteral("4.7500"))); // no leading zero
    // The typed value reaches the analysis while typing, before the cell is left.
    EXPECT_FLOAT_EQ(main.cell(1)->analysis->buksa[1].vesFullDo, 17.25f);
}

TEST_F(Grid, PastedTextThatIsNoNumberIsRefused)
{
    TAnalysis *a = load(1, "ГОСТ 9404-88", 2, false);
    type(2, 1, "10");
    QLineEdit *e = proc.grid->edit(2, 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("десять"));
    e->selectAll();
    e->paste();
    // The refusal message quotes the pasted text.
    ASSERT_FALSE(asks.texts.isEmpty());
    EXPECT_TRUE(asks.texts.last().startsWith(QStringLiteral("В поле веса можно ввести только число")));
    EXPECT_TRUE(asks.texts.last().contains(QStringLiteral("десять")));
    proc.UpdateCell();
    // The refused paste leaves the earlier 10 in place.
    EXPECT_FLOAT_EQ(a->buksa[1].ves, 10.0f);
    proc.grid->EditExit(2, 1);
    EXPECT_EQ(e->text(), sep(QStringLiteral("10.0000")));
}
