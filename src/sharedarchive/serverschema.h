#pragma once
// The shared archive's tables on the PostgreSQL server: the same tables,
// relationship and view as the local file, plus what sharing needs: product
// and operator names unique, a unique key per result made by the
// installation that measured it, and the installation that wrote each row.
#include <QSqlDatabase>

namespace db {

// Whether the server already holds the archive's tables.
bool serverSchemaExists(QSqlDatabase &c);

enum class ServerSchemaResult { Created, Exists };

// Creates the tables, the view, the collation "russian" and, on an empty
// template table, the standard templates, in one transaction. An existing
// schema is left alone (Exists) unless replace is set, which drops it first
// with everything it holds. Throws DbError.
ServerSchemaResult createServerSchema(QSqlDatabase &c, bool replace);

} // namespace db
