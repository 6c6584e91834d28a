/*
 * Queues archived results in the local outbox table and sends them to the server's Analizy table.
 * put stores a row under a fresh UUID key; deliver copies rows in id order and collects the ids
 * the server accepted; confirm deletes those ids locally; sendPending runs the two and counts what
 * is left. Because the insert ignores a ukey already present, sending a row a second time (if its
 * local deletion failed) adds nothing.
 */
#include "workflow/outbox.h"

#include "db/database.h"
#include "db/installation.h"
#include "db/percent4.h"
#include "db/server.h"
#include "workflow/archivestore.h"

#include <QUuid>

namespace outbox {

// A missing gostId is stored as a typed null integer; moisture and dW are rounded with
// percent4::round4, and the local installation name goes with the row.
QString put(const archive::Result &r, const QString &metod)
{
    QSqlDatabase local = db::connection();
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    db::exec(local,
             QStringLiteral("insert into outbox (ukey, Np, Data, Product, Gost, metod, Operator, Vlaznost, dW,"
                            " Ustanovka) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {key, r.np, archive::dataText(r.when), r.idProduct,
              r.gostId ? QVariant(*r.gostId) : QVariant(QMetaType(QMetaType::Int)), metod, r.idOperator,
              percent4::round4(r.vlaznost), percent4::round4(r.dW), db::installationName(local)});
    return key;
}

int pending()
{
    QSqlQuery q = db::exec(QStringLiteral("select count(*) from outbox"));
    return q.next() ? q.value(0).toInt() : 0;
}

PassResult deliver()
{
    PassResult res;
    try {
        QSqlDatabase local = db::connection();
        QSqlDatabase server = db::serverConnection();
        // With a null Gost, the server's gost whose name equals metod is used, preferring an
        // active one and then the highest idgost; when none matches, the value stays null.
        const QString insert = QStringLiteral(
            "insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka)"
            " values (?, ?, ?, coalesce(?::integer, (select idgost from gost where namegost = ?"
            " order by active desc, idgost desc limit 1)), ?, ?, ?, ?, ?)"
            " on conflict (ukey) do nothing");
        // Rows are read in small batches after the last one sent, so that
        // rows archived meanwhile are picked up by the same pass.
        qint64 after = 0;
        for (;;) {
            QSqlQuery q = db::exec(local,
                                   QStringLiteral("select id, ukey, Np, Data, Product, Gost, metod, Operator,"
                                                  " Vlaznost, dW, Ustanovka from outbox where id > ? order by id limit 100"),
                                   {after});
            struct Pending {
                qint64 id;
                QVariantList values;
            };
            QVector<Pending> batch;
            while (q.next())
                batch.push_back({q.value(0).toLongLong(),
                                 {q.value(2), q.value(3), q.value(4), q.value(5), q.value(6), q.value(7),
                                  q.value(8), q.value(9), q.value(1), q.value(10)}});
            // Releases the local query before the server inserts of this batch.
            q = QSqlQuery();
            if (batch.isEmpty())
                break;
            for (const Pending &p : batch) {
                const QVariantList &v = p.values;
                // Already there (sent before its local removal) counts as sent.
                db::exec(server, insert, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]});
                // If an insert throws, the ids confirmed before it stay in res; for example, a
                // failure on the 40th row of a batch keeps 39 ids, and the error is set.
                res.confirmed.append(p.id);
                ++res.sent;
                after = p.id;
            }
        }
    } catch (const db::DbError &e) {
        res.error = QString::fromStdString(e.what());
    }
    res.remaining = -1; // known once the confirmed rows are removed
    return res;
}

void confirm(const QList<qint64> &ids)
{
    // An empty list opens no transaction.
    if (ids.isEmpty())
        return;
    // All deletes run in one transaction.
    db::inTransaction([&] {
        for (qint64 id : ids)
            db::exec(QStringLiteral("delete from outbox where id = ?"), {id});
    });
}

PassResult sendPending()
{
    PassResult res = deliver();
    try {
        // Confirms even after a delivery error, so rows that reached the server before the failure
        // leave the outbox; the delivery error is kept in preference to this one.
        confirm(res.confirmed);
        res.remaining = pending();
    } catch (const db::DbError &e) {
        if (res.error.isEmpty())
            res.error = QString::fromStdString(e.what());
        res.remaining = -1;
    }
    return res;
}

} // namespace outbox
