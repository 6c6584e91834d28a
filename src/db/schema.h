#pragma once
#include <QSqlDatabase>
#include <QVariant>
#include <span>

namespace db {

// A method template every new database starts with.
struct StandardTemplate {
    const char *name;
    int tempPre, tempDry, timePre, timeDry, usePre, timeCool, twoBottles;
};
std::span<const StandardTemplate> standardTemplates();
// Inserts them into an empty gost table (the local file or the server),
// numbered from 1. Throws DbError.
void insertStandardTemplates(QSqlDatabase &c);

// Writes every table, the view qryArxiv, the relationship of the archive to the
// reference lists, the single lastused row and the standard method templates
// into an empty database. Throws DbError.
void createSchema(QSqlDatabase &c);

// The journal of analyses in progress (one row per analysis in a cell or a
// cooling slot): created when missing, so older files gain it on first use.
// Throws DbError.
void ensureJournalTable(QSqlDatabase &c);

// The outbox of the shared archive: results archived while sharing, kept
// until the server confirmed them. Created when missing. Throws DbError.
void ensureOutboxTable(QSqlDatabase &c);

// The record of each archived result's test (table zapis, keyed by the
// result, following it when it is deleted). Created when missing, so older
// files gain it on first use. Throws DbError.
void ensureRecordTable(QSqlDatabase &c);

// The audit trail of deletions (table audit) with the triggers that refuse
// changing or removing its rows. Created when missing, so older files gain
// it on first use. Throws DbError.
void ensureAuditTable(QSqlDatabase &c);

// The reference lists and method templates of the shared archive as last
// read from its server (tables shared_product, shared_operator, shared_gost,
// and shared_lists telling which service each came from), so that a program
// started while the server is away still offers them. Apart from the local
// archive's own product, operator and gost tables: a laboratory may go back
// to its local archive. Created when missing, so older files gain them on
// first use. Throws DbError.
void ensureSharedListTables(QSqlDatabase &c);

// A template's temperature tolerance as stored (a number, or nothing or a
// text from an older file): the default, 2 °C, when it is no positive number.
constexpr double kDefaultTemplateTolerance = 2.0;
constexpr double kMaxTemplateTolerance = 50.0; // the wizard's and the server's bound
double templateTolerance(const QVariant &stored);

// Templates (and the shared archive's kept ones) of files made before they
// had a temperature tolerance gain the column, 2 °C for every template.
void ensureTemplateTolerance(QSqlDatabase &c);

// The identifier of this database file for good (a UUID): written when the
// file is created, or on the first asking for a file made before it existed,
// and never changed afterwards. Unlike the serial number or the host name,
// nobody can type it, so it keys rows carried from this file elsewhere.
// Throws DbError.
QString databaseIdentity(QSqlDatabase &c);

} // namespace db

namespace db {

// Brings a database of an older layout to the current one, once: archive
// moisture and difference stored as integers times 10000 become per cent,
// the view qryArxiv gets its seven columns, the date index is made. A current
// database is left alone. Runs in one immediate transaction, so two
// connections opening the same old file convert it only once. Throws DbError.
void upgradeSchema(QSqlDatabase &c);

} // namespace db
