// Two whole measurements on voren-sim with the archive shared on the tests'
// PostgreSQL server: the first arrives at once; the second is loaded and
// finished by a program started again while the server is stopped (the
// loading form and the main screen offer the lists and methods last read
// from it), waits in the outbox (the main screen says so) and arrives once
// the server is back; the archive window lists it meanwhile, marked as not
// sent, and as sent once it has arrived.
#include "programonsim.h"
#include "support/pgtestdb.h"

#include "recovery/journal.h"
#include "sharedarchive/serverschema.h"
#include "sharedarchive/outboxsender.h"
#include "workflow/archive/arxivmodel.h"
#include "workflow/archive/frmarxiv.h"

#include <QLabel>

namespace {

const QString kServerMethod = QStringLiteral("Метод лаборатории «Б»");

struct SharedArchiveOnSim : e2e::ProgramOnSim {
    PgTestDb pg;

    // The main screen offers the server's method and its temperatures.
    void expectServerMethod()
    {
        const int i = frmMain->cmbGOST->findText(kServerMethod);
        ASSERT_GE(i, 0);
        frmMain->cmbGOST->setCurrentIndex(i);
        ASSERT_TRUE(frmMain->cmbGOSTSelect());
        EXPECT_EQ(frmMain->cmbTemperature1->count(), 2);
        EXPECT_EQ(frmMain->cmbTemperature1->currentText(), QStringLiteral("130"));
        EXPECT_EQ(frmMain->cmbTemperature2->currentText(), QStringLiteral("105"));
        frmMain->cmbGOST->setCurrentIndex(0);
        ASSERT_TRUE(frmMain->cmbGOSTSelect());
    }

    void SetUp() override
    {
        SKIP_WITHOUT_PG(pg);
        {
            QSqlDatabase c = db::openServer(pg.service(), QStringLiteral("e2e-schema"));
            db::createServerSchema(c, false);
            // Other entries first: the server's codes of the test's names
            // are none the local file has.
            db::exec(c, QStringLiteral("insert into product (Pr_name) values ('Овёс'), ('Ячмень')"));
            db::exec(c, QStringLiteral("insert into operator (Op_name) values ('Сидоров'), ('Петров')"));
            // A method of the lab's own, held by the server alone.
            db::exec(c, QStringLiteral("insert into gost (idgost, namegost, temppodsushki, tempsushki, timepodsushki,"
                                       " timesushki, active, usedopsushka, timefreeze, buksacount)"
                                       " values (900, ?, 105, 130, 40, 40, 1, 1, 20, 0)"),
                     {kServerMethod});
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("e2e-schema"));
        settings::setsettings(QString::fromLatin1(db::kSharedArchiveKey), pg.service());
        db::exec(QStringLiteral("update lastused set serNo = ?"), {QStringLiteral("ВОРЕН-8 №17")});
        ProgramOnSim::SetUp();
    }
    void TearDown() override
    {
        if (program)
            ProgramOnSim::TearDown();
    }

    // One sample in cell 4 without pre-drying, through drying, cooling and the
    // after-drying weights: 10.05 %.
    void measure(const QString &np)
    {
        TAnalysis *a = loadCell(4, np, false);
        ASSERT_NE(a, nullptr);
        bottle(1, "1", "10", "20");
        bottle(2, "2", "10", "20");
        step();
        finishFrom(a);
    }

    // From any stage of measure() on: the rest of it, to the archive.
    void finishFrom(TAnalysis *a)
    {
        if (a->Status == 5)
            unitAndWait(QStringLiteral("press 2"), a, 6);
        if (a->Status == 6)
            unitAndWait(QStringLiteral("stop 2"), a, 7);
        ASSERT_EQ(frmMain->lstCool().size(), 1);
        QTest::mouseClick(frmMain->lstCool().first(), Qt::LeftButton);
        type(4, 1, "19");
        type(4, 2, "18.99");
        step();
        ASSERT_TRUE(frmMain->lstCool().isEmpty());
    }

    static QStringList serverRows()
    {
        QSqlDatabase c = db::serverConnection();
        QSqlQuery q = db::exec(c, QStringLiteral("select Np || '|' || Pr_name || '|' || Op_name || '|' || Vlaznost"
                                                 " || '|' || Ustanovka from qryArxiv order by Np"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};

} // namespace

TEST_F(SharedArchiveOnSim, ResultFinishedWhileTheServerIsAwayArrivesWhenItReturns)
{
    ASSERT_NE(program->outboxSender, nullptr);
    QLabel *waiting = frmMain->lblOutbox;
    expectServerMethod();
    measure(QStringLiteral("first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverRows().size() == 1; }, 30000));
    EXPECT_EQ(serverRows().value(0), QStringLiteral("first|%1|%2|10.0500|ВОРЕН-8 №17").arg(productName, operatorName));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program->outboxSender->passRunning(); }, 30000));
    EXPECT_FALSE(waiting->isVisible());

    ASSERT_TRUE(PgTestDb::server("stop"));
    // The program started again while the server is away: the loading form
    // offers the lists as last read from the server, with its identifiers.
    program.reset();
    startProgram();
    waiting = frmMain->lblOutbox;
    EXPECT_EQ(frmInitCell->cmb1->count(), 3);
    EXPECT_GE(frmInitCell->cmb1->findText(productName), 0);
    EXPECT_EQ(frmInitCell->cmb2->count(), 3);
    EXPECT_GE(frmInitCell->cmb2->findText(operatorName), 0);
    expectServerMethod();
    measure(QStringLiteral("second"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting->isVisible(); }, 30000));
    EXPECT_EQ(waiting->text(), QStringLiteral("Не отправлено в общий архив: 1"));
    // The archive window lists it by its names, marked; the server's rows
    // cannot be read meanwhile.
    TfrmArxiv &archiveForm = *program->frmArxiv;
    archiveForm.show();
    ArxivModel *listed = archiveForm.model;
    ASSERT_EQ(listed->rowCount(), 1);
    ASSERT_TRUE(listed->pendingAt(0));
    EXPECT_EQ(listed->rowAt(0).Np, QStringLiteral("second"));
    EXPECT_EQ(listed->rowAt(0).Pr_name, productName);
    EXPECT_EQ(listed->rowAt(0).Op_name, operatorName);
    EXPECT_EQ(listed->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("не отправлен на сервер"));
    EXPECT_TRUE(archiveForm.lblPending->isVisible());
    // The test's record waits with it.
    const auto waitingRecord = archive::recordOf(listed->rowAt(0));
    ASSERT_TRUE(waitingRecord);
    ASSERT_EQ(waitingRecord->bottles.size(), 2);
    EXPECT_EQ(waitingRecord->bottles[1].number, QStringLiteral("2"));
    EXPECT_EQ(waitingRecord->installation, QStringLiteral("ВОРЕН-8 №17"));
    EXPECT_EQ(listed->rowAt(0).usloviya, int(waitingRecord->verdict.state()));

    ASSERT_TRUE(PgTestDb::server("start"));
    program->outboxSender->kick(); // as its timer does
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waiting->isVisible(); }, 30000));
    EXPECT_EQ(serverRows().size(), 2);
    EXPECT_EQ(serverRows().value(1), QStringLiteral("second|%1|%2|10.0500|ВОРЕН-8 №17").arg(productName, operatorName));
    // The open window follows the sender: both rows from the server, none marked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed->rowCount() == 2 && !listed->pendingAt(0); }, 30000));
    EXPECT_EQ(listed->rowAt(0).Np, QStringLiteral("second"));
    EXPECT_FALSE(listed->pendingAt(1));
    EXPECT_FALSE(archiveForm.lblPending->isVisible());
    // The server holds the same record, with the verdict beside the result.
    const auto arrived = archive::recordOf(listed->rowAt(0));
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->toText(), waitingRecord->toText());
    EXPECT_EQ(listed->rowAt(0).usloviya, int(waitingRecord->verdict.state()));
    EXPECT_EQ(listed->rowAt(0).prichina, waitingRecord->verdict.lines());
}

// A measurement in progress with the archive shared survives the end of the
// program (as a kill ends it) at every stage: rebuilt with the server's
// codes of its product and operator (which the local file does not hold),
// with the server there and away at the next start, and finished into the
// shared archive under its names.
TEST_F(SharedArchiveOnSim, AMeasurementInProgressIsRestoredAtEveryStageWithTheServersCodes)
{
    {
        QSqlQuery q = db::exec(QStringLiteral("select count(*) from product where Pr_code = ?"), {product});
        ASSERT_TRUE(q.next());
        ASSERT_EQ(q.value(0).toInt(), 0) << "the local file must not hold the server's code";
    }
    const struct {
        const char *stage;
        int status;
        bool serverAway;
    } cases[] = {{"weighed", 5, false}, {"weighed", 5, true},  {"drying", 6, false},
                 {"drying", 6, true},   {"cooling", 7, false}, {"cooling", 7, true}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.stage) + (c.serverAway ? ", server away" : ", server there"));
        const QString np = QStringLiteral("R-%1").arg(++n);
        TAnalysis *a = loadCell(4, np, false);
        ASSERT_NE(a, nullptr);
        bottle(1, "1", "10", "20");
        bottle(2, "2", "10", "20");
        step();
        ASSERT_EQ(a->Status, 5);
        if (c.status >= 6)
            unitAndWait(QStringLiteral("press 2"), a, 6);
        if (c.status >= 7)
            unitAndWait(QStringLiteral("stop 2"), a, 7);
        frmMain->timtempTimer(); // the tick writes the journal
        ASSERT_TRUE(program->recorder->flush());

        if (c.serverAway) {
            ASSERT_TRUE(PgTestDb::server("stop"));
        }
        mainMessages.clear();
        program.reset(); // gone, as a kill ends it
        startProgram();
        TAnalysis *r = c.status == 7 ? (frmMain->lstCool().isEmpty() ? nullptr : frmMain->lstCool().first()->analysis)
                                     : frmMain->cell(4)->analysis;
        ASSERT_NE(r, nullptr) << mainMessages.join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(r->Status, c.status);
        EXPECT_EQ(r->strNp, np);
        EXPECT_EQ(r->idProduct, product);
        EXPECT_EQ(r->idOper, oper);
        EXPECT_FALSE(mainMessages.join(QLatin1Char(' ')).contains(QStringLiteral("Не удалось восстановить")))
            << mainMessages.join(QStringLiteral(" / ")).toStdString();
        if (c.serverAway) {
            ASSERT_TRUE(PgTestDb::server("start"));
        }

        finishFrom(r);
        program->outboxSender->kick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return serverRows().size() == n; }, 30000));
        EXPECT_TRUE(serverRows().contains(
            QStringLiteral("%1|%2|%3|10.0500|ВОРЕН-8 №17").arg(np, productName, operatorName)))
            << serverRows().join(QLatin1Char(' ')).toStdString();
    }
}

namespace {

// A program whose shared archive's service cannot be read, and which has
// no lists of it kept: a settings mistake, as a lab might make it.
struct UnreadableArchiveOnSim : e2e::ProgramOnSim {
    void SetUp() override
    {
        ASSERT_TRUE(sim.started());
        settings::setsettings(QStringLiteral("com"), sim.linkPath());
        settings::setsettings(QStringLiteral("usedtemp"), QStringLiteral("true"));
        settings::setsettings(QStringLiteral("cansetdtemp"), QStringLiteral("true"));
        settings::setsettings(QString::fromLatin1(db::kSharedArchiveKey), QStringLiteral("labx"));
        // The chambers were heating at the method's temperatures.
        ASSERT_EQ(sim.command(QStringLiteral("setpoint 1 130")), QStringLiteral("ok"));
        ASSERT_EQ(sim.command(QStringLiteral("setpoint 2 105")), QStringLiteral("ok"));
        startProgram();
    }
    int setpoint(int controller)
    {
        return sim.statusNumber(QStringLiteral("controller %1: t=\\S+ setpoint=(\\d+)").arg(controller));
    }
};

} // namespace

// The start says why the method list is empty, and the chambers keep what
// they had: no set-point 0 goes out.
TEST_F(UnreadableArchiveOnSim, TheMainScreenSaysSoAndTheChambersKeepTheirSetPoints)
{
    EXPECT_EQ(frmMain->cmbGOST->count(), 0);
    EXPECT_TRUE(frmMain->lblOutbox->isVisible());
    EXPECT_TRUE(frmMain->lblOutbox->text().startsWith(QStringLiteral("Общий архив «labx» недоступен")))
        << frmMain->lblOutbox->text().toStdString();
    EXPECT_TRUE(frmMain->lblOutbox->toolTip().contains(QStringLiteral("Общий архив «labx» недоступен: ")))
        << frmMain->lblOutbox->toolTip().toStdString();
    // The operator touches the temperature lists: still nothing is sent.
    frmMain->cmbTemperatureSelect(1);
    frmMain->cmbTemperatureSelect(2);
    waitForTwoMorePasses();
    waitForTwoMorePasses();
    EXPECT_EQ(setpoint(1), 130);
    EXPECT_EQ(setpoint(2), 105);
}
