/*
 * Reads and edits one of two id–name tables, products or operators, chosen once in the
 * constructor. The table and column names are put into the SQL text, while names and ids go in as
 * bound parameters. Every write emits changed.
 */
#include "workflow/referencelist.h"

#include "db/database.h"

#include <QVariant>

ReferenceList::ReferenceList(Kind kind, QObject *parent) : QObject(parent), kind_(kind)
{
    // Fixed identifiers only; values always go in as bound parameters.
    if (kind == Kind::Products) {
        table_ = QStringLiteral("product");
        idColumn_ = QStringLiteral("Pr_code");
        nameColumn_ = QStringLiteral("Pr_name");
    } else {
        table_ = QStringLiteral("operator");
        idColumn_ = QStringLiteral("Op_code");
        nameColumn_ = QStringLiteral("Op_name");
    }
}

QVector<ReferenceList::Row> ReferenceList::rows() const
{
    // Names are sorted with the "russian" collation, then by the raw name, then by id, so equal
    // names keep a fixed order.
    QSqlQuery q = db::exec(QStringLiteral("select %1, %2 from %3 order by %2 collate russian, %2, %1").arg(idColumn_, nameColumn_, table_));
    QVector<Row> out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toString()});
    return out;
}

int ReferenceList::addName(const QString &name)
{
    QSqlQuery q = db::exec(QStringLiteral("insert into %1 (%2) values (?)").arg(table_, nameColumn_), {name});
    // The new row's id is read from the insert, before changed is emitted.
    const int id = q.lastInsertId().toInt();
    emit changed();
    return id;
}

void ReferenceList::rename(int id, const QString &name)
{
    db::exec(QStringLiteral("update %1 set %2=? where %3=?").arg(table_, nameColumn_, idColumn_), {name, id});
    emit changed();
}

void ReferenceList::remove(int id)
{
    db::exec(QStringLiteral("delete from %1 where %2=?").arg(table_, idColumn_), {id});
    emit changed();
}
