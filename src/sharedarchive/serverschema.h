#pragma once
// The shared archive's tables on the PostgreSQL server: the same tables,
// relationship and view as the local file, plus what sharing needs: product
// and operator names unique, a unique key per result made by the
// installation that measured it, and the installation that wrote each row.
#include <QSqlDatabase>

namespace db {

// Creating the schema also sets up who may delete what and the audit trail:
// each installation connects under a role of its own (installationRole()),
// mapped to its name in the table installations; row level security lets a
// role delete only the archive rows of its installation, and a row it adds
// carries its installation's name whatever it sent. Every deleted result and
// every deactivated template leaves a row in the table audit, written by the
// server's triggers; the installations' roles may only read that table.
// The role that owns the tables (the administrator's) is not restricted.

// Whether the server already holds the archive's tables.
bool serverSchemaExists(QSqlDatabase &c);

enum class ServerSchemaResult { Created, Exists };

// Creates the tables, the view, the collation "russian" and, on an empty
// template table, the standard templates, in one transaction. An existing
// schema is left alone (Exists) unless replace is set, which drops it first
// with everything it holds. Throws DbError.
ServerSchemaResult createServerSchema(QSqlDatabase &c, bool replace);

// Brings the schema of an older server up to date (the installations' map,
// the rules of deletion, the audit trail), in one transaction; the data stay.
// Running it again changes nothing. Throws DbError (no schema: run create).
void upgradeServerSchema(QSqlDatabase &c);

// Whether the server's schema holds the audit trail and the rules of
// deletion (made or upgraded by this version). Throws DbError.
bool serverSchemaCurrent(QSqlDatabase &c);

// A role name as the installations' roles take it: lower-case Latin
// letters, digits and '_', starting with a letter, at most 63 characters.
bool validRoleName(const QString &role);

// The SCRAM-SHA-256 verifier of a password, as the server stores it: the
// password itself never travels to the server. Salt: 16 random bytes.
QString scramVerifier(const QString &password, const QByteArray &salt);

// Creates the login role of an installation (or gives an installation's
// existing role a new password), maps it to the installation's name and
// grants it what the program needs, in one transaction. A role that exists
// but is not an installation's (the administrator's, say) is refused, as is
// an installation name another role already has. Throws DbError.
void createInstallationRole(QSqlDatabase &c, const QString &installation, const QString &role,
                            const QString &verifier);

// The installation the connected role is mapped to; empty when none (the
// owner, or a server without the map). Throws DbError.
QString connectedInstallation(QSqlDatabase &c);

} // namespace db
