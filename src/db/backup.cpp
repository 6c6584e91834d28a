/*
 * Makes and prunes copies of the database file. read takes the folder and the count to keep from
 * the settings table on a throw-away connection, and configuredFolder and setConfiguredFolder
 * share one folder under a mutex. makeDailyCopy builds the day's name and creates the folder if
 * needed. It then calls copyDatabase, which writes into a freshly created ".part" file through
 * VACUUM INTO, checks that file and renames it to the final name. Last, it lists the copies newest
 * first and deletes those beyond keep.
 */
#include "db/backup.h"

#include "db/database.h"
#include "db/sqlitefiles.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <cstdio>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace backup {

namespace {

QMutex g_folderMutex; // protects g_folder
QString g_folder;

// Returns the path, so a caller can name the file and clear it in one step.
QString removeIfThere(const QString &path)
{
    // A name in the folder (a link planted there included) goes, never what it points to.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        QFile::remove(path);
    return path;
}

} // namespace

QString defaultFolder(const QString &dbPath)
{
    return QFileInfo(dbPath).absoluteDir().filePath(QStringLiteral("backup"));
}

Settings read(const QString &dbPath)
{
    Settings s;
    s.folder = defaultFolder(dbPath);
    QString folder;
    QString keep;
    // A connection of its own that changes nothing in the file: the file may
    // be damaged, and this may run on any thread.
    const QString name = QStringLiteral("voren-backup-settings-%1")
                             .arg(reinterpret_cast<quintptr>(QThread::currentThread()));
    try {
        QSqlDatabase c = db::openPlain(dbPath, name);
        QSqlQuery q = db::exec(c, QStringLiteral("select paramname, znachenie from perefset where paramname in (?, ?)"),
                               {QString::fromLatin1(kFolderKey), QString::fromLatin1(kKeepKey)});
        // Only the two asked-for keys can come back: the folder key's value goes to folder, the
        // other key's value goes to keep, and both are trimmed.
        while (q.next())
            (q.value(0).toString() == QLatin1String(kFolderKey) ? folder : keep) = q.value(1).toString().trimmed();
    } catch (const db::DbError &) {
        // unreadable: the defaults serve
    }
    // Released after the try, so the named connection is dropped both when reading worked and when
    // it failed.
    db::closePlain(name);
    // A relative folder is taken from the database's directory. With the database at
    // /data/ulma.db, "copies" becomes /data/copies.
    if (!folder.isEmpty())
        s.folder = QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder)
                                                : QFileInfo(dbPath).absoluteDir().filePath(folder);
    bool ok = false;
    // A keep that is empty, not a number, 0 or negative leaves the default.
    const int n = keep.toInt(&ok);
    if (ok && n >= 1)
        s.keep = n;
    return s;
}

QString configuredFolder()
{
    QMutexLocker l(&g_folderMutex);
    // Until a folder is set, the default is worked out again from the current database path at
    // each call.
    return g_folder.isEmpty() ? defaultFolder(db::databasePath()) : g_folder;
}

void setConfiguredFolder(const QString &folder)
{
    QMutexLocker l(&g_folderMutex);
    g_folder = folder;
}

bool copyDatabase(const QString &src, const QString &out, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // An existing name, or a link there even when it points nowhere, refuses the copy, so nothing
    // is ever overwritten.
    if (QFileInfo(out).exists() || QFileInfo(out).isSymLink())
        return fail(QStringLiteral("%1 уже существует").arg(out));
    // Leftovers of an earlier interrupted copy, the part file and its journal, go first so that
    // the part file can be created new.
    const QString part = removeIfThere(out + QStringLiteral(".part"));
    removeIfThere(part + QStringLiteral("-journal"));
    {
        // Made here first, for its mode (the group's, as the folder's files)
        // and so that nothing else stands under the name: SQLite fills an
        // empty file.
        QFile f;
        QString why;
        if (!platform::createNewNoFollow(f, part, 0660, &why))
            return fail(QStringLiteral("не удалось создать %1: %2").arg(part, why));
    }
    // The connection name carries the thread's address, so calls on different threads never share
    // one named connection.
    const QString name = QStringLiteral("voren-backup-%1").arg(reinterpret_cast<quintptr>(QThread::currentThread()));
    QString why;
    try {
        QSqlDatabase c = db::openPlain(src, name);
        // One read transaction: the copy is the file as of one moment, the
        // write-ahead log's committed rows included.
        db::exec(c, QStringLiteral("VACUUM INTO ?"), {part});
    } catch (const db::DbError &e) {
        why = QString::fromStdString(e.what());
    }
    db::closePlain(name);
    // The copy is checked only when VACUUM succeeded. A failed vacuum, check or rename all reach
    // the single cleanup below.
    if (why.isEmpty()) {
        try {
            const QStringList problems = db::quickCheckFile(part);
            if (!problems.isEmpty())
                why = QStringLiteral("копия не прошла проверку: ") + problems.join(QStringLiteral("; "));
        } catch (const db::DbError &e) {
            why = QString::fromStdString(e.what());
        }
    }
    // The checked copy takes its final name only in the last step, so out never names a partly
    // written file.
    if (why.isEmpty() && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(out).constData()) != 0)
        why = QStringLiteral("не удалось переименовать %1 в %2").arg(part, out);
    if (!why.isEmpty()) {
        QFile::remove(part);
        return fail(why);
    }
    return true;
}

QString dailyName(const QDate &day)
{
    return QStringLiteral("ulma-%1.db").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

QStringList dailyCopies(const QString &folder)
{
    // The wildcard only preselects; the expression keeps exact dated names, so "ulma-copy.db" or
    // "ulma-1-2-3.db" is ignored.
    static const QRegularExpression form(QStringLiteral("^ulma-\\d{4}-\\d{2}-\\d{2}\\.db$"));
    QStringList names;
    for (const QString &n : QDir(folder).entryList({QStringLiteral("ulma-*.db")}, QDir::Files | QDir::NoSymLinks))
        if (form.match(n).hasMatch())
            names << n;
    // Zero-padded dates sort as text in date order, so descending text order puts the newest
    // first.
    std::sort(names.begin(), names.end(), std::greater<>());
    QStringList paths;
    for (const QString &n : names)
        paths << QDir(folder).filePath(n);
    return paths;
}

QString newestCopy(const QString &folder)
{
    // value(0) gives an empty text when there are no copies.
    return dailyCopies(folder).value(0);
}

Outcome makeDailyCopy(const QString &src, const Settings &s, const QDate &day)
{
    Outcome o;
    // Set before any check, so the Outcome names the day's copy even when it reports an error.
    o.path = QDir(s.folder).filePath(dailyName(day));
    // The mode is set only when this call made the folder. 02770 gives owner and group full rights
    // plus setgid, so files made inside take the folder's group.
    if (!QFileInfo(s.folder).isDir()) {
        if (!QDir().mkpath(s.folder)) {
            o.error = QStringLiteral("не удалось создать папку %1").arg(s.folder);
            return o;
        }
#if defined(Q_OS_UNIX)
        // The operators share the copies as they share the archive.
        ::chmod(QFile::encodeName(s.folder).constData(), 02770);
#endif
    }
    // A day's copy that is already there is kept as it is, and pruning still runs.
    if (QFileInfo(o.path).exists()) {
        o.alreadyDone = true;
    } else if (!copyDatabase(src, o.path, &o.error)) {
        // Returns before pruning, so no older copy is deleted on a day when no new copy could be
        // made.
        return o;
    } else {
        o.made = true;
    }
    const QStringList copies = dailyCopies(s.folder);
    // Index 0, the newest copy, is never removed, even with keep below 1. With keep 14 and 16
    // copies, indices 14 and 15 go. Files that cannot be removed are left out of removed.
    for (int i = std::max(1, s.keep); i < copies.size(); ++i)
        if (QFile::remove(copies[i]))
            o.removed << copies[i];
    return o;
}

} // namespace backup
