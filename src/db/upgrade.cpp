#include "db/database.h"
#include "db/schema.h"
#include "db/schemasql.h"

#include <QSqlError>

namespace db {

namespace {

int userVersion(QSqlDatabase &c)
{
    QSqlQuery q = exec(c, QStringLiteral("PRAGMA user_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

bool hasArchiveTable(QSqlDatabase &c)
{
    QSqlQuery q = exec(c, QStringLiteral("select count(*) from sqlite_master where type='table' and name='Analizy'"));
    return q.next() && q.value(0).toInt() > 0;
}

void convertArchive(QSqlDatabase &c)
{
    exec(c, QStringLiteral("DROP VIEW IF EXISTS qryArxiv"));
    exec(c, QStringLiteral("DROP INDEX IF EXISTS Analizy_Data"));
    exec(c, QString::fromUtf8(sql::kAnalizyTable).replace(QStringLiteral("TABLE Analizy"),
                                                          QStringLiteral("TABLE Analizy_new")));
    // The older layout kept per cent times 10000 as integers.
    exec(c, QStringLiteral("INSERT INTO Analizy_new (id, Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                           " SELECT id, Np, Data, Product, Gost, Operator,"
                           " round(Vlaznost / 10000.0, 4), round(dW / 10000.0, 4) FROM Analizy"));
    exec(c, QStringLiteral("DROP TABLE Analizy"));
    exec(c, QStringLiteral("ALTER TABLE Analizy_new RENAME TO Analizy"));
    exec(c, QString::fromUtf8(sql::kAnalizyIndex));
    exec(c, QString::fromUtf8(sql::kArxivView));
}

} // namespace

void upgradeSchema(QSqlDatabase &c)
{
    if (userVersion(c) >= sql::kSchemaVersion || !hasArchiveTable(c))
        return; // current, or an empty file about to be created
    // Immediate: the write lock is taken before the version is read again, so
    // a second connection waits and then finds the work done.
    exec(c, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (userVersion(c) < sql::kSchemaVersion) {
            convertArchive(c);
            exec(c, QStringLiteral("PRAGMA user_version=%1").arg(sql::kSchemaVersion));
        }
        exec(c, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(c).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace db
