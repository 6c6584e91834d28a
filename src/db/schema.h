#pragma once
#include <QSqlDatabase>

namespace db {

// Writes every table, the view qryArxiv, the relationship of the archive to the
// reference lists, the single lastused row and the standard method templates
// into an empty database. Throws DbError.
void createSchema(QSqlDatabase &c);

// The journal of analyses in progress (one row per analysis in a cell or a
// cooling slot): created when missing, so older files gain it on first use.
// Throws DbError.
void ensureJournalTable(QSqlDatabase &c);

} // namespace db
