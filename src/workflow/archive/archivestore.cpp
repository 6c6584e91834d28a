#include "workflow/archive/archivestore.h"

#include "db/database.h"
#include "db/percent4.h"
#include "sharedarchive/server.h"
#include "sharedarchive/outbox.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>

namespace archive {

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
    QSqlQuery q = db::exec(
        QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                       " values (?, ?, ?, ?, ?, ?, ?)"),
        {r.np, dataText(r.when), r.idProduct,
         r.gostId ? QVariant(*r.gostId) : QVariant(QMetaType(QMetaType::Int)), r.idOperator,
         percent4::round4(r.vlaznost), percent4::round4(r.dW)});
    const qint64 id = q.lastInsertId().toLongLong();
    emit notifier().appended(id);
    return id;
}

QString listingSql(const Filter &filter)
{
    QString sql = QStringLiteral(
        "select a.id, a.Data, a.Np, o.Op_name, p.Pr_name, a.Vlaznost, a.dW,"
        " coalesce(g.namegost, 'Ошибка'), a.Product, a.Operator, a.Gost%1"
        " from Analizy a left join operator o on o.Op_code = a.Operator"
        " left join product p on p.Pr_code = a.Product"
        " left join gost g on g.idgost = a.Gost")
                      .arg(db::archiveShared() ? QStringLiteral(", a.Ustanovka") : QString());
    // A half-open range of bound values: the whole of the last day, however
    // late, and nothing of the day after.
    if (filter.on)
        sql += QStringLiteral(" where a.Data >= ? and a.Data < ?");
    sql += QStringLiteral(" order by a.Data desc, a.id desc");
    return sql;
}

QVariantList listingValues(const Filter &filter)
{
    if (!filter.on)
        return {};
    return {dataText(QDateTime(filter.from, QTime(0, 0))), dataText(QDateTime(filter.to.addDays(1), QTime(0, 0)))};
}

QSqlQuery listing(const Filter &filter, bool forwardOnly)
{
    QSqlDatabase c = db::archiveConnection();
    QSqlQuery q(c);
    q.setForwardOnly(forwardOnly);
    const QString sql = listingSql(filter);
    if (!q.prepare(sql))
        throw db::DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    for (const QVariant &v : listingValues(filter))
        q.addBindValue(v);
    if (!q.exec())
        throw db::DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    return q;
}

Row rowFromQuery(const QSqlQuery &q)
{
    Row r;
    r.id = q.value(colId).toLongLong();
    r.Data = dataFromText(q.value(colData).toString());
    r.Np = q.value(colNp).toString();
    r.Op_name = q.value(colOpName).toString();
    r.Pr_name = q.value(colPrName).toString();
    r.Vlaznost = q.value(colVlaznost).toDouble();
    r.dW = q.value(colDW).toDouble();
    r.nameGost = q.value(colNameGost).toString();
    r.Product = q.value(colProduct).toInt();
    r.Operator = q.value(colOperator).toInt();
    r.Gost = q.value(colGost);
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
        out.back().Npp = int(out.size());
    }
    return out;
}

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

bool remove(qint64 id)
{
    QSqlDatabase c = db::archiveConnection();
    QSqlQuery q = db::exec(c, QStringLiteral("delete from Analizy where id = ?"), {id});
    return q.numRowsAffected() > 0;
}

Notifier &notifier()
{
    static Notifier n;
    return n;
}

} // namespace archive
