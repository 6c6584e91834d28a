// The balance models the weight dialog offers: their order, stored ids and names.
#include "scales/balancemodels.h"

#include <gtest/gtest.h>

using namespace scales;

TEST(BalanceModels, ListOrderAndStoredIds)
{
    // Ids do not follow list position: from the seventh entry on they differ (12 sits at index 6,
    // 11 before 10), and 255, the teaching entry, closes the list.
    const QList<int> ids = {0, 1, 2, 3, 4, 5, 12, 6, 7, 8, 9, 11, 10, 255};
    ASSERT_EQ(balanceModels().size(), ids.size());
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(balanceModels()[i].id, ids[i]) << i;
    EXPECT_EQ(balanceModels().last().name, QStringLiteral("Обучение новых весов"));
}

// Both look-ups fall back instead of failing. Any name that does not match exactly, case included,
// gives 0. An id with no entry, such as 13, gives id 0's name, which is spelled "cas" in lower
// case.
TEST(BalanceModels, NameAndIdLookUpsSpellIdZeroInLowerCase)
{
    EXPECT_EQ(idformname(QStringLiteral("OHAUS 5202")), 12);
    EXPECT_EQ(idformname(QStringLiteral("CAS MWP-300")), 10);
    EXPECT_EQ(idformname(QStringLiteral("Обучение новых весов")), 255);
    EXPECT_EQ(idformname(QStringLiteral("cas")), 0);
    EXPECT_EQ(idformname(QStringLiteral("CAS")), 0);     // by the default
    EXPECT_EQ(idformname(QStringLiteral("ohaus")), 0);   // case-sensitive
    EXPECT_EQ(idformname(QStringLiteral("no such")), 0);
    EXPECT_EQ(namefromid(0), QStringLiteral("cas"));
    EXPECT_EQ(namefromid(11), QStringLiteral("RADWAG 2"));
    EXPECT_EQ(namefromid(13), QStringLiteral("cas"));
    EXPECT_EQ(namefromid(255), QStringLiteral("Обучение новых весов"));
}
