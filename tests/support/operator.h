#pragma once
// What the operator does on the processing screen and the cell chooser, and
// what the archive then holds: one set of steps for the processing rig and
// for the program against voren-sim.
#include "support/asklog.h"
#include "workflow/processing/choosecell.h"
#include "workflow/processing/processing.h"
#include "workflow/processing/weighinggrid.h"
#include "workflow/templates/templatestore.h"

#include "db/database.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QList>
#include <QSqlQuery>
#include <QTest>
#include <QVariant>
#include <gtest/gtest.h>

namespace operate {

// Types into a grid cell as the operator does: enter, keys, leave.
inline void type(TfrmProcessing &proc, int row, int bottle, const QString &keys)
{
    QLineEdit *e = proc.grid->edit(row, bottle);
    ASSERT_TRUE(e->isEnabled()) << "row " << row << " bottle " << bottle;
    ASSERT_TRUE(e->isVisibleTo(&proc)) << "row " << row << " bottle " << bottle;
    if (row >= 2)
        proc.grid->EditEnter(row, bottle);
    e->selectAll();
    QTest::keyClicks(e, keys);
    if (row >= 2)
        proc.grid->EditExit(row, bottle);
}

// Bottle number, empty weight and weight before for one bottle.
inline void bottle(TfrmProcessing &proc, int b, const char *number, const char *empty, const char *full)
{
    type(proc, 1, b, QString::fromUtf8(number));
    type(proc, 2, b, QString::fromUtf8(empty));
    type(proc, 3, b, QString::fromUtf8(full));
}

// The cell chooser, when it opens, picks cell n (0: its cancel button).
inline void chooseCellOnExec(AskLog &asks, int n)
{
    asks.exec = [n](QDialog *d) {
        auto *chooser = qobject_cast<TfrmChooseCell *>(d);
        if (!chooser)
            return 0;
        chooser->FormActivate();
        if (n == 0)
            chooser->Button1Click();
        else
            chooser->item(n)->click();
        return chooser->result();
    };
}

// The active template of that name; -1 when there is none.
inline int templateId(const QString &name)
{
    const auto t = templates::findActive(name);
    return t ? t->idgost : -1;
}

// One row of the archive, in the order written.
struct ArchiveRow {
    QString np;
    int product = 0, oper = 0;
    QVariant gost;
    double vlaznost = 0, dW = 0; // per cent
    QString data;
};
inline QList<ArchiveRow> archiveRows()
{
    QList<ArchiveRow> rows;
    QSqlQuery q = db::exec(
        QStringLiteral("select Np, Product, Operator, Gost, Vlaznost, dW, Data from Analizy order by id"));
    while (q.next())
        rows.push_back({q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(), q.value(3),
                        q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toString()});
    return rows;
}

} // namespace operate
