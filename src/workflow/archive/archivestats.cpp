#include "workflow/archive/archivestats.h"

#include "db/database.h"
#include "sharedarchive/server.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <map>

namespace archive::stats {

namespace {

// "yyyy-MM-dd HH:mm:ss" read by position: QDateTime::fromString would cost
// most of the reading on a large archive. Seconds within one day are added
// to the day's start so that the local offset is asked once per day.
class DataClock {
public:
    qint64 msecs(const QString &text)
    {
        if (text.size() != 19)
            return dataFromText(text).toMSecsSinceEpoch();
        const QStringView v(text);
        const auto num = [&](int from, int len) { return v.mid(from, len).toInt(); };
        const QDate day(num(0, 4), num(5, 2), num(8, 2));
        if (day != day_) {
            day_ = day;
            dayStart_ = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
        }
        return dayStart_ + (qint64(num(11, 2)) * 3600 + num(14, 2) * 60 + num(17, 2)) * 1000;
    }

private:
    QDate day_;
    qint64 dayStart_ = 0;
};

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

} // namespace

QVector<Sample> read(const Filter &range)
{
    const bool shared = db::archiveShared();
    QString sql = QStringLiteral(
        "select a.id, a.Data, a.Vlaznost, a.dW, coalesce(p.Pr_name, ''), coalesce(g.namegost, 'Ошибка')%1"
        " from Analizy a left join product p on p.Pr_code = a.Product"
        " left join gost g on g.idgost = a.Gost")
                      .arg(shared ? QStringLiteral(", coalesce(a.Ustanovka, '')") : QString());
    if (range.on)
        sql += QStringLiteral(" where a.Data >= ? and a.Data < ?");
    sql += QStringLiteral(" order by a.Data, a.id");
    QSqlDatabase c = db::archiveConnection();
    QSqlQuery q(c);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw db::DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    for (const QVariant &v : listingValues(range))
        q.addBindValue(v);
    if (!q.exec())
        throw db::DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    QVector<Sample> out;
    DataClock clock;
    // Names repeat on every row: one shared copy of each.
    std::map<QString, QString> names;
    const auto shareName = [&](const QString &s) -> QString { return names.try_emplace(s, s).first->second; };
    while (q.next()) {
        Sample s;
        s.id = q.value(0).toLongLong();
        s.msecs = clock.msecs(q.value(1).toString());
        s.w = q.value(2).toDouble();
        s.dw = q.value(3).toDouble();
        s.product = shareName(q.value(4).toString());
        s.method = shareName(q.value(5).toString());
        if (shared)
            s.installation = shareName(q.value(6).toString());
        out.push_back(std::move(s));
    }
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

Choices choices(const QVector<Sample> &all)
{
    std::map<QString, int> p, m, i;
    for (const Sample &x : all) {
        p[x.product];
        m[x.method];
        if (!x.installation.isEmpty())
            i[x.installation];
    }
    Choices c;
    for (const auto &kv : p) c.products << kv.first;
    for (const auto &kv : m) c.methods << kv.first;
    for (const auto &kv : i) c.installations << kv.first;
    return c;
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
    double sd() const { return n > 1 ? std::sqrt(std::max(0.0, m2) / (n - 1)) : 0.0; }
};
} // namespace

QVector<Group> table(const QVector<Sample> &samples)
{
    std::map<std::pair<QString, QString>, Running> acc;
    for (const Sample &s : samples)
        acc[{s.product, s.method}].add(s.w, s.dw);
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
    return out;
}

Spread spreadOfW(const QVector<Sample> &samples)
{
    Running r;
    for (const Sample &s : samples)
        r.add(s.w, s.dw);
    return {r.n, r.mean, r.sd()};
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
                                fixed(g.mean, 4), fixed(g.sd, 4),  fixed(g.min, 4),
                                fixed(g.max, 4),  fixed(g.meanDw, 4), QString::number(g.overLimit)};
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

} // namespace archive::stats
