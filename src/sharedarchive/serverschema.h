#pragma once
// The shared archive's tables on the PostgreSQL server: the same tables,
// relationship and view as the local file, plus what sharing needs: product
// and operator names unique, a unique key per result made by the
// installation that measured it, and the installation that wrote each row.
#include <QSqlDatabase>

namespace db {

// Creating the schema also sets up who may do what, and the audit trail
// (see trail/servertrail.h):
// - the tables, the trail and their functions belong to the role
//   voren_owner, under which nobody logs in; only a superuser creates or
//   upgrades the schema, and an event trigger refuses every other login's
//   schema change in the archive's database (so nobody but a superuser can
//   disable, drop or replace the trail, its triggers or these rules);
// - each installation connects under a login of its own (ulma-db role),
//   a member of the group voren_installation and mapped to its name in the
//   table installations; the group may read, add results, list entries and
//   templates, switch list entries and templates off (active), and delete
//   its own results with voren_delete_result(id, reason); no right to
//   change a result, to take a lock that stops others' reads, or to make
//   temporary tables; its logins get lock and idle-transaction time-outs;
// - a row added by an installation's login carries its installation's
//   name whatever it sent; another login may not use a mapped name;
// - a deleted result's key is never taken back.

// Whether the server already holds the archive's tables.
bool serverSchemaExists(QSqlDatabase &c);

enum class ServerSchemaResult { Created, Exists };

// Creates the tables, the view, the collation "russian", the standard
// templates and the rules above, in one transaction, on a superuser's
// connection. An existing schema is left alone (Exists) unless replace is
// set, which drops it first with everything it holds. Throws DbError (also
// for a login that is not a superuser's).
ServerSchemaResult createServerSchema(QSqlDatabase &c, bool replace);

// Brings the schema of an older server up to date (the installations' map,
// the rules, the audit trail, the owner role; logins of an older version
// lose their direct rights and join the group), in one transaction, on a
// superuser's connection; the data stay.
// Running it again changes nothing. Throws DbError (no schema: run create).
void upgradeServerSchema(QSqlDatabase &c);

// Whether the server's templates have their temperature tolerance
// (tempdopusk; a server not yet upgraded has not). Throws DbError.
bool serverHasTemplateTolerance(QSqlDatabase &c);

// Whether the server's archive keeps each result's test record (columns
// usloviya, prichina, zapis of Analizy; a server not yet upgraded has
// not). Throws DbError.
bool serverHasTestRecords(QSqlDatabase &c);
// The archive in use keeps test records: the local file always, a shared
// archive when its server has the columns. Throws DbError.
bool archiveKeepsTestRecords();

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
// existing role a new password), makes it a member of the installations'
// group with its time-outs and maps it to the installation's name, in one
// transaction. Needs a login with CREATEROLE (or a superuser). A role that
// exists but is not an installation's (the administrator's, say) is
// refused, as is an installation name another role already has and a new
// name for a mapped role. A failure never shows the verifier. Throws DbError.
void createInstallationRole(QSqlDatabase &c, const QString &installation, const QString &role,
                            const QString &verifier);

} // namespace db
