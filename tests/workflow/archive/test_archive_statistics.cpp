// The archive's statistics in the archive form and from ulma-db stats, on a
// temporary archive.
#include "workflow/archivefixture.h"

#include "workflow/archive/archivestats.h"

#include <QDir>
#include <QTest>

namespace {

struct Statistics : ArchiveFixture {
    int rye = 0;
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        rye = db::exec(QStringLiteral("insert into product (Pr_name) values ('Рожь')")).lastInsertId().toInt();
    }
    qint64 putRye(const QString &np, const QString &when, double w, double dw)
    {
        return archive::append({np, 1, oper, rye, w, dw, QDateTime::fromString(when, Qt::ISODate)});
    }
    QString method1() const
    {
        QSqlQuery q = db::exec(QStringLiteral("select namegost from gost where idgost = 1"));
        return q.next() ? q.value(0).toString() : QString();
    }
};

} // namespace

TEST_F(Statistics, UlmaDbStatsPrintsTheTableOfTheSelection)
{
    putRye("r1", "2026-03-10T08:00:00", 12.0, 0.1);
    putRye("r2", "2026-03-10T09:00:00", 14.0, 0.2);
    putRye("r3", "2026-03-12T09:00:00", 20.0, 0.3); // outside the range below
    put("x1", "2026-03-10T10:00:00", 11.0, 0.05);
    put("x2", "2026-03-10T11:00:00", 11.0, 0.05, 424242); // no such template: "Ошибка"
    const QString gost = method1();
    ASSERT_FALSE(gost.isEmpty());
    db::closeThreadConnection();
    const QString tool = QStringLiteral(ULMA_DB_TOOL);

    QString err;
    QByteArray out;
    ASSERT_EQ(run(tool, {"stats", "--from", "2026-03-10", "--to", "2026-03-11", tdb.path()}, &err, &out), 0)
        << err.toStdString();
    QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    EXPECT_EQ(lines[0], archive::stats::tableTitles().join('\t'));
    // Products in name order: the formula-like name sorts before letters.
    EXPECT_EQ(lines[1], QStringLiteral("=HYPERLINK(\"http://x\")\t%1\t1\t11.0000\t0.0000\t11.0000\t11.0000\t0.0500\t0").arg(gost));
    EXPECT_EQ(lines[2], QStringLiteral("=HYPERLINK(\"http://x\")\tОшибка\t1\t11.0000\t0.0000\t11.0000\t11.0000\t0.0500\t0"));
    EXPECT_EQ(lines[3], QStringLiteral("Рожь\t%1\t2\t13.0000\t1.4142\t12.0000\t14.0000\t0.1500\t1").arg(gost));

    ASSERT_EQ(run(tool, {"stats", tdb.path(), "--product", "Рожь", "--method", gost}, &err, &out), 0) << err.toStdString();
    lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Рожь\t%1\t3\t15.3333\t").arg(gost))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t2")));

    ASSERT_EQ(run(tool, {"stats", tdb.path(), "--product", "Овёс"}, &err, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts).size(), 1); // the header only

    QTemporaryDir dir;
    const QList<QStringList> failures = {
        {"stats", dir.filePath("missing.db")},
        {"stats", tdb.path(), "--from", "2026-13-01"},
        {"stats", tdb.path(), "--from", "2026-03-02", "--to", "2026-03-01"},
        {"stats", tdb.path(), "--product"},
        {"stats", tdb.path(), "--colour", "red"},
        {"stats", tdb.path(), tdb.path()},
    };
    for (const QStringList &f : failures) {
        err.clear();
        EXPECT_NE(run(tool, f, &err, &out), 0) << f.join(' ').toStdString();
        EXPECT_FALSE(err.isEmpty()) << f.join(' ').toStdString();
        EXPECT_TRUE(out.isEmpty()) << f.join(' ').toStdString();
    }
}
