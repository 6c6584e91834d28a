// Two whole measurements on voren-sim with the archive shared on the tests'
// PostgreSQL server: the first arrives at once; the second is loaded and
// finished by a program started again while the server is stopped (the
// loading form and the main screen offer the lists and methods last read
// from it), waits in the outbox (the main screen says so) and arrives once
// the server is back; the archive window lists it meanwhile, marked as not
// sent, and as sent once it has arrived.
#include "programonsim.h"
#include "support/pgtestdb.h"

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
        unitAndWait(QStringLiteral("press 2"), a, 6);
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
    EXPECT_EQ(frmInitCell->cmb1->count(), 1);
    EXPECT_EQ(frmInitCell->cmb1->itemText(0), productName);
    EXPECT_EQ(frmInitCell->cmb2->count(), 1);
    EXPECT_EQ(frmInitCell->cmb2->itemText(0), operatorName);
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
}
