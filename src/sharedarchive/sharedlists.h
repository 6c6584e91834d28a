#pragma once
// The shared archive's reference lists and active templates as last read
// from its server, kept in the local file (tables shared_product,
// shared_operator, shared_gost), so that a program started while the server
// is away offers the same lists. Rows are kept with the server's identifiers
// (the outbox sends those) and in the server's order, for the service they
// were read from: a list kept for another service is never offered.
#include <QList>
#include <QVariantList>

namespace sharedlists {

enum class List {
    Products,  // Pr_code, Pr_name
    Operators, // Op_code, Op_name
    Templates, // idgost, namegost, temppodsushki, tempsushki, timepodsushki,
               // timesushki, active, usedopsushka, timefreeze, buksacount, tempdopusk
};

// The list's columns in the order keep() takes and lastKept() gives them.
QString columns(List list);
// The same columns as a select on the server's table (aliased as the
// list's own name's first letter: g for gost): a server not yet upgraded
// to a column gives its default.
QString serverColumns(List list);

// Keeps the rows just read from the server of the current service (each
// row's values in columns() order). The file is written, in one
// transaction, only when they differ from what it holds. A failure to write
// is left unreported here: the rows read are still the caller's, and the
// next read tries again.
void keep(List list, const QList<QVariantList> &rows);

// The rows last kept for the current service; none when there are none (or
// the local file cannot be read).
QList<QVariantList> lastKept(List list);

} // namespace sharedlists
