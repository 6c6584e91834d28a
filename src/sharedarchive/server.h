#pragma once
// The shared archive on a PostgreSQL server. A laboratory with several
// installations names a libpq connection service in the local setting
// "sharedarchive"; the archive, the reference lists and the templates then
// live on that server. The password never passes through the program: libpq
// takes it from its own password file (~/.pgpass) or the service file.
#include <QSqlDatabase>
#include <QString>

#include "db/database.h"

namespace db {

// The settings key naming the service; empty or missing = local archive only.
inline constexpr const char *kSharedArchiveKey = "sharedarchive";

// A service name as libpq takes it: letters, digits, '_', '-', '.'; anything
// else could smuggle further connection options in and is refused.
bool validServiceName(const QString &service);

// The service of the shared archive for this run (set at start-up from the
// setting, or by a test); empty when the archive is local.
void setSharedService(const QString &service);
QString sharedService();
bool archiveShared();

// Opens a connection under an explicit name to the server of a service, with
// a short connect timeout so that an absent server answers quickly. Throws
// DbError with a Russian message (never holding a password); libpq's own
// words for a failed connection go to *libpqText when given.
QSqlDatabase openServer(const QString &service, const QString &connectionName, QString *libpqText = nullptr);

// The calling thread's connection to the shared service; reopened after a
// statement on it failed (the server may have gone and come back). Throws
// DbError when the archive is not shared or the server cannot be reached.
QSqlDatabase serverConnection();

// Where the archive, the reference lists and the templates live: the
// server when the archive is shared, else the local file.
QSqlDatabase archiveConnection();

// Marks the calling thread's server connection for reopening at next use.
void serverConnectionFailed();

// Closes and forgets the calling thread's server connection.
void closeThreadServerConnection();

// Template identifiers are given out as max + 1: on a server, takes the
// lock that lets one transaction at a time do so, until its end (an
// advisory lock: the installations' logins may take no table lock that
// would stop others' reads). Nothing on the local file, whose writes are
// one at a time anyway. Throws DbError.
void lockTemplateIds(QSqlDatabase &c);

// Runs a read on the calling thread's server connection. A connection that
// went stale (the server restarted or the network dropped since its last
// use) fails its first statement; the read is then tried once more on a
// fresh connection, which tells ServerUnavailable when the server is gone.
template <typename Fn> auto readOnServer(Fn &&fn)
{
    try {
        QSqlDatabase c = serverConnection();
        return fn(c);
    } catch (const ServerUnavailable &) {
        throw;
    } catch (const DbError &) {
        QSqlDatabase c = serverConnection();
        return fn(c);
    }
}

} // namespace db
