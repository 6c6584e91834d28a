#include "db/sqlitefiles.h"

#include "db/backup.h"
#include "db/database.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace db {

namespace {

#if defined(Q_OS_UNIX)
sqlite3_vfs g_vfs;                   // the system's "unix" VFS with the name rule below
sqlite3_vfs *g_base = nullptr;       // that "unix" VFS
sqlite3_syscall_ptr g_open = nullptr; // the open() SQLite used before

// The folder's part of the name is resolved as SQLite always does (links
// included); the file's own name is kept as it stands, so that the opening
// below (O_NOFOLLOW) refuses a link under it instead of SQLite resolving the
// link beforehand. Checking and opening are then one system call: a link
// swapped in between cannot be followed.
int fullPathnameOwnNameKept(sqlite3_vfs *vfs, const char *name, int nOut, char *out)
{
    const char *slash = std::strrchr(name, '/');
    const std::string folder = !slash ? std::string(".") : slash == name ? std::string("/") : std::string(name, slash);
    const char *base = slash ? slash + 1 : name;
    if (!*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0)
        return SQLITE_CANTOPEN;
    const int rc = g_base->xFullPathname(vfs, folder.c_str(), nOut, out);
    if (rc != SQLITE_OK && rc != SQLITE_OK_SYMLINK)
        return rc;
    std::size_t n = std::strlen(out);
    const std::size_t b = std::strlen(base);
    const bool slashNeeded = n == 0 || out[n - 1] != '/';
    if (n + (slashNeeded ? 1 : 0) + b + 1 > std::size_t(nOut))
        return SQLITE_CANTOPEN;
    if (slashNeeded)
        out[n++] = '/';
    std::memcpy(out + n, base, b + 1);
    return SQLITE_OK;
}

// SQLite's open(): never through a link, never a FIFO or a device (opened
// without waiting, then refused). Regular files and folders only.
int openRegularOnly(const char *path, int flags, int mode)
{
    const auto realOpen = reinterpret_cast<int (*)(const char *, int, int)>(g_open);
    const int fd = realOpen(path, flags | O_NOFOLLOW | O_NONBLOCK, mode);
    if (fd < 0)
        return fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        ::close(fd); // not the database's file: no lock of SQLite's is on it
        errno = ELOOP;
        return -1;
    }
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void install()
{
    sqlite3_initialize();
    g_base = sqlite3_vfs_find("unix");
    if (!g_base)
        return;
    g_vfs = *g_base;
    g_vfs.zName = "voren-unix";
    g_vfs.pNext = nullptr;
    g_vfs.xFullPathname = fullPathnameOwnNameKept;
    if (g_base->iVersion >= 3 && g_base->xGetSystemCall && g_base->xSetSystemCall) {
        g_open = g_base->xGetSystemCall(g_base, "open");
        if (g_open)
            g_base->xSetSystemCall(g_base, "open", reinterpret_cast<sqlite3_syscall_ptr>(openRegularOnly));
    }
    sqlite3_vfs_register(&g_vfs, 1);
}
#else
void install() {}
#endif

std::once_flag g_once;

std::atomic<bool> g_damaged{false};
QMutex g_damageMutex; // protects g_damageDetail and g_damageHook
QString g_damageDetail;
std::function<void(const QString &)> g_damageHook;

} // namespace

void hardenFileOpening()
{
    std::call_once(g_once, install);
}

QSqlDatabase openPlain(const QString &path, const QString &connectionName, bool readOnly)
{
    hardenFileOpening();
    if (QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    c.setDatabaseName(path);
    c.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY")
                                 : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!c.open()) {
        const QString err = c.lastError().text();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DbError(QStringLiteral("Не удалось открыть базу данных %1: %2").arg(path, err));
    }
    return c;
}

void closePlain(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase c = QSqlDatabase::database(connectionName, false);
        c.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool foldLogIntoFile(QSqlDatabase &c, QString *error)
{
    if (isDamaged()) {
        if (error)
            *error = QStringLiteral("файл повреждён: в него ничего не записывается");
        return false;
    }
    QSqlQuery q(c);
    if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !q.next()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // busy, frames in the log, frames folded in; not in WAL mode: 0, -1, -1.
    if (q.value(0).toInt() != 0) {
        if (error)
            *error = QStringLiteral("журнал базы занят другим процессом");
        return false;
    }
    return true;
}

QStringList quickCheck(QSqlDatabase &c)
{
    QSqlQuery q(c);
    if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
        const QSqlError e = q.lastError();
        if (isDamageCode(e.nativeErrorCode().toInt()))
            return {e.text()};
        throw DbError(QStringLiteral("PRAGMA quick_check: %1").arg(e.text()));
    }
    QStringList problems;
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok"))
            problems << line;
    }
    if (q.lastError().isValid() && isDamageCode(q.lastError().nativeErrorCode().toInt()))
        problems << q.lastError().text();
    return problems;
}

QStringList quickCheckFile(const QString &path)
{
    const QString name = QStringLiteral("voren-check-%1").arg(reinterpret_cast<quintptr>(&path));
    QStringList problems;
    try {
        QSqlDatabase c = openPlain(path, name, true);
        QSqlQuery q(c);
        // A file that is not a database opens without complaint; reading tells.
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            const QSqlError e = q.lastError();
            q = QSqlQuery();
            closePlain(name);
            if (isDamageCode(e.nativeErrorCode().toInt()))
                return {e.text()};
            throw DbError(QStringLiteral("%1: %2").arg(path, e.text()));
        }
        q = QSqlQuery();
        problems = quickCheck(c);
    } catch (...) {
        closePlain(name);
        throw;
    }
    closePlain(name);
    return problems;
}

bool isDamageCode(int sqliteCode)
{
    // "Not a database" is a file of another kind (or no SQLite header at
    // all): the opening reports that as it always has.
    return (sqliteCode & 0xff) == SQLITE_CORRUPT;
}

void markDamaged(const QString &detail)
{
    if (g_damaged.exchange(true))
        return;
    std::function<void(const QString &)> hook;
    {
        QMutexLocker l(&g_damageMutex);
        g_damageDetail = detail;
        hook = g_damageHook;
    }
    if (hook)
        hook(detail);
}

bool isDamaged()
{
    return g_damaged.load();
}

QString damageDetail()
{
    QMutexLocker l(&g_damageMutex);
    return g_damageDetail;
}

void clearDamaged()
{
    QMutexLocker l(&g_damageMutex);
    g_damageDetail.clear();
    g_damaged = false;
}

void setDamageHook(std::function<void(const QString &)> hook)
{
    QMutexLocker l(&g_damageMutex);
    g_damageHook = std::move(hook);
}

QString operatorReason(const QString &errorText)
{
    // sqlite3_errstr()'s texts of SQLITE_FULL, READONLY, IOERR, CANTOPEN,
    // CORRUPT and NOTADB, which every failed statement's text carries.
    if (errorText.contains(QLatin1String("database or disk is full")))
        return QStringLiteral("На диске с папкой данных нет места.");
    if (errorText.contains(QLatin1String("readonly database")))
        return QStringLiteral("Файл архива или папка данных закрыты для записи (только чтение).");
    if (errorText.contains(QLatin1String("disk I/O error")) || errorText.contains(QLatin1String("unable to open database file")))
        return QStringLiteral("Ошибка записи на диск с папкой данных (нет места, диск только для чтения или отключён).");
    if (isDamaged() || errorText.contains(QLatin1String("malformed")) || errorText.contains(QLatin1String("not a database")))
        return QStringLiteral("Файл архива повреждён.");
    return {};
}

QString damageMessage(const QString &detail)
{
    const QString newestBackup = backup::newestCopy(backup::configuredFolder());
    QString text = QStringLiteral("Файл архива %1 повреждён. Программа больше ничего в него не записывает: "
                                  "измерения можно продолжать, но результаты не будут сохранены в архив.\n")
                       .arg(databasePath());
    text += newestBackup.isEmpty()
                ? QStringLiteral("Резервных копий архива нет.\n")
                : QStringLiteral("Последняя резервная копия: %1\n").arg(newestBackup);
    text += QStringLiteral("Закройте программу и восстановите архив из копии "
                           "(ulma-db restore, см. руководство оператора, «Резервные копии»).");
    // The first lines of SQLite's findings (a damaged page is often followed
    // by a hundred lines about pages it cut off): the box stays on the screen.
    const QStringList lines = detail.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty()) {
        constexpr int kShown = 3;
        text += QStringLiteral("\n\nПодробности: ") + lines.mid(0, kShown).join(QLatin1Char('\n'));
        if (lines.size() > kShown)
            text += QStringLiteral("\n… и ещё %1 (полностью: ulma-db check)").arg(lines.size() - kShown);
    }
    return text;
}

} // namespace db
