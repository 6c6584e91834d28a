#include "sharedarchive/server.h"
#include "db/database.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSqlError>
#include <QThread>

namespace db {

namespace {
QMutex g_serviceMutex; // protects g_service
QString g_service;

// Set when a statement on this thread's server connection failed.
thread_local bool t_reopen = false;
// When this thread's server connection last proved alive; trusted for kTrustMs.
thread_local QElapsedTimer t_checked;
constexpr qint64 kTrustMs = 2000;

QString threadServerConnectionName()
{
    return QStringLiteral("voren-pg-%1").arg(reinterpret_cast<quintptr>(QThread::currentThread()));
}

void forget(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase c = QSqlDatabase::database(name, false);
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
}
} // namespace

bool validServiceName(const QString &service)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]{1,63}")));
    return re.match(service).hasMatch();
}

void setSharedService(const QString &service)
{
    QMutexLocker l(&g_serviceMutex);
    g_service = service.trimmed();
}

QString sharedService()
{
    QMutexLocker l(&g_serviceMutex);
    return g_service;
}

bool archiveShared()
{
    return !sharedService().isEmpty();
}

QSqlDatabase openServer(const QString &service, const QString &connectionName, QString *libpqText)
{
    if (!validServiceName(service))
        throw DbError(QStringLiteral("Недопустимое имя службы общего архива: «%1»").arg(service));
    forget(connectionName);
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!c.isValid()) {
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DbError(QStringLiteral("Нет драйвера PostgreSQL (пакет libqt6sql6-psql)"));
    }
    // Host, database, user and password all come from the service and
    // libpq's password file; the timeout keeps an absent server from
    // holding the caller for long.
    c.setConnectOptions(QStringLiteral("service=%1;connect_timeout=5").arg(service));
    if (!c.open()) {
        const QString err = c.lastError().text();
        if (libpqText)
            *libpqText = c.lastError().databaseText().trimmed();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw ServerUnavailable(QStringLiteral("Нет связи с общим архивом (служба %1): %2").arg(service, err));
    }
    return c;
}

QSqlDatabase serverConnection()
{
    const QString service = sharedService();
    if (service.isEmpty())
        throw DbError(QStringLiteral("Общий архив не настроен"));
    const QString name = threadServerConnectionName();
    if (!t_reopen && QSqlDatabase::contains(name)) {
        QSqlDatabase c = QSqlDatabase::database(name, false);
        // A connection idle for a while may have lost its server (restarted,
        // network gone): a trivial statement tells before the caller's does.
        if (c.isOpen() && (t_checked.isValid() && t_checked.elapsed() < kTrustMs))
            return c;
        if (c.isOpen() && QSqlQuery(c).exec(QStringLiteral("select 1"))) {
            t_checked.start();
            return c;
        }
    }
    t_reopen = false;
    try {
        QSqlDatabase c = openServer(service, name);
        t_checked.start();
        return c;
    } catch (...) {
        t_reopen = true;
        throw;
    }
}

QSqlDatabase archiveConnection()
{
    return archiveShared() ? serverConnection() : connection();
}

void serverConnectionFailed()
{
    t_reopen = true;
}

void closeThreadServerConnection()
{
    forget(threadServerConnectionName());
    t_reopen = false;
    t_checked.invalidate();
}

namespace {
// The data layer reaches this thread's server connection through these
// once the server code is part of the program.
[[maybe_unused]] const bool g_hooksSet =
    (setServerConnectionHooks(&serverConnectionFailed, &closeThreadServerConnection), true);
} // namespace

void lockTemplateIds(QSqlDatabase &c)
{
    if (isServer(c))
        exec(c, QStringLiteral("select pg_advisory_xact_lock(805319)"));
}

} // namespace db
