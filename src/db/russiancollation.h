#pragma once
// The collation "russian": names compared as a Russian user expects (case
// and "ё" after "е" as in a dictionary), not by code point. Every connection
// of the program gets it; lists of names are sorted "order by NAME collate
// russian".
#include <QSqlDatabase>

namespace db {

// Registers the collation on an open SQLite connection; false when the
// connection is not SQLite or the engine refused it.
bool registerRussianCollation(QSqlDatabase &connection);

// The same order for names sorted in memory (the statistics' products and
// methods): true when a comes before b.
bool russianLess(const QString &a, const QString &b);

} // namespace db
