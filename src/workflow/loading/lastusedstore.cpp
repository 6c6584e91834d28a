/*
 * Reads and writes the single row of the lastused table through db::exec, converting each stored
 * column to an integer as it is read.
 */
#include "workflow/loading/lastusedstore.h"

#include "db/convert.h"
#include "db/database.h"

#include <QVariant>

namespace lastused {

Choices read()
{
    Choices c;
    QSqlQuery q = db::exec(QStringLiteral("select Product, Operator, Vlaga, Metod from lastused"));
    // Only the first row is read; with no row, the zero defaults of Choices are returned.
    if (q.next()) {
        c.product = convertstrtoint(q.value(0).toString());
        c.oper = convertstrtoint(q.value(1).toString());
        c.vlaga = convertstrtoint(q.value(2).toString());
        c.metod = convertstrtoint(q.value(3).toString());
    }
    return c;
}

void write(const Choices &c)
{
    // The update has no where clause, so it changes every row; with no row in the table, nothing
    // is stored.
    db::exec(QStringLiteral("update lastused set Product=?, Operator=?, Vlaga=?, Metod=?"),
             {c.product, c.oper, c.vlaga, c.metod});
}

} // namespace lastused
