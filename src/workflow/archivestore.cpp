#include "workflow/archivestore.h"

#include "db/database.h"
#include "db/fixed4.h"

#include <QVariant>

namespace archive {

qint64 append(const Result &r)
{
    QSqlQuery q = db::exec(
        QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                       " values (?, ?, ?, ?, ?, ?, ?)"),
        {r.np, r.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), r.idProduct,
         r.gostId ? QVariant(*r.gostId) : QVariant(QMetaType(QMetaType::Int)), r.idOperator,
         fixed4::fromDouble(r.vlaznost), fixed4::fromDouble(r.dW)});
    return q.lastInsertId().toLongLong();
}

} // namespace archive
