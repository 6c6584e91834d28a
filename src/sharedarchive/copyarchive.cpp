#include "sharedarchive/copyarchive.h"
#include "db/database.h"
#include "db/installation.h"
#include "db/percent4.h"
#include "db/schema.h"
#include "sharedarchive/server.h"
#include "sharedarchive/serverschema.h"
#include "model/testrecord.h"

#include <QCryptographicHash>
#include <QHash>

namespace db {

namespace {

// The server's identifier of a name in a reference list, the row made when
// missing; *made tells whether it was.
int serverNameId(QSqlDatabase &server, const QString &table, const QString &idColumn, const QString &nameColumn,
                 const QString &name, bool *made)
{
    QSqlQuery ins = exec(server,
                         QStringLiteral("insert into %1 (%2) values (?) on conflict (%2) do nothing returning %3")
                             .arg(table, nameColumn, idColumn),
                         {name});
    *made = ins.next();
    if (*made)
        return ins.value(0).toInt();
    QSqlQuery sel = exec(server, QStringLiteral("select %1 from %2 where %3 = ?").arg(idColumn, table, nameColumn), {name});
    if (!sel.next())
        throw DbError(QStringLiteral("%1: не найдено «%2»").arg(table, name));
    return sel.value(0).toInt();
}

QHash<int, int> mapNames(QSqlDatabase &local, QSqlDatabase &server, const QString &table, const QString &idColumn,
                         const QString &nameColumn, int *made)
{
    QHash<int, int> map;
    QSqlQuery q = exec(local, QStringLiteral("select %1, %2 from %3").arg(idColumn, nameColumn, table));
    while (q.next()) {
        bool isNew = false;
        map.insert(q.value(0).toInt(),
                   serverNameId(server, table, idColumn, nameColumn, q.value(1).toString(), &isNew));
        *made += isNew ? 1 : 0;
    }
    return map;
}

const QString kGostColumns = QStringLiteral(
    "namegost, temppodsushki, tempsushki, timepodsushki, timesushki, active, usedopsushka, timefreeze, buksacount");

QHash<int, int> mapTemplates(QSqlDatabase &local, QSqlDatabase &server, int *made)
{
    QHash<int, int> map;
    // A server not yet upgraded keeps no tolerance: templates are matched
    // and copied without it there.
    const bool tolerance = serverHasTemplateTolerance(server);
    QSqlQuery q = exec(local, QStringLiteral("select idgost, %1, tempdopusk from gost").arg(kGostColumns));
    while (q.next()) {
        QVariantList v;
        // The local file may hold numbers as texts; empty or odd ones count as 0.
        v << q.value(1).toString();
        for (int i = 2; i <= 9; ++i)
            v << q.value(i).toInt();
        QVariantList match = v;
        if (tolerance)
            match << templateTolerance(q.value(10));
        QSqlQuery same = exec(server,
                              QStringLiteral("select idgost from gost where namegost = ? and temppodsushki = ?"
                                             " and tempsushki = ? and timepodsushki = ? and timesushki = ?"
                                             " and active = ? and usedopsushka = ? and timefreeze = ?"
                                             " and buksacount = ?%1 order by idgost limit 1")
                                  .arg(tolerance ? QStringLiteral(" and tempdopusk = ?") : QString()),
                              match);
        if (same.next()) {
            map.insert(q.value(0).toInt(), same.value(0).toInt());
            continue;
        }
        QSqlQuery mx = exec(server, QStringLiteral("select coalesce(max(idgost), 0) + 1 from gost"));
        mx.next();
        const int id = mx.value(0).toInt();
        exec(server,
             QStringLiteral("insert into gost (idgost, %1%2) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?%3)")
                 .arg(kGostColumns, tolerance ? QStringLiteral(", tempdopusk") : QString(),
                      tolerance ? QStringLiteral(", ?") : QString()),
             QVariantList{id} + match);
        map.insert(q.value(0).toInt(), id);
        ++*made;
    }
    return map;
}

// A short digest of what a row says (as it goes to the server), for its
// key: two files of one origin holding different rows under one local id
// give them different keys, the same row the same key.
QString contentKey(const QVariantList &values)
{
    QStringList parts;
    for (const QVariant &v : values)
        parts << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
}

} // namespace

CopyCounts copyArchive(QSqlDatabase &local, QSqlDatabase &server)
{
    CopyCounts n;
    const QString installation = installationName(local);
    // Rows are keyed by the file's own identifier, their local id and what
    // they say: two files from PCs of one name, two PCs set up from one
    // file, or a file copied again after its serial number was typed, keep
    // apart what is apart and together what is one.
    const QString keyPrefix = QStringLiteral("db:%1:").arg(databaseIdentity(local));
    inTransaction(server, [&] {
        // Template identifiers are given out as max + 1: one writer at a time.
        lockTemplateIds(server);
        const QHash<int, int> products =
            mapNames(local, server, QStringLiteral("product"), QStringLiteral("Pr_code"), QStringLiteral("Pr_name"),
                     &n.products);
        const QHash<int, int> operators =
            mapNames(local, server, QStringLiteral("operator"), QStringLiteral("Op_code"), QStringLiteral("Op_name"),
                     &n.operators);
        const QHash<int, int> templates = mapTemplates(local, server, &n.templates);
        // Each result with its test's record, when the server keeps them.
        const bool records = serverHasTestRecords(server);
        QSqlQuery rows = exec(local, QStringLiteral("select a.id, a.Np, a.Data, a.Product, a.Gost, a.Operator,"
                                                    " a.Vlaznost, a.dW, z.usloviya, z.prichina, z.doc"
                                                    " from Analizy a left join zapis z on z.analiz = a.id order by a.id"));
        const QString insert =
            QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka%1)"
                           " values (?, ?, ?, ?, ?, ?, ?, ?, ?%2) on conflict (ukey) do nothing")
                .arg(records ? QStringLiteral(", usloviya, prichina, zapis") : QString(),
                     records ? QStringLiteral(", ?::smallint, ?, ?::jsonb") : QString());
        // Earlier copies keyed a row by the installation's name then and the
        // local id ("archive:NAME:ID"). Such a row of the same id, time,
        // number and results is this row, whatever the name was.
        const QString carriedBefore = QStringLiteral(
            "select 1 from Analizy where Data is not distinct from ? and Np is not distinct from ?"
            " and ukey like ? and Vlaznost is not distinct from round(cast(? as numeric), 4)"
            " and dW is not distinct from round(cast(? as numeric), 4) limit 1");
        const QString carriedUnderId = QStringLiteral(
            "select 1 from Analizy where ukey = ? and Np is not distinct from ? and Data is not distinct from ?"
            " and Product = ? and Gost is not distinct from ?::integer and Operator = ?"
            " and Vlaznost is not distinct from round(cast(? as numeric), 4)"
            " and dW is not distinct from round(cast(? as numeric), 4)");
        while (rows.next()) {
            const QString np = rows.value(1).toString();
            const QString data = rows.value(2).toString();
            const double vlaznost = percent4::round4(rows.value(6).toDouble());
            const double dW = percent4::round4(rows.value(7).toDouble());
            QSqlQuery before = exec(server, carriedBefore,
                                    {data, np, QStringLiteral("archive:%:%1").arg(rows.value(0).toLongLong()),
                                     vlaznost, dW});
            if (before.next()) {
                ++n.skipped;
                continue;
            }
            const QVariant gost = rows.value(4);
            // An identifier no local template has stays without a method
            // (shown "Ошибка" as before) rather than naming another one.
            const QVariant serverGost = !gost.isNull() && templates.contains(gost.toInt())
                                            ? QVariant(templates.value(gost.toInt()))
                                            : QVariant(QMetaType(QMetaType::Int));
            const int serverProduct = products.value(rows.value(3).toInt(), -1);
            const int serverOperator = operators.value(rows.value(5).toInt(), -1);
            const QString idKey = keyPrefix + QString::number(rows.value(0).toLongLong());
            // The version before keyed a row by its file and id alone: the
            // same row under that key is this one; another row there is a
            // row of a copy of the file (two PCs set up from one file) and
            // arrives under its own key.
            QSqlQuery older = exec(server, carriedUnderId,
                                   {idKey, np, data, serverProduct, serverGost, serverOperator, vlaznost, dW});
            if (older.next()) {
                ++n.skipped;
                continue;
            }
            const QString key = idKey + QLatin1Char(':') +
                                contentKey({np, data, serverProduct, serverGost, serverOperator, vlaznost, dW});
            QVariantList values{np, data, serverProduct, serverGost, serverOperator, vlaznost, dW, key, installation};
            if (records)
                values << rows.value(8) << rows.value(9)
                       << (rows.value(10).isNull() ? QVariant(QMetaType(QMetaType::QString))
                                                   : QVariant(QString::fromUtf8(testrecord::storedText(
                                                         rows.value(10).toByteArray()))));
            QSqlQuery ins = exec(server, insert, values);
            if (ins.numRowsAffected() > 0)
                ++n.rows;
            else
                ++n.skipped;
        }
    });
    return n;
}

} // namespace db
