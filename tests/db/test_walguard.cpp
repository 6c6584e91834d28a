// The database guard: something else in the process opens and closes the
// database's files (on Linux that drops every POSIX lock SQLite holds on
// them), another process reads the database and ends; a later write is
// still in the file for the next process.
#include "support/runtool.h"
#include "support/tempdb.h"

#include "db/sqlitefiles.h"
#include "platform/walguard.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <QFile>
#include <gtest/gtest.h>

namespace {

// What another process reads with the sqlite3 shell.
QString otherProcessReads(const QString &path, const QString &sql)
{
    const ToolRun r = runTool(QStringLiteral("sqlite3"), {path, sql});
    if (r.code != 0)
        return QStringLiteral("failed: ") + r.err;
    return r.text().trimmed();
}

} // namespace

TEST(WalGuard, WriteAfterAForeignCloseAndAnotherProcessClosingLastIsInTheFile)
{
#if !defined(__linux__)
    GTEST_SKIP() << "locks belong to their handle on this system";
#endif
    TempDb tdb;
    db::exec(QStringLiteral("create table w (x integer)"));
    db::exec(QStringLiteral("insert into w values (1)"));
    QString error;
    ASSERT_TRUE(platform::guardWalDatabase(tdb.path(), &error)) << error.toStdString();

    // A file dialog guessing types would do this to each of them.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        QFile f(tdb.path() + QLatin1String(suffix));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << suffix;
        f.read(64);
        f.close();
    }
    EXPECT_EQ(otherProcessReads(tdb.path(), QStringLiteral("select count(*) from w")), QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(tdb.path() + QStringLiteral("-wal"))) << "the other process deleted the log";

    db::exec(QStringLiteral("insert into w values (2)"));
    EXPECT_EQ(otherProcessReads(tdb.path(), QStringLiteral("select group_concat(x) from w")), QStringLiteral("1,2"));
}

// While the guard holds, SQLite's own last close cannot fold the log into
// the file; the program does it itself before it ends, so that the file
// alone (a copy taken after closing) holds every row.
TEST(WalGuard, FoldingTheLogInLeavesTheFileAloneWhole)
{
#if !defined(__linux__)
    GTEST_SKIP() << "locks belong to their handle on this system";
#endif
    TempDb tdb;
    QSqlDatabase c = db::connection();
    QString error;
    ASSERT_TRUE(platform::guardWalDatabase(tdb.path(), &error)) << error.toStdString();
    db::exec(QStringLiteral("create table w (x integer)"));
    db::exec(QStringLiteral("insert into w values (1)"));
    QTemporaryDir elsewhere;
    const auto copyAlone = [&](const QString &name) {
        const QString copy = elsewhere.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(tdb.path(), copy));
        return otherProcessReads(copy, QStringLiteral("select count(*) from sqlite_master where name = 'w'"));
    };
    EXPECT_EQ(copyAlone(QStringLiteral("before.db")), QStringLiteral("0")) << "the rows are still in the log";

    ASSERT_TRUE(db::foldLogIntoFile(c, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(tdb.path() + QStringLiteral("-wal")).size(), 0);
    EXPECT_EQ(copyAlone(QStringLiteral("after.db")), QStringLiteral("1"));
    db::exec(QStringLiteral("insert into w values (2)")); // the program may go on writing
    EXPECT_EQ(otherProcessReads(tdb.path(), QStringLiteral("select count(*) from w")), QStringLiteral("2"));
}
