#include "workflow/loading/referencelist.h"

#include "db/database.h"
#include "sharedarchive/server.h"
#include "sharedarchive/sharedlists.h"
#include "trail/audit.h"
#include "db/installation.h"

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
    QVector<Row> out;
    QString sql =
        QStringLiteral("select %1, %2 from %3 order by %2 collate russian, %2, %1").arg(idColumn_, nameColumn_, table_);
    // On the server an entry is switched off instead of being deleted (a
    // server schema older than that has no such flag: every row counts).
    const QString serverSql =
        QStringLiteral("select %1, %2 from %3 t where coalesce((to_jsonb(t) ->> 'active')::integer, 1) = 1"
                       " order by %2 collate russian, %2, %1")
            .arg(idColumn_, nameColumn_, table_);
    const auto read = [&](QSqlDatabase &c) {
        out.clear();
        QSqlQuery q = db::exec(c, db::isServer(c) ? serverSql : sql);
        while (q.next())
            out.push_back({q.value(0).toInt(), q.value(1).toString()});
    };
    if (!db::archiveShared()) {
        QSqlDatabase c = db::connection();
        read(c);
        return out;
    }
    const auto list = kind_ == Kind::Products ? sharedlists::List::Products : sharedlists::List::Operators;
    try {
        db::readOnServer(read);
    } catch (const db::ServerUnavailable &) {
        // The shared archive's server is away: the list as last read, kept
        // in the local file (also by an earlier run of the program).
        out.clear();
        for (const QVariantList &row : sharedlists::lastKept(list))
            out.push_back({row.value(0).toInt(), row.value(1).toString()});
        return out;
    }
    QList<QVariantList> kept;
    kept.reserve(out.size());
    for (const Row &r : out)
        kept.push_back({r.id, r.name});
    sharedlists::keep(list, kept);
    return out;
}

namespace {
// Adding, renaming or deleting while the server is away would fork the
// lists of the installations: refused with a plain message.
[[noreturn]] void refuseOffline()
{
    throw db::ServerUnavailable(QStringLiteral("Нет связи с общим архивом. Справочники можно изменить, "
                                               "когда связь восстановится."));
}

QSqlDatabase writable()
{
    try {
        return db::archiveConnection();
    } catch (const db::ServerUnavailable &) {
        refuseOffline();
    }
}
} // namespace

int ReferenceList::addName(const QString &name)
{
    QSqlDatabase c = writable();
    int id = 0;
    if (db::isServer(c)) {
        try {
            id = addOnServer(c, name);
        } catch (const db::ServerUnavailable &) {
            refuseOffline();
        }
    } else {
        QSqlQuery q = db::exec(c, QStringLiteral("insert into %1 (%2) values (?)").arg(table_, nameColumn_), {name});
        id = q.lastInsertId().toInt();
    }
    emit changed();
    return id;
}

int ReferenceList::addOnServer(QSqlDatabase &c, const QString &name)
{
    // Names are unique on the server: two installations adding the same
    // name at once end with one row, the second gets the existing one; an
    // entry switched off earlier is switched on again.
    QSqlQuery q = db::exec(
        c, QStringLiteral("insert into %1 (%2) values (?) on conflict (%2) do nothing returning %3")
               .arg(table_, nameColumn_, idColumn_),
        {name});
    if (q.next())
        return q.value(0).toInt();
    q = db::exec(c,
                 QStringLiteral("select %1, to_jsonb(t) ->> 'active' from %2 t where %3 = ?").arg(idColumn_, table_,
                                                                                               nameColumn_),
                 {name});
    if (!q.next())
        return 0;
    const int id = q.value(0).toInt();
    if (q.value(1).toString() == QLatin1String("0"))
        db::exec(c, QStringLiteral("update %1 set active = 1 where %2 = ?").arg(table_, idColumn_), {id});
    return id;
}

void ReferenceList::rename(int id, const QString &name)
{
    QSqlDatabase c = writable();
    if (db::isServer(c)) {
        // On the server a name never changes under the results archived
        // with it: the new name is added and the old one switched off.
        try {
            db::inTransaction(c, [&] {
                addOnServer(c, name);
                switchOff(c, id);
            });
        } catch (const db::ServerUnavailable &) {
            refuseOffline();
        }
    } else {
        db::exec(c, QStringLiteral("update %1 set %2=? where %3=?").arg(table_, nameColumn_, idColumn_), {name, id});
    }
    emit changed();
}

void ReferenceList::remove(int id)
{
    QSqlDatabase c = writable();
    if (db::isServer(c)) {
        try {
            switchOff(c, id);
        } catch (const db::ServerUnavailable &) {
            refuseOffline();
        }
    } else {
        db::exec(c, QStringLiteral("delete from %1 where %2=?").arg(table_, idColumn_), {id});
    }
    emit changed();
}

void ReferenceList::switchOff(QSqlDatabase &c, int id)
{
    // The server's trail records the entry switched off.
    QSqlDatabase local = db::connection();
    audit::tellServer(c, db::installationName(local));
    db::exec(c, QStringLiteral("update %1 set active = 0 where %2 = ? and active = 1").arg(table_, idColumn_), {id});
}
