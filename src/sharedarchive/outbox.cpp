#include "sharedarchive/outbox.h"

#include "db/database.h"
#include "db/installation.h"
#include "db/percent4.h"
#include "sharedarchive/server.h"
#include "sharedarchive/serverschema.h"
#include "model/archiveresult.h"
#include "trail/audit.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace outbox {

const QString kNoRecordsOnServer = QStringLiteral(
    "сервер общего архива не хранит записи испытаний; результат ждёт, пока администратор обновит его схему"
    " (ulma-db upgrade --server)");

QString put(const archive::Result &r, const QString &metod)
{
    QSqlDatabase local = db::connection();
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    db::exec(local,
             QStringLiteral("insert into outbox (ukey, Np, Data, Product, Gost, metod, Operator, Vlaznost, dW,"
                            " Ustanovka, Pr_name, Op_name, service, usloviya, prichina, zapis)"
                            " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {key, r.np, archive::dataText(r.when), r.idProduct,
              r.gostId ? QVariant(*r.gostId) : QVariant(QMetaType(QMetaType::Int)), metod, r.idOperator,
              percent4::round4(r.vlaznost), percent4::round4(r.dW), db::installationName(local), r.productName,
              r.operatorName, db::sharedService(),
              r.record ? QVariant(int(r.record->verdict.state())) : QVariant(QMetaType(QMetaType::Int)),
              r.record ? db::textOrNull(r.record->verdict.lines()) : QVariant(QMetaType(QMetaType::QString)),
              r.record ? QVariant(QString::fromUtf8(r.record->toText())) : QVariant(QMetaType(QMetaType::QString))});
    return key;
}

int pending()
{
    QSqlQuery q = db::exec(QStringLiteral("select count(*) from outbox where refused is null"));
    return q.next() ? q.value(0).toInt() : 0;
}

QList<Refused> refused(int limit)
{
    QList<Refused> rows;
    QSqlQuery q = db::exec(QStringLiteral("select id, Np, Data, refused from outbox where refused is not null"
                                          " order by id limit ?"),
                           {limit});
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return rows;
}

int refusedCount(QString *latestReason)
{
    QSqlQuery q = db::exec(QStringLiteral("select count(*), (select refused from outbox where refused is not null"
                                          " order by id desc limit 1) from outbox where refused is not null"));
    if (!q.next())
        return 0;
    if (latestReason)
        *latestReason = q.value(1).toString();
    return q.value(0).toInt();
}

RowOutcome classify(const QString &sqlState)
{
    // Refusals that can pass by themselves: a referenced row the server
    // lacks for now (a list entry being restored), a key clash (a sequence
    // behind after a restore), a serialization failure or deadlock, a
    // server in read-only mode, a lock not had or a statement cut off.
    static const QStringList retry{QStringLiteral("23503"), QStringLiteral("23505"), QStringLiteral("40001"),
                                   QStringLiteral("40P01"), QStringLiteral("25006"), QStringLiteral("55P03"),
                                   QStringLiteral("57014")};
    if (retry.contains(sqlState))
        return RowOutcome::Retry;
    // The row itself can never pass as it stands: its data (class 22), a
    // rule it breaks (the rest of class 23) or a right this login lacks
    // for it (a name that is another installation's).
    if (sqlState.startsWith(QLatin1String("22")) || sqlState.startsWith(QLatin1String("23")) ||
        sqlState == QLatin1String("42501"))
        return RowOutcome::Refused;
    return RowOutcome::StopPass;
}

namespace {
// The server's own words for a refused statement: its message without the
// statement text the local error adds.
QString serverReason(const QSqlError &e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text.isEmpty())
        text = QStringLiteral("отклонено сервером");
    if (!e.nativeErrorCode().isEmpty())
        text += QStringLiteral(" (SQLSTATE %1)").arg(e.nativeErrorCode());
    return text;
}

// A text of the row holding a NUL: the server's driver puts the values into
// the statement, where a NUL would cut it; such a row is never sent.
bool holdsNul(const QVariantList &values)
{
    for (const QVariant &v : values)
        if (v.typeId() == QMetaType::QString && v.toString().contains(QChar(0)))
            return true;
    return false;
}
} // namespace

PassResult deliver()
{
    PassResult res;
    try {
        QSqlDatabase local = db::connection();
        QSqlDatabase server = db::serverConnection();
        // The test's record goes with the result, in the same row. A server
        // not yet upgraded could take the result but not its record: such a
        // row waits, named, until the server is upgraded (rows without a
        // record, from older versions, go as they are).
        const bool records = db::serverHasTestRecords(server);
        const QString insert =
            QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka%1)"
                           " values (?, ?, ?, coalesce(?::integer, (select idgost from gost where namegost = ?"
                           " order by active desc, idgost desc limit 1)), ?, ?, ?, ?, ?%2)"
                           " on conflict (ukey) do nothing")
                .arg(records ? QStringLiteral(", usloviya, prichina, zapis") : QString(),
                     records ? QStringLiteral(", ?::smallint, ?, ?::jsonb") : QString());
        // Rows are read in small batches after the last one sent, so that
        // rows archived meanwhile are picked up by the same pass.
        qint64 after = 0;
        for (;;) {
            // A row made for another service waits for that one: its list
            // identifiers are that server's.
            QSqlQuery q = db::exec(local,
                                   QStringLiteral("select id, ukey, Np, Data, Product, Gost, metod, Operator,"
                                                  " Vlaznost, dW, Ustanovka, usloviya, prichina, zapis from outbox"
                                                  " where id > ? and refused is null"
                                                  " and (service is null or service = ?) order by id limit 100"),
                                   {after, db::sharedService()});
            struct Pending {
                qint64 id;
                QVariantList values;
                bool record = false;
            };
            QVector<Pending> batch;
            while (q.next()) {
                Pending p{q.value(0).toLongLong(),
                          {q.value(2), q.value(3), q.value(4), q.value(5), q.value(6), q.value(7), q.value(8),
                           q.value(9), q.value(1), q.value(10)},
                          !q.value(13).isNull()};
                if (records)
                    p.values << q.value(11) << q.value(12) << q.value(13);
                batch.push_back(p);
            }
            q = QSqlQuery();
            if (batch.isEmpty())
                break;
            for (const Pending &p : batch) {
                const QVariantList &v = p.values;
                after = p.id;
                if (!records && p.record) {
                    res.retrying.append({p.id, v[0].toString(), v[1].toString(), kNoRecordsOnServer});
                    continue;
                }
                if (holdsNul(v)) {
                    res.refused.append({p.id, v[0].toString(), v[1].toString(),
                                        QStringLiteral("текст содержит недопустимый нулевой символ")});
                    continue;
                }
                QSqlQuery ins(server);
                bool ok = ins.prepare(insert);
                if (ok) {
                    for (const QVariant &value : v)
                        ins.addBindValue(value);
                    ok = ins.exec();
                }
                if (!ok) {
                    const QSqlError e = ins.lastError();
                    switch (classify(e.nativeErrorCode())) {
                    case RowOutcome::Retry:
                        // Tried again by the next pass; the rows behind it go on.
                        res.retrying.append({p.id, v[0].toString(), v[1].toString(), serverReason(e)});
                        continue;
                    case RowOutcome::Refused:
                        // The server will never take this row as it stands:
                        // set aside for the operator, the rows behind it go on.
                        res.refused.append({p.id, v[0].toString(), v[1].toString(), serverReason(e)});
                        continue;
                    case RowOutcome::StopPass:
                        break;
                    }
                    db::serverConnectionFailed();
                    throw db::DbError(QStringLiteral("%1: %2").arg(insert, e.text()));
                }
                // Already there (sent before its local removal), or a key the
                // server remembers as deleted (it takes nothing back), counts
                // as sent.
                res.confirmed.append(p.id);
                ++res.sent;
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
    if (ids.isEmpty())
        return;
    db::inTransaction([&] {
        for (qint64 id : ids)
            db::exec(QStringLiteral("delete from outbox where id = ?"), {id});
    });
}

void setAside(const QList<Refused> &rows)
{
    if (rows.isEmpty())
        return;
    db::inTransaction([&] {
        for (const Refused &r : rows)
            db::exec(QStringLiteral("update outbox set refused = ?, lasterror = null where id = ?"), {r.reason, r.id});
    });
}

void noteRetrying(const QList<Refused> &rows)
{
    if (rows.isEmpty())
        return;
    db::inTransaction([&] {
        for (const Refused &r : rows)
            db::exec(QStringLiteral("update outbox set lasterror = ? where id = ?"), {r.reason, r.id});
    });
}

bool resend(qint64 id)
{
    QSqlQuery q = db::exec(QStringLiteral("update outbox set refused = null, lasterror = null"
                                          " where id = ? and refused is not null"),
                           {id});
    return q.numRowsAffected() > 0;
}

bool discard(qint64 id, const QString &reason)
{
    bool removed = false;
    QSqlDatabase c = db::connection();
    db::inTransaction(c, [&] {
        if (!audit::recordLocalOutboxDeletion(c, id, reason))
            return;
        removed = db::exec(c, QStringLiteral("delete from outbox where id = ?"), {id}).numRowsAffected() > 0;
    });
    return removed;
}

int waiting()
{
    QSqlQuery q = db::exec(QStringLiteral("select count(*) from outbox"));
    return q.next() ? q.value(0).toInt() : 0;
}

PassResult sendPending()
{
    PassResult res = deliver();
    try {
        confirm(res.confirmed);
        setAside(res.refused);
        noteRetrying(res.retrying);
        res.remaining = pending();
    } catch (const db::DbError &e) {
        if (res.error.isEmpty())
            res.error = QString::fromStdString(e.what());
        res.remaining = -1;
    }
    return res;
}

} // namespace outbox
