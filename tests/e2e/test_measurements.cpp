// Whole measurements on the program wired as at start-up, against voren-sim:
// a cell is loaded through the loading form, bottles are typed into the
// processing screen, the unit's column timers (pressed and stopped in the
// simulator) start and end the stages through the link and the main screen,
// cooling countdowns run on the 1000 ms clock, the chooser places a pre-dried
// sample, and the last step writes the archive row.
#include "programonsim.h"

#include "db/percent4.h"
#include "workflow/processing/weighttyping.h"
#include "workflow/archive/arxivmodel.h"
#include "workflow/archive/frmarxiv.h"
#include "workflow/archive/frmprotokol.h"
#include "workflow/archive/listreport.h"
#include "workflow/archive/protocolrecord.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace {

using e2e::ProgramOnSim;

struct Bottle {
    int no;
    const char *number, *empty, *full, *after;
};

struct MeasurementCase {
    const char *name;
    const char *method;     // template chosen on the main screen at loading
    int variant;            // method variant of the analysis
    int cell;               // cell loaded
    int dryCell;            // cell chosen after pre-drying cooling (pre-dried samples)
    int preDryMin, coolMin, dryMin; // the template's times
    std::vector<Bottle> preDried;   // bottles of the pre-drying (none without it)
    std::vector<Bottle> dried;      // the two bottles of the final drying
    double moisture, dW;            // worked out by hand below
    bool differenceAsked;           // the 0.2 % difference box comes up
};

// Without pre-drying (variant 1: first method of the list, no pre-drying):
//   bottle 1: 20 - 10 = 10 g, after 18.75 - 10 = 8.75 g -> (10 - 8.75) * 100 / 10 = 12.5 %
//   bottle 2: 22 - 12 = 10 g, after 20.76 - 12 = 8.76 g -> (10 - 8.76) * 100 / 10 = 12.4 %
//   moisture (12.5 + 12.4) / 2 = 12.45 %, difference 0.1 %
// Two bottles pre-dried (variant 3): W = (1 - P_dry * P_pre / (D_dry * D_pre)) * 100
//   pre-drying: bottle 1 10 g -> 9 g, bottle 2 10 g -> 9 g
//   drying:     bottle 3 10 g -> 9 g, bottle 4 10 g -> 8.98 g
//   W1 = (1 - 9 * 9 / (10 * 10)) * 100 = 19 %
//   W2 = (1 - 8.98 * 9 / (10 * 10)) * 100 = (1 - 0.8082) * 100 = 19.18 %
//   moisture (19 + 19.18) / 2 = 19.09 %, difference 0.18 %
// One bottle pre-dried (variant 4): both drying bottles use bottle 1's pre-drying
//   pre-drying: bottle 1 30 - 10 = 20 g -> 28 - 10 = 18 g
//   drying:     bottle 3 10 g -> 9.5 g, bottle 4 22 - 12 = 10 g -> 21.2 - 12 = 9.2 g
//   W1 = (1 - 9.5 * 18 / (10 * 20)) * 100 = (1 - 0.855) * 100 = 14.5 %
//   W2 = (1 - 9.2 * 18 / (10 * 20)) * 100 = (1 - 0.828) * 100 = 17.2 %
//   moisture (14.5 + 17.2) / 2 = 15.85 %, difference 2.7 % (asked, answered OK)
// A portion dried to nothing (variant 1): a real 100 %, not a failed computation
//   bottle 1: 15 - 10 = 5 g, after 10 - 10 = 0 g -> 100 %
//   bottle 2: 15 - 10 = 5 g, after 14.5 - 10 = 4.5 g -> 10 %
//   moisture (100 + 10) / 2 = 55 %, difference 90 % (asked, answered OK)
const MeasurementCase kCases[] = {
    {"WithoutPreDrying", "ГОСТ 13586.5-93", 1, 8, 0, 0, 0, 40, {},
     {{1, "11", "10", "20", "18.75"}, {2, "12", "12", "22", "20.76"}}, 12.45, 0.1, false},
    {"TwoBottlesPreDried", "ГОСТ 29143-91", 3, 2, 10, 30, 30, 120,
     {{1, "21", "10", "20", "19"}, {2, "22", "11", "21", "20"}},
     {{3, "23", "10", "20", "19"}, {4, "24", "10", "20", "18.98"}}, 19.09, 0.18, false},
    {"OneBottlePreDried", "ГОСТ 13586.5-93", 4, 5, 7, 30, 20, 40, {{1, "31", "10", "30", "28"}},
     {{3, "33", "10", "20", "19.5"}, {4, "34", "12", "22", "21.2"}}, 15.85, 2.7, true},
    {"PortionDriedCompletely", "ГОСТ 13586.5-93", 1, 11, 0, 0, 0, 40, {},
     {{1, "41", "10", "15", "10"}, {2, "42", "10", "15", "14.5"}}, 55, 90, true},
};

void PrintTo(const MeasurementCase &c, std::ostream *os) { *os << c.name; }

int columnOf(int cell) { return (cell - 1) / 3 + 1; }

struct Measurement : ProgramOnSim, ::testing::WithParamInterface<MeasurementCase> {};

} // namespace

TEST_P(Measurement, FromLoadingToTheArchiveRow)
{
    const MeasurementCase &c = GetParam();
    const bool preDry = !c.preDried.empty();
    chooseMethod(QString::fromUtf8(c.method));
    const int ownId = templateId(QString::fromUtf8(c.method));
    ASSERT_GT(ownId, 0);

    TAnalysis *a = loadCell(c.cell, QStringLiteral("П-%1'").arg(c.cell), preDry);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->metodika(), c.variant);
    ASSERT_EQ(a->Status, preDry ? 1 : 5);
    // Another method is refused on the main screen while the sample is in work.
    frmMain->cmbGOST->setCurrentIndex(frmMain->cmbGOST->findText(QStringLiteral("ГОСТ 9404-88")));
    EXPECT_FALSE(frmMain->cmbGOSTSelect());
    EXPECT_EQ(frmMain->methodText(), QString::fromUtf8(c.method));
    ASSERT_EQ(mainMessages.size(), 1);
    EXPECT_TRUE(mainMessages[0].startsWith(QStringLiteral("Невозможно изменить методику."))) << mainMessages[0].toStdString();
    mainMessages.clear();

    int dryCell = c.cell;
    if (preDry) {
        for (const Bottle &b : c.preDried)
            bottle(b.no, b.number, b.empty, b.full);
        step(); // armed: the stage waits for the column's timer
        EXPECT_FALSE(frmProcessing->isVisible());
        EXPECT_EQ(a->Status, 1);
        expectPreset(columnOf(c.cell), c.preDryMin);
        unitAndWait(QStringLiteral("press %1").arg(columnOf(c.cell)), a, 2);
        EXPECT_EQ(frmMain->cell(c.cell)->analysis, a);
        // The column's timer ends: straight on into cooling in a slot.
        unitAndWait(QStringLiteral("stop %1").arg(columnOf(c.cell)), a, 4);
        EXPECT_EQ(frmMain->cell(c.cell)->analysis, nullptr);
        ASSERT_EQ(frmMain->lstCool().size(), 1);
        TCoolCell *slot = frmMain->lstCool().first();
        EXPECT_EQ(slot->analysis, a);
        // With the sample in a cooling slot no cell holds an analysis, so the
        // main screen takes another method; the sample keeps its own method's
        // times and is archived under its own template.
        chooseMethod(QStringLiteral("ГОСТ 9404-88"));
        coolDown(slot, c.coolMin);

        chooseCellOnExec(c.dryCell);
        step();
        ASSERT_EQ(a->Status, 5);
        EXPECT_EQ(frmMain->cell(c.dryCell)->analysis, a);
        EXPECT_EQ(a->ncell, c.dryCell);
        EXPECT_TRUE(frmMain->lstCool().isEmpty());
        dryCell = c.dryCell;
        for (const Bottle &b : c.preDried)
            type(4, b.no, b.after);
    }

    for (const Bottle &b : c.dried)
        bottle(b.no, b.number, b.empty, b.full);
    step(); // armed
    EXPECT_FALSE(frmProcessing->isVisible());
    EXPECT_EQ(a->Status, 5);
    const int column = columnOf(dryCell);
    expectPreset(column, c.dryMin);
    unitAndWait(QStringLiteral("press %1").arg(column), a, 6);
    EXPECT_EQ(frmMain->cell(dryCell)->analysis, a);
    unitAndWait(QStringLiteral("stop %1").arg(column), a, 7);
    EXPECT_EQ(frmMain->cell(dryCell)->analysis, nullptr);
    ASSERT_EQ(frmMain->lstCool().size(), 1);
    TCoolCell *slot = frmMain->lstCool().first();
    EXPECT_EQ(slot->analysis, a);

    seconds(60); // the final cooling does not hold the last step
    QTest::mouseClick(slot, Qt::LeftButton);
    ASSERT_EQ(frmProcessing->CurCell, slot);
    for (const Bottle &b : c.dried)
        type(4, b.no, b.after);
    // The result on screen: its protocol carries the moment of printing.
    ASSERT_TRUE(frmProcessing->btnProtokol->isVisible());
    const QDateTime before = QDateTime::currentDateTime();
    QTest::mouseClick(frmProcessing->btnProtokol, Qt::LeftButton);
    ASSERT_TRUE(program->frmProtokol->isVisible());
    EXPECT_EQ(program->frmProtokol->lblNp->text(), QStringLiteral("П-%1'").arg(c.cell));
    EXPECT_EQ(program->frmProtokol->lblGOST->text(), QString::fromUtf8(c.method));
    EXPECT_EQ(program->frmProtokol->lblProduct->text(), productName);
    EXPECT_EQ(program->frmProtokol->lblOperator->text(), operatorName);
    EXPECT_EQ(program->frmProtokol->lblData->text(), protocolDate(before.date()));
    const QTime printed = QTime::fromString(program->frmProtokol->lblTime->text(), QStringLiteral("HH:mm:ss"));
    ASSERT_TRUE(printed.isValid()) << program->frmProtokol->lblTime->text().toStdString();
    const QDateTime after = QDateTime::currentDateTime();
    if (before.date() == after.date()) { // the clock did not pass midnight meanwhile
        EXPECT_LE(QTime(before.time().hour(), before.time().minute(), before.time().second()), printed);
        EXPECT_LE(printed, after.time());
    }
    // Its record: the weights as typed, and no claim to be archived.
    const auto recordText = [&] { return protocolrecord::texts(program->frmProtokol->recordLayout()).join('\n'); };
    const auto expectBottles = [&](const QString &text) {
        for (const Bottle &b : c.dried)
            EXPECT_TRUE(text.contains(protocolrecord::gramsText(QString::fromUtf8(b.after).toDouble())))
                << b.after << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("вручную"))) << text.toStdString();
    };
    EXPECT_TRUE(program->frmProtokol->recordView->isVisible());
    expectBottles(recordText());
    EXPECT_TRUE(recordText().contains(QStringLiteral("Не занесено в архив; напечатано "))) << recordText().toStdString();
    EXPECT_FALSE(recordText().contains(QStringLiteral("Занесено в архив:")));
    program->frmProtokol->hide();

    // The archive is open from the main screen while the result is archived.
    QPushButton *archiveButton = nullptr;
    for (QPushButton *b : frmMain->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Архив"))
            archiveButton = b;
    ASSERT_NE(archiveButton, nullptr);
    QTest::mouseClick(archiveButton, Qt::LeftButton);
    ASSERT_TRUE(program->frmArxiv->isVisible());
    EXPECT_EQ(program->frmArxiv->model->rowCount(), 0);

    asks.texts.clear();
    step();
    ASSERT_EQ(program->frmArxiv->model->rowCount(), 1);
    EXPECT_EQ(program->frmArxiv->model->index(0, archive::colNp).data().toString(), QStringLiteral("П-%1'").arg(c.cell));
    EXPECT_EQ(program->frmArxiv->model->index(0, archive::colVlaznost).data().toString(),
              archive::percentText(percent4::round4(c.moisture)));
    EXPECT_EQ(program->frmArxiv->model->index(0, archive::colNameGost).data().toString(), QString::fromUtf8(c.method));
    // Its protocol from the archive: the same weights, and when it was archived.
    program->frmArxiv->DBGrid1->selectRow(0);
    QTest::mouseClick(program->frmArxiv->btnProt, Qt::LeftButton);
    ASSERT_TRUE(program->frmProtokol->isVisible());
    expectBottles(recordText());
    EXPECT_TRUE(recordText().contains(QStringLiteral("Занесено в архив: "))) << recordText().toStdString();
    EXPECT_FALSE(recordText().contains(QStringLiteral("Не занесено")));
    program->frmProtokol->hide();
    program->frmArxiv->close();

    EXPECT_EQ(asks.texts.size(), c.differenceAsked ? 1 : 0) << asks.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(frmMain->lstCool().isEmpty());
    EXPECT_FALSE(frmProcessing->isVisible());
    const auto rows = archiveRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].np, QStringLiteral("П-%1'").arg(c.cell));
    EXPECT_EQ(rows[0].product, product);
    EXPECT_EQ(rows[0].oper, oper);
    EXPECT_EQ(rows[0].gost.toInt(), ownId);
    EXPECT_DOUBLE_EQ(rows[0].vlaznost, percent4::round4(c.moisture));
    EXPECT_DOUBLE_EQ(rows[0].dW, percent4::round4(c.dW));

    QSqlQuery q = db::exec(QStringLiteral("select namegost, Pr_name, Op_name, Vlaznost from qryArxiv"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QString::fromUtf8(c.method));
    EXPECT_EQ(q.value(1).toString(), productName);
    EXPECT_EQ(q.value(2).toString(), operatorName);
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), percent4::round4(c.moisture));
    EXPECT_TRUE(mainMessages.isEmpty()) << mainMessages.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Variants, Measurement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MeasurementCase> &i) { return std::string(i.param.name); });

namespace {
struct Armed : ProgramOnSim {};
} // namespace

// "Начать cушку" closes the screen; until the column's timer button is
// pressed at the unit the cell says which one to press (screen readers read
// it too), and the hint goes once the timer counts.
TEST_F(Armed, CellNamesTheTimerButtonToPress)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    TAnalysis *a = loadCell(5, QStringLiteral("H-1"), false);
    ASSERT_NE(a, nullptr);
    bottle(1, "11", "10", "20");
    bottle(2, "12", "12", "22");
    const QString hint = QStringLiteral("Нажмите кнопку таймера 2 на установке");
    EXPECT_FALSE(frmMain->cell(5)->stateDescription().contains(hint));
    step();
    EXPECT_FALSE(frmProcessing->isVisible());
    EXPECT_TRUE(frmMain->cell(5)->stateDescription().contains(hint)) << frmMain->cell(5)->stateDescription().toStdString();
    expectPreset(2, 40);
    unitAndWait(QStringLiteral("press 2"), a, 6);
    EXPECT_FALSE(frmMain->cell(5)->stateDescription().contains(hint));
}

// A sample without its weights never starts drying, in either chamber and
// whatever temperature the chamber is set to: "Начать cушку" says what is
// missing, the screen stays open and nothing is armed.
TEST_F(Armed, AnUnweighedSampleDriesInNoChamber)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    ASSERT_GE(frmMain->cmbTemperature2->count(), 2);
    frmMain->cmbTemperature2->setCurrentIndex(1); // the lower chamber at its second temperature
    for (int n : {2, 8}) {
        SCOPED_TRACE(n);
        TAnalysis *a = loadCell(n, QStringLiteral("U-%1").arg(n), false);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->Status, 5);
        asks.texts.clear();
        step();
        EXPECT_EQ(asks.texts, QStringList{QStringLiteral("Не указан номер бюксы")});
        EXPECT_TRUE(frmProcessing->isVisible());
        EXPECT_FALSE(a->armed);
        bottle(1, "11", "10", "20");
        bottle(2, "12", "", "");
        asks.texts.clear();
        step();
        EXPECT_EQ(asks.texts, QStringList{QStringLiteral("Не заполнены поля измерений")});
        EXPECT_FALSE(a->armed);
        EXPECT_EQ(a->Status, 5);
        frmProcessing->close();
    }
}

namespace {
// The controllers in use: the program reads both chambers' temperatures.
struct ChamberTemperature : ProgramOnSim {
    void SetUp() override
    {
        settings::setsettings(QStringLiteral("usedtemp"), QStringLiteral("-1"));
        ProgramOnSim::SetUp();
    }
    // Holds controller a at t: its set-point there, so it neither heats nor cools.
    void hold(int a, const char *t)
    {
        ASSERT_EQ(sim.command(QStringLiteral("setpoint %1 %2").arg(a).arg(QString::fromLatin1(t))), QStringLiteral("ok"));
        ASSERT_EQ(sim.command(QStringLiteral("temp %1 %2").arg(a).arg(QString::fromLatin1(t))), QStringLiteral("ok"));
    }
    void waitForReading(int cell, double t)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto r = frmMain->chamberReading(cell);
                return r && std::abs(*r - t) < 0.05;
            },
            e2e::kLinkWaitMs))
            << "cell " << cell;
    }
};
} // namespace

// Drying is armed at once in a chamber within the method's tolerance (2 °C
// for the standard methods); a chamber far from the method's temperature
// (the lower one at 105 °C, the method drying at 130 °C) asks first, and
// "Нет" leaves the sample unarmed on its screen.
TEST_F(ChamberTemperature, AStageInAChamberOutsideTheToleranceIsConfirmedFirst)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    hold(1, "128.5");
    hold(2, "105");
    waitForReading(2, 128.5);
    waitForReading(8, 105);

    TAnalysis *upper = loadCell(2, QStringLiteral("T-1"), false);
    ASSERT_NE(upper, nullptr);
    bottle(1, "11", "10", "20");
    bottle(2, "12", "12", "22");
    asks.texts.clear();
    step();
    EXPECT_TRUE(asks.texts.isEmpty()) << asks.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(upper->armed);

    TAnalysis *lower = loadCell(8, QStringLiteral("T-2"), false);
    ASSERT_NE(lower, nullptr);
    bottle(1, "13", "10", "20");
    bottle(2, "14", "12", "22");
    asks.answers = {QMessageBox::No};
    step();
    ASSERT_EQ(asks.texts.size(), 1);
    EXPECT_EQ(asks.texts[0], QStringLiteral("Температура камеры %1 °C, а метод «ГОСТ 13586.5-93» требует 130\u00A0±\u00A02\u00A0°C.\n"
                                            "Начать сушку при этой температуре?")
                                 .arg(weighttyping::weightLocale().toString(105.0, 'f', 1)));
    EXPECT_FALSE(lower->armed);
    EXPECT_TRUE(frmProcessing->isVisible());
    asks.answers = {QMessageBox::Yes};
    step();
    EXPECT_TRUE(lower->armed);
    EXPECT_FALSE(frmProcessing->isVisible());
}

namespace {
// A whole drying with the controllers read, on a clock the test moves: the
// record kept with the result holds what was weighed and timed, and the
// verdict on the method's conditions.
struct RecordCase {
    const char *name;
    const char *setpoint;   // the upper chamber's set-point chosen on the main screen
    int sagFrom, sagSecs;   // the chamber falls to 121.5 °C for sagSecs from sagFrom (0: never)
    int ranSecs;            // how long the drying ran before the column's timer ended
    testrecord::Verdict::State state;
    const char *reason;     // a part of the one reason given
};

const RecordCase kRecordCases[] = {
    {"WithinTolerance", "130", 0, 0, 2400, testrecord::Verdict::Met, ""},
    {"SagMidStage", "130", 1200, 150, 2400, testrecord::Verdict::Broken, "была вне 130\u00A0±\u00A02\u00A0°C"},
    {"WrongSetpoint", "105", 0, 0, 2400, testrecord::Verdict::Broken, "уставка камеры при этапе «сушка» 105 °C"},
    {"CutShort", "130", 0, 0, 1500, testrecord::Verdict::Broken, "Сушка длилась 25 мин 0 с, метод требует 40 мин"},
};

void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.name; }

struct RecordOnSim : ChamberTemperature, ::testing::WithParamInterface<RecordCase> {
    QDateTime fakeNow = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0));
    void SetUp() override
    {
        ChamberTemperature::SetUp();
        frmMain->clock = [this] { return fakeNow; };
    }
    // The 1000 ms clock, n ticks of one second each.
    void tick(int n)
    {
        for (int i = 0; i < n; ++i) {
            fakeNow = fakeNow.addSecs(1);
            frmMain->Timer1Timer();
        }
    }
    void chamberAt(const char *t)
    {
        ASSERT_EQ(sim.command(QStringLiteral("temp 1 %1").arg(QString::fromLatin1(t))), QStringLiteral("ok"));
        waitForReading(2, QString::fromLatin1(t).toDouble());
    }
};
} // namespace

TEST_P(RecordOnSim, TheRecordHoldsWhatWasWeighedTimedAndRead)
{
    const RecordCase &c = GetParam();
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    const int sp = frmMain->cmbTemperature1->findText(QString::fromLatin1(c.setpoint));
    ASSERT_GE(sp, 0) << c.setpoint;
    frmMain->cmbTemperature1->setCurrentIndex(sp);
    hold(1, c.setpoint);
    waitForReading(2, QString::fromLatin1(c.setpoint).toDouble());

    TAnalysis *a = loadCell(2, QStringLiteral("R-%1").arg(QString::fromLatin1(c.name)), false);
    ASSERT_NE(a, nullptr);
    bottle(1, "11", "10", "20");
    bottle(2, "12", "12", "22");
    asks.answers = {QMessageBox::Yes}; // a chamber far from the method's temperature is accepted
    step();
    ASSERT_TRUE(a->armed);
    expectPreset(1, 40);
    const QDateTime dryingFrom = fakeNow;
    unitAndWait(QStringLiteral("press 1"), a, 6);
    if (c.sagSecs > 0) {
        tick(c.sagFrom);
        chamberAt("121.5");
        tick(c.sagSecs);
        chamberAt("130");
        tick(c.ranSecs - c.sagFrom - c.sagSecs);
    } else {
        tick(c.ranSecs);
    }
    unitAndWait(QStringLiteral("stop 1"), a, 7);
    ASSERT_EQ(frmMain->lstCool().size(), 1);
    TCoolCell *slot = frmMain->lstCool().first();
    tick(60);
    QTest::mouseClick(slot, Qt::LeftButton);
    ASSERT_EQ(frmProcessing->CurCell, slot);
    type(4, 1, "18.75");
    type(4, 2, "20.76");
    frmProcessing->UpdateCell();
    frmProcessing->showStatus();
    // The verdict shows before the result is archived.
    EXPECT_TRUE(frmProcessing->lblStatus->text().endsWith(
        QStringLiteral("Условия: ") + testrecord::stateText(c.state)))
        << frmProcessing->lblStatus->text().toStdString();
    const QDateTime archivedAt = fakeNow;
    frmProcessing->clock = [archivedAt] { return archivedAt; };
    step();
    ASSERT_FALSE(frmProcessing->isVisible());

    const QVector<archive::Row> rows = archive::rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].usloviya, int(c.state));
    const auto record = archive::recordOf(rows[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->verdict.state(), c.state) << record->verdict.text().toStdString();
    if (c.state == testrecord::Verdict::Broken) {
        ASSERT_EQ(record->verdict.reasons.size(), 1) << record->verdict.text().toStdString();
        EXPECT_TRUE(record->verdict.reasons[0].contains(QString::fromUtf8(c.reason)))
            << record->verdict.reasons[0].toStdString();
        EXPECT_EQ(rows[0].prichina, record->verdict.reasons[0]);
    }
    // Every weighing as typed, with its mark.
    ASSERT_EQ(record->bottles.size(), 2);
    const double weights[2][3] = {{10, 20, 18.75}, {12, 22, 20.76}};
    for (int b = 0; b < 2; ++b) {
        const testrecord::Bottle &x = record->bottles[b];
        EXPECT_EQ(x.number, QString::number(11 + b));
        EXPECT_NEAR(x.empty, weights[b][0], 1e-4);
        EXPECT_NEAR(x.before, weights[b][1], 1e-4);
        EXPECT_NEAR(x.after, weights[b][2], 1e-4);
        for (const testrecord::Mark *m : {&x.mEmpty, &x.mBefore, &x.mAfter}) {
            EXPECT_EQ(m->origin, testrecord::Origin::Typed);
        }
        EXPECT_EQ(x.stage, 6);
    }
    EXPECT_NEAR(record->W1, 12.5, 1e-4);
    EXPECT_NEAR(record->W2, 12.4, 1e-4);
    // The stages as timed, in the cell and chamber they ran in, and the
    // chamber's readings through the drying.
    ASSERT_EQ(record->record.stages.size(), 2);
    const testrecord::Stage &dry = record->record.stages[0];
    EXPECT_EQ(dry.status, 6);
    EXPECT_EQ(dry.start, dryingFrom);
    EXPECT_EQ(dry.start.secsTo(dry.end), c.ranSecs);
    EXPECT_EQ(dry.cell, 2);
    EXPECT_EQ(dry.chamber, 1);
    EXPECT_EQ(dry.setpoints, QVector<int>{QString::fromLatin1(c.setpoint).toInt()});
    ASSERT_GE(dry.readings.size(), c.ranSecs / 10);
    if (c.sagSecs > 0) {
        EXPECT_NEAR(dry.tMin(), 121.5, 0.05);
    }
    EXPECT_EQ(record->record.stages[1].status, 7);
    EXPECT_EQ(record->record.stages[1].end, archivedAt);
    EXPECT_EQ(record->record.method.tempDry, 130);
    EXPECT_DOUBLE_EQ(record->record.method.tolerance, 2);
}

INSTANTIATE_TEST_SUITE_P(Conditions, RecordOnSim, ::testing::ValuesIn(kRecordCases),
                         [](const ::testing::TestParamInfo<RecordCase> &i) { return std::string(i.param.name); });
