#include "sharedarchive/serverschema.h"
#include "db/database.h"
#include "db/schema.h"

namespace db {

namespace {
// Names are not quoted, so the server folds them to lower case, and the
// program's statements (written in the local file's spelling) find them.
// Data keeps the local text form "yyyy-MM-dd HH:mm:ss" (text order is time
// order), so the same statements filter and sort on both.
const char *const kServerSchema[] = {
    // The order of Russian names, as the local file's collation of that name.
    "CREATE COLLATION IF NOT EXISTS russian (provider = icu, locale = 'ru-RU')",
    "CREATE TABLE gost (idgost INTEGER NOT NULL UNIQUE, namegost TEXT,"
    " temppodsushki INTEGER, tempsushki INTEGER, timepodsushki INTEGER, timesushki INTEGER,"
    " active INTEGER, usedopsushka INTEGER, timefreeze INTEGER, buksacount INTEGER)",
    "CREATE TABLE product (Pr_code SERIAL PRIMARY KEY, Pr_name TEXT NOT NULL UNIQUE)",
    "CREATE TABLE operator (Op_code SERIAL PRIMARY KEY, Op_name TEXT NOT NULL UNIQUE)",
    "CREATE TABLE Analizy (id BIGSERIAL PRIMARY KEY, Np VARCHAR(50), Data VARCHAR(19),"
    " Product INTEGER NOT NULL REFERENCES product (Pr_code) ON DELETE RESTRICT,"
    " Gost INTEGER,"
    " Operator INTEGER NOT NULL REFERENCES operator (Op_code) ON DELETE RESTRICT,"
    " Vlaznost NUMERIC(19, 4), dW NUMERIC(19, 4),"
    " ukey TEXT NOT NULL UNIQUE, Ustanovka TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX Analizy_Data ON Analizy (Data, id)",
    "CREATE VIEW qryArxiv AS SELECT a.Data AS Data, a.Np AS Np, o.Op_name AS Op_name,"
    " p.Pr_name AS Pr_name, a.Vlaznost AS Vlaznost, a.dW AS dW,"
    " coalesce(g.namegost, 'Ошибка') AS namegost, a.Ustanovka AS Ustanovka"
    " FROM Analizy a LEFT JOIN operator o ON o.Op_code = a.Operator"
    " LEFT JOIN product p ON p.Pr_code = a.Product"
    " LEFT JOIN gost g ON g.idgost = a.Gost",
};

const char *const kDropSchema[] = {
    "DROP VIEW IF EXISTS qryArxiv",
    "DROP TABLE IF EXISTS Analizy",
    "DROP TABLE IF EXISTS product",
    "DROP TABLE IF EXISTS operator",
    "DROP TABLE IF EXISTS gost",
};
} // namespace

bool serverSchemaExists(QSqlDatabase &c)
{
    QSqlQuery q = exec(c, QStringLiteral("select count(*) from information_schema.tables"
                                         " where table_schema = current_schema()"
                                         " and table_name in ('analizy', 'product', 'operator', 'gost', 'qryarxiv')"));
    return q.next() && q.value(0).toInt() > 0;
}

ServerSchemaResult createServerSchema(QSqlDatabase &c, bool replace)
{
    ServerSchemaResult result = ServerSchemaResult::Created;
    inTransaction(c, [&] {
        // Two tools creating at once: the second waits here, then finds the schema.
        exec(c, QStringLiteral("select pg_advisory_xact_lock(805318)"));
        if (serverSchemaExists(c)) {
            if (!replace) {
                result = ServerSchemaResult::Exists;
                return;
            }
            for (const char *sql : kDropSchema)
                exec(c, QString::fromUtf8(sql));
        }
        for (const char *sql : kServerSchema)
            exec(c, QString::fromUtf8(sql));
        insertStandardTemplates(c);
    });
    return result;
}

} // namespace db
