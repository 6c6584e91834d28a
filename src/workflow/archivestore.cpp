/*
 * Stores finished results in the archive table Analizy and reads them back as a listing, newest
 * first. append and rows use the same text form for the date and the same fixed4 conversion for
 * moisture and difference, so a value written by one reads back through the other.
 */
#include "workflow/archivestore.h"

#include "db/database.h"
#include "db/fixed4.h"
#include "workflow/templatestore.h"

#include <QVariant>

namespace archive {

qint64 append(const Result &r)
{
    // The date is stored as text in the format that rows parses back. A missing template becomes a
    // typed null Int, so Gost is stored as NULL and not as 0.
    QSqlQuery q = db::exec(
        QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                       " values (?, ?, ?, ?, ?, ?, ?)"),
        {r.np, r.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), r.idProduct,
         r.gostId ? QVariant(*r.gostId) : QVariant(QMetaType(QMetaType::Int)), r.idOperator,
         fixed4::fromDouble(r.vlaznost), fixed4::fromDouble(r.dW)});
    return q.lastInsertId().toLongLong();
}

QVector<Row> rows()
{
    // The left joins keep a result whose operator or product row is gone; its names come back
    // empty. Ordering by id breaks ties between results saved in the same second.
    QSqlQuery q = db::exec(QStringLiteral(
        "select a.id, a.Np, a.Data, a.Product, a.Gost, a.Operator, a.Vlaznost, a.dW, o.Op_name, p.Pr_name"
        " from Analizy a left join operator o on o.Op_code = a.Operator"
        " left join product p on p.Pr_code = a.Product order by a.Data desc, a.id desc"));
    QVector<Row> out;
    while (q.next()) {
        Row r;
        // The position in this listing, so the newest result gets 1.
        r.Npp = int(out.size()) + 1;
        r.id = q.value(0).toLongLong();
        r.Np = q.value(1).toString();
        r.Data = QDateTime::fromString(q.value(2).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        r.Product = q.value(3).toInt();
        // Kept as a QVariant so that a NULL template reaches nameForArchive unchanged.
        r.Gost = q.value(4);
        r.Operator = q.value(5).toInt();
        r.Vlaznost = fixed4::toDouble(q.value(6).toLongLong());
        r.dW = fixed4::toDouble(q.value(7).toLongLong());
        r.Op_name = q.value(8).toString();
        r.Pr_name = q.value(9).toString();
        out.push_back(r);
    }
    // Looked up after the listing: one statement at a time on the connection.
    for (Row &r : out)
        r.nameGost = templates::nameForArchive(r.Gost);
    return out;
}

} // namespace archive
