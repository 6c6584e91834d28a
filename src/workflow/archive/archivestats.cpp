#include "workflow/archive/archivestats.h"

#include "db/database.h"
#include "db/rawrows.h"
#include "db/russiancollation.h"
#include "sharedarchive/server.h"
#include "workflow/archive/archivestore.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include <map>

namespace archive::stats {

namespace {

// "yyyy-MM-dd HH:mm:ss" read by position: QDateTime::fromString would cost
// most of the reading on a large archive. Seconds within one day are added
// to the day's start so that the local offset is asked once per day.
class DataClock {
public:
    qint64 msecs(QByteArrayView text)
    {
        const auto num = [&](int from, int len) {
            int v = 0;
            for (int i = from; i < from + len; ++i) {
                const char ch = text[i];
                if (ch < '0' || ch > '9')
                    return -1;
                v = v * 10 + (ch - '0');
            }
            return v;
        };
        if (text.size() != 19)
            return slow(text);
        const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), sec = num(17, 2);
        if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0)
            return slow(text);
        const QDate day(y, mo, d);
        if (!day.isValid())
            return slow(text);
        if (day != day_) {
            day_ = day;
            dayStart_ = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
        }
        return dayStart_ + (qint64(h) * 3600 + mi * 60 + sec) * 1000;
    }

private:
    static qint64 slow(QByteArrayView text) { return dataFromText(QString::fromUtf8(text)).toMSecsSinceEpoch(); }
    QDate day_;
    qint64 dayStart_ = 0;
};

// The names of the products and the methods by their codes: read once, so
// that the rows carry codes and every row of a name shares one string.
struct Names {
    QHash<qint64, QString> products, methods;
    QString product(qint64 code) const { return products.value(code); }
    QString method(qint64 code) const
    {
        const auto it = methods.constFind(code);
        return it == methods.cend() ? QStringLiteral("Ошибка") : *it;
    }
};

Names readNames(QSqlDatabase &c)
{
    Names n;
    QSqlQuery q = db::exec(c, QStringLiteral("select Pr_code, Pr_name from product"));
    while (q.next())
        n.products.insert(q.value(0).toLongLong(), q.value(1).toString());
    q = db::exec(c, QStringLiteral("select idgost, namegost from gost"));
    while (q.next())
        n.methods.insert(q.value(0).toLongLong(), q.value(1).toString());
    return n;
}

// A result from the columns id, Data, W, dW, product code, method code and
// (with `installations`, which keeps one shared copy of each name) the
// installation, from column `first` on.
Sample sampleOf(const QSqlQuery &q, int first, const Names &names, DataClock &clock,
                QHash<QString, QString> *installations)
{
    Sample s;
    s.id = q.value(first).toLongLong();
    s.msecs = clock.msecs(q.value(first + 1).toString().toUtf8());
    s.w = q.value(first + 2).toDouble();
    s.dw = q.value(first + 3).toDouble();
    s.product = names.product(q.value(first + 4).toLongLong());
    s.method = names.method(q.value(first + 5).toLongLong());
    if (installations) {
        const QString i = q.value(first + 6).toString();
        s.installation = *installations->insert(i, installations->value(i, i));
    }
    return s;
}

bool matches(const QString &wanted, const QString &value)
{
    return wanted.isEmpty() || wanted == value;
}

// A name as one cell of a tab-separated line.
QString cellText(QString s)
{
    for (QChar &ch : s)
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
            ch = QLatin1Char(' ');
    return s;
}

QString fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// The conditions of the rows (Analizy as `a`) the statistics take of a
// range: its dates and, when asked, no result whose conditions were broken;
// the archive form's choice of one verdict is not theirs. Joined by "and",
// values appended in the order of their placeholders.
QStringList rangeConditions(const Filter &range, QVariantList &values)
{
    Filter f;
    f.on = range.on;
    f.from = range.from;
    f.to = range.to;
    f.withoutBroken = range.withoutBroken;
    QStringList where;
    filterWhere(f, where, values);
    return where;
}

QString rangeWhere(const Filter &range, QVariantList &values)
{
    const QStringList where = rangeConditions(range, values);
    return where.isEmpty() ? QString() : QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
}

} // namespace

QVector<Sample> read(const Filter &range)
{
    const bool shared = db::archiveShared();
    QVariantList values;
    const QString sql = QStringLiteral("select a.id, a.Data, a.Vlaznost, a.dW, a.Product, a.Gost%1 from Analizy a%2"
                                       " order by a.Data, a.id")
                            .arg(shared ? QStringLiteral(", coalesce(a.Ustanovka, '')") : QString(),
                                 rangeWhere(range, values));
    QSqlDatabase c = db::archiveConnection();
    const Names names = readNames(c);
    QVector<Sample> out;
    DataClock clock;

    if (db::RawRows::usable(c)) {
        QStringList texts;
        for (const QVariant &v : values)
            texts << v.toString();
        db::RawRows rows(c, sql, texts);
        if (QSqlQuery n = db::exec(c, QStringLiteral("select count(*) from Analizy")); n.next())
            out.reserve(int(n.value(0).toLongLong()));
        while (rows.next()) {
            Sample s;
            s.id = rows.int64(0);
            s.msecs = clock.msecs(rows.text(1));
            s.w = rows.real(2);
            s.dw = rows.real(3);
            s.product = names.product(rows.int64(4));
            s.method = names.method(rows.int64(5));
            if (shared)
                s.installation = QString::fromUtf8(rows.text(6));
            out.push_back(std::move(s));
        }
        out.squeeze();
        return out;
    }

    // Not forward only: the server's rows arrive in one answer.
    QSqlQuery q = run(c, sql, values, false);
    // Installations repeat on every row: one shared copy of each.
    QHash<QString, QString> installations;
    while (q.next())
        out.push_back(sampleOf(q, 0, names, clock, shared ? &installations : nullptr));
    return out;
}

QVector<Sample> select(const QVector<Sample> &all, const Selection &s)
{
    if (s.product.isEmpty() && s.method.isEmpty() && s.installation.isEmpty())
        return all;
    QVector<Sample> out;
    for (const Sample &x : all)
        if (matches(s.product, x.product) && matches(s.method, x.method) && matches(s.installation, x.installation))
            out.push_back(x);
    return out;
}

QVector<Sample> load(const Selection &s)
{
    return select(read(s.range), s);
}

namespace {
// The names of the choice lists: once each, sorted; no empty installation.
Choices choicesOf(QStringList products, QStringList methods, QStringList installations)
{
    // In the order of the program's lists, not by character code.
    const auto sorted = [](QStringList &l) {
        std::sort(l.begin(), l.end(), db::russianLess);
        l.erase(std::unique(l.begin(), l.end()), l.end());
    };
    installations.removeAll(QString());
    sorted(products);
    sorted(methods);
    sorted(installations);
    return {products, methods, installations};
}
} // namespace

Choices choices(const QVector<Sample> &all)
{
    std::map<QString, int> p, m, i;
    for (const Sample &x : all) {
        p[x.product];
        m[x.method];
        i[x.installation];
    }
    QStringList products, methods, installations;
    for (const auto &kv : p) products << kv.first;
    for (const auto &kv : m) methods << kv.first;
    for (const auto &kv : i) installations << kv.first;
    return choicesOf(products, methods, installations);
}

namespace {
// Welford's running mean and sum of squared deviations: no cancellation when
// the values are large against their spread.
struct Running {
    int n = 0;
    double mean = 0, m2 = 0, min = 0, max = 0, sumDw = 0;
    int over = 0;
    void add(double w, double dw)
    {
        ++n;
        const double d = w - mean;
        mean += d / n;
        m2 += d * (w - mean);
        min = n == 1 ? w : std::min(min, w);
        max = n == 1 ? w : std::max(max, w);
        sumDw += dw;
        if (dw >= kDiffLimit)
            ++over;
    }
    // Another set's figures joined in (Chan's pairwise update: as exact as adding one by one).
    void merge(const Part &p)
    {
        if (p.count == 0)
            return;
        const int total = n + p.count;
        const double d = p.mean - mean;
        m2 += p.m2 + d * d * double(n) * double(p.count) / total;
        mean += d * p.count / total;
        min = n == 0 ? p.min : std::min(min, p.min);
        max = n == 0 ? p.max : std::max(max, p.max);
        sumDw += p.sumDw;
        over += p.overLimit;
        n = total;
    }
    double sd() const { return n > 1 ? std::sqrt(std::max(0.0, m2) / (n - 1)) : 0.0; }
};

using Groups = std::map<std::pair<QString, QString>, Running>;

QVector<Group> groupsOf(const Groups &acc)
{
    QVector<Group> out;
    out.reserve(int(acc.size()));
    for (const auto &[key, r] : acc) {
        Group g;
        g.product = key.first;
        g.method = key.second;
        g.count = r.n;
        g.mean = r.mean;
        g.sd = r.sd();
        g.min = r.min;
        g.max = r.max;
        g.meanDw = r.sumDw / r.n;
        g.overLimit = r.over;
        out.push_back(g);
    }
    // Products, and the methods of a product, in the order of the program's
    // lists ("Арбуз" before "Ёрш", "абрикос" before "Ячмень").
    std::sort(out.begin(), out.end(), [](const Group &a, const Group &b) {
        if (a.product != b.product)
            return db::russianLess(a.product, b.product);
        return db::russianLess(a.method, b.method);
    });
    return out;
}
} // namespace

QVector<Group> table(const QVector<Sample> &samples)
{
    Groups acc;
    for (const Sample &s : samples)
        acc[{s.product, s.method}].add(s.w, s.dw);
    return groupsOf(acc);
}

struct ListedTable::Data {
    Names names;
    Groups acc;
    // The group of each pair of codes; different codes of equal names share one.
    QHash<std::pair<qint64, qint64>, Running *> byCodes;
    struct Entry {
        Running *group;
        double w, dw;
    };
    std::vector<Entry> entries; // newest first
};

ListedTable::ListedTable(QSqlDatabase &c) : d_(std::make_unique<Data>())
{
    d_->names = readNames(c);
}

ListedTable::~ListedTable() = default;

void ListedTable::add(qint64 productCode, qint64 methodCode, double w, double dw)
{
    Running *&group = d_->byCodes[{productCode, methodCode}];
    if (!group)
        group = &d_->acc[{d_->names.product(productCode), d_->names.method(methodCode)}];
    d_->entries.push_back({group, w, dw});
}

QVector<Group> ListedTable::table()
{
    for (auto e = d_->entries.crbegin(); e != d_->entries.crend(); ++e)
        e->group->add(e->w, e->dw);
    d_->entries = {};
    QVector<Group> out = groupsOf(d_->acc);
    d_->acc.clear();
    d_->byCodes.clear();
    return out;
}

Spread spreadOfW(const QVector<Sample> &samples)
{
    Running r;
    for (const Sample &s : samples)
        r.add(s.w, s.dw);
    return {r.n, r.mean, r.sd()};
}

Bounds bounds(const QVector<Sample> &samples)
{
    Bounds b;
    if (samples.isEmpty())
        return b;
    b.first = samples.front().msecs;
    b.last = samples.back().msecs;
    b.wMin = b.wMax = samples.front().w;
    b.dwMin = b.dwMax = samples.front().dw;
    for (const Sample &s : samples) {
        b.wMin = std::min(b.wMin, s.w);
        b.wMax = std::max(b.wMax, s.w);
        b.dwMin = std::min(b.dwMin, s.dw);
        b.dwMax = std::max(b.dwMax, s.dw);
    }
    return b;
}

Summary summary(const QVector<Sample> &samples)
{
    return {table(samples), spreadOfW(samples), bounds(samples)};
}

// Keeps the first point of each pixel of the plot: a point drawn twice on one
// pixel looks the same as once, and a chart a few hundred pixels across then
// draws tens of thousands of dots for hundreds of thousands of results.
QList<QPointF> onePerPixel(const QList<QPointF> &all, const QRectF &values, const QSize &pixels)
{
    if (all.size() <= 2 * pixels.width() || values.width() <= 0 || values.height() <= 0)
        return all;
    const int cols = pixels.width(), rows = pixels.height();
    std::vector<bool> taken(std::size_t(cols) * std::size_t(rows));
    const double sx = cols / values.width(), sy = rows / values.height();
    QList<QPointF> kept;
    for (const QPointF &p : all) {
        const int c = std::clamp(int((p.x() - values.left()) * sx), 0, cols - 1);
        const int r = std::clamp(int((p.y() - values.top()) * sy), 0, rows - 1);
        const std::size_t k = std::size_t(r) * std::size_t(cols) + std::size_t(c);
        if (!taken[k]) {
            taken[k] = true;
            kept.append(p);
        }
    }
    return kept;
}

namespace {

QSqlDatabase serverConnectionOrThrow()
{
    if (!db::archiveShared())
        throw db::DbError(QStringLiteral("Архив не общий: статистику считает программа"));
    QSqlDatabase c = db::archiveConnection();
    // These statements pass once over the rows: compiling them (JIT, on by
    // default above a cost these reach) takes longer than it saves. The
    // server cannot foresee how few cells the points fill and plans for a
    // group per row: with the default 4 MB it sorts on disk instead of
    // hashing the cells in memory (a few MB for a screen's cells).
    run(c, QStringLiteral("select set_config(?, ?, false), set_config(?, ?, false)"),
        {QStringLiteral("jit"), QStringLiteral("off"), QStringLiteral("work_mem"), QStringLiteral("32MB")});
    return c;
}

// Integers as an array literal of the server's ("{1,2,3}"): codes only, never text.
QString intArray(const QSet<qint64> &codes)
{
    QStringList l;
    l.reserve(codes.size());
    for (qint64 c : codes)
        l << QString::number(c);
    return QLatin1Char('{') + l.join(QLatin1Char(',')) + QLatin1Char('}');
}

// A method code no template has: where a result without one stands in the arrays.
constexpr qint64 kNoMethod = std::numeric_limits<qint32>::min();

// Which rows of the shared archive's Analizy (as `a`) a selection takes:
// " where ...", by the codes of the parts whose names it chose (a name may
// have several codes; "Ошибка" is every code without a template). Values
// appended in the order of the placeholders.
QString serverWhere(const QVector<Part> &parts, const Selection &s, QVariantList &values)
{
    QString sql = QStringLiteral(" where true");
    for (const QString &condition : rangeConditions(s.range, values))
        sql += QStringLiteral(" and ") + condition;
    QSet<qint64> products, methods;
    for (const Part &p : parts) {
        if (matches(s.product, p.product))
            products.insert(p.productCode);
        if (matches(s.method, p.method))
            methods.insert(p.methodNull ? kNoMethod : p.methodCode);
    }
    if (!s.product.isEmpty()) {
        sql += QStringLiteral(" and a.Product = any(cast(? as bigint[]))");
        values << intArray(products);
    }
    if (!s.method.isEmpty()) {
        sql += QStringLiteral(" and coalesce(a.Gost, ?) = any(cast(? as bigint[]))");
        values << kNoMethod << intArray(methods);
    }
    if (!s.installation.isEmpty()) {
        sql += QStringLiteral(" and a.Ustanovka = ?");
        values << s.installation;
    }
    return sql;
}

// The cell of a plot a point falls in, as onePerPixel() counts it: row
// times columns plus column, each kept within the plot. The column comes
// from r.t, Data's wall clock in milliseconds read as UTC, and the plot's
// left edge read the same way; the row from `y`. Values appended.
QString cellSql(const Plot &p, const QString &y, QVariantList &values)
{
    const int cols = p.cells.width(), rows = p.cells.height();
    const QDateTime left = QDateTime::fromMSecsSinceEpoch(qint64(p.values.left()));
    const qint64 leftWall = QDateTime(left.date(), left.time(), Qt::UTC).toMSecsSinceEpoch();
    values << p.values.top() << double(rows) / p.values.height() << double(rows - 1) << double(cols)
           << double(leftWall) << double(cols) / p.values.width() << double(cols - 1);
    return QStringLiteral("cast(least(greatest(floor((%1 - ?) * ?), 0), ?) * ?"
                          " + least(greatest(floor((r.t - ?) * ?), 0), ?) as bigint)")
        .arg(y);
}

} // namespace

QVector<Part> serverParts(const Filter &range)
{
    QSqlDatabase c = serverConnectionOrThrow();
    const Names names = readNames(c);
    QVariantList values;
    values << kDiffLimit;
    const QString where = rangeWhere(range, values);
    // One pass, hashed by three codes: a screen's worth of groups travels,
    // never the rows. W and dW are read as the program reads them (float8,
    // none as 0) once a row ("offset 0"), not once per aggregate.
    const QString sql = QStringLiteral(
        "select r.p, r.g, r.u, count(*), avg(r.w), coalesce(var_samp(r.w), 0), min(r.w), max(r.w), sum(r.dw),"
        " count(*) filter (where r.dw >= ?), min(r.dw), max(r.dw), min(r.d collate \"C\"), max(r.d collate \"C\")"
        " from (select a.Product as p, a.Gost as g, coalesce(a.Ustanovka, '') as u, a.Data as d,"
        "  coalesce(cast(a.Vlaznost as float8), 0) as w, coalesce(cast(a.dW as float8), 0) as dw"
        "  from Analizy a%1 offset 0) r group by r.p, r.g, r.u")
                            .arg(where);
    QSqlQuery q = run(c, sql, values, false);
    QVector<Part> out;
    DataClock clock;
    QHash<QString, QString> installations; // one shared copy of each name
    while (q.next()) {
        Part p;
        p.productCode = q.value(0).toLongLong();
        p.methodNull = q.value(1).isNull();
        p.methodCode = q.value(1).toLongLong();
        p.product = names.product(p.productCode);
        p.method = names.method(p.methodCode);
        const QString u = q.value(2).toString();
        p.installation = *installations.insert(u, installations.value(u, u));
        p.count = int(q.value(3).toLongLong());
        p.mean = q.value(4).toDouble();
        p.m2 = q.value(5).toDouble() * (p.count - 1);
        p.min = q.value(6).toDouble();
        p.max = q.value(7).toDouble();
        p.sumDw = q.value(8).toDouble();
        p.overLimit = int(q.value(9).toLongLong());
        p.dwMin = q.value(10).toDouble();
        p.dwMax = q.value(11).toDouble();
        p.first = clock.msecs(q.value(12).toString().toUtf8());
        p.last = clock.msecs(q.value(13).toString().toUtf8());
        out.push_back(std::move(p));
    }
    return out;
}

Choices choices(const QVector<Part> &parts)
{
    QStringList products, methods, installations;
    for (const Part &p : parts) {
        products << p.product;
        methods << p.method;
        installations << p.installation;
    }
    return choicesOf(products, methods, installations);
}

Summary summary(const QVector<Part> &parts, const Selection &s)
{
    std::map<std::pair<QString, QString>, Running> acc;
    Running all;
    Bounds b;
    for (const Part &p : parts) {
        if (!matches(s.product, p.product) || !matches(s.method, p.method) ||
            !matches(s.installation, p.installation) || p.count == 0)
            continue;
        acc[{p.product, p.method}].merge(p);
        b.first = all.n == 0 ? p.first : std::min(b.first, p.first);
        b.last = all.n == 0 ? p.last : std::max(b.last, p.last);
        b.dwMin = all.n == 0 ? p.dwMin : std::min(b.dwMin, p.dwMin);
        b.dwMax = all.n == 0 ? p.dwMax : std::max(b.dwMax, p.dwMax);
        all.merge(p);
    }
    b.wMin = all.min;
    b.wMax = all.max;
    Summary out;
    out.groups = groupsOf(acc);
    out.spread = {all.n, all.mean, all.sd()};
    out.bounds = b;
    return out;
}

Choices serverChoices(const Filter &range)
{
    return choices(serverParts(range));
}

Summary serverSummary(const Selection &s)
{
    return summary(serverParts(s.range), s);
}

ChartPoints serverPoints(const Selection &s, const Plot &w, const Plot &dw, bool thinOver)
{
    return serverPoints(serverParts(s.range), s, w, dw, thinOver);
}

ChartPoints serverPoints(const QVector<Part> &parts, const Selection &s, const Plot &w, const Plot &dw, bool thinOver)
{
    QSqlDatabase c = serverConnectionOrThrow();
    const Names names = readNames(c);
    // The rows as the cells need them: r.t, Data's wall clock in milliseconds
    // read as UTC, and r.o, the order of Data then key in one number (whole
    // seconds since the plot's left edge, then the key in the low 32 bits),
    // so that the first result of a cell is a min() of a hash aggregate and
    // not a sort of every row (which spills to disk at 200,000 rows).
    const QDateTime left = QDateTime::fromMSecsSinceEpoch(qint64(std::min(w.values.left(), dw.values.left())));
    const qint64 leftSecs = QDateTime(left.date(), left.time(), Qt::UTC).toSecsSinceEpoch();
    QVariantList values;
    // A series not thinned keeps each result in a cell of its own.
    const QString self = QStringLiteral("-r.id");
    const QString wCell = w.thin ? cellSql(w, QStringLiteral("r.w"), values) : self;
    values << kDiffLimit << kDiffLimit;
    const QString overCell = thinOver ? cellSql(dw, QStringLiteral("r.dw"), values) : self;
    const QString dwCell = dw.thin ? cellSql(dw, QStringLiteral("r.dw"), values) : self;
    values << leftSecs;
    const QString where = serverWhere(parts, s, values);
    // One pass over the rows, each in a cell of either chart: series 0 is W,
    // 1 dW under the limit, 2 dW at or over it. Each cell keeps its first
    // result by time, then key, as onePerPixel() does; those rows are then
    // read by key, one index lookup each (a hash join would read every row
    // again), in the order of their time and key. "offset 0" keeps each
    // row's figures computed once.
    const QString sql = QStringLiteral(
        "select c.k, a.id, a.Data, a.w, a.dw, a.Product, a.Gost, a.Ustanovka from ("
        " select case when grouping(x.wcell) = 0 then 0 else x.k end as k, min(x.o) as o from ("
        "  select %1 as wcell, case when r.dw >= ? then 2 else 1 end as k,"
        "   case when r.dw >= ? then %2 else %3 end as dwcell, r.o from ("
        "   select r.id, r.w, r.dw, r.s * 1000 as t, (cast(r.s as bigint) - ?) * 4294967296 + r.id as o from ("
        "    select a.id, coalesce(cast(a.Vlaznost as float8), 0) as w, coalesce(cast(a.dW as float8), 0) as dw,"
        "    date_part('epoch', cast(a.Data as timestamp)) as s from Analizy a%4 offset 0) r offset 0) r"
        " ) x group by grouping sets ((x.wcell), (x.k, x.dwcell))) c"
        " cross join lateral (select a.id, a.Data, coalesce(cast(a.Vlaznost as float8), 0) as w,"
        "  coalesce(cast(a.dW as float8), 0) as dw, a.Product, a.Gost, coalesce(a.Ustanovka, '') as Ustanovka"
        "  from Analizy a where a.id = (c.o % 4294967296 + 4294967296) % 4294967296 offset 0) a"
        " order by c.o, c.k")
                            .arg(wCell, overCell, dwCell, where);
    QSqlQuery q = run(c, sql, values, false);
    ChartPoints out;
    DataClock clock;
    QHash<QString, QString> installations;
    QVector<Sample> *series[3] = {&out.w, &out.dw, &out.over};
    while (q.next()) {
        Sample x = sampleOf(q, 1, names, clock, &installations);
        if (out.results.isEmpty() || out.results.back().id != x.id)
            out.results.push_back(x);
        series[std::clamp(q.value(0).toInt(), 0, 2)]->push_back(std::move(x));
    }
    return out;
}

QStringList tableTitles()
{
    return {QStringLiteral("Продукт"), QStringLiteral("Метод"), QStringLiteral("Результатов"),
            QStringLiteral("Среднее W"), QStringLiteral("СКО W"), QStringLiteral("Мин. W"),
            QStringLiteral("Макс. W"), QStringLiteral("Среднее ∆W"), QStringLiteral("∆W ≥ 0,2 %")};
}

QString tableText(const QVector<Group> &groups)
{
    QString out = tableTitles().join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const Group &g : groups) {
        const QStringList cells{cellText(g.product), cellText(g.method),          QString::number(g.count),
                                fixed(g.mean, 4), g.count > 1 ? fixed(g.sd, 4) : QString(), fixed(g.min, 4),
                                fixed(g.max, 4),  fixed(g.meanDw, 4), QString::number(g.overLimit)};
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

} // namespace archive::stats
