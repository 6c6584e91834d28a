/*
 * Keeps method templates in the table gost through db::exec without a named connection. It lists
 * active names, loads one by name, adds, deactivates, and looks templates up by name and by
 * identifier. A template's tolerance is neither read nor written here.
 */
#include "workflow/templatestore.h"

#include "db/convert.h"
#include "db/database.h"

#include <QSqlRecord>
#include <QVariant>

namespace templates {

namespace {
int intOf(const QSqlQuery &q, const char *column)
{
    return convertstrtoint(q.value(QString::fromLatin1(column)).toString());
}
} // namespace

QStringList activeNames()
{
    QSqlQuery q = db::exec(QStringLiteral("select namegost from gost where active=1 order by namegost collate russian, namegost"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

std::optional<GostTemplate> findActive(const QString &name)
{
    // When several active rows share a name, the one with the highest identifier is loaded.
    QSqlQuery q = db::exec(QStringLiteral("select * from gost where active=1 and namegost=? order by idgost desc"),
                           {name});
    if (!q.next())
        return std::nullopt;
    GostTemplate t;
    t.idgost = intOf(q, "idgost");
    t.name = q.value(QStringLiteral("namegost")).toString();
    t.tempPreDry = intOf(q, "temppodsushki");
    t.tempDry = intOf(q, "tempsushki");
    t.timePreDry = intOf(q, "timepodsushki");
    t.timeDry = intOf(q, "timesushki");
    t.timeCool = intOf(q, "timefreeze");
    t.usesPreDrying = intOf(q, "usedopsushka") == 1;
    t.twoBottles = intOf(q, "buksacount") == 1;
    return t;
}

AddResult add(const GostTemplate &t, int *newId)
{
    AddResult result = AddResult::Added;
    // The duplicate check, the numbering and the insert run in one transaction.
    db::inTransaction([&] {
        QSqlQuery dup = db::exec(QStringLiteral("select idgost from gost where active=1 and namegost=?"), {t.name});
        if (dup.next()) {
            result = AddResult::Duplicate;
            return;
        }
        // MAX counts deactivated rows as well, so their identifiers are not reused. An empty table
        // gives NULL, which keeps id 1.
        QSqlQuery mx = db::exec(QStringLiteral("select MAX(idgost)+1 as mmax from gost"));
        int id = 1; // the first template of an empty table
        if (mx.next() && !mx.value(0).isNull())
            id = mx.value(0).toInt();
        // active is set to the literal 1 in the SQL, so the values list skips it.
        db::exec(QStringLiteral("insert into gost (idgost, namegost, temppodsushki, tempsushki, timepodsushki,"
                                " timesushki, active, usedopsushka, timefreeze, buksacount)"
                                " values (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"),
                 {id, t.name, t.tempPreDry, t.tempDry, t.timePreDry, t.timeDry, t.usesPreDrying ? 1 : 0, t.timeCool,
                  t.twoBottles ? 1 : 0});
        if (newId)
            *newId = id;
    });
    return result;
}

void deactivate(const QString &name)
{
    // One update of every row of the name, active or not, with no transaction or trail row around
    // it.
    db::exec(QStringLiteral("update gost set active=0 where namegost=?"), {name});
}

int preDryTime(const QString &name)
{
    // Each helper runs its own findActive and gives 0, or false, when the name has no active row.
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
    // An active row comes first, then the highest identifier.
    QSqlQuery q = db::exec(QStringLiteral("select idgost from gost where namegost=?"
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
    QSqlQuery q = db::exec(QStringLiteral("select namegost from gost where idgost=?"), {idgost});
    if (!q.next())
        return kError;
    const QString name = q.value(0).toString();
    // A second row with that identifier also yields Ошибка.
    return q.next() ? kError : name;
}

} // namespace templates
