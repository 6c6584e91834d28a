#include "db/database.h"
#include "platform/safefile.h"
#include "db/schema.h"

#include "db/russiancollation.h"
#include "db/sqlitefiles.h"

#include <QFileInfo>
#include <QMutex>
#include <QSqlError>
#include <QThread>

#include <atomic>

namespace db {

namespace {
QMutex g_pathMutex; // protects g_path
QString g_path;

std::atomic<ThreadConnectionHook> g_serverStatementFailed{nullptr};
std::atomic<ThreadConnectionHook> g_closeThreadServerConnection{nullptr};

QString threadConnectionName()
{
    return QStringLiteral("voren-%1").arg(reinterpret_cast<quintptr>(QThread::currentThread()));
}
} // namespace

void setDatabasePath(const QString &path)
{
    QMutexLocker l(&g_pathMutex);
    g_path = path;
}

QString databasePath()
{
    QMutexLocker l(&g_pathMutex);
    return g_path;
}

QSqlDatabase openFile(const QString &path, const QString &connectionName)
{
    hardenFileOpening();
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase existing = QSqlDatabase::database(connectionName, false);
        if (existing.databaseName() == path && (existing.isOpen() || existing.open()))
            return existing;
        existing = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
    // The data folder is shared by the operators: a link planted under the
    // database's name is never followed (SQLite itself refuses links for its
    // journal files, but resolves the database's own name).
    if (platform::isLinkOrSpecial(path))
        throw DbError(QStringLiteral("Файл базы данных %1 — ссылка или не обычный файл; он не будет открыт").arg(path));
    if (!QFileInfo::exists(path))
        throw DbError(QStringLiteral("Файл базы данных не найден: %1").arg(path));
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    c.setDatabaseName(path);
    c.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!c.open()) {
        const QString err = c.lastError().text();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DbError(QStringLiteral("Не удалось открыть базу данных %1: %2").arg(path, err));
    }
    if (!registerRussianCollation(c)) {
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DbError(QStringLiteral("Не удалось открыть базу данных %1: нет порядка сортировки русских названий")
                          .arg(path));
    }
    QSqlQuery q(c);
    // A file that is not a database opens without complaint; the first read tells.
    if (!q.exec(QStringLiteral("PRAGMA foreign_keys=ON")) ||
        !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QString err = q.lastError().text();
        q = QSqlQuery();
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DbError(QStringLiteral("Не удалось открыть базу данных %1: %2").arg(path, err));
    }
    q = QSqlQuery();
    try {
        upgradeSchema(c);
        // Files made before the archive could be shared gain the outbox,
        // and older outboxes the columns added since (the names are the last).
        QSqlQuery has = exec(c, QStringLiteral("select count(*) from sqlite_master where name in ('Analizy', 'outbox')"));
        const int tables = has.next() ? has.value(0).toInt() : 0;
        has = QSqlQuery();
        if (tables == 1)
            ensureOutboxTable(c);
        else if (tables == 2) {
            QSqlQuery cols =
                exec(c, QStringLiteral("select count(*) from pragma_table_info('outbox') where name = 'zapis'"));
            const bool current = cols.next() && cols.value(0).toInt() > 0;
            cols = QSqlQuery();
            if (!current)
                ensureOutboxTable(c);
        }
        // Files made before deletions were audited gain the audit trail,
        // older trails the reason and the refusal of a replacing insert.
        QSqlQuery audit = exec(c, QStringLiteral("select count(*) from sqlite_master where type = 'trigger'"
                                                 " and name in ('audit_no_update', 'audit_no_delete', 'audit_no_replace')"));
        const bool audited = audit.next() && audit.value(0).toInt() == 3;
        audit = QSqlQuery();
        if (!audited && tables > 0)
            ensureAuditTable(c);
        // Files made before the shared archive's lists were kept gain their tables.
        QSqlQuery lists = exec(c, QStringLiteral("select count(*) from sqlite_master where type = 'table'"
                                                 " and name in ('shared_lists', 'shared_product', 'shared_operator',"
                                                 " 'shared_gost')"));
        const bool listsKept = lists.next() && lists.value(0).toInt() == 4;
        lists = QSqlQuery();
        if (!listsKept && tables > 0)
            ensureSharedListTables(c);
        else if (tables > 0)
            ensureTemplateTolerance(c);
        // Files made before each result kept its test's record gain the table.
        QSqlQuery records = exec(c, QStringLiteral("select count(*) from sqlite_master where type = 'trigger'"
                                                   " and name = 'zapis_follows'"));
        const bool recordsKept = records.next() && records.value(0).toInt() == 1;
        records = QSqlQuery();
        if (!recordsKept && tables > 0)
            ensureRecordTable(c);
    } catch (...) {
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return c;
}

QSqlDatabase connection()
{
    return openFile(databasePath(), threadConnectionName());
}

void setServerConnectionHooks(ThreadConnectionHook statementFailed, ThreadConnectionHook closeThread)
{
    g_serverStatementFailed = statementFailed;
    g_closeThreadServerConnection = closeThread;
}

bool isServer(const QSqlDatabase &c)
{
    return c.driverName() == QLatin1String("QPSQL");
}

void closeThreadConnection()
{
    if (const ThreadConnectionHook close = g_closeThreadServerConnection)
        close();
    const QString name = threadConnectionName();
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase c = QSqlDatabase::database(name, false);
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
}

namespace {

// A damaged file is only read from then on: the connection turns read-only
// (SQLite refuses every change on it) before its next statement.
void readOnlyWhenDamaged(QSqlDatabase &dbc)
{
    if (!isDamaged() || isServer(dbc))
        return;
    QSqlQuery q(dbc);
    q.exec(QStringLiteral("PRAGMA query_only=ON"));
}

// SQLite found the file damaged: the program is told once, and writes nothing more.
void noteDamage(QSqlDatabase &dbc, const QSqlError &e)
{
    if (!isServer(dbc) && isDamageCode(e.nativeErrorCode().toInt()))
        markDamaged(e.text());
}

} // namespace

QSqlQuery exec(QSqlDatabase &dbc, const QString &sql, std::initializer_list<QVariant> values)
{
    return exec(dbc, sql, QVariantList(values));
}

QSqlQuery exec(QSqlDatabase &dbc, const QString &sql, const QVariantList &values)
{
    readOnlyWhenDamaged(dbc);
    QSqlQuery q(dbc);
    const auto fail = [&] {
        // A failed statement on the server may mean a lost connection.
        if (const ThreadConnectionHook failed = g_serverStatementFailed; failed && isServer(dbc))
            failed();
        noteDamage(dbc, q.lastError());
        throw DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    };
    // The server prepares only queries and data changes; a statement
    // without values (schema, locks) runs as it stands.
    if (values.size() == 0 && isServer(dbc)) {
        if (!q.exec(sql))
            fail();
        return q;
    }
    if (!q.prepare(sql))
        fail();
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        fail();
    return q;
}

void beginWrite(QSqlDatabase &dbc)
{
    if (isDamaged() && !isServer(dbc))
        throw DbError(QStringLiteral("Файл архива %1 повреждён; программа в него больше не записывает")
                          .arg(dbc.databaseName()));
    QSqlQuery q(dbc);
    // The server has no immediate transactions; its row locks serve.
    if (!q.exec(isServer(dbc) ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) {
        noteDamage(dbc, q.lastError());
        throw DbError(QStringLiteral("Не удалось начать транзакцию: %1").arg(q.lastError().text()));
    }
}

void commitWrite(QSqlDatabase &dbc)
{
    QSqlQuery q(dbc);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        noteDamage(dbc, q.lastError());
        throw DbError(QStringLiteral("Не удалось завершить транзакцию: %1").arg(q.lastError().text()));
    }
}

void rollbackWrite(QSqlDatabase &dbc)
{
    QSqlQuery q(dbc);
    q.exec(QStringLiteral("ROLLBACK")); // nothing to undo when the transaction already ended
}

QSqlQuery exec(const QString &sql, std::initializer_list<QVariant> values)
{
    QSqlDatabase c = connection();
    return exec(c, sql, values);
}

} // namespace db
