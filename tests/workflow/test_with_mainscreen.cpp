// The workflow screens on the real main window: clicks on cells open them,
// the unit's column timer (as the 100 ms handler reads it) starts and ends the
// stages, cooling slots appear on the window and the result reaches the archive.
#include "support/asklog.h"
#include "support/tempdb.h"
#include "workflow/processing/choosecell.h"
#include "workflow/loading/initcell.h"
#include "workflow/loading/mycombo.h"
#include "workflow/processing/processing.h"
#include "workflow/loading/referencelist.h"
#include "workflow/processing/weighinggrid.h"
#include "workflow/workflowdriver.h"

#include "link/linkstate.h"
#include "model/analysis.h"
#include "ui/cells/coolcell.h"
#include "ui/cells/termocell.h"
#include "ui/main/frmmain.h"
#include "ui/main/soundoutput.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// playTones calls done immediately, so flows that wait for the tones carry on without audio.
struct SilentSound : SoundOutput {
    void playTones(std::function<void()> done) override { done(); }
    void playAlarm() override {}
};

// Each test builds a real main window plus the two workflow screens, joined through a
// WorkflowDriver.
struct OnMainScreen : ::testing::Test {
    TempDb tdb;
    AskLog asks;
    std::unique_ptr<TfrmMain> w;
    std::unique_ptr<TfrmProcessing> proc;
    std::unique_ptr<TfrmInitCell> init;
    std::unique_ptr<WorkflowDriver> driver;

    void SetUp() override
    {
        comlink::resetShared();
        w = std::make_unique<TfrmMain>(QStringLiteral(VOREN_BIN_DIR), false);
        // Timers are stopped before and again after show(); the tests run the timer handler by
        // hand through unitTimer instead.
        w->setTimersRunning(false);
        w->setSoundOutput(std::make_unique<SilentSound>());
        // Messages go into asks.texts, so tests can read them instead of a box waiting for a
        // click.
        w->showMessage = [this](const QString &m) { asks.texts << m; };
        w->show();
        w->setTimersRunning(false);
        proc = std::make_unique<TfrmProcessing>(w.get());
        init = std::make_unique<TfrmInitCell>(w.get());
        init->setProcessing(proc.get());
        driver = std::make_unique<WorkflowDriver>(*proc, *init);
        w->setProcessingDriver(driver.get());
        w->onCellClicked = [this](TContainerCell *c) { driver->cellClicked(c); };
        w->timtempTimer(); // every unit timer idle at start
    }
    void TearDown() override
    {
        // The driver and click hook are detached from the window before the driver is destroyed.
        // Then the screens go, then the window, and the shared link state is reset again.
        w->setProcessingDriver(nullptr);
        w->onCellClicked = nullptr;
        driver.reset();
        init.reset();
        proc.reset();
        w.reset();
        comlink::resetShared();
    }

    // Stores the remaining time for unit d in the shared timerleft and runs one timer pass, as the
    // periodic handler would. -1 means the unit is idle.
    void unitTimer(int d, int value)
    {
        comlink::timerleft[d].store(static_cast<std::int16_t>(value));
        w->timtempTimer();
    }

    void type(int row, int bottle, const char *keys)
    {
        QLineEdit *e = proc->grid->edit(row, bottle);
        ASSERT_TRUE(e->isEnabled());
        // Rows 2 and up are wrapped in EditEnter and EditExit like a real visit to a weight cell;
        // row 1 is typed into directly.
        if (row >= 2)
            proc->grid->EditEnter(row, bottle);
        // Selecting all first makes the typed keys replace the cell's current text.
        e->selectAll();
        QTest::keyClicks(e, keys);
        if (row >= 2)
            proc->grid->EditExit(row, bottle);
    }
};
} // namespace

TEST_F(OnMainScreen, DryingStartedAndEndedByTheUnitTimerReachesTheArchive)
{
    const int product = init->dsProduct->addName(QStringLiteral("Мука"));
    const int oper = init->dsOperator->addName(QStringLiteral("Иванова"));
    w->cmbGOST->setCurrentIndex(w->cmbGOST->findText(QStringLiteral("ГОСТ 9404-88")));
    ASSERT_TRUE(w->cmbGOSTSelect());
    w->cmbTemperature2->setCurrentIndex(0); // at the first temperature the data are checked

    QTest::mouseClick(w->cell(8), Qt::LeftButton);
    ASSERT_TRUE(init->isVisible());
    init->txtNp->setText(QStringLiteral("42"));
    init->cmb1->GetIndex(product);
    init->cmb2->GetIndex(oper);
    init->btnToProcClick();
    TAnalysis *a = w->cell(8)->analysis;
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(proc->isVisible());
    // Bottles 7 and 8 each get 10 in row 2 and 15 in row 3.
    for (int b = 1; b <= 2; ++b) {
        type(1, b, b == 1 ? "7" : "8");
        type(2, b, "10");
        type(3, b, "15");
    }
    proc->btnGoClick(); // armed
    EXPECT_EQ(a->Status, 5);

    // A positive time on unit 2 moves the sample from armed (5) to drying (6). Going idle moves it
    // to 7, takes it out of cell 8 and puts it in one cooling slot on the main window.
    unitTimer(2, 2400); // column 7-9 starts counting
    EXPECT_EQ(a->Status, 6);
    unitTimer(2, -1); // and goes idle
    EXPECT_EQ(a->Status, 7);
    EXPECT_EQ(w->cell(8)->analysis, nullptr);
    ASSERT_EQ(w->lstCool().size(), 1);
    TCoolCell *slot = w->lstCool().first();
    EXPECT_EQ(slot->parentWidget(), w.get());

    QTest::mouseClick(slot, Qt::LeftButton);
    ASSERT_TRUE(proc->isVisible());
    EXPECT_EQ(proc->CurCell, slot);
    type(4, 1, "14.5");
    type(4, 2, "14.5");
    proc->btnGoClick();
    EXPECT_TRUE(w->lstCool().isEmpty());
    QSqlQuery q = db::exec(QStringLiteral("select Np, Vlaznost, Product, Operator from Analizy"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("42"));
    // 10.0 matches (15 − 14.5) / (15 − 10) × 100 for each bottle.
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 10.0);
    EXPECT_EQ(q.value(2).toInt(), product);
    EXPECT_EQ(q.value(3).toInt(), oper);
    EXPECT_FALSE(q.next());
}

TEST_F(OnMainScreen, PreDriedSampleMovesThroughACoolingSlotIntoTheChosenCell)
{
    const int product = init->dsProduct->addName(QStringLiteral("Зерно"));
    const int oper = init->dsOperator->addName(QStringLiteral("Петров"));
    w->cmbGOST->setCurrentIndex(w->cmbGOST->findText(QStringLiteral("ГОСТ 29143-91")));
    ASSERT_TRUE(w->cmbGOSTSelect());
    ASSERT_TRUE(w->twoPreDryBottles());
    w->cmbTemperature1->setCurrentIndex(0);
    w->cmbTemperature2->setCurrentIndex(0);

    QTest::mouseClick(w->cell(2), Qt::LeftButton);
    init->txtNp->setText(QStringLiteral("7"));
    init->cmb1->GetIndex(product);
    init->cmb2->GetIndex(oper);
    // Checking button 1 of vlaga leads to metodika() 3 for this analysis.
    init->vlaga->button(1)->setChecked(true);
    init->btnToProcClick();
    TAnalysis *a = w->cell(2)->analysis;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->metodika(), 3);
    for (int b = 1; b <= 2; ++b) {
        type(1, b, b == 1 ? "1" : "2");
        type(2, b, "10");
        type(3, b, "20");
    }
    proc->btnGoClick(); // armed
    unitTimer(0, 1800);
    // The pre-drying stage runs on unit 0.
    EXPECT_EQ(a->Status, 2);
    unitTimer(0, -1); // pre-drying over: straight on into cooling
    EXPECT_EQ(a->Status, 4);
    ASSERT_EQ(w->lstCool().size(), 1);
    EXPECT_EQ(w->cell(2)->analysis, nullptr);

    // The chooser is activated and item 10 clicked, so the sample is expected to land in cell 10.
    asks.exec = [](QDialog *d) {
        auto *chooser = static_cast<TfrmChooseCell *>(d);
        chooser->FormActivate();
        chooser->item(10)->click();
        return chooser->result();
    };
    // At status 4 the step button shows only with letStopProcess set, per the status table in the
    // screen test.
    a->letStopProcess = true;
    QTest::mouseClick(w->lstCool().first(), Qt::LeftButton);
    proc->btnGoClick();
    EXPECT_EQ(a->Status, 5);
    EXPECT_EQ(w->cell(10)->analysis, a);
    EXPECT_TRUE(w->lstCool().isEmpty());
    type(4, 1, "18");
    type(4, 2, "18");
    for (int b = 3; b <= 4; ++b) {
        type(1, b, b == 3 ? "3" : "4");
        type(2, b, "10");
        type(3, b, "15");
    }
    proc->btnGoClick(); // armed
    // Unit 3 drives the drying stage for the sample now in cell 10.
    unitTimer(3, 7200);
    EXPECT_EQ(a->Status, 6);
    unitTimer(3, -1);
    ASSERT_EQ(a->Status, 7);
    ASSERT_EQ(w->lstCool().size(), 1);
    QTest::mouseClick(w->lstCool().first(), Qt::LeftButton);
    type(4, 3, "14.5");
    type(4, 4, "14.49");
    proc->btnGoClick();
    QSqlQuery q = db::exec(QStringLiteral("select Vlaznost, dW, Gost from Analizy"));
    ASSERT_TRUE(q.next());
    // Pre-drying took each bottle from 20 to 18, a 20 % loss. Bottle 3 then lost 0.5 of 5 and
    // bottle 4 lost 0.51 of 5. That gives 100 − 80 × 0.9 = 28 and 100 − 80 × 0.898 = 28.16, whose
    // spread is the 0.16 in dW.
    EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 28.08); // (28 + 28.16) / 2
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 0.16);
    // The archive's Gost column holds the template identifier, which is mapped back to the
    // method's name.
    QSqlQuery g = db::exec(QStringLiteral("select namegost from gost where idgost=?"), {q.value(2)});
    ASSERT_TRUE(g.next());
    EXPECT_EQ(g.value(0).toString(), QStringLiteral("ГОСТ 29143-91"));
}
