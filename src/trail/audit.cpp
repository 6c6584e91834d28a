/*
 * Writes and reads the audit trail. Each local recorder inserts audit rows stamped with now(), the
 * OS user and the installation name. All but the journal recorder build the data as a JSON
 * snapshot by selecting the row concerned, so they must run before that row is deleted or switched
 * off. On a server, tellServer() only passes the OS user and installation into the current
 * transaction's settings. list() reads entries from either kind of database into one form, and
 * actionText(), describe(), tabHeader() and tabLine() render them for display or tab-separated
 * export.
 */
#include "trail/audit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include "db/database.h"
#include "db/installation.h"
#include "platform/platform.h"

#include <QSqlError>
#include <QSqlQuery>

namespace audit {

namespace {
// Empty until setClock() is called; now() then uses the current local time.
std::function<QDateTime()> g_clock; // set by tests before any writing

// Local time as fixed-width text, so the file's at values compare and sort as text in time order.
QString stamp()
{
    return now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Binds the values positionally in order. Any failure throws DbError carrying the statement's text
// with the driver's message.
QSqlQuery run(QSqlDatabase &c, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(c);
    if (!q.prepare(sql))
        throw db::DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw db::DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    return q;
}

// Tabs and line breaks become spaces, so a value fits in one tab-separated field or one line of a
// description.
QString oneLine(QString s)
{
    for (QChar &ch : s)
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
            ch = QLatin1Char(' ');
    return s;
}
} // namespace

void setClock(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

QDateTime now()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

bool recordLocalResultDeletion(QSqlDatabase &c, qint64 id, const QString &reason)
{
    // Selects from the result's own row, joining in the product and operator names, with the
    // template name taken from the first gost row with that idgost. A missing id inserts nothing,
    // so the recorder must run before the row is deleted.
    QSqlQuery q = db::exec(
        c,
        QStringLiteral(
            "insert into audit (at, os_user, installation, action, reason, data)"
            " select ?, ?, ?, ?, ?, json_object('id', a.id, 'np', a.Np, 'data', a.Data, 'product', a.Product,"
            " 'pr_name', p.Pr_name, 'operator', a.Operator, 'op_name', o.Op_name, 'gost', a.Gost,"
            " 'namegost', (select g.namegost from gost g where g.idgost = a.Gost limit 1),"
            " 'vlaznost', a.Vlaznost, 'dw', a.dW)"
            " from Analizy a left join product p on p.Pr_code = a.Product"
            " left join operator o on o.Op_code = a.Operator where a.id = ?"),
        {stamp(), platform::osUserName(), db::installationName(c), QString::fromLatin1(kDeleteResult), reason, id});
    // 1 when the result existed and was recorded, 0 when the id matched no row.
    return q.numRowsAffected() > 0;
}

bool recordLocalOutboxDeletion(QSqlDatabase &c, qint64 outboxId, const QString &reason)
{
    // The outbox row carries its own names (Pr_name, Op_name, and metod recorded as namegost), so
    // no join is needed; its key, installation and refused flag are kept too.
    QSqlQuery q = db::exec(
        c,
        QStringLiteral("insert into audit (at, os_user, installation, action, reason, data)"
                       " select ?, ?, ?, ?, ?, json_object('ukey', ukey, 'np', Np, 'data', Data, 'product', Product,"
                       " 'pr_name', Pr_name, 'operator', Operator, 'op_name', Op_name, 'gost', Gost, 'namegost', metod,"
                       " 'vlaznost', Vlaznost, 'dw', dW, 'ustanovka', Ustanovka, 'refused', refused)"
                       " from outbox where id = ?"),
        {stamp(), platform::osUserName(), db::installationName(c), QString::fromLatin1(kDeleteResult), reason,
         outboxId});
    return q.numRowsAffected() > 0;
}

void recordLocalJournalDiscard(QSqlDatabase &c, const QString &journalData, const QString &reason)
{
    // The journal text is stored as data unchanged; describe() later treats it as JSON only if it
    // parses to an object.
    db::exec(c,
             QStringLiteral("insert into audit (at, os_user, installation, action, reason, data) values (?, ?, ?, ?, ?, ?)"),
             {stamp(), platform::osUserName(), db::installationName(c), QString::fromLatin1(kDiscardJournal), reason,
              journalData});
}

void recordLocalTemplateDeactivation(QSqlDatabase &c, const QString &name)
{
    // Writes one audit row per active gost row of that name, in idgost order, with no reason.
    // Nothing is written when none is active, so it must run before the rows are switched off.
    db::exec(c,
             QStringLiteral("insert into audit (at, os_user, installation, action, data)"
                            " select ?, ?, ?, ?, json_object('idgost', idgost, 'namegost', namegost,"
                            " 'temppodsushki', temppodsushki, 'tempsushki', tempsushki, 'timepodsushki', timepodsushki,"
                            " 'timesushki', timesushki, 'active', active, 'usedopsushka', usedopsushka,"
                            " 'timefreeze', timefreeze, 'buksacount', buksacount, 'tempdopusk', tempdopusk)"
                            " from gost where namegost = ? and active = 1 order by idgost"),
             {stamp(), platform::osUserName(), db::installationName(c), QString::fromLatin1(kDeactivateTemplate),
              name});
}

void tellServer(QSqlDatabase &c, const QString &installation)
{
    // The third argument true limits both settings to the current transaction, so this call
    // belongs inside the transaction whose changes they should describe.
    db::exec(c, QStringLiteral("select set_config('voren.os_user', ?, true), set_config('voren.installation', ?, true)"),
             {platform::osUserName(), installation});
}

bool serverHasTrail(QSqlDatabase &c)
{
    // to_regclass gives null, not an error, when no relation named audit is found on the search
    // path.
    QSqlQuery q = db::exec(c, QStringLiteral("select to_regclass('audit') is not null"));
    return q.next() && q.value(0).toBool();
}

QVector<Entry> list(QSqlDatabase &c, std::optional<QDate> from, std::optional<QDate> to)
{
    const bool server = db::isServer(c);
    // The server gives at as whole milliseconds since the epoch, so the client parses no timestamp
    // text. The file has no db_user, so its query puts an empty text there to keep the seven
    // positions the same.
    QString sql = server ? QStringLiteral("select (extract(epoch from at) * 1000)::bigint, os_user, installation,"
                                          " action, data, db_user, reason from audit")
                         : QStringLiteral("select at, os_user, installation, action, data, '', reason from audit");
    QStringList where;
    QVariantList values;
    // Days are the operator's local days; the server keeps moments, the
    // local file local time as text.
    const auto bound = [&](const QDate &day) {
        // A day's bound is its local midnight. At UTC+3 the server bound is 21:00 UTC of the
        // previous day; the file gets text in its own format.
        const QDateTime start(day, QTime(0, 0));
        return server ? start.toUTC().toString(Qt::ISODate) : start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // Server bounds are cast so that moments are compared, not text.
    const QString cast = server ? QStringLiteral("?::timestamptz") : QStringLiteral("?");
    if (from) {
        where << QStringLiteral("at >= %1").arg(cast);
        values << bound(*from);
    }
    if (to) {
        where << QStringLiteral("at < %1").arg(cast);
        // to is inclusive: with the next day's midnight and a strict less-than, from = to = D
        // selects at in [D 00:00, D+1 00:00).
        values << bound(to->addDays(1));
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    // id order is the order in which entries were written.
    sql += QStringLiteral(" order by id");
    QSqlQuery q = run(c, sql, values);
    QVector<Entry> out;
    while (q.next()) {
        Entry e;
        // File text not in this format gives an invalid QDateTime.
        e.at = server ? QDateTime::fromMSecsSinceEpoch(q.value(0).toLongLong()).toLocalTime()
                      : QDateTime::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        e.osUser = q.value(1).toString();
        e.installation = q.value(2).toString();
        e.action = q.value(3).toString();
        e.data = q.value(4).toString();
        e.dbUser = q.value(5).toString();
        e.reason = q.value(6).toString();
        out.push_back(e);
    }
    return out;
}

// Known keys get Russian labels; any other action is shown as stored.
QString actionText(const QString &action)
{
    if (action == QLatin1String(kDeleteResult))
        return QStringLiteral("Удалён результат");
    if (action == QLatin1String(kDeactivateTemplate))
        return QStringLiteral("Удалён шаблон");
    if (action == QLatin1String("deactivate-product"))
        return QStringLiteral("Удалён продукт из справочника");
    if (action == QLatin1String("deactivate-operator"))
        return QStringLiteral("Удалён оператор из справочника");
    if (action == QLatin1String(kDiscardJournal))
        return QStringLiteral("Удалено незавершённое измерение");
    return action;
}

QString describe(const QString &data)
{
    // Text that is not a JSON object, or an empty object, is shown as it stands, on one line.
    const QJsonObject o = QJsonDocument::fromJson(data.toUtf8()).object();
    if (o.isEmpty())
        return oneLine(data);
    // Numbers as the archive shows them: the operator's locale (a decimal
    // comma in Russian), no group separator.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    enum Kind { Text, Date, Percent, Number };
    static const struct {
        const char *key, *label;
        Kind kind;
    } kFields[] = {{"np", "№ пробы", Text},         {"data", "дата", Date},
                   {"pr_name", "продукт", Text},    {"op_name", "оператор", Text},
                   {"namegost", "метод", Text},     {"vlaznost", "W, %", Percent},
                   {"dw", "ΔW, %", Percent},        {"ustanovka", "установка", Text},
                   {"temppodsushki", "t подсушки, °C", Number}, {"tempsushki", "t сушки, °C", Number},
                   {"timepodsushki", "время подсушки, мин", Number}, {"timesushki", "время сушки, мин", Number},
                   {"tempdopusk", "допуск температуры, °C", Number},
                   {"idgost", "№ шаблона", Number}, {"id", "№ записи", Number},
                   // a measurement in progress, as its journal row held it
                   {"strNp", "№ пробы", Text},      {"strProduct", "продукт", Text},
                   {"strOper", "оператор", Text},   {"strMetod", "метод", Text},
                   {"ncell", "ячейка", Number},     {"refused", "отклонён сервером", Text}};
    QStringList parts;
    // Fields come out in this table's order, not the JSON's. Absent or null keys are skipped, so
    // the same table serves results, outbox entries, templates and journal rows.
    for (const auto &f : kFields) {
        const QJsonValue v = o.value(QLatin1String(f.key));
        if (v.isUndefined() || v.isNull())
            continue;
        // Numbers and booleans take their variant text: 105.0 becomes "105".
        QString text = v.isString() ? v.toString() : v.toVariant().toString();
        if (f.kind == Date) {
            // A date in the file's stored format is shown day first; anything else stays as it
            // came.
            const QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (when.isValid())
                text = when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        } else if (f.kind == Percent) {
            bool ok = false;
            // In a Russian locale 12.5 shows as "12,5"; a text that is not a number stays as it
            // was.
            const double x = v.isDouble() ? v.toDouble() : text.toDouble(&ok);
            if (v.isDouble() || ok)
                text = locale.toString(x, 'f', QLocale::FloatingPointShortest);
        }
        parts << QStringLiteral("%1: %2").arg(QString::fromUtf8(f.label), oneLine(text));
    }
    // A product's or an operator's row: its name.
    for (const char *key : {"pr_name", "op_name"})
        if (parts.isEmpty() && o.contains(QLatin1String(key)))
            parts << oneLine(o.value(QLatin1String(key)).toString());
    // An em dash stands for a record with none of the known fields.
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral("; "));
}

QString tabHeader()
{
    // Same column order as tabLine() writes.
    return QStringLiteral("at\tos_user\tinstallation\tdb_user\taction\treason\tdata");
}

QString tabLine(const Entry &e)
{
    // at is local time text, and action is the raw key rather than actionText()'s label. Every
    // other field is flattened to one line so that it cannot split the row.
    return QStringList{e.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), oneLine(e.osUser), oneLine(e.installation),
                       oneLine(e.dbUser), oneLine(e.action), oneLine(e.reason), oneLine(e.data)}
        .join(QLatin1Char('\t'));
}

} // namespace audit
