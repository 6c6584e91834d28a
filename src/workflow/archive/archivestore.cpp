/*
 * Writes and reads the result archive: either the local file (Analizy, with a test record in
 * zapis), or, when the archive is shared, the server's Analizy, where new results first wait in
 * the local outbox. filterWhere builds the date, verdict and broken-record conditions that
 * listing, page and the other readers share. selectPart picks the columns and joins, which differ
 * because the verdict sits in zapis locally but in the row itself on the server. run executes
 * statements on a given connection and turns any failure into db::DbError. forEachListed merges
 * waiting outbox rows with archived ones into one newest-first stream, and remove deletes a row
 * locally with an audit row or through the server's own function.
 */
#include "workflow/archive/archivestore.h"

#include "db/database.h"
#include "db/percent4.h"
#include "sharedarchive/server.h"
#include "sharedarchive/outbox.h"
#include "trail/audit.h"
#include "sharedarchive/serverschema.h"
#include "db/installation.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace archive {

// When shared, the result only joins the outbox and 0 is returned. Otherwise it is inserted into
// Analizy, its record (if any) goes into zapis under the new id, and appended(id) is emitted.
qint64 append(const Result &r)
{
    if (db::archiveShared()) {
        outbox::put(r, r.metod);
        // Told once the caller's transaction has ended: a sender started
        // before the commit would not see the row yet.
        QMetaObject::invokeMethod(
            &notifier(), [] { emit notifier().queued(); }, Qt::QueuedConnection);
        return 0;
    }
    // Moisture and dW are stored rounded by percent4::round4; a missing gostId becomes a null Int
    // rather than 0.
    QSqlQuery q = db::exec(
        QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                       " values (?, ?, ?, ?, ?, ?, ?)"),
        {r.np, dataText(r.when), r.idProduct,
         r.gostId ? QVariant(*r.gostId) : QVariant(QMetaType(QMetaType::Int)), r.idOperator,
         percent4::round4(r.vlaznost), percent4::round4(r.dW)});
    const qint64 id = q.lastInsertId().toLongLong();
    // The zapis row needs the id from lastInsertId, so it can only follow the Analizy insert.
    if (r.record)
        db::exec(QStringLiteral("insert into zapis (analiz, usloviya, prichina, doc) values (?, ?, ?, ?)"),
                 {id, int(r.record->verdict.state()), db::textOrNull(r.record->verdict.lines()),
                  testrecord::toStored(r.record->toText())});
    emit notifier().appended(id);
    return id;
}

// A half-open range from midnight of `from` to midnight of the day after `to`. For example, from =
// to = one day covers all of that day and nothing of the next. The list is empty when the filter
// is off.
QVariantList dateValues(const Filter &filter)
{
    if (!filter.on)
        return {};
    return {dataText(QDateTime(filter.from, QTime(0, 0))), dataText(QDateTime(filter.to.addDays(1), QTime(0, 0)))};
}

// Only the local file has zapis; on the server the verdict columns are in Analizy itself.
QString recordJoin()
{
    return db::archiveShared() ? QString() : QStringLiteral(" left join zapis z on z.analiz = a.id");
}

// Each condition appended to `where` is matched by its bound values appended to `values` in the
// same order, since callers bind them positionally after joining the conditions with " and ".
void filterWhere(const Filter &filter, QStringList &where, QVariantList &values)
{
    if (filter.on) {
        where << QStringLiteral("a.Data >= ? and a.Data < ?");
        values += dateValues(filter);
    }
    if (filter.usloviya) {
        // On a server that keeps no test records, a verdict filter can match nothing, so the
        // condition is "false".
        if (db::archiveShared() && !db::archiveKeepsTestRecords()) {
            where << QStringLiteral("false"); // a server without records has no verdicts
        } else {
            where << (db::archiveShared() ? QStringLiteral("a.usloviya = ?") : QStringLiteral("z.usloviya = ?"));
            values << *filter.usloviya;
        }
    }
    // A subquery rather than the join: the results without a broken record
    // are found once, whatever the listing joins.
    if (filter.withoutBroken) {
        // Locally this drops results having a zapis with usloviya 0. On a server with records, "is
        // distinct from 0" keeps rows with a null verdict. On a server without records no
        // condition is added, so every result passes.
        if (!db::archiveShared())
            where << QStringLiteral("a.id not in (select zb.analiz from zapis zb where zb.usloviya = 0)");
        else if (db::archiveKeepsTestRecords())
            where << QStringLiteral("a.usloviya is distinct from 0");
    }
}

namespace {
// The verdict and its reasons: beside the row in the local file (zapis),
// in the row itself on the server (a server without records has none).
QString recordColumns()
{
    // -1 marks "no verdict" when there is no zapis row or the column is null.
    if (!db::archiveShared())
        return QStringLiteral("coalesce(z.usloviya, -1), z.prichina");
    return db::archiveKeepsTestRecords() ? QStringLiteral("coalesce(a.usloviya, -1), a.prichina")
                                         : QStringLiteral("-1, null::text");
}

// The record's document as text (a server without records has none).
QString docColumnSql()
{
    if (!db::archiveShared())
        return QStringLiteral(", z.doc");
    return db::archiveKeepsTestRecords() ? QStringLiteral(", cast(a.zapis as text)") : QStringLiteral(", null::text");
}

// The column order must match the col* indices that rowFromQuery reads. Ustanovka exists only in
// the shared select, which is why docColumn and rowFromQuery check for it.
QString selectPart(bool withDoc = false)
{
    const bool shared = db::archiveShared();
    return QStringLiteral(
               "select a.id, a.Data, a.Np, o.Op_name, p.Pr_name, a.Vlaznost, a.dW,"
               " coalesce(g.namegost, 'Ошибка'), a.Product, a.Operator, a.Gost, %1%2%3"
               " from Analizy a left join operator o on o.Op_code = a.Operator"
               " left join product p on p.Pr_code = a.Product"
               " left join gost g on g.idgost = a.Gost%4")
        .arg(recordColumns(), shared ? QStringLiteral(", a.Ustanovka") : QString(),
             withDoc ? docColumnSql() : QString(), recordJoin());
}
} // namespace

// Values are bound positionally in list order. A failed prepare or exec throws with the SQL text
// and the driver error; on a server connection it first marks the connection failed so the next
// use reconnects.
QSqlQuery run(QSqlDatabase &c, const QString &sql, const QVariantList &values, bool forwardOnly)
{
    QSqlQuery q(c);
    q.setForwardOnly(forwardOnly);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        // The server may have gone: the next use opens a fresh connection.
        if (db::isServer(c))
            db::serverConnectionFailed();
        throw db::DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    }
    return q;
}

// On the server the document column follows Ustanovka; locally it follows the last listing column.
int docColumn()
{
    return db::archiveShared() ? colUstanovka + 1 : columnCount;
}

// Newest first, with equal Data ordered by id descending, the same order page() walks through.
QString listingSql(const Filter &filter, bool withDoc)
{
    QString sql = selectPart(withDoc);
    QStringList where;
    QVariantList values;
    filterWhere(filter, where, values);
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    sql += QStringLiteral(" order by a.Data desc, a.id desc");
    return sql;
}

// Rebuilds the bound values exactly as listingSql builds its conditions, so the two must be used
// with the same filter.
QVariantList listingValues(const Filter &filter)
{
    QStringList where;
    QVariantList values;
    filterWhere(filter, where, values);
    return values;
}

QSqlQuery listing(const Filter &filter, bool forwardOnly)
{
    QSqlDatabase c = db::archiveConnection();
    return run(c, listingSql(filter), listingValues(filter), forwardOnly);
}

// Keyset paging on (Data, id) descending. With after = (D, 50), the next page holds rows where
// Data < D, or where Data = D and id < 50, up to `limit` rows.
QVector<Row> page(const Filter &filter, const std::optional<PageKey> &after, int limit)
{
    QString sql = selectPart();
    QStringList where;
    QVariantList values;
    filterWhere(filter, where, values);
    if (after) {
        // "Data <= ?" bounds the index range; the rest drops the rows of the
        // same Data already listed.
        where << QStringLiteral("a.Data <= ? and (a.Data < ? or a.id < ?)");
        values += QVariantList{after->data, after->data, after->id};
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    sql += QStringLiteral(" order by a.Data desc, a.id desc limit ?");
    values << limit;
    // A lambda, so that on the server readOnServer can run it again on a fresh connection.
    const auto read = [&](QSqlDatabase &c) {
        QVector<Row> out;
        out.reserve(limit);
        QSqlQuery q = run(c, sql, values);
        while (q.next())
            out.push_back(rowFromQuery(q));
        return out;
    };
    if (db::archiveShared())
        return db::readOnServer(read); // once more on a fresh connection after a restart
    QSqlDatabase c = db::connection();
    return read(c);
}

// Always read from the local outbox. A null verdict reads as -1, and withoutBroken keeps null
// verdicts.
QVector<Row> pendingRows(const Filter &filter)
{
    // Listed whether the archive is shared now or not: rows made while it
    // was wait here until it is again, and refused rows for the operator.
    QVector<Row> out;
    QString sql = QStringLiteral("select id, Np, Data, Product, Operator, Gost, coalesce(metod, ''), Vlaznost, dW,"
                                 " Ustanovka, coalesce(Pr_name, ''), coalesce(Op_name, ''), coalesce(refused, ''),"
                                 " coalesce(lasterror, ''), coalesce(usloviya, -1), prichina from outbox");
    QStringList where;
    // The date values come first because the date condition, when present, is the first one in
    // `where`.
    QVariantList values = dateValues(filter);
    if (filter.on)
        where << QStringLiteral("Data >= ? and Data < ?");
    if (filter.usloviya) {
        where << QStringLiteral("usloviya = ?");
        values << *filter.usloviya;
    }
    if (filter.withoutBroken)
        where << QStringLiteral("(usloviya is null or usloviya <> 0)");
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    sql += QStringLiteral(" order by Data desc, id desc");
    QSqlDatabase c = db::connection();
    QSqlQuery q = run(c, sql, values);
    while (q.next()) {
        Row r;
        r.pending = true;
        r.id = q.value(0).toLongLong();
        r.Np = q.value(1).toString();
        r.dataText = q.value(2).toString();
        r.Data = dataFromText(r.dataText);
        r.Product = q.value(3).toInt();
        r.Operator = q.value(4).toInt();
        r.Gost = q.value(5);
        r.nameGost = q.value(6).toString();
        r.Vlaznost = q.value(7).toDouble();
        r.dW = q.value(8).toDouble();
        r.Ustanovka = q.value(9).toString();
        r.Pr_name = q.value(10).toString();
        r.Op_name = q.value(11).toString();
        r.refused = q.value(12).toString();
        r.lastError = q.value(13).toString();
        r.usloviya = q.value(14).toInt();
        r.prichina = q.value(15).toString();
        out.push_back(r);
    }
    return out;
}

// Walks two newest-first lists like a merge, without loading the archived listing into memory. fn
// returns false to stop early. Example: waiting rows at 10:05 and 09:00 and archived rows at 10:05
// and 09:30 are passed as waiting 10:05, archived 10:05, archived 09:30, waiting 09:00.
void forEachListed(const Filter &filter, const std::function<bool(const Row &)> &fn)
{
    const QVector<Row> waiting = pendingRows(filter);
    QSqlQuery q = listing(filter);
    qsizetype w = 0;
    std::optional<Row> archived;
    const auto nextArchived = [&] {
        archived.reset();
        if (q.next())
            archived = rowFromQuery(q);
    };
    nextArchived();
    // Both newest first; on equal moments the waiting row, as the list shows.
    while (archived || w < waiting.size()) {
        // Comparing dataText as text makes the waiting row win when the moments are equal.
        const bool takeWaiting =
            w < waiting.size() && (!archived || waiting[w].dataText >= archived->dataText);
        if (!fn(takeWaiting ? waiting[w] : *archived))
            return;
        if (takeWaiting)
            ++w;
        else
            nextArchived();
    }
}

// Ustanovka is read only when the query has that column, which is the case only in the shared
// select.
Row rowFromQuery(const QSqlQuery &q)
{
    Row r;
    r.id = q.value(colId).toLongLong();
    r.dataText = q.value(colData).toString();
    r.Data = dataFromText(r.dataText);
    r.Np = q.value(colNp).toString();
    r.Op_name = q.value(colOpName).toString();
    r.Pr_name = q.value(colPrName).toString();
    r.Vlaznost = q.value(colVlaznost).toDouble();
    r.dW = q.value(colDW).toDouble();
    r.nameGost = q.value(colNameGost).toString();
    r.Product = q.value(colProduct).toInt();
    r.Operator = q.value(colOperator).toInt();
    r.Gost = q.value(colGost);
    r.usloviya = q.value(colUsloviya).toInt();
    r.prichina = q.value(colPrichina).toString();
    if (q.record().count() > colUstanovka)
        r.Ustanovka = q.value(colUstanovka).toString();
    return r;
}

QVector<Row> rows(const Filter &filter)
{
    QSqlQuery q = listing(filter);
    QVector<Row> out;
    while (q.next()) {
        out.push_back(rowFromQuery(q));
        // Npp is the 1-based position in the listing order.
        out.back().Npp = int(out.size());
    }
    return out;
}

// Where the document is read depends on where the row lives: the outbox, local zapis (through
// storedText), or the server cast to text. The result is nullopt when no document is found or the
// server keeps none.
std::optional<testrecord::Archived> recordOf(const Row &row)
{
    QVariant doc;
    if (row.pending) {
        QSqlQuery q = db::exec(QStringLiteral("select zapis from outbox where id = ?"), {row.id});
        if (q.next())
            doc = q.value(0);
    } else if (!db::archiveShared()) {
        QSqlQuery q = db::exec(QStringLiteral("select doc from zapis where analiz = ?"), {row.id});
        if (q.next())
            doc = testrecord::storedText(q.value(0).toByteArray());
    } else if (db::archiveKeepsTestRecords()) {
        doc = db::readOnServer([&](QSqlDatabase &c) {
            QSqlQuery q = run(c, QStringLiteral("select cast(zapis as text) from Analizy where id = ?"), {row.id});
            return q.next() ? q.value(0) : QVariant();
        });
    }
    if (doc.isNull())
        return std::nullopt;
    return testrecord::Archived::fromText(doc.toByteArray());
}

// Reuses the listing select but replaces its order-by text with the id condition, so it depends on
// listingSql ending with exactly that clause.
std::optional<Row> rowById(qint64 id)
{
    QString sql = listingSql({});
    sql.replace(QStringLiteral(" order by a.Data desc, a.id desc"), QStringLiteral(" where a.id = ?"));
    QSqlDatabase c = db::archiveConnection();
    QSqlQuery q = db::exec(c, sql, {id});
    if (!q.next())
        return std::nullopt;
    return rowFromQuery(q);
}

// A blank or whitespace-only reason is refused before anything is touched; the reason is stored
// trimmed.
bool remove(qint64 id, const QString &reason)
{
    if (reason.trimmed().isEmpty())
        throw DeleteRefused(QStringLiteral("Укажите причину удаления."));
    bool removed = false;
    if (!db::archiveShared()) {
        QSqlDatabase c = db::connection();
        // The audit row and the delete share one transaction. If the audit reports the row is
        // already gone, nothing is deleted and false is returned.
        db::inTransaction(c, [&] {
            if (!audit::recordLocalResultDeletion(c, id, reason.trimmed()))
                return; // already gone
            QSqlQuery q = db::exec(c, QStringLiteral("delete from Analizy where id = ?"), {id});
            removed = q.numRowsAffected() > 0;
        });
        return removed;
    }
    QSqlDatabase local = db::connection();
    const QString localName = db::installationName(local);
    QSqlDatabase c = db::serverConnection();
    db::inTransaction(c, [&] {
        // The server deletes and writes the trail row itself; a schema
        // without its deletion function would not keep the trail.
        if (!db::serverSchemaCurrent(c))
            throw DeleteRefused(QStringLiteral(
                "Удалять записи общего архива пока нельзя: сервер не ведёт журнал удалений. Администратору "
                "общего архива нужно обновить его схему (ulma-db upgrade --server)."));
        // Whose the row is, the server decides (voren_delete_result): the
        // rule lives there alone, and its words reach the operator.
        audit::tellServer(c, localName);
        // Ownership is decided by the server function; the result is true only when it reports a
        // deleted row.
        QSqlQuery q(c);
        if (!q.prepare(QStringLiteral("select voren_delete_result(?, ?)")))
            throw db::DbError(q.lastError().text());
        q.addBindValue(id);
        q.addBindValue(reason.trimmed());
        if (!q.exec()) {
            const QSqlError e = q.lastError();
            // The server's own rule: another installation's row.
            if (e.nativeErrorCode() == QLatin1String("42501")) {
                // The server's first line, without its severity word ("ERROR:  ").
                QString words = e.databaseText().section(QLatin1Char('\n'), 0, 0).trimmed();
                const qsizetype severity = words.indexOf(QStringLiteral(":  "));
                // The prefix is cut only if the ":  " separator appears within the first 12
                // characters, so a message without a severity word is kept whole.
                if (severity > 0 && severity < 12)
                    words = words.mid(severity + 3);
                throw DeleteRefused(words + QStringLiteral(". Удалить её может только та установка."));
            }
            db::serverConnectionFailed();
            throw db::DbError(e.text());
        }
        removed = q.next() && q.value(0).toBool();
    });
    return removed;
}

Notifier &notifier()
{
    // A function-local static, created on first use and shared by every caller.
    static Notifier n;
    return n;
}

} // namespace archive
