#include "workflow/archive/archivestats.h"

#include "db/database.h"
#include "db/rawrows.h"
#include "db/russiancollation.h"
#include "sharedarchive/server.h"
#include "workflow/archive/archivestore.h"

#include <QDate>
#include <QHash>
#include <QSqlQuery>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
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
    QString sql = QStringLiteral("select a.id, a.Data, a.Vlaznost, a.dW, a.Product, a.Gost%1 from Analizy a")
                      .arg(shared ? QStringLiteral(", coalesce(a.Ustanovka, '')") : QString());
    if (range.on)
        sql += QStringLiteral(" where a.Data >= ? and a.Data < ?");
    sql += QStringLiteral(" order by a.Data, a.id");
    QSqlDatabase c = db::archiveConnection();
    const Names names = readNames(c);
    QVector<Sample> out;
    DataClock clock;
    const QVariantList values = listingValues(range);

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
    while (q.next()) {
        Sample s;
        s.id = q.value(0).toLongLong();
        s.msecs = clock.msecs(q.value(1).toString().toUtf8());
        s.w = q.value(2).toDouble();
        s.dw = q.value(3).toDouble();
        s.product = names.product(q.value(4).toLongLong());
        s.method = names.method(q.value(5).toLongLong());
        if (shared) {
            const QString i = q.value(6).toString();
            s.installation = *installations.insert(i, installations.value(i, i));
        }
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
    // In the order of the program's lists, not by character code.
    for (QStringList *l : {&c.products, &c.methods, &c.installations})
        std::sort(l->begin(), l->end(), db::russianLess);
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
    // Products, and the methods of a product, in the order of the program's
    // lists ("Арбуз" before "Ёрш", "абрикос" before "Ячмень").
    std::sort(out.begin(), out.end(), [](const Group &a, const Group &b) {
        if (a.product != b.product)
            return db::russianLess(a.product, b.product);
        return db::russianLess(a.method, b.method);
    });
    return out;
}

Spread spreadOfW(const QVector<Sample> &samples)
{
    Running r;
    for (const Sample &s : samples)
        r.add(s.w, s.dw);
    return {r.n, r.mean, r.sd()};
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
