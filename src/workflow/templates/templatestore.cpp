#include "workflow/templates/templatestore.h"

#include "db/convert.h"
#include "db/database.h"
#include "db/installation.h"
#include "sharedarchive/audit.h"
#include "sharedarchive/server.h"

#include <QHash>
#include <QMutex>

#include <QSqlRecord>
#include <QVariant>

namespace templates {

namespace {
int intOf(const QSqlQuery &q, const char *column)
{
    return convertstrtoint(q.value(QString::fromLatin1(column)).toString());
}

GostTemplate fromQuery(const QSqlQuery &q);

// The active templates of the shared archive as last read from the server,
// so that loading and measuring go on while the server is away.
QMutex g_cacheMutex; // protects g_cacheNames and g_cache
QStringList g_cacheNames;
QHash<QString, GostTemplate> g_cache;

QStringList readShared()
{
    QStringList names;
    QHash<QString, GostTemplate> all;
    db::readOnServer([&](QSqlDatabase &c) {
        names.clear();
        all.clear();
        QSqlQuery q = db::exec(c, QStringLiteral("select * from gost where active=1 order by namegost collate russian,"
                                                 " namegost, idgost desc"));
        while (q.next()) {
            GostTemplate t = fromQuery(q);
            if (!all.contains(t.name)) {
                names << t.name;
                all.insert(t.name, t);
            }
        }
    });
    QMutexLocker l(&g_cacheMutex);
    g_cacheNames = names;
    g_cache = all;
    return names;
}
} // namespace

QStringList activeNames()
{
    if (db::archiveShared()) {
        try {
            return readShared();
        } catch (const db::ServerUnavailable &) {
            QMutexLocker l(&g_cacheMutex);
            return g_cacheNames;
        }
    }
    QSqlQuery q = db::exec(QStringLiteral("select namegost from gost where active=1 order by namegost collate russian, namegost"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

std::optional<GostTemplate> findActive(const QString &name)
{
    if (db::archiveShared()) {
        try {
            readShared();
        } catch (const db::ServerUnavailable &) {
            // the templates as last read
        }
        QMutexLocker l(&g_cacheMutex);
        const auto it = g_cache.constFind(name);
        return it == g_cache.constEnd() ? std::nullopt : std::optional<GostTemplate>(*it);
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
} // namespace

AddResult add(const GostTemplate &t, int *newId)
{
    AddResult result = AddResult::Added;
    QSqlDatabase c = db::archiveConnection();
    db::inTransaction(c, [&] {
        // Installations sharing the server: one gives out identifiers at a time.
        if (db::isServer(c))
            db::exec(c, QStringLiteral("lock table gost in exclusive mode"));
        QSqlQuery dup = db::exec(c, QStringLiteral("select idgost from gost where active=1 and namegost=?"), {t.name});
        if (dup.next()) {
            result = AddResult::Duplicate;
            return;
        }
        QSqlQuery mx = db::exec(c, QStringLiteral("select MAX(idgost)+1 as mmax from gost"));
        int id = 1; // the first template of an empty table
        if (mx.next() && !mx.value(0).isNull())
            id = mx.value(0).toInt();
        db::exec(c, QStringLiteral("insert into gost (idgost, namegost, temppodsushki, tempsushki, timepodsushki,"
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
    // The trail row goes with the change: written here into the local file,
    // by the server's trigger on the shared archive (told who is deleting).
    if (db::archiveShared()) {
        QSqlDatabase local = db::connection();
        const QString installation = db::installationName(local);
        QSqlDatabase c = db::serverConnection();
        db::inTransaction(c, [&] {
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
    return q.next() ? kError : name;
}

} // namespace templates
