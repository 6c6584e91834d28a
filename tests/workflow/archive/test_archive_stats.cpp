// Archive statistics: the table per product and method checked against a
// plain two-pass computation, and the rows read from a real archive file.
#include "support/tempdb.h"
#include "workflow/archive/archivestats.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <gtest/gtest.h>

using archive::stats::Group;
using archive::stats::Sample;

namespace {

// Each call takes the next id from a counter shared by every test in the process, and msecs is
// that id times 1000, so a later sample always has a later time and a distinct id (the third call
// gives id 3, msecs 3000). Installation is left at its default.
Sample sample(const QString &product, const QString &method, double w, double dw)
{
    static qint64 id = 0;
    Sample s;
    s.id = ++id;
    s.msecs = id * 1000;
    s.product = product;
    s.method = method;
    s.w = w;
    s.dw = dw;
    return s;
}

// The expected figures of one group, the textbook way: the mean, then the
// squared deviations from it over n - 1.
Group expected(const QString &product, const QString &method, const std::vector<std::pair<double, double>> &wdw)
{
    Group g;
    g.product = product;
    g.method = method;
    g.count = int(wdw.size());
    double sum = 0, sumDw = 0;
    // Min and max start from the first W; front() needs a non-empty list, which every case below
    // gives.
    g.min = g.max = wdw.front().first;
    for (auto [w, dw] : wdw) {
        sum += w;
        sumDw += dw;
        g.min = std::min(g.min, w);
        g.max = std::max(g.max, w);
        // A dW of 0.2 or more counts over the limit. In "on the limit" that is 0.2 and 0.2001, so
        // overLimit is 2 and 0.1999 is not counted.
        if (dw >= 0.2)
            ++g.overLimit;
    }
    g.mean = sum / g.count;
    g.meanDw = sumDw / g.count;
    double sq = 0;
    for (auto [w, dw] : wdw)
        sq += (w - g.mean) * (w - g.mean);
    // The sample deviation divides by n - 1; a single result gets 0 here instead of a division by
    // zero. For {12.5, 13.5}: mean 13, squares 0.25 + 0.25 = 0.5, sd sqrt(0.5) = 0.7071.
    g.sd = g.count > 1 ? std::sqrt(sq / (g.count - 1)) : 0;
    return g;
}

struct Case {
    const char *name;
    std::vector<std::pair<double, double>> wdw; // W, dW of each result of one product and method
};

} // namespace

TEST(ArchiveStats, OneGroupMatchesTwoPassComputation)
{
    // "large values, small spread" puts deviations of about 1e-4 on values near 100, where the way
    // the sum is formed matters most.
    const Case cases[] = {
        {"one result", {{12.3456, 0.05}}},
        {"two identical results", {{11.5, 0.1}, {11.5, 0.1}}},
        // 0.2 itself counts; just under does not (values as the archive stores them, four decimals).
        {"on the limit", {{10.0, 0.2}, {10.5, 0.1999}, {11.0, 0.2001}, {9.0, 0.0}}},
        {"large values, small spread", {{99.9991, 0.01}, {99.9993, 0.03}, {99.9992, 0.02}, {99.9994, 0.2}}},
        {"season", {{14.2, 0.12}, {13.1, 0.05}, {15.8, 0.31}, {12.9, 0.08}, {14.0, 0.2}, {13.7, 0.11}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVector<Sample> s;
        for (auto [w, dw] : c.wdw)
            s << sample(QStringLiteral("Пшеница"), QStringLiteral("ГОСТ 13586.5"), w, dw);
        const QVector<Group> t = archive::stats::table(s);
        ASSERT_EQ(t.size(), 1);
        const Group e = expected(QStringLiteral("Пшеница"), QStringLiteral("ГОСТ 13586.5"), c.wdw);
        EXPECT_EQ(t[0].count, e.count);
        // Mean, sd and mean dW are compared within a tolerance because table need not add the
        // values in the same order or way as the two-pass reference. Min and max are picked
        // values, so they must match exactly.
        EXPECT_NEAR(t[0].mean, e.mean, 1e-9);
        EXPECT_NEAR(t[0].sd, e.sd, 1e-9);
        EXPECT_DOUBLE_EQ(t[0].min, e.min);
        EXPECT_DOUBLE_EQ(t[0].max, e.max);
        EXPECT_NEAR(t[0].meanDw, e.meanDw, 1e-12);
        EXPECT_EQ(t[0].overLimit, e.overLimit);
        // The W spread over the same samples must give the same mean and sd as the group.
        const auto spread = archive::stats::spreadOfW(s);
        EXPECT_NEAR(spread.mean, e.mean, 1e-9);
        EXPECT_NEAR(spread.sd, e.sd, 1e-9);
    }
}

TEST(ArchiveStats, GroupsPerProductAndMethodAndTheChoices)
{
    // Two products and two methods make three groups: Пшеница/Б, Рожь/А and Рожь/Б. Рожь/Б holds
    // 13 and 15, so its mean is 14, and its dW of 0.2 counts once over the limit.
    QVector<Sample> s{sample(QStringLiteral("Рожь"), QStringLiteral("Б"), 13, 0.1),
                      sample(QStringLiteral("Пшеница"), QStringLiteral("Б"), 12, 0.25),
                      sample(QStringLiteral("Рожь"), QStringLiteral("А"), 14, 0.0),
                      sample(QStringLiteral("Рожь"), QStringLiteral("Б"), 15, 0.2)};
    // Only this sample has an installation, so the choices list just "Лаб-2"; samples without one
    // add no entry.
    s[1].installation = QStringLiteral("Лаб-2");
    const QVector<Group> t = archive::stats::table(s);
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0].product, QStringLiteral("Пшеница"));
    EXPECT_EQ(t[1].product + t[1].method, QStringLiteral("РожьА"));
    EXPECT_EQ(t[2].product + t[2].method, QStringLiteral("РожьБ"));
    EXPECT_EQ(t[2].count, 2);
    EXPECT_DOUBLE_EQ(t[2].mean, 14);
    EXPECT_EQ(t[2].overLimit, 1);

    const auto c = archive::stats::choices(s);
    EXPECT_EQ(c.products, (QStringList{QStringLiteral("Пшеница"), QStringLiteral("Рожь")}));
    EXPECT_EQ(c.methods, (QStringList{QStringLiteral("А"), QStringLiteral("Б")}));
    EXPECT_EQ(c.installations, QStringList{QStringLiteral("Лаб-2")});

    // Selection fields narrow together: the product alone keeps 3 samples, product and method keep
    // 2. After a reset, the installation alone keeps the one sample that has it.
    archive::stats::Selection sel;
    sel.product = QStringLiteral("Рожь");
    EXPECT_EQ(archive::stats::select(s, sel).size(), 3);
    sel.method = QStringLiteral("Б");
    EXPECT_EQ(archive::stats::select(s, sel).size(), 2);
    sel = {};
    sel.installation = QStringLiteral("Лаб-2");
    EXPECT_EQ(archive::stats::select(s, sel).size(), 1);

    // Empty input yields no groups and a spread with zero count.
    EXPECT_TRUE(archive::stats::table({}).isEmpty());
    EXPECT_EQ(archive::stats::spreadOfW({}).count, 0);
}

TEST(ArchiveStats, TableTextIsTabSeparatedWithPoints)
{
    QVector<Sample> s{sample(QStringLiteral("Ячмень\tпивной"), QStringLiteral("М"), 12.5, 0.2),
                      sample(QStringLiteral("Ячмень\tпивной"), QStringLiteral("М"), 13.5, 0.1)};
    const QStringList lines = archive::stats::tableText(archive::stats::table(s)).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3); // header, one group, the final newline
    EXPECT_EQ(lines[0].split(QLatin1Char('\t')).size(), 9);
    EXPECT_EQ(lines[1], QStringLiteral("Ячмень пивной\tМ\t2\t13.0000\t0.7071\t12.5000\t13.5000\t0.1500\t1"));
}

TEST(ArchiveStats, ReadsTheRangeOldestFirstWithNames)
{
    // TempDb gives the test its own archive; the product and operator ids come from the inserts
    // below.
    TempDb tdb;
    const int p = db::exec(QStringLiteral("insert into product (Pr_name) values ('Овёс')")).lastInsertId().toInt();
    const int o = db::exec(QStringLiteral("insert into operator (Op_name) values ('Иванова')")).lastInsertId().toInt();
    const auto put = [&](const char *when, double w, double dw, std::optional<int> gost) {
        return archive::append({QStringLiteral("1"), gost, o, p, w, dw, QDateTime::fromString(QLatin1String(when), Qt::ISODate)});
    };
    // Four results over three days, stored out of time order. A one-day range of 10 March must
    // take both 00:00:00 and 23:59:59 of that day and leave out 9 March 23:59:59 and 11 March
    // 00:00:00.
    put("2026-03-09T23:59:59", 10, 0.1, 1);
    const qint64 late = put("2026-03-10T23:59:59", 12, 0.2, 1);
    const qint64 first = put("2026-03-10T00:00:00", 11, 0.1, 424242);
    put("2026-03-11T00:00:00", 13, 0.1, 1);

    const auto all = archive::stats::read({});
    EXPECT_EQ(all.size(), 4);
    const auto day = archive::stats::read({true, QDate(2026, 3, 10), QDate(2026, 3, 10)});
    ASSERT_EQ(day.size(), 2);
    // Rows come back oldest first even though "first" was stored after "late".
    EXPECT_EQ(day[0].id, first);
    EXPECT_EQ(day[1].id, late);
    EXPECT_EQ(day[0].msecs, QDateTime(QDate(2026, 3, 10), QTime(0, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(day[1].msecs, QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59)).toMSecsSinceEpoch());
    EXPECT_EQ(day[0].product, QStringLiteral("Овёс"));
    EXPECT_EQ(day[0].method, QStringLiteral("Ошибка")); // no template has that identifier
    EXPECT_FALSE(day[1].method.isEmpty());
    EXPECT_DOUBLE_EQ(day[1].dw, 0.2);
    // The two results of the day split into two groups because one method is "Ошибка" and the
    // other is template 1.
    EXPECT_EQ(archive::stats::table(day).size(), 2);
}

// The chart's points thinned to its pixels: every pixel that has a result
// keeps a dot (the first of its results), nothing is invented or reordered,
// and a small set stays as it is.
TEST(ArchiveStats, PointsThinnedToThePlotsPixelsKeepEveryPixelWithAResult)
{
    // Values x 0..1000, y 10..20 are mapped onto 100 by 50 pixels. cellOf is the reference pixel
    // index, and it clamps points on or beyond the edges into the border pixels. For example,
    // (500, 15) gives column 50, row 25 and cell 2550.
    const QRectF values(QPointF(0, 10), QPointF(1000, 20));
    const QSize pixels(100, 50);
    const auto cellOf = [&](const QPointF &p) {
        const int c = std::clamp(int((p.x() - values.left()) * pixels.width() / values.width()), 0, pixels.width() - 1);
        const int r = std::clamp(int((p.y() - values.top()) * pixels.height() / values.height()), 0, pixels.height() - 1);
        return r * pixels.width() + c;
    };
    struct Case {
        const char *name;
        int count;
        std::function<QPointF(int)> point;
    };
    const Case cases[] = {
        {"few points stay", 150, [](int i) { return QPointF(i, 10 + (i % 7)); }},
        {"a dense cloud", 20000, [](int i) { return QPointF(i % 1000 + 0.5, 10 + (i * 37 % 1000) / 100.0); }},
        {"one pixel many times", 5000, [](int) { return QPointF(500, 15); }},
        {"on and beyond the edges", 1000, [](int i) { return QPointF(i % 2 ? 1000 : -5, i % 3 ? 20 : 25); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPointF> all;
        for (int i = 0; i < c.count; ++i)
            all.append(c.point(i));
        const QList<QPointF> kept = archive::stats::onePerPixel(all, values, pixels);
        // Up to twice the pixel width, 200 points here, the input must come back unchanged. Of
        // these cases, only the 150-point one falls below that.
        if (c.count <= 2 * pixels.width()) {
            EXPECT_EQ(kept, all);
            continue;
        }
        // firstOf holds the first point of each occupied pixel in input order. The kept list must
        // have exactly one point per such pixel, and it must be that first one.
        std::map<int, QPointF> firstOf;
        for (const QPointF &p : all)
            firstOf.try_emplace(cellOf(p), p);
        ASSERT_EQ(kept.size(), qsizetype(firstOf.size()));
        // Searching for each kept point only after the previous match proves that kept is a
        // subsequence of the input, with nothing reordered or added.
        qsizetype from = 0;
        for (const QPointF &p : kept) {
            EXPECT_EQ(p, firstOf.at(cellOf(p)));
            const qsizetype at = all.indexOf(p, from);
            ASSERT_GE(at, from) << "out of order or invented";
            from = at + 1;
        }
    }
}

// Products and methods come in the order of the program's lists (Russian
// alphabet, case aside, "ё" after "е"), not by character code; a group of
// one result has no spread, and the table text leaves it empty.
TEST(ArchiveStats, RussianOrderAndNoSpreadForOneResult)
{
    const QStringList names{QStringLiteral("Ячмень"), QStringLiteral("Ёрш"), QStringLiteral("абрикос"),
                            QStringLiteral("Арбуз"), QStringLiteral("Ель")};
    const QStringList ordered{QStringLiteral("абрикос"), QStringLiteral("Арбуз"), QStringLiteral("Ель"),
                              QStringLiteral("Ёрш"), QStringLiteral("Ячмень")};
    QVector<Sample> s;
    for (const QString &n : names)
        s << sample(n, n, 12, 0.1);
    s << sample(QStringLiteral("Ель"), QStringLiteral("Ель"), 14, 0.1);
    const QVector<Group> t = archive::stats::table(s);
    QStringList products, methods;
    for (const Group &g : t) {
        products << g.product;
        methods << g.method;
    }
    EXPECT_EQ(products, ordered);
    EXPECT_EQ(methods, ordered);
    EXPECT_EQ(archive::stats::choices(s).products, ordered);
    EXPECT_EQ(archive::stats::choices(s).methods, ordered);

    // The header is lines[0], so group i is on lines[i + 1]; cells[4] is the sd column of the
    // nine.
    const QStringList lines = archive::stats::tableText(t).split(QLatin1Char('\n'));
    for (int i = 0; i < t.size(); ++i) {
        const QStringList cells = lines[i + 1].split(QLatin1Char('\t'));
        ASSERT_EQ(cells.size(), 9);
        EXPECT_EQ(cells[4].isEmpty(), t[i].count == 1) << cells.join('|').toStdString();
    }
}
