#pragma once
#include <QSqlDatabase>

namespace db {

// Writes every table, the view qryArxiv, the relationship of the archive to the
// reference lists, the single lastused row and the standard method templates
// into an empty database. Throws DbError.
void createSchema(QSqlDatabase &c);

} // namespace db
