#pragma once
// The supported balance models: the names the settings dialog lists, in its
// order, and the ids stored in the setting "numscales". Ids are stored, never
// list positions.
#include <QList>
#include <QString>

namespace scales {

struct BalanceModel {
    QString name; // as listed
    int id;       // as stored
};

constexpr int kTeachingModeId = 255;
constexpr int kOhaus5202Id = 12;

// In the settings dialog's order; the last entry is the teaching mode.
const QList<BalanceModel> &balanceModels();

// A model name to its id by exact, case-sensitive comparison; the entry of
// id 0 is spelled "cas" in this direction, so "CAS" gets 0 by the default.
// A name that matches none gives 0.
int idformname(const QString &name);

// An id to its name; "cas" for 0 and for any id not in the table.
QString namefromid(int id);

} // namespace scales
