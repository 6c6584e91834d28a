// The cell chooser offers free cells only.
#include "support/fakemainscreen.h"
#include "workflow/processing/choosecell.h"

#include "model/analysis.h"

#include <QRadioButton>
#include <gtest/gtest.h>

TEST(Chooser, BusyCellsCannotBePickedAndTheChoiceIsTheShownNumber)
{
    FakeMainScreen main;
    TAnalysis busy;
    main.cell(2)->analysis = &busy;
    TfrmChooseCell chooser(&main);
    chooser.FormActivate();
    EXPECT_EQ(chooser.item(2)->text(), QStringLiteral("Ячейка занята"));
    EXPECT_FALSE(chooser.item(2)->isEnabled());
    EXPECT_EQ(chooser.item(8)->text(), QStringLiteral("Ячейка 8"));

    chooser.item(2)->click(); // disabled: nothing happens
    EXPECT_EQ(chooser.cellNumber(), 0);
    chooser.item(7)->click(); // the first item of the lower chamber
    EXPECT_EQ(chooser.cellNumber(), 7);
    EXPECT_EQ(chooser.result(), QDialog::Accepted);

    chooser.FormActivate(); // shown again: no choice yet
    EXPECT_EQ(chooser.cellNumber(), 0);
    chooser.Button1Click();
    EXPECT_EQ(chooser.cellNumber(), 0);
    EXPECT_EQ(chooser.result(), QDialog::Rejected);
    main.cell(2)->analysis = nullptr;
}
