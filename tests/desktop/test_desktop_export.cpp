// The spreadsheet export's save dialog shown at the folder of ulma.db, then
// another process reading the database (the README's report command), then
// archive writes, then the program killed: the writes are in the file. On
// Linux a dialog that opened and closed the database's files to guess their
// types dropped SQLite's locks; the reader then took itself for the last user
// and deleted the write-ahead log the program went on writing into.
#include "desktop/xdo.h"
#include "e2e/programonsim.h"

#include "workflow/archive/archivestore.h"
#include "workflow/archive/deletereason.h"

#include <QDir>
#include <QFileDialog>
#include <QSqlError>
#include <QTableView>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>

namespace {

const char *const kChildVariable = "VOREN_DESKTOP_EXPORT_CHILD";

struct ExportOnDesktop : e2e::ProgramOnSim {
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kChildVariable))
            GTEST_SKIP() << "the program's part of DesktopExport.ArchiveWritesSurviveTheSaveDialogAReaderAndAKill";
        ProgramOnSim::SetUp();
        asks.exec = [](QDialog *d) { return d->exec(); };
    }
};

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

TEST_F(ExportOnDesktop, ProgramPart)
{
    say(QStringLiteral("DB ") + tdb.path());
    const auto result = [&](const QString &np) {
        return archive::Result{np, templateId(QStringLiteral("ГОСТ 13586.5-93")), oper, product, 12.5, 0.1,
                               QDateTime::currentDateTime()};
    };
    archive::append(result(QStringLiteral("E-1")));
    archive::append(result(QStringLiteral("E-2")));
    TfrmArxiv *arxiv = program->frmArxiv.get();
    arxiv->openFile = [](const QUrl &) { return true; };
    frmMain->onArchive();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(arxiv));
    desktop::settle(300);

    // The operator browses to the data folder and saves the workbook there.
    bool ran = false;
    desktop::whenModal(
        [&](QWidget *m) {
            auto *dialog = qobject_cast<QFileDialog *>(m);
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(tdb.dir());
            desktop::settle(1500); // the folder listed, with icons and types
            desktop::key(QStringLiteral("ctrl+a"));
            desktop::type(QStringLiteral("workbook"));
            desktop::key(QStringLiteral("Return"));
        },
        &ran);
    desktop::click(arxiv->Button2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran && !QApplication::activeModalWidget(); }, 30000));
    ASSERT_TRUE(QFileInfo::exists(tdb.dir() + QStringLiteral("/workbook.xlsx")));

    // Another process reads the database and ends.
    const ToolRun reader = runTool(QStringLiteral(VOREN_BIN_DIR "ulma-db"),
                                   {QStringLiteral("report"), tdb.path(), tdb.dir() + QStringLiteral("/list.pdf")});
    ASSERT_EQ(reader.code, 0) << reader.err.toStdString();

    // Archive writes: a row deleted through the window, a result archived.
    arxiv->DBGrid1->selectRow(0);
    ASSERT_TRUE(arxiv->selectedId().has_value());
    const qint64 deleted = *arxiv->selectedId();
    // The question names the result and takes a reason, typed on the keyboard.
    bool asked = false;
    desktop::whenModal(
        [&](QWidget *m) {
            ASSERT_NE(qobject_cast<DeleteReasonDialog *>(m), nullptr);
            desktop::type(QStringLiteral("test of the reason"));
            desktop::key(QStringLiteral("Return"));
        },
        &asked);
    desktop::click(arxiv->btnDel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked && !QApplication::activeModalWidget(); }, 30000));
    ASSERT_FALSE(archive::rowById(deleted).has_value());
    {
        QSqlDatabase c = db::connection();
        QSqlQuery q = db::exec(c, QStringLiteral("select reason from audit order by id desc limit 1"));
        ASSERT_TRUE(q.next());
        ASSERT_EQ(q.value(0).toString(), QStringLiteral("test of the reason"));
    }
    const qint64 added = archive::append(result(QStringLiteral("E-3")));
    say(QStringLiteral("WRITTEN %1 %2").arg(deleted).arg(added));
    for (;;)
        QTest::qWait(1000); // until the kill
}

// The test proper: runs the program's part as a process of its own, kills it
// once it wrote, and reads the database as the next start would.
TEST(DesktopExport, ArchiveWritesSurviveTheSaveDialogAReaderAndAKill)
{
    if (!qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    // The killed child cannot remove its temporary folders (the database's,
    // the simulator's): they are made inside this one, removed at the end.
    QTemporaryDir childTemp;
    ASSERT_TRUE(childTemp.isValid());
    env.insert(QStringLiteral("TMPDIR"), childTemp.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ExportOnDesktop.ProgramPart")});
    ASSERT_TRUE(child.waitForStarted());
    QString dbPath;
    qint64 deleted = 0, added = 0;
    QByteArray output;
    QElapsedTimer t;
    t.start();
    while (added == 0 && t.elapsed() < 120000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(500);
        output += child.readAllStandardOutput();
        for (const QByteArray &line : output.split('\n')) {
            const QString l = QString::fromUtf8(line);
            if (l.startsWith(QStringLiteral("DB ")))
                dbPath = l.mid(3);
            if (l.startsWith(QStringLiteral("WRITTEN "))) {
                deleted = l.section(QLatin1Char(' '), 1, 1).toLongLong();
                added = l.section(QLatin1Char(' '), 2, 2).toLongLong();
            }
        }
    }
    if (child.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(10000);
    output += child.readAllStandardOutput();
    ASSERT_FALSE(dbPath.isEmpty()) << output.toStdString();
    const auto cleanup = qScopeGuard([&] { QDir(QFileInfo(dbPath).absolutePath()).removeRecursively(); });
    ASSERT_GT(added, 0) << output.toStdString();

    int deletedLeft = -1, addedThere = -1;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after-kill"));
        c.setDatabaseName(dbPath);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("select (select count(*) from Analizy where id = %1), "
                                          "(select count(*) from Analizy where id = %2)")
                               .arg(deleted)
                               .arg(added)))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        deletedLeft = q.value(0).toInt();
        addedThere = q.value(1).toInt();
        q = QSqlQuery();
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("after-kill"));
    EXPECT_EQ(deletedLeft, 0) << "the deleted row is back";
    EXPECT_EQ(addedThere, 1) << "the archived result is lost";
}
