#pragma once
// The audit trail on the shared archive's PostgreSQL server: the table the
// trail is kept in, the function that writes it, and the guards that keep
// the archive's records from being changed behind the trail's back. The
// statements name every table with its schema ("@S", replaced by the
// caller with the archive's schema) and every function runs with
// search_path pinned to that schema and pg_temp last, so that no table or
// function a session makes for itself can stand in for the archive's.
#include <QStringList>

namespace trail {

// The statements that make (or, run again, bring up to date) the trail and
// the guards: the tables audit and deleted_keys, the functions voren_trail()
// and voren_guard(), and the triggers on audit, Analizy, product, operator,
// gost and installations. They expect the archive's tables to exist. The
// caller replaces "@S" with the quoted schema name.
//
// - Every deleted result, deactivated template, product or operator writes
//   one trail row in the same transaction: the time, the login (db_user),
//   the installation of that login (for a login that is not an
//   installation's, the name the program told), the operating-system user
//   the program told, the action, the whole row as JSON and the reason
//   (set by voren_delete_result, see the schema).
// - A deleted result's key is remembered: the same result is never taken
//   back (an insert of a remembered key is skipped).
// - Trail rows are added only by the trail's writer, never changed, deleted
//   or truncated, whoever asks (a superuser can still disable triggers).
// - An archived result is never changed; product, operator and template
//   rows are never changed except their flag active, nor deleted; the
//   installations' map is only added to.
QStringList serverTrailStatements();

} // namespace trail
