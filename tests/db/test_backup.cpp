// Copies of ulma.db: made while it is in use, checked, pruned, restored only
// while no program holds the folder; a damaged file is found and the newest
// copy named.
#include "support/runtool.h"
#include "support/scopedenv.h"
#include "support/tempdb.h"

#include "db/backup.h"
#include "db/settings.h"
#include "db/sqlitefiles.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every call passes VOREN_LOCK_DIR to ToolOptions().unset, so the tool looks for the program's
// lock in its usual place; RestoreWaitsUntilNoProgramHoldsTheFolder depends on this to see a held
// lock.
ToolRun tool(const QStringList &args)
{
    return runTool(ULMA_DB_TOOL, args, ToolOptions().unset("VOREN_LOCK_DIR"));
}

// Gives trimmed stdout when sqlite3 exits with 0, and otherwise "failed: " plus stderr, so a
// failed query shows its reason in the EXPECT_EQ message instead of an empty string.
QString sqlite(const QString &path, const QString &sql)
{
    const ToolRun r = runTool(QStringLiteral("sqlite3"), {path, sql});
    return r.code == 0 ? r.text().trimmed() : QStringLiteral("failed: ") + r.err;
}

// Keeps all twelve mode bits (07777), so setuid, setgid or sticky bits would break an expected
// 0600 or 0660. Gives -1 when stat fails, so a missing file never matches. stat follows a link to
// its target.
int unixMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Overwrites the root page of a table with bytes that are no page, as a
// failing disk or a stray write would (no connection of the test is open).
void damageTable(const QString &path, const QString &table)
{
    // SQLite pages are numbered from 1, and page 1 holds the header and schema. ASSERT_GT(page, 1)
    // therefore confines the damage to the table. A failed query reads as 0 through toInt and is
    // caught by the same assert.
    const int page = sqlite(path, QStringLiteral("select rootpage from sqlite_master where name = '%1'").arg(table)).toInt();
    const int size = sqlite(path, QStringLiteral("pragma page_size")).toInt();
    ASSERT_GT(page, 1);
    ASSERT_GT(size, 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The page starts at (page - 1) * size. For example, root page 3 with 4096-byte pages starts
    // at byte 8192.
    ASSERT_TRUE(f.seek(qint64(page - 1) * size));
    // A page whose first byte is 0xa5 is not a valid b-tree page type, so quick_check reports the
    // table damaged while the header and schema stay readable.
    f.write(QByteArray(size, '\xa5'));
}

} // namespace

TEST(Backup, ACopyMadeWhileTheDatabaseIsWrittenHoldsEveryCommittedRowAndNoOther)
{
    TempDb tdb;
    settings::setsettings(QStringLiteral("k1"), QStringLiteral("committed"));
    QSqlDatabase c = db::connection();
    // The write transaction stays open while the tool runs in its own process and is rolled back
    // only afterwards. The copy is therefore taken while k2 is uncommitted, and only k1 may appear
    // in it.
    db::beginWrite(c); // the program is in the middle of a write
    db::exec(QStringLiteral("insert into perefset (paramname, znachenie) values ('k2', 'not yet')"));
    const QString out = tdb.dir() + QStringLiteral("/copy.db");
    const ToolRun r = tool({QStringLiteral("backup"), tdb.path(), out});
    db::rollbackWrite(c);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(sqlite(out, QStringLiteral("select group_concat(paramname) from perefset where paramname like 'k%'")),
              QStringLiteral("k1"));
    EXPECT_EQ(sqlite(out, QStringLiteral("pragma quick_check")), QStringLiteral("ok"));
    // Besides the group mode, the next line requires that no out.part file is left beside the
    // finished copy.
    EXPECT_EQ(unixMode(out), 0660) << "the operators' group shares the copies";
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".part")));

    // An existing copy (or anything under its name) is never replaced.
    const ToolRun again = tool({QStringLiteral("backup"), tdb.path(), out});
    // A second backup to an existing name fails with code 1. Either language of the message is
    // accepted, and the later count of k1 shows that the existing copy was left as it was.
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already exists")) || again.err.contains(QStringLiteral("уже существует")))
        << again.err.toStdString();
    EXPECT_EQ(sqlite(out, QStringLiteral("select count(*) from perefset where paramname = 'k1'")), QStringLiteral("1"));
}

TEST(Backup, CheckFindsADamagedFileNamesTheNewestCopyAndRestoreMendsIt)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/ulma.db");
    ASSERT_EQ(tool({QStringLiteral("create"), file}).code, 0);
    ASSERT_EQ(tool({QStringLiteral("set"), file, QStringLiteral("com"), QStringLiteral("7")}).code, 0);
    const QString folder = dir.path() + QStringLiteral("/backup");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(tool({QStringLiteral("backup"), file, folder + QStringLiteral("/ulma-2026-01-01.db")}).code, 0);
    ASSERT_EQ(tool({QStringLiteral("backup"), file, folder + QStringLiteral("/ulma-2026-01-02.db")}).code, 0);
    // This copy is made last but has no date in its name, and the checks below still name
    // ulma-2026-01-02.db as the newest.
    QFile::copy(folder + QStringLiteral("/ulma-2026-01-01.db"), folder + QStringLiteral("/ulma-notes.db"));

    ToolRun r = tool({QStringLiteral("check"), file});
    EXPECT_EQ(r.code, 0) << r.text().toStdString();
    EXPECT_TRUE(r.text().contains(QStringLiteral(": ok\nnewest backup: ") + folder + QStringLiteral("/ulma-2026-01-02.db")))
        << r.text().toStdString();

    damageTable(file, QStringLiteral("Analizy"));
    r = tool({QStringLiteral("check"), file});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.text().contains(QStringLiteral("DAMAGED"))) << r.text().toStdString();
    EXPECT_TRUE(r.text().contains(QStringLiteral("newest backup: ") + folder + QStringLiteral("/ulma-2026-01-02.db")));
    EXPECT_TRUE(r.text().contains(QStringLiteral("ulma-db restore"))) << r.text().toStdString();
    // The program's own reading of the file says the same.
    EXPECT_FALSE(db::quickCheckFile(file).isEmpty());

    r = tool({QStringLiteral("restore"), folder + QStringLiteral("/ulma-2026-01-02.db"), file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(tool({QStringLiteral("check"), file}).code, 0);
    EXPECT_EQ(tool({QStringLiteral("get"), file, QStringLiteral("com")}).text().trimmed(), QStringLiteral("7"));
    // The restored file is back in WAL mode.
    EXPECT_EQ(sqlite(file, QStringLiteral("pragma journal_mode")), QStringLiteral("wal"));
    // The former file with its log and shared memory, under one new name.
    QStringList kept = QDir(dir.path()).entryList({QStringLiteral("ulma.db.before-restore-*")});
    // The former file is renamed together with its -wal and -shm companions. Dropping those leaves
    // exactly one main file to check.
    kept.removeIf([](const QString &n) { return n.endsWith(QLatin1String("-wal")) || n.endsWith(QLatin1String("-shm")); });
    ASSERT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(db::quickCheckFile(dir.path() + QLatin1Char('/') + kept[0]).isEmpty()) << "the damaged file is kept";
    db::clearDamaged();
}

TEST(Backup, RestoreWaitsUntilNoProgramHoldsTheFolder)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/ulma.db");
    const QString copy = dir.path() + QStringLiteral("/copy.db");
    ASSERT_EQ(tool({QStringLiteral("create"), file}).code, 0);
    ASSERT_EQ(tool({QStringLiteral("backup"), file, copy}).code, 0);
    ASSERT_EQ(tool({QStringLiteral("set"), file, QStringLiteral("com"), QStringLiteral("after the copy")}).code, 0);
    {
        // With VOREN_LOCK_DIR cleared, the guard takes its lock in dir.path(), beside ulma.db,
        // which is where the tool looks. Restore then stops with code 3 and leaves com as it is.
        const ScopedEnv ownLock("VOREN_LOCK_DIR", std::nullopt);
        const platform::SingleInstance running(QStringLiteral("VORENMutex"), dir.path()); // as VOREN8 holds it
        ASSERT_TRUE(running.acquired()) << running.refusal().toStdString();
        const ToolRun r = tool({QStringLiteral("restore"), copy, file});
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.err.contains(QStringLiteral("close VOREN8"))) << r.err.toStdString();
        EXPECT_EQ(tool({QStringLiteral("get"), file, QStringLiteral("com")}).text().trimmed(),
                  QStringLiteral("after the copy"));
    }
    // The guard was destroyed at the end of the block and its lock released, so this restore runs.
    const ToolRun r = tool({QStringLiteral("restore"), copy, file});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The copy was taken before com was set, so after the restore the key is missing and get
    // prints its default "none".
    EXPECT_EQ(tool({QStringLiteral("get"), file, QStringLiteral("com"), QStringLiteral("none")}).text().trimmed(),
              QStringLiteral("none"));
}

TEST(Backup, OneCopyADayAndOnlyTheNewestAreKept)
{
    TempDb tdb;
    // The folder made/backup does not exist yet; each of the five calls reports made, so the first
    // call creates it. With keep set to 3, days 1 and 2 are pruned.
    const backup::Settings s{tdb.dir() + QStringLiteral("/made/backup"), 3};
    for (int day = 1; day <= 5; ++day) {
        const backup::Outcome o = backup::makeDailyCopy(tdb.path(), s, QDate(2026, 3, day));
        EXPECT_TRUE(o.made) << day << o.error.toStdString();
    }
    // A second copy for the same date is not made and is reported as alreadyDone rather than as an
    // error.
    const backup::Outcome same = backup::makeDailyCopy(tdb.path(), s, QDate(2026, 3, 5));
    EXPECT_FALSE(same.made);
    EXPECT_TRUE(same.alreadyDone);
    QStringList names;
    // dailyCopies lists the copies newest first, as the expected order shows.
    for (const QString &p : backup::dailyCopies(s.folder))
        names << QFileInfo(p).fileName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("ulma-2026-03-05.db"), QStringLiteral("ulma-2026-03-04.db"),
                                  QStringLiteral("ulma-2026-03-03.db")}));

    // A folder that cannot be made: a reason, nothing else.
    QFile blocker(tdb.dir() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder would lie under a regular file and cannot be created. The outcome is not made and
    // carries a non-empty error.
    const backup::Outcome failed =
        backup::makeDailyCopy(tdb.path(), {blocker.fileName() + QStringLiteral("/backup"), 3}, QDate(2026, 3, 6));
    EXPECT_FALSE(failed.made);
    EXPECT_FALSE(failed.error.isEmpty());
}

TEST(Backup, SettingsDefaultBesideTheFileAndFollowTheStore)
{
    TempDb tdb;
    backup::Settings s = backup::read(tdb.path());
    // By default the copies go to a backup folder beside the database and 14 are kept. The
    // relative value "copies" is resolved against the database's folder. A non-numeric keep such
    // as "zero" falls back to 14.
    EXPECT_EQ(s.folder, tdb.dir() + QStringLiteral("/backup"));
    EXPECT_EQ(s.keep, 14);
    settings::setsettings(QString::fromLatin1(backup::kFolderKey), QStringLiteral("copies"));
    settings::setsettings(QString::fromLatin1(backup::kKeepKey), QStringLiteral("30"));
    s = backup::read(tdb.path());
    EXPECT_EQ(s.folder, tdb.dir() + QStringLiteral("/copies"));
    EXPECT_EQ(s.keep, 30);
    settings::setsettings(QString::fromLatin1(backup::kKeepKey), QStringLiteral("zero"));
    EXPECT_EQ(backup::read(tdb.path()).keep, 14);
}
