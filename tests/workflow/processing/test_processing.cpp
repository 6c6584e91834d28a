// Whole measurements through the processing screen, stepped as the operator
// and the main screen do, up to the archive row.
#include "support/rig.h"

#include "workflow/templates/templatestore.h"
#include "workflow/workflowdriver.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {
using Processing = Rig;

// Variant 1 in cell n up to the cooling slot after drying, weights 10/15 for
// both bottles; returns the slot.
TCoolCell *dryWithoutPreDrying(Rig &r, int n)
{
    TAnalysis *a = r.load(n, "ГОСТ 9404-88", 2, false);
    EXPECT_EQ(a->Status, 5);
    r.bottle(1, "1", "10", "15");
    r.bottle(2, "2", "10", "15");
    r.proc.btnGoClick(); // armed only
    EXPECT_EQ(a->Status, 5);
    r.drive(r.main.cell(n), 1); // unit timer started
    EXPECT_EQ(a->Status, 6);
    r.drive(r.main.cell(n), 1); // unit timer ended
    EXPECT_EQ(a->Status, 7);
    EXPECT_EQ(r.main.cell(n)->analysis, nullptr);
    EXPECT_EQ(r.main.lstCool().size(), 1);
    return r.main.lstCool().isEmpty() ? nullptr : r.main.lstCool().last();
}
} // namespace

TEST_F(Processing, WithoutPreDryingFromLoadingToTheArchive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(oplog::open(dir.path() + QStringLiteral("/log.txt")));
    TAnalysis *a = load(4, "ГОСТ 9404-88", 2, false);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(proc.isVisible());
    EXPECT_EQ(a->ncell, 4);
    EXPECT_EQ(main.timesWritten.last(), 40); // the method's drying time goes to the unit
    EXPECT_FALSE(proc.edPreDryTime->isVisibleTo(&proc));
    EXPECT_FALSE(proc.grid->lblTable2->isVisibleTo(&proc));
    EXPECT_EQ(proc.btnGo->text(), QStringLiteral("Начать cушку"));

    proc.btnGoClick(); // no data yet: refused
    EXPECT_EQ(asks.texts.last(), QStringLiteral("Не указан номер бюксы"));
    EXPECT_EQ(a->Status, 5);

    bottle(1, "1", "10", "15");
    bottle(2, "2", "10", "14");
    EXPECT_EQ(proc.grid->edit(5, 2)->text(), sep(QStringLiteral("4.0000"))); // follows while typing, no leading zero
    proc.btnGoClick();
    EXPECT_FALSE(proc.isVisible()); // armed, the stage waits for the unit
    EXPECT_EQ(a->Status, 5);
    oplog::close();
    QFile f(dir.path() + QStringLiteral("/log.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromLocal8Bit(f.readAll());
    EXPECT_TRUE(log.startsWith(QStringLiteral("Sent : \x13\r\r\nSent : ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Sent : Номер бюксы: 2\r\r\nSent : Вес бюксы: 10\r\r\n"
                                            "Sent : Вес навески до сушки: 14\r\r\nSent : Вес навески после сушки: 0\r\r\n")));

    drive(main.cell(4), 1);
    EXPECT_EQ(a->Status, 6);
    drive(main.cell(4), 1);
    EXPECT_EQ(a->Status, 7);
    ASSERT_EQ(main.lstCool().size(), 1);
    TCoolCell *slot = main.lstCool().first();
    EXPECT_EQ(slot->analysis, a);
    EXPECT_EQ(a->containerCell, slot);
    EXPECT_EQ(main.cell(4)->analysis, nullptr);
    EXPECT_EQ(main.setCellSizesCalls, 1);

    proc.showFor(slot);
    type(4, 1, "14.5");  // P1 = 4.5: W1 = 10
    type(4, 2, "13.6048"); // P2 = 3.6048: W2 = 0.3952 * 100 / 4 = 9.88
    EXPECT_EQ(proc.grid->lblW1->text(), sep(QStringLiteral("W1=10.000%")));
    EXPECT_EQ(proc.grid->lblW2->text(), sep(QStringLiteral("W2=9.880%")));
    EXPECT_TRUE(proc.lblStatus->text().startsWith(sep(QStringLiteral("Влажность:9.94%"))));
    EXPECT_EQ(proc.btnGo->text(), QStringLiteral("Закончить измерения"));
    proc.btnGoClick();

    const auto rows = operate::archiveRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].np, QStringLiteral("П-4"));
    EXPECT_EQ(rows[0].product, product);
    EXPECT_EQ(rows[0].oper, oper);
    EXPECT_EQ(rows[0].gost.toInt(), operate::templateId(QStringLiteral("ГОСТ 9404-88")));
    EXPECT_DOUBLE_EQ(rows[0].vlaznost, 9.94); // (10 + 9.88) / 2 = 9.94
    EXPECT_DOUBLE_EQ(rows[0].dW, 0.12);
    EXPECT_EQ(rows[0].data, QStringLiteral("2026-03-14 09:26:53"));
    EXPECT_TRUE(main.lstCool().isEmpty());
    EXPECT_EQ(main.setCellSizesCalls, 2);
    EXPECT_FALSE(proc.isVisible());
}

TEST_F(Processing, TwoPreDriedBottlesThroughCoolingAndTheChooser)
{
    TAnalysis *a = load(1, "ГОСТ 29143-91", 1, true, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->metodika(), 3);
    EXPECT_EQ(a->Status, 1);
    EXPECT_EQ(main.timesWritten.last(), 30); // pre-drying time of the method
    EXPECT_EQ(proc.edCoolTime->text(), QStringLiteral("30"));
    EXPECT_EQ(proc.edDryTime->text(), QStringLiteral("120"));
    bottle(1, "1", "10", "20");
    bottle(2, "2", "10", "20");
    proc.btnGoClick();
    EXPECT_EQ(a->Status, 1);
    drive(main.cell(1), 1);
    EXPECT_EQ(a->Status, 2);
    drive(main.cell(1), 2); // the timer ended: pre-drying over, cooling begins
    EXPECT_EQ(a->Status, 4);
    ASSERT_EQ(main.lstCool().size(), 1);
    EXPECT_EQ(main.cell(1)->analysis, nullptr);

    chooseCellOnExec(7);
    stepFromSlot(main.lstCool().first());
    EXPECT_EQ(a->Status, 5);
    EXPECT_EQ(main.cell(7)->analysis, a);
    EXPECT_EQ(a->containerCell, main.cell(7));
    EXPECT_EQ(a->ncell, 7);
    EXPECT_TRUE(main.lstCool().isEmpty());
    type(4, 1, "18"); // P1 = 8
    type(4, 2, "18"); // P2 = 8
    bottle(3, "3", "10", "15");
    bottle(4, "4", "10", "15");
    proc.btnGoClick(); // armed
    EXPECT_EQ(a->Status, 5);
    drive(main.cell(7), 1);
    EXPECT_EQ(a->Status, 6);
    drive(main.cell(7), 1);
    EXPECT_EQ(a->Status, 7);
    ASSERT_EQ(main.lstCool().size(), 1);

    proc.showFor(main.lstCool().first());
    type(4, 3, "14.5");  // P3 = 4.5: W1 = (1 - 4.5 * 8 / (5 * 10)) * 100 = 28
    type(4, 4, "14.49"); // P4 = 4.49: W2 = (1 - 4.49 * 8 / (5 * 10)) * 100 = 28.16
    proc.btnGoClick();
    const auto rows = operate::archiveRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0].vlaznost, 28.08);
    EXPECT_DOUBLE_EQ(rows[0].dW, 0.16);
    EXPECT_EQ(rows[0].gost.toInt(), operate::templateId(QStringLiteral("ГОСТ 29143-91")));
    EXPECT_TRUE(main.lstCool().isEmpty());
}

TEST_F(Processing, OnePreDriedBottleUsesItForBothResults)
{
    TAnalysis *a = load(10, "ГОСТ 13586.5-93", 0, true, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->metodika(), 4);
    EXPECT_FALSE(proc.grid->edit(1, 2)->isVisibleTo(&proc));
    bottle(1, "1", "10", "20");
    proc.btnGoClick();
    drive(main.cell(10), 1);
    drive(main.cell(10), 2);
    ASSERT_EQ(a->Status, 4);

    // Cancelling the chooser leaves the sample cooling in its slot.
    chooseCellOnExec(0);
    stepFromSlot(main.lstCool().first());
    EXPECT_EQ(a->Status, 4);
    ASSERT_EQ(main.lstCool().size(), 1);
    EXPECT_EQ(main.lstCool().first()->analysis, a);

    chooseCellOnExec(12);
    stepFromSlot(main.lstCool().first());
    ASSERT_EQ(a->Status, 5);
    type(4, 1, "18");
    bottle(3, "3", "10", "15");
    bottle(4, "4", "10", "15");
    proc.btnGoClick();
    drive(main.cell(12), 1);
    drive(main.cell(12), 1);
    ASSERT_EQ(a->Status, 7);
    proc.showFor(main.lstCool().first());
    EXPECT_EQ(proc.grid->lblW1->x(), proc.grid->edit(1, 3)->x()); // results under bottles 3 and 4
    type(4, 3, "14.5");
    type(4, 4, "14.49");
    proc.btnGoClick();
    const auto rows = operate::archiveRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0].vlaznost, 28.08);
    EXPECT_DOUBLE_EQ(rows[0].dW, 0.16);
}

TEST_F(Processing, DifferenceOfTwoTenthsAsksBeforeArchiving)
{
    TCoolCell *slot = dryWithoutPreDrying(*this, 2);
    ASSERT_NE(slot, nullptr);
    TAnalysis *a = slot->analysis;
    proc.showFor(slot);
    type(4, 1, "14.5");  // W1 = 10
    type(4, 2, "14.49"); // W2 = 10.2: difference exactly 0.20
    asks.answers = {QMessageBox::Cancel};
    proc.btnGoClick();
    // The numbers with the decimal sign of the screen, the difference as it
    // is compared with the limit.
    const QLocale l = weighttyping::weightLocale();
    EXPECT_EQ(asks.texts.last(), QStringLiteral("Разница показаний %1% не меньше %2%, рекомендуется повторить "
                                                "измерения.\nЗаносить измерения в архив?")
                                     .arg(l.toString(0.2, 'f', 2), l.toString(0.2, 'f', 1)));
    EXPECT_TRUE(proc.lblStatus->text().contains(QStringLiteral("Разница показаний:") + l.toString(0.2, 'f', 2) +
                                                QStringLiteral("%\n")))
        << proc.lblStatus->text().toStdString();
    EXPECT_TRUE(proc.lblRepeatWarn->isVisibleTo(&proc));
    // Whole, whatever font stands in for Tahoma.
    EXPECT_LE(proc.lblRepeatWarn->fontMetrics().horizontalAdvance(proc.lblRepeatWarn->text()),
              proc.lblRepeatWarn->width());
    EXPECT_EQ(a->Status, 7);
    EXPECT_TRUE(operate::archiveRows().isEmpty());
    EXPECT_EQ(main.lstCool().size(), 1);

    const int asked = int(asks.texts.size());
    type(4, 2, "14.4905"); // W2 = 10.19: difference 0.19
    proc.btnGoClick();
    EXPECT_EQ(asks.texts.size(), asked);
    ASSERT_EQ(operate::archiveRows().size(), 1);
    EXPECT_DOUBLE_EQ(operate::archiveRows()[0].dW, 0.19);
}

TEST_F(Processing, ResetInACoolingSlotRemovesTheSlot)
{
    TCoolCell *slot = dryWithoutPreDrying(*this, 3);
    ASSERT_NE(slot, nullptr);
    proc.showFor(slot);
    asks.answers = {QMessageBox::No};
    proc.btnResetClick();
    EXPECT_EQ(main.lstCool().size(), 1);
    EXPECT_NE(slot->analysis, nullptr);
    proc.btnResetClick(); // Yes
    EXPECT_EQ(asks.texts.last(), QStringLiteral("Данные по текущему анализу будут утеряны.\nВы уверены, что хотите "
                                                "безвозвратно потерять эти данные?"));
    EXPECT_TRUE(main.lstCool().isEmpty());
    EXPECT_EQ(main.setCellSizesCalls, 2); // the cooling column goes again
    EXPECT_FALSE(proc.isVisible());
}

TEST_F(Processing, ArchivesTheSamplesOwnMethodEvenWhenChangedOrDeleted)
{
    TCoolCell *slot = dryWithoutPreDrying(*this, 5);
    ASSERT_NE(slot, nullptr);
    const int id = operate::templateId(QStringLiteral("ГОСТ 9404-88"));
    // Meanwhile the operator picked another method and deleted this one.
    main.method = QStringLiteral("ГОСТ 29143-91");
    main.methodIdx = 1;
    templates::deactivate(QStringLiteral("ГОСТ 9404-88"));
    templates::GostTemplate again;
    again.name = QStringLiteral("ГОСТ 9404-88");
    templates::add(again); // same name, new identifier
    templates::deactivate(QStringLiteral("ГОСТ 9404-88"));

    proc.showFor(slot);
    EXPECT_EQ(proc.edDryTime->text(), QStringLiteral("40")); // kept from the analysis' own method
    type(4, 1, "14.5");
    type(4, 2, "14.5");
    proc.btnGoClick();
    const auto rows = operate::archiveRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_NE(rows[0].gost.toInt(), id); // the newest row of that name
    EXPECT_EQ(templates::nameForArchive(rows[0].gost), QStringLiteral("ГОСТ 9404-88"));
    EXPECT_DOUBLE_EQ(rows[0].vlaznost, 10.0);
}

TEST_F(Processing, AMethodNoTemplateHasStoresNoIdentifier)
{
    TAnalysis *a = load(6, "ГОСТ 9404-88", 2, false);
    a->strMetod = QStringLiteral("Удалённый метод"); // as if loaded under a name no template has
    bottle(1, "1", "10", "15");
    bottle(2, "2", "10", "15");
    proc.btnGoClick();
    drive(main.cell(6), 1);
    drive(main.cell(6), 1);
    ASSERT_EQ(main.lstCool().size(), 1);
    proc.showFor(main.lstCool().first());
    type(4, 1, "14.5");
    type(4, 2, "14.5");
    proc.btnGoClick();
    const auto rows = operate::archiveRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].gost.isNull());
    EXPECT_EQ(templates::nameForArchive(rows[0].gost), QStringLiteral("Ошибка"));
}

TEST_F(Processing, DrivingAColumnKeepsTheScreenOpenForAnotherSample)
{
    TAnalysis *driven = load(4, "ГОСТ 9404-88", 2, false);
    bottle(1, "1", "10", "15");
    bottle(2, "2", "10", "15");
    proc.btnGoClick(); // armed
    TAnalysis *open = load(8, "ГОСТ 9404-88", 2, false);
    ASSERT_TRUE(proc.isVisible());

    WorkflowDriver driver(proc, init);
    main.timesWritten.clear();
    main.driven[1] = -1;
    driver.drive(main.cell(4), 1);
    main.driven[1] = 0;
    EXPECT_EQ(driven->Status, 6);
    EXPECT_TRUE(driver.processingVisible());
    EXPECT_EQ(driver.processingCell(), main.cell(8));
    EXPECT_EQ(proc.lblProduct->text(), QStringLiteral("Продукт: Пшеница     № пробы:П-8     Оператор:O'Brien"));
    EXPECT_EQ(open->Status, 5);
    EXPECT_EQ(main.timesWritten.size(), 1); // only the driven cell's showing presets a timer

    driver.closeWorkflowForms();
    EXPECT_FALSE(proc.isVisible());
    driver.cellClicked(main.cell(9)); // free: the loading form
    EXPECT_TRUE(init.isVisible());
    EXPECT_EQ(init.CurCell, main.cell(9));
    driver.cellClicked(main.cell(4)); // loaded: the processing screen
    EXPECT_TRUE(proc.isVisible());
    EXPECT_EQ(proc.CurCell, main.cell(4));
}

TEST_F(Processing, ActivationCausedByTheOpeningClickKeepsTheForm)
{
    WorkflowDriver driver(proc, init);
    qint64 now = 10000;
    driver.msClock = [&] { return now; };
    driver.cellClicked(main.cell(9));
    now += 120; // the window system reports the main window active after the click
    driver.closeWorkflowForms();
    EXPECT_TRUE(init.isVisible());
    now += 2000; // the operator comes back to the main window later
    driver.closeWorkflowForms();
    EXPECT_FALSE(init.isVisible());
}

// A window of the program closing hands the focus on; a window manager may
// give it to the main window. That activation brings the shown form back
// instead of closing it; once another window of the program took the focus,
// or later, activating the main window closes the forms again.
TEST_F(Processing, ActivationRightAfterADialogClosedKeepsTheForm)
{
    WorkflowDriver driver(proc, init);
    qint64 now = 10000;
    driver.msClock = [&] { return now; };
    driver.cellClicked(main.cell(9));
    ASSERT_TRUE(init.isVisible());
    now += 5000;
    QDialog box(&init);
    box.show();
    box.hide(); // answered: the window system passes the focus on
    now += 300;
    driver.closeWorkflowForms();
    EXPECT_TRUE(init.isVisible());
    now += 100; // one hand-over excuses one activation
    driver.closeWorkflowForms();
    EXPECT_FALSE(init.isVisible());

    driver.cellClicked(main.cell(9));
    now += 5000;
    box.show();
    box.hide();
    driver.focusTaken(); // the form itself got the focus back
    now += 300;
    driver.closeWorkflowForms();
    EXPECT_FALSE(init.isVisible());

    driver.cellClicked(main.cell(9));
    now += 5000;
    box.show();
    box.hide();
    now += 1500;
    driver.closeWorkflowForms();
    EXPECT_FALSE(init.isVisible());
}
