/*
 * Holds the table of supported balance models, built once on first use, and maps between the names
 * and ids kept in settings by a linear scan of it. Both look-ups spell id 0 as "cas", not its
 * listed name, so a name and its id round-trip, and an unknown name or id falls back to id 0.
 */
#include "scales/balancemodels.h"

namespace scales {

const QList<BalanceModel> &balanceModels()
{
    // Listed in dialog order, not id order: OHAUS 5202 (id 12) follows OHAUS (id 5), so a new
    // model takes a new id and never shifts the others.
    static const QList<BalanceModel> models = {
        {QStringLiteral("CAS"), 0},          {QStringLiteral("ViBRA"), 1},
        {QStringLiteral("Масса-К"), 2},      {QStringLiteral("Sartorius"), 3},
        {QStringLiteral("Mettler"), 4},      {QStringLiteral("OHAUS"), 5},
        {QStringLiteral("OHAUS 5202"), 12},  {QStringLiteral("ADAM"), 6},
        {QStringLiteral("A&D"), 7},          {QStringLiteral("Сартогосм"), 8},
        {QStringLiteral("RADWAG 1"), 9},     {QStringLiteral("RADWAG 2"), 11},
        {QStringLiteral("CAS MWP-300"), 10}, {QStringLiteral("Обучение новых весов"), kTeachingModeId},
    };
    return models;
}

namespace {
// The name of an id as the two look-ups spell it: "cas" for id 0.
QString lookupName(const BalanceModel &m)
{
    return m.id == 0 ? QStringLiteral("cas") : m.name;
}
} // namespace

int idformname(const QString &name)
{
    for (const BalanceModel &m : balanceModels())
        if (lookupName(m) == name)
            return m.id;
    return 0;
}

QString namefromid(int id)
{
    for (const BalanceModel &m : balanceModels())
        if (m.id == id)
            return lookupName(m);
    return QStringLiteral("cas");
}

} // namespace scales
