#include "db/schema.h"
#include "db/database.h"
#include "db/schemasql.h"

#include <QUuid>

namespace db {

namespace {
const char *const kSchema[] = {
    "CREATE TABLE perefset (paramname TEXT, znachenie TEXT)",
    "CREATE TABLE gost (idgost INTEGER NOT NULL UNIQUE, namegost TEXT,"
    " temppodsushki INTEGER, tempsushki INTEGER, timepodsushki INTEGER, timesushki INTEGER,"
    " active INTEGER, usedopsushka INTEGER, timefreeze INTEGER, buksacount INTEGER,"
    " tempdopusk REAL NOT NULL DEFAULT 2)",
    "CREATE TABLE product (Pr_code INTEGER PRIMARY KEY AUTOINCREMENT, Pr_name TEXT)",
    "CREATE TABLE operator (Op_code INTEGER PRIMARY KEY AUTOINCREMENT, Op_name TEXT)",
    // Exactly one row: the key column admits only the value 1 and the row
    // cannot be deleted.
    "CREATE TABLE lastused (one INTEGER PRIMARY KEY CHECK (one = 1) DEFAULT 1,"
    " Product INTEGER DEFAULT 0, Operator INTEGER DEFAULT 0, Vlaga INTEGER DEFAULT 0,"
    " Metod INTEGER DEFAULT 0, serNo VARCHAR(50) DEFAULT '', t105 INTEGER DEFAULT 0,"
    " \"t105-2\" INTEGER DEFAULT 0)",
    "CREATE TRIGGER lastused_keep BEFORE DELETE ON lastused"
    " BEGIN SELECT RAISE(ABORT, 'lastused keeps its row'); END",
    sql::kAnalizyTable,
    sql::kAnalizyIndex,
    sql::kArxivView,
    "INSERT INTO lastused (one) VALUES (1)",
};

// Standard methods: grain (pre-drying of wet grain at 105 °C, drying at
// 130 °C), feed, flour (no pre-drying).
const StandardTemplate kTemplates[] = {
    {"ГОСТ 13586.5-93", 105, 130, 30, 40, 1, 20, 0},
    {"ГОСТ 29143-91", 105, 130, 30, 120, 1, 30, 1},
    {"ГОСТ 9404-88", 105, 130, 0, 40, 0, 0, 0},
};
} // namespace

void insertStandardTemplates(QSqlDatabase &c)
{
    int id = 1;
    for (const StandardTemplate &t : kTemplates)
        exec(c,
             QStringLiteral("insert into gost (idgost, namegost, temppodsushki, tempsushki,"
                            " timepodsushki, timesushki, active, usedopsushka, timefreeze, buksacount)"
                            " values (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"),
             {id++, QString::fromUtf8(t.name), t.tempPre, t.tempDry, t.timePre, t.timeDry, t.usePre,
              t.timeCool, t.twoBottles});
}

std::span<const StandardTemplate> standardTemplates()
{
    return kTemplates;
}

void createSchema(QSqlDatabase &c)
{
    if (!c.transaction())
        throw DbError(QStringLiteral("Не удалось начать транзакцию"));
    try {
        for (const char *sql : kSchema)
            exec(c, QString::fromUtf8(sql));
        insertStandardTemplates(c);
        exec(c, QStringLiteral("PRAGMA user_version=%1").arg(sql::kSchemaVersion));
    } catch (...) {
        c.rollback();
        throw;
    }
    if (!c.commit())
        throw DbError(QStringLiteral("Не удалось записать схему базы данных"));
    exec(c, QStringLiteral("PRAGMA journal_mode=WAL"));
    ensureJournalTable(c);
    ensureOutboxTable(c);
    ensureAuditTable(c);
    ensureSharedListTables(c);
    ensureRecordTable(c);
    databaseIdentity(c);
}

void ensureRecordTable(QSqlDatabase &c)
{
    // analiz: the result's key in Analizy; usloviya: the verdict on the
    // method's conditions (1 met, 0 broken, 2 not checked), prichina: why
    // (the reasons, one per line); doc: the whole record as JSON. The row
    // goes with its result whoever deletes it.
    inTransaction(c, [&] {
        exec(c, QStringLiteral("CREATE TABLE IF NOT EXISTS zapis (analiz INTEGER PRIMARY KEY,"
                               " usloviya INTEGER NOT NULL, prichina TEXT, doc TEXT NOT NULL)"));
        exec(c, QStringLiteral("CREATE TRIGGER IF NOT EXISTS zapis_follows AFTER DELETE ON Analizy"
                               " BEGIN DELETE FROM zapis WHERE analiz = old.id; END"));
    });
}

void ensureSharedListTables(QSqlDatabase &c)
{
    // pos: the row's place in the server's order (its Russian name order);
    // the identifiers are the server's, as the outbox sends them.
    inTransaction(c, [&] {
        for (const char *sql : {
                 "CREATE TABLE IF NOT EXISTS shared_lists (list TEXT PRIMARY KEY, service TEXT NOT NULL,"
                 " saved TEXT NOT NULL)",
                 "CREATE TABLE IF NOT EXISTS shared_product (pos INTEGER PRIMARY KEY, Pr_code INTEGER NOT NULL,"
                 " Pr_name TEXT NOT NULL)",
                 "CREATE TABLE IF NOT EXISTS shared_operator (pos INTEGER PRIMARY KEY, Op_code INTEGER NOT NULL,"
                 " Op_name TEXT NOT NULL)",
                 "CREATE TABLE IF NOT EXISTS shared_gost (pos INTEGER PRIMARY KEY, idgost INTEGER NOT NULL,"
                 " namegost TEXT, temppodsushki INTEGER, tempsushki INTEGER, timepodsushki INTEGER,"
                 " timesushki INTEGER, active INTEGER, usedopsushka INTEGER, timefreeze INTEGER, buksacount INTEGER,"
                 " tempdopusk REAL NOT NULL DEFAULT 2)",
             })
            exec(c, QString::fromUtf8(sql));
    });
    ensureTemplateTolerance(c);
}

double templateTolerance(const QVariant &stored)
{
    bool ok = false;
    const double v = stored.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && v > 0 && v <= kMaxTemplateTolerance ? v : kDefaultTemplateTolerance;
}

void ensureTemplateTolerance(QSqlDatabase &c)
{
    for (const char *table : {"gost", "shared_gost"}) {
        QSqlQuery q = exec(c, QStringLiteral("select (select count(*) from sqlite_master where type = 'table' and name = ?),"
                                             " (select count(*) from pragma_table_info(?) where name = 'tempdopusk')"),
                           {QString::fromLatin1(table), QString::fromLatin1(table)});
        const bool missing = q.next() && q.value(0).toInt() == 1 && q.value(1).toInt() == 0;
        q = QSqlQuery();
        if (missing)
            exec(c, QStringLiteral("ALTER TABLE %1 ADD COLUMN tempdopusk REAL NOT NULL DEFAULT 2")
                        .arg(QString::fromLatin1(table)));
    }
}

void ensureAuditTable(QSqlDatabase &c)
{
    inTransaction(c, [&] {
        exec(c, QString::fromUtf8(sql::kAuditTable));
        QSqlQuery cols = exec(c, QStringLiteral("select count(*) from pragma_table_info('audit') where name = 'reason'"));
        const bool hasReason = cols.next() && cols.value(0).toInt() > 0;
        cols = QSqlQuery();
        if (!hasReason)
            exec(c, QString::fromUtf8(sql::kAuditReason));
        for (const char *sql : {sql::kAuditNoUpdate, sql::kAuditNoDelete, sql::kAuditNoReplace})
            exec(c, QString::fromUtf8(sql));
    });
}

void ensureOutboxTable(QSqlDatabase &c)
{
    // ukey: the result's unique key, made locally. Product, Operator: the
    // server's identifiers (the lists come from it when sharing); Gost: the
    // server's template identifier, or none, and then metod names the method
    // and the server finds it when the row arrives.
    exec(c, QStringLiteral("CREATE TABLE IF NOT EXISTS outbox (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " ukey TEXT NOT NULL UNIQUE, Np TEXT, Data TEXT, Product INTEGER,"
                           " Gost INTEGER, metod TEXT, Operator INTEGER, Vlaznost REAL, dW REAL,"
                           " Ustanovka TEXT NOT NULL, refused TEXT, Pr_name TEXT, Op_name TEXT, lasterror TEXT,"
                           " service TEXT)"));
    // refused: the server's reason for a row it will never take (too long,
    // a reference it lacks, a byte it refuses); such a row is set aside and
    // kept here for the operator, no longer sent. Pr_name, Op_name: the
    // product's and the operator's names as chosen, so that the archive
    // window lists a waiting row by name while the server is away.
    // lasterror: why the server refused a row for now (it is tried again).
    // service: the shared archive's service the row is for (its list
    // identifiers are that server's); empty in rows of older versions, sent
    // to whichever is in use. Older files gain the columns they lack.
    // zapis, usloviya, prichina: the test's record, sent with the result
    // (as the zapis table keeps them locally).
    struct Added {
        const char *name, *type;
    };
    for (const Added column : {Added{"refused", "TEXT"}, Added{"Pr_name", "TEXT"}, Added{"Op_name", "TEXT"},
                               Added{"lasterror", "TEXT"}, Added{"service", "TEXT"}, Added{"usloviya", "INTEGER"},
                               Added{"prichina", "TEXT"}, Added{"zapis", "TEXT"}}) {
        QSqlQuery cols = exec(c, QStringLiteral("select count(*) from pragma_table_info('outbox') where name = ?"),
                              {QString::fromLatin1(column.name)});
        const bool has = cols.next() && cols.value(0).toInt() > 0;
        cols = QSqlQuery();
        if (!has)
            exec(c, QStringLiteral("ALTER TABLE outbox ADD COLUMN %1 %2")
                        .arg(QString::fromLatin1(column.name), QString::fromLatin1(column.type)));
    }
}

QString databaseIdentity(QSqlDatabase &c)
{
    // One row at most; a second process asking at the same time keeps the
    // first one's identifier (insert or ignore), so both read the same.
    exec(c, QStringLiteral("CREATE TABLE IF NOT EXISTS dbident (one INTEGER PRIMARY KEY CHECK (one = 1),"
                           " uuid TEXT NOT NULL)"));
    exec(c, QStringLiteral("INSERT OR IGNORE INTO dbident (one, uuid) VALUES (1, ?)"),
         {QUuid::createUuid().toString(QUuid::WithoutBraces)});
    QSqlQuery q = exec(c, QStringLiteral("SELECT uuid FROM dbident WHERE one = 1"));
    if (!q.next() || q.value(0).toString().isEmpty())
        throw DbError(QStringLiteral("В базе данных нет её идентификатора"));
    return q.value(0).toString();
}

void ensureJournalTable(QSqlDatabase &c)
{
    // data: the analysis as JSON; saved: when the row was written (UTC, ms),
    // so that the time that passed until a restore is known.
    exec(c, QStringLiteral("CREATE TABLE IF NOT EXISTS journal (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " data TEXT NOT NULL, saved TEXT NOT NULL)"));
}

} // namespace db
