/*
 * Mirrors the server's lists into the local file and reads them back. keep() first normalizes the
 * rows read from the server. It then compares them with what stored() finds for the current
 * service, and only on a difference replaces the table's rows and the list's service record in one
 * transaction. lastKept() returns stored()'s rows. Both go through tableOf(), which ties each list
 * to its local table and columns, and through normal(), so that equal content from the server and
 * from the file compares equal.
 */
#include "sharedarchive/sharedlists.h"

#include "db/database.h"
#include "sharedarchive/server.h"

#include <QDateTime>
#include <QMetaType>
#include <QSqlError>
#include <QStringList>

#include <optional>

namespace sharedlists {

namespace {
// One list's mapping. count must equal the number of names in columns, since rows are cut or
// padded to it and one value per column is bound after pos.
struct Table {
    const char *list;    // its name in shared_lists
    const char *table;   // the local table
    const char *columns; // fixed identifiers only; values are bound
    int count;
};

// Indexes by the enum's value, so the entries must stay in the order Products, Operators,
// Templates.
const Table &tableOf(List list)
{
    static const Table kTables[] = {
        {"product", "shared_product", "Pr_code, Pr_name", 2},
        {"operator", "shared_operator", "Op_code, Op_name", 2},
        {"gost", "shared_gost",
         "idgost, namegost, temppodsushki, tempsushki, timepodsushki, timesushki, active, usedopsushka,"
         " timefreeze, buksacount, tempdopusk",
         11},
    };
    return kTables[static_cast<int>(list)];
}

// One form for a value from either database: the server gives 32-bit
// integers where the file gives 64-bit ones; a text stays a text.
QVariant normal(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return v.toLongLong();
    // Any other type, floating values included, becomes its toString() text, which is also the
    // form keep() binds into the file.
    default:
        return v.toString();
    }
}

// Cuts or pads each row to count values: row.value(i) past the row's end gives an invalid variant,
// which normal() turns into null. A two-value row for Templates comes out with nine nulls after
// its two values.
QList<QVariantList> normalRows(const QList<QVariantList> &rows, int count)
{
    QList<QVariantList> out;
    out.reserve(rows.size());
    for (const QVariantList &row : rows) {
        QVariantList n;
        n.reserve(count);
        for (int i = 0; i < count; ++i)
            n << normal(row.value(i));
        out << n;
    }
    return out;
}

// The rows the file holds for the service, or nullopt when it holds the
// list of another service or none at all.
std::optional<QList<QVariantList>> stored(QSqlDatabase &c, const Table &t, const QString &service)
{
    QSqlQuery source = db::exec(c, QStringLiteral("select service from shared_lists where list = ?"),
                                {QString::fromLatin1(t.list)});
    // No row for the list, or a row for another service, means nothing usable is kept; keep() then
    // sees a difference even from an empty list.
    if (!source.next() || source.value(0).toString() != service)
        return std::nullopt;
    // Drops the first query's result before the second statement runs on the same connection.
    source = QSqlQuery();
    QSqlQuery q = db::exec(c, QStringLiteral("select %1 from %2 order by pos")
                                  .arg(QString::fromLatin1(t.columns), QString::fromLatin1(t.table)));
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(t.count);
        for (int i = 0; i < t.count; ++i)
            row << normal(q.value(i));
        rows << row;
    }
    return rows;
}
} // namespace

QString columns(List list)
{
    return QString::fromLatin1(tableOf(list).columns);
}

QString serverColumns(List list)
{
    QString c = columns(list);
    // The tolerance is read through the row's JSON form. A server whose gost table lacks the
    // column yields null, and so the default 2, instead of a failing select.
    if (list == List::Templates)
        c.replace(QStringLiteral(", tempdopusk"), QStringLiteral(", coalesce(cast(to_jsonb(g) ->> 'tempdopusk' as"
                                                               " double precision), 2) as tempdopusk"));
    return c;
}

void keep(List list, const QList<QVariantList> &rows)
{
    const Table &t = tableOf(list);
    const QString service = db::sharedService();
    // Without a shared service nothing is kept, since rows belong to the service they came from.
    if (service.isEmpty())
        return;
    const QList<QVariantList> fresh = normalRows(rows, t.count);
    try {
        QSqlDatabase c = db::connection();
        // nullopt never equals fresh, so the first keep after a change of service always writes.
        if (stored(c, t, service) == fresh)
            return;
        const QString table = QString::fromLatin1(t.table);
        QStringList marks;
        // One mark more than count, for pos: a product row takes three (pos, Pr_code, Pr_name).
        for (int i = 0; i <= t.count; ++i)
            marks << QStringLiteral("?");
        // The delete, the inserts and the service record commit together, so a failure leaves the
        // previous rows and their service in place.
        db::inTransaction(c, [&] {
            db::exec(c, QStringLiteral("delete from %1").arg(table));
            QSqlQuery insert(c);
            if (!insert.prepare(QStringLiteral("insert into %1 (pos, %2) values (%3)")
                                    .arg(table, QString::fromLatin1(t.columns), marks.join(QLatin1Char(',')))))
                throw db::DbError(insert.lastError().text());
            for (qsizetype pos = 0; pos < fresh.size(); ++pos) {
                insert.addBindValue(qlonglong(pos));
                for (const QVariant &v : fresh[pos])
                    insert.addBindValue(v);
                if (!insert.exec())
                    throw db::DbError(insert.lastError().text());
            }
            // One shared_lists row per list: the upsert replaces service and time for a list
            // already recorded.
            db::exec(c,
                     QStringLiteral("insert into shared_lists (list, service, saved) values (?, ?, ?)"
                                    " on conflict (list) do update set service = excluded.service,"
                                    " saved = excluded.saved"),
                     {QString::fromLatin1(t.list), service,
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        });
    } catch (const db::DbError &) {
        // The lists stay as the file last held them; the next read writes.
    }
}

QList<QVariantList> lastKept(List list)
{
    const QString service = db::sharedService();
    if (service.isEmpty())
        return {};
    try {
        QSqlDatabase c = db::connection();
        // A list never kept, or kept for another service, comes back empty.
        return stored(c, tableOf(list), service).value_or(QList<QVariantList>());
    } catch (const db::DbError &) {
        return {};
    }
}

} // namespace sharedlists
