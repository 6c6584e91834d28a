// Method templates in the database: identifiers, duplicates, look-ups by name.
#include "support/tempdb.h"
#include "workflow/templatestore.h"

#include <gtest/gtest.h>

using namespace templates;

namespace {
// Only the name and drying time are set; the drying time is 60 when not given.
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
    // Clearing the table, standard rows included, means the identifier starts from nothing.
    db::exec(QStringLiteral("delete from gost"));
    int id = 0;
    ASSERT_EQ(add(named(QStringLiteral("Новый")), &id), AddResult::Added);
    EXPECT_EQ(id, 1);
}

TEST(TemplateStore, IdentifiersOnlyGrowAndDuplicatesAreRefused)
{
    TempDb tdb;
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(add(named(QStringLiteral("Мой 'метод'")), &a), AddResult::Added);
    // Duplicates are judged against active rows only; once the first row is deactivated the same
    // name goes in again.
    EXPECT_EQ(add(named(QStringLiteral("Мой 'метод'"))), AddResult::Duplicate);
    deactivate(QStringLiteral("Мой 'метод'"));
    ASSERT_EQ(add(named(QStringLiteral("Мой 'метод'"), 77), &b), AddResult::Added);
    EXPECT_GT(b, a);
    // Deleting the newest row does not hand its identifier out again.
    deactivate(QStringLiteral("Мой 'метод'"));
    // c is larger than b although b's row is now inactive, so identifiers are never reused.
    ASSERT_EQ(add(named(QStringLiteral("Другой")), &c), AddResult::Added);
    EXPECT_GT(c, b);

    QSqlQuery q = db::exec(QStringLiteral("select count(*), sum(active) from gost where namegost=?"),
                           {QStringLiteral("Мой 'метод'")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    // sum(active) of 0 over two rows shows deactivate keeps both rows with the flag cleared.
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
    // The active row wins; after it is deactivated, the newest row's identifier is still returned
    // rather than first.
    EXPECT_EQ(archiveId(QStringLiteral("X")), second);
    deactivate(QStringLiteral("X"));
    EXPECT_EQ(archiveId(QStringLiteral("X")), second); // deleted meanwhile: the newest row
    EXPECT_EQ(archiveId(QStringLiteral("нет такого")), std::nullopt);

    EXPECT_EQ(nameForArchive(second), QStringLiteral("X"));
    // Unknown and null identifiers both map to the fallback name.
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
    // 'да' does not count as a pre-drying flag, and 'x' as a drying time reads as 0.
    EXPECT_FALSE(usesPreDrying(QStringLiteral("ГОСТ 29143-91")));
    EXPECT_EQ(dryTime(QStringLiteral("ГОСТ 29143-91")), 0);
}
