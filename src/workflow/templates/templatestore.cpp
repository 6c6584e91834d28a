/*
 * Reads and writes method templates in the table gost, either locally or, when db::archiveShared()
 * holds, on the shared server. Shared reads go through readShared. It runs one ordered query on
 * the server, stores the rows with sharedlists::keep and maps them. On any db::DbError it falls
 * back to the rows last kept. fromValues maps those positional rows, and fromQuery maps the named
 * columns of local rows into the same GostTemplate. Each write runs in one transaction: add checks
 * for an active duplicate and numbers the new row, and deactivate writes its audit trail alongside
 * the change.
 */
#include "workflow/templates/templatestore.h"

#include "db/convert.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/installation.h"
#include "trail/audit.h"
#include "sharedarchive/server.h"
#include "sharedarchive/serverschema.h"
#include "sharedarchive/sharedlists.h"

#include <QHash>

#include <QSqlRecord>
#include <QVariant>

namespace templates {

double toleranceOf(const QVariant &stored)
{
    return db::templateTolerance(stored);
}

namespace {
int intOf(const QSqlQuery &q, const char *column)
{
    return convertstrtoint(q.value(QString::fromLatin1(column)).toString());
}

GostTemplate fromQuery(const QSqlQuery &q);

// A row in the order of sharedlists::columns(List::Templates).
GostTemplate fromValues(const QVariantList &row)
{
    // Each numeric position goes through its text and convertstrtoint, as intOf does for named
    // columns. Position 6 is not read.
    const auto at = [&](int i) { return convertstrtoint(row.value(i).toString()); };
    GostTemplate t;
    t.idgost = at(0);
    t.name = row.value(1).toString();
    t.tempPreDry = at(2);
    t.tempDry = at(3);
    t.timePreDry = at(4);
    t.timeDry = at(5);
    t.usesPreDrying = at(7) == 1;
    t.timeCool = at(8);
    t.twoBottles = at(9) == 1;
    t.tolerance = toleranceOf(row.value(10));
    return t;
}

// The active templates of the shared archive: names in the server's order,
// and for each name its newest row.
struct SharedTemplates {
    QStringList names;
    QHash<QString, GostTemplate> byName;
};

SharedTemplates fromRows(const QList<QVariantList> &rows)
{
    SharedTemplates out;
    for (const QVariantList &row : rows) {
        GostTemplate t = fromValues(row);
        // Rows arrive with each name's newest identifier first, so the first row of a name wins.
        // For example, rows (A, 7), (A, 3), (B, 5) give the names A, B, with A mapped to its row
        // 7.
        if (!out.byName.contains(t.name)) {
            out.names << t.name;
            out.byName.insert(t.name, t);
        }
    }
    return out;
}

// Read from the server and kept in the local file; while the server is
// away, as last kept (also by an earlier run), so that loading and
// measuring go on.
SharedTemplates readShared(QString *unreadable = nullptr)
{
    using sharedlists::List;
    QList<QVariantList> rows;
    const auto kept = [&](const QString &why) {
        // The message is written only when the kept rows give no name. With kept names, the caller
        // sees none.
        SharedTemplates t = fromRows(sharedlists::lastKept(List::Templates));
        if (unreadable && t.names.isEmpty())
            *unreadable = QStringLiteral("Общий архив «%1» недоступен: %2").arg(db::sharedService(), why);
        return t;
    };
    try {
        db::readOnServer([&](QSqlDatabase &c) {
            // If the callback runs more than once, rows keeps only the last run's rows.
            rows.clear();
            // idgost desc within a name is what lets fromRows keep the newest row. The plain
            // namegost key orders names that the russian collation holds equal.
            QSqlQuery q = db::exec(c, QStringLiteral("select %1 from gost g where active=1 order by namegost collate russian,"
                                                     " namegost, idgost desc")
                                          .arg(sharedlists::serverColumns(List::Templates)));
            const int n = q.record().count();
            while (q.next()) {
                QVariantList row;
                row.reserve(n);
                for (int i = 0; i < n; ++i)
                    row << q.value(i);
                rows << row;
            }
        });
    } catch (const db::DbError &e) {
        // Away, or a service without the archive: the lists as last kept.
        return kept(QString::fromStdString(e.what()));
    }
    // Only a read that succeeded replaces what is kept.
    sharedlists::keep(List::Templates, rows);
    return fromRows(rows);
}
} // namespace

QStringList activeNames(QString *unreadable)
{
    // Cleared first, so that a successful read or the local branch leaves it empty.
    if (unreadable)
        unreadable->clear();
    if (db::archiveShared())
        return readShared(unreadable).names;
    QSqlQuery q = db::exec(QStringLiteral("select namegost from gost where active=1 order by namegost collate russian, namegost"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

std::optional<GostTemplate> findActive(const QString &name)
{
    if (db::archiveShared()) {
        // Each call reads the whole list from the server, or the kept copy, and picks the name out
        // of it.
        const SharedTemplates shared = readShared();
        const auto it = shared.byName.constFind(name);
        return it == shared.byName.constEnd() ? std::nullopt : std::optional<GostTemplate>(*it);
    }
    QSqlQuery q = db::exec(QStringLiteral("select * from gost where active=1 and namegost=? order by idgost desc"),
                           {name});
    if (!q.next())
        return std::nullopt;
    return fromQuery(q);
}

namespace {
GostTemplate fromQuery(const QSqlQuery &q)
{
    GostTemplate t;
    // Columns are taken by name, so the column order of select * does not matter.
    t.idgost = intOf(q, "idgost");
    t.name = q.value(QStringLiteral("namegost")).toString();
    t.tempPreDry = intOf(q, "temppodsushki");
    t.tempDry = intOf(q, "tempsushki");
    t.timePreDry = intOf(q, "timepodsushki");
    t.timeDry = intOf(q, "timesushki");
    t.timeCool = intOf(q, "timefreeze");
    t.usesPreDrying = intOf(q, "usedopsushka") == 1;
    t.twoBottles = intOf(q, "buksacount") == 1;
    t.tolerance = toleranceOf(q.value(QStringLiteral("tempdopusk")));
    return t;
}
} // namespace

AddResult add(const GostTemplate &t, int *newId)
{
    AddResult result = AddResult::Added;
    // The duplicate check, the numbering and the insert all run on this one connection, inside one
    // transaction.
    QSqlDatabase c = db::archiveConnection();
    db::inTransaction(c, [&] {
        // Installations sharing the server: one gives out identifiers at a time.
        db::lockTemplateIds(c);
        QSqlQuery dup = db::exec(c, QStringLiteral("select idgost from gost where active=1 and namegost=?"), {t.name});
        if (dup.next()) {
            // Returns from the lambda with nothing inserted and *newId untouched.
            result = AddResult::Duplicate;
            return;
        }
        // MAX counts deactivated rows too, so their identifiers are not reused. For example, ids
        // 1, 2 and an inactive 5 give 6.
        QSqlQuery mx = db::exec(c, QStringLiteral("select MAX(idgost)+1 as mmax from gost"));
        int id = 1; // the first template of an empty table
        // MAX over an empty table is NULL, which keeps the 1.
        if (mx.next() && !mx.value(0).isNull())
            id = mx.value(0).toInt();
        // A shared archive's server not yet upgraded has no tolerance
        // column: the template goes without it and reads the default.
        const bool tolerance = !db::archiveShared() || db::serverHasTemplateTolerance(c);
        // Same order as the column list of the insert. active is the literal 1 there, so it has no
        // value here.
        QVariantList values{id, t.name, t.tempPreDry, t.tempDry, t.timePreDry, t.timeDry, t.usesPreDrying ? 1 : 0,
                            t.timeCool, t.twoBottles ? 1 : 0};
        if (tolerance)
            values << toleranceOf(t.tolerance);
        db::exec(c, QStringLiteral("insert into gost (idgost, namegost, temppodsushki, tempsushki, timepodsushki,"
                                   " timesushki, active, usedopsushka, timefreeze, buksacount%1)"
                                   " values (?, ?, ?, ?, ?, ?, 1, ?, ?, ?%2)")
                         .arg(tolerance ? QStringLiteral(", tempdopusk") : QString(),
                              tolerance ? QStringLiteral(", ?") : QString()),
                 values);
        if (newId)
            *newId = id;
    });
    return result;
}

void deactivate(const QString &name)
{
    // The trail row goes with the change: written here into the local file,
    // by the server's trigger on the shared archive (told who is deleting).
    if (db::archiveShared()) {
        // The installation name comes from the local connection and is read before the server
        // transaction opens.
        QSqlDatabase local = db::connection();
        const QString installation = db::installationName(local);
        QSqlDatabase c = db::serverConnection();
        db::inTransaction(c, [&] {
            // Told before the update, so that the server's trigger can name the installation in
            // its trail row.
            audit::tellServer(c, installation);
            db::exec(c, QStringLiteral("update gost set active=0 where namegost=?"), {name});
        });
        return;
    }
    QSqlDatabase c = db::connection();
    db::inTransaction(c, [&] {
        audit::recordLocalTemplateDeactivation(c, name);
        db::exec(c, QStringLiteral("update gost set active=0 where namegost=?"), {name});
    });
}

int preDryTime(const QString &name)
{
    // Each of these helpers makes its own full look-up. On a shared archive that is one server
    // read per call.
    const auto t = findActive(name);
    return t ? t->timePreDry : 0;
}

int dryTime(const QString &name)
{
    const auto t = findActive(name);
    return t ? t->timeDry : 0;
}

int coolTime(const QString &name)
{
    const auto t = findActive(name);
    return t ? t->timeCool : 0;
}

bool usesPreDrying(const QString &name)
{
    const auto t = findActive(name);
    return t && t->usesPreDrying;
}

std::optional<int> archiveId(const QString &name)
{
    QSqlDatabase c = db::archiveConnection();
    // (active=1) desc puts an active row first, and idgost desc then picks the newest.
    QSqlQuery q = db::exec(c, QStringLiteral("select idgost from gost where namegost=?"
                                          " order by (active=1) desc, idgost desc limit 1"),
                           {name});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

QString nameForArchive(const QVariant &idgost)
{
    static const QString kError = QStringLiteral("Ошибка");
    if (idgost.isNull())
        return kError;
    QSqlDatabase c = db::archiveConnection();
    QSqlQuery q = db::exec(c, QStringLiteral("select namegost from gost where idgost=?"), {idgost});
    if (!q.next())
        return kError;
    const QString name = q.value(0).toString();
    // A second row with the same identifier makes the answer ambiguous, so it also yields Ошибка.
    return q.next() ? kError : name;
}

} // namespace templates
