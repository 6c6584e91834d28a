/*
 * Runs backup, check and restore of an SQLite database file from the command line, each returning
 * an exit code where 2 means a wrong argument count. Backup and restore both copy through
 * backup::copyDatabase; check and restore both run db::quickCheckFile first. Restore keeps a fixed
 * order: check the copy, take the folder's lock, move the current file with its -wal and -shm
 * aside, copy, then open the result once. Each failure after the move renames the moved files
 * back.
 */
#include "filecommands.h"

#include "db/backup.h"
#include "db/database.h"
#include "db/sqlitefiles.h"
#include "platform/platform.h"
#include "platform/safefile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

void say(FILE *to, const QString &text)
{
    std::fprintf(to, "%s\n", text.toUtf8().constData());
}

// exists() follows a link and is false for a dangling one, so isSymLink() makes a broken link
// count as present too.
bool present(const QString &path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

} // namespace

int runBackupCommand(const QStringList &args, const QString &defaultDb)
{
    // One argument is OUT with the default source; e.g. ["x.bak"] gives src = defaultDb, out =
    // "x.bak".
    if (args.size() < 1 || args.size() > 2)
        return 2;
    const QString src = args.size() == 2 ? args[0] : defaultDb;
    const QString out = args.last();
    if (!QFileInfo(src).exists()) {
        say(stderr, QStringLiteral("ulma-db: %1 does not exist").arg(src));
        return 1;
    }
    QString error;
    if (!backup::copyDatabase(src, out, &error)) {
        say(stderr, QStringLiteral("ulma-db: no copy of %1 was made: %2").arg(src, error));
        return 1;
    }
    say(stdout, QStringLiteral("copied %1 to %2").arg(src, out));
    return 0;
}

int runCheckCommand(const QStringList &args, const QString &defaultDb)
{
    if (args.size() > 1)
        return 2;
    const QString file = args.value(0, defaultDb);
    if (!QFileInfo(file).exists()) {
        say(stderr, QStringLiteral("ulma-db: %1 does not exist").arg(file));
        return 1;
    }
    QStringList problems;
    // A file that cannot be read at all counts as damaged, with the error as its one problem, so
    // the newest copy is still named.
    try {
        problems = db::quickCheckFile(file);
    } catch (const db::DbError &e) {
        problems << QString::fromStdString(e.what());
    }
    const QString folder = backup::read(file).folder;
    const QString newest = backup::newestCopy(folder);
    const QString copyLine = newest.isEmpty() ? QStringLiteral("no backup in %1").arg(folder)
                                              : QStringLiteral("newest backup: %1").arg(newest);
    if (problems.isEmpty()) {
        say(stdout, QStringLiteral("%1: ok").arg(file));
        say(stdout, copyLine);
        return 0;
    }
    say(stdout, QStringLiteral("%1: DAMAGED").arg(file));
    for (const QString &p : problems)
        say(stdout, QStringLiteral("  ") + p);
    say(stdout, copyLine);
    // The restore command is suggested only when a copy was found.
    if (!newest.isEmpty())
        say(stdout, QStringLiteral("with the program closed: ulma-db restore %1 %2").arg(newest, file));
    return 1;
}

int runRestoreCommand(const QStringList &args, const QString &defaultDb)
{
    if (args.size() < 1 || args.size() > 2)
        return 2;
    const QString copy = args[0];
    const QString file = args.value(1, defaultDb);
    // isFile() follows links, so the isSymLink() test is what refuses a link to a real file.
    if (!QFileInfo(copy).isFile() || QFileInfo(copy).isSymLink()) {
        say(stderr, QStringLiteral("ulma-db: %1 is not a database copy (missing, a link or not a file)").arg(copy));
        return 1;
    }
    try {
        // The copy is checked before anything at the target is touched, so a damaged copy never
        // displaces the current file.
        const QStringList problems = db::quickCheckFile(copy);
        if (!problems.isEmpty()) {
            say(stderr, QStringLiteral("ulma-db: the copy %1 is damaged (%2); nothing was restored")
                            .arg(copy, problems.join(QStringLiteral("; "))));
            return 1;
        }
    } catch (const db::DbError &e) {
        say(stderr, QStringLiteral("ulma-db: %1 cannot be read: %2; nothing was restored")
                        .arg(copy, QString::fromStdString(e.what())));
        return 1;
    }
    // The program's own lock of that folder, held to the end: no program
    // may have the file open now, nor start before the copy is in place.
    const platform::SingleInstance lock(QStringLiteral("VORENMutex"), QFileInfo(file).absolutePath());
    if (!lock.acquired()) {
        say(stderr, QStringLiteral("ulma-db: %1; close VOREN8 first. Nothing was restored.").arg(lock.refusal()));
        // Exit code 3 sets a held lock apart from the other failures (1).
        return 3;
    }
    // The file there (damaged or not) is kept beside, with its log and its
    // shared memory under the same new name: a log left under the old name
    // would be replayed into the restored file.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The stamp has one-second resolution; a second restore within the same second finds the kept
    // name present and stops.
    const QString kept = file + QStringLiteral(".before-restore-") + stamp;
    // Holds only the suffixes actually moved, so a rollback renames back just those.
    QStringList moved;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const QString from = file + QLatin1String(suffix), to = kept + QLatin1String(suffix);
        // A missing piece, such as no -wal after a clean close, is skipped rather than refused.
        if (!present(from))
            continue;
        if (present(to) || std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            say(stderr, QStringLiteral("ulma-db: %1 could not be moved aside to %2; nothing was restored").arg(from, to));
            for (const QString &back : moved)
                std::rename(QFile::encodeName(kept + back).constData(), QFile::encodeName(file + back).constData());
            return 1;
        }
        moved << QLatin1String(suffix);
    }
    QString error;
    if (!backup::copyDatabase(copy, file, &error)) {
        say(stderr, QStringLiteral("ulma-db: %1 was not restored: %2").arg(file, error));
        for (const QString &back : moved)
            std::rename(QFile::encodeName(kept + back).constData(), QFile::encodeName(file + back).constData());
        return 1;
    }
    // The program's journal mode, and the layout of this version for a copy
    // of an older one.
    try {
        const QString name = QStringLiteral("ulma-db-restore");
        QSqlDatabase c = db::openFile(file, name);
        db::exec(c, QStringLiteral("PRAGMA journal_mode=WAL"));
        c.close();
        // The handle must be released before removeDatabase, or Qt reports the connection as still
        // in use.
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    } catch (const db::DbError &e) {
        say(stderr, QStringLiteral("ulma-db: %1 was restored but cannot be opened: %2").arg(file, QString::fromStdString(e.what())));
        // Here the copy is already in place; the former files are not put back.
        return 1;
    }
    say(stdout, QStringLiteral("restored %1 from %2").arg(file, copy));
    // Nothing was moved when no file stood at the target, so no kept name is printed.
    if (!moved.isEmpty())
        say(stdout, QStringLiteral("the former file is kept as %1").arg(kept));
    return 0;
}
