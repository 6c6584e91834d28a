// Method templates in the database: identifiers, duplicates, look-ups by name.
#include "support/tempdb.h"
#include "workflow/archive/archivestore.h"
#include "workflow/templates/templatestore.h"

#include <gtest/gtest.h>

using namespace templates;

namespace {
// Builds a template with only the name and drying time set; every other field keeps GostTemplate's
// defaults, and dry is 60 unless given.
GostTemplate named(const QString &name, int dry = 60)
{
    GostTemplate t;
    t.name = name;
    t.timeDry = dry;
    return t;
}
} // namespace

TEST(TemplateStore, FirstIdentifierOnAnEmptyTableIsOne)
{
    TempDb tdb;
    // Removes the standard templates TempDb puts in, so the table really is empty before add.
    db::exec(QStringLiteral("delete from gost"));
    int id = 0;
    ASSERT_EQ(add(named(QStringLiteral("Новый")), &id), AddResult::Added);
    EXPECT_EQ(id, 1);
}

TEST(TemplateStore, IdentifiersOnlyGrowAndDuplicatesAreRefused)
{
    TempDb tdb;
    int a = 0, b = 0, c = 0;
    // A name with single quotes is used throughout, and its rows are then counted by exact match.
    ASSERT_EQ(add(named(QStringLiteral("Мой 'метод'")), &a), AddResult::Added);
    // While a row with this name is active a second add is refused. After deactivate the same name
    // is accepted and gets a larger identifier.
    EXPECT_EQ(add(named(QStringLiteral("Мой 'метод'"))), AddResult::Duplicate);
    deactivate(QStringLiteral("Мой 'метод'"));
    ASSERT_EQ(add(named(QStringLiteral("Мой 'метод'"), 77), &b), AddResult::Added);
    EXPECT_GT(b, a);
    // Deleting the newest row does not hand its identifier out again.
    deactivate(QStringLiteral("Мой 'метод'"));
    ASSERT_EQ(add(named(QStringLiteral("Другой")), &c), AddResult::Added);
    EXPECT_GT(c, b);

    // Both rows still exist (count 2) but none is active (sum 0): deactivate clears the active
    // flag and keeps the row.
    QSqlQuery q = db::exec(QStringLiteral("select count(*), sum(active) from gost where namegost=?"),
                           {QStringLiteral("Мой 'метод'")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_FALSE(activeNames().contains(QStringLiteral("Мой 'метод'")));
}

TEST(TemplateStore, ArchiveIdentifierPrefersActiveThenNewestRow)
{
    TempDb tdb;
    int first = 0, second = 0;
    add(named(QStringLiteral("X")), &first);
    deactivate(QStringLiteral("X"));
    add(named(QStringLiteral("X")), &second);
    // With an active row its identifier is returned. After that row is deactivated too, the newest
    // of the two still wins over the older one.
    EXPECT_EQ(archiveId(QStringLiteral("X")), second);
    deactivate(QStringLiteral("X"));
    EXPECT_EQ(archiveId(QStringLiteral("X")), second); // deleted meanwhile: the newest row
    EXPECT_EQ(archiveId(QStringLiteral("нет такого")), std::nullopt);

    EXPECT_EQ(nameForArchive(second), QStringLiteral("X"));
    // An identifier with no template and a null value both give the same fallback name.
    EXPECT_EQ(nameForArchive(QVariant(9999)), QStringLiteral("Ошибка"));
    EXPECT_EQ(nameForArchive(QVariant()), QStringLiteral("Ошибка"));
}

TEST(TemplateStore, DefaultsOfTheActiveTemplate)
{
    TempDb tdb;
    // The standard templates of a new database.
    EXPECT_EQ(dryTime(QStringLiteral("ГОСТ 29143-91")), 120);
    EXPECT_EQ(coolTime(QStringLiteral("ГОСТ 29143-91")), 30);
    EXPECT_EQ(preDryTime(QStringLiteral("ГОСТ 29143-91")), 30);
    EXPECT_TRUE(usesPreDrying(QStringLiteral("ГОСТ 29143-91")));
    EXPECT_FALSE(usesPreDrying(QStringLiteral("ГОСТ 9404-88")));
    EXPECT_EQ(dryTime(QStringLiteral("нет такого")), 0);
    // Text that does not convert counts as 0.
    db::exec(QStringLiteral("update gost set usedopsushka='да', timesushki='x' where namegost=?"),
             {QStringLiteral("ГОСТ 29143-91")});
    EXPECT_FALSE(usesPreDrying(QStringLiteral("ГОСТ 29143-91")));
    EXPECT_EQ(dryTime(QStringLiteral("ГОСТ 29143-91")), 0);
}

TEST(ArchiveListing, NamesLookedUpAndNumberedNewestFirst)
{
    TempDb tdb;
    // lastInsertId gives the new product's key, which archive rows refer to.
    const int product =
        db::exec(QStringLiteral("insert into product (Pr_name) values (?)"), {QStringLiteral("Рожь")}).lastInsertId().toInt();
    // The operator's name contains an apostrophe, and the listing must return it unchanged.
    const int oper = db::exec(QStringLiteral("insert into operator (Op_name) values (?)"), {QStringLiteral("Д'Артаньян")})
                         .lastInsertId()
                         .toInt();
    int kept = 0;
    add(named(QStringLiteral("Старый")), &kept);
    // put writes one archive row. Every row gets the same operator, product and dW of 0.05; only
    // number, date, template and moisture vary.
    const auto put = [&](const char *np, const char *when, std::optional<int> gost, double w) {
        archive::append({QString::fromUtf8(np), gost, oper, product, w, 0.05,
                         QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate)});
    };
    put("1", "2026-01-02T10:00:00", kept, 12.3456);
    put("2", "2026-01-03T10:00:00", std::nullopt, 9.5);
    put("3", "2026-01-01T10:00:00", 4242, 7.25);
    // The template is deactivated after the rows are written; the listing still resolves its name.
    deactivate(QStringLiteral("Старый")); // a deleted template keeps its name in the archive

    const auto rows = archive::rows();
    // Rows come back newest first: number 2 (Jan 3), then 1 (Jan 2), then 3 (Jan 1). Npp counts
    // from 1 in that order, so the middle row has Npp 2.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].Np, QStringLiteral("2"));
    // A null template reference shows the fallback name.
    EXPECT_EQ(rows[0].nameGost, QStringLiteral("Ошибка"));
    EXPECT_EQ(rows[1].Npp, 2);
    EXPECT_EQ(rows[1].nameGost, QStringLiteral("Старый"));
    EXPECT_DOUBLE_EQ(rows[1].Vlaznost, 12.3456);
    EXPECT_DOUBLE_EQ(rows[1].dW, 0.05);
    EXPECT_EQ(rows[1].Op_name, QStringLiteral("Д'Артаньян"));
    EXPECT_EQ(rows[1].Pr_name, QStringLiteral("Рожь"));
    EXPECT_EQ(rows[1].Data, QDateTime(QDate(2026, 1, 2), QTime(10, 0)));
    EXPECT_EQ(rows[2].nameGost, QStringLiteral("Ошибка")); // an identifier no template has
}
