// The data folder's disk runs full just as a result is archived: the result
// stays on the processing screen and in the journal, the operator reads
// why, and the same button archives it once there is room again. The data
// folder is a small tmpfs mounted for the test (root only).
#include "programonsim.h"

#include "recovery/journal.h"

#include <QDir>
#include <QProcess>

#include <unistd.h>

namespace {

using e2e::ProgramOnSim;

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct FullDisk : ProgramOnSim {
    bool mounted = false;

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small tmpfs as the data folder needs root";
        db::closeThreadConnection();
        QFile f(tdb.path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        if (!run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                           QStringLiteral("size=4m"), QStringLiteral("voren-full"), tdb.dir()}))
            GTEST_SKIP() << "no tmpfs can be mounted here";
        mounted = true;
        QFile in(tdb.path());
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        ASSERT_EQ(in.write(bytes), bytes.size());
        in.close();
        ProgramOnSim::SetUp();
    }

    void TearDown() override
    {
        ProgramOnSim::TearDown();
        db::closeThreadConnection();
        // The guard of the log's place keeps its descriptors to the end of
        // the process: the mount goes lazily.
        if (mounted)
            run(QStringLiteral("umount"), {QStringLiteral("-l"), tdb.dir()});
    }

    // Fills the folder's disk to the last byte.
    void fillDisk()
    {
        QFile filler(tdb.dir() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray chunk(4096, 'f');
        while (filler.write(chunk) == chunk.size() && filler.flush()) {
        }
    }

    int journalRows()
    {
        QSqlQuery q = db::exec(QStringLiteral("select count(*) from journal"));
        return q.next() ? q.value(0).toInt() : -1;
    }
};

} // namespace

TEST_F(FullDisk, AResultThatFindsNoRoomStaysOnTheScreenAndIsArchivedOnceThereIsRoom)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    TAnalysis *a = loadCell(5, QStringLiteral("Р-5'"), false);
    bottle(1, "11", "10", "20");
    bottle(2, "12", "12", "22");
    step();
    expectPreset(2, 40);
    unitAndWait(QStringLiteral("press 2"), a, 6);
    unitAndWait(QStringLiteral("stop 2"), a, 7);
    frmMain->timtempTimer(); // the journal follows the stage
    ASSERT_EQ(program->recorder->flush(), true);
    ASSERT_EQ(frmMain->lstCool().size(), 1);
    TCoolCell *slot = frmMain->lstCool().first();
    QTest::mouseClick(slot, Qt::LeftButton);
    type(4, 1, "18.75");
    type(4, 2, "20.76");

    fillDisk();
    const qsizetype asked = asks.texts.size();
    step();
    ASSERT_EQ(asks.texts.size(), asked + 1);
    const QString told = asks.texts.last();
    EXPECT_TRUE(told.contains(QStringLiteral("Не удалось записать результат в архив"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("нет места"))) << told.toStdString();
    EXPECT_TRUE(archiveRows().isEmpty());
    EXPECT_TRUE(frmProcessing->isVisible());
    ASSERT_EQ(frmMain->lstCool().size(), 1);
    EXPECT_EQ(frmMain->lstCool().first()->analysis, a);
    EXPECT_EQ(journalRows(), 1) << "the analysis is still in the journal";

    QFile::remove(tdb.dir() + QStringLiteral("/filler"));
    step(); // the same button, once there is room
    const auto rows = archiveRows();
    ASSERT_EQ(rows.size(), 1) << asks.texts.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(rows[0].np, QStringLiteral("Р-5'"));
    EXPECT_EQ(journalRows(), 0);
    EXPECT_TRUE(frmMain->lstCool().isEmpty());
}
