#pragma once
// The archive table Analizy: writing a finished measurement, listing the rows
// (newest first, names joined in one statement, optionally limited to a date
// range), reading one row and deleting one by its key. Moisture and
// difference are per cent, rounded to four decimals when written.
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

#include "db/database.h"
#include "model/archiveresult.h"

namespace archive {

// One archived result as the archive lists it, newest first.
struct Row {
    int Npp = 0;          // running number in the listing, from 1
    qint64 id = 0;
    QString Np;
    QDateTime Data;
    int Product = 0, Operator = 0;
    QVariant Gost;        // template identifier, null when none
    double Vlaznost = 0, dW = 0;
    QString Op_name, Pr_name;
    QString nameGost;     // the template's name, "Ошибка" when no template has the identifier
    QString Ustanovka;    // the installation that wrote it (shared archive only)
    QString dataText;     // Data as stored: with id, the row's place in the listing
    // A result of this computer still in the outbox of the shared archive,
    // not yet on the server; id is then the outbox's key.
    bool pending = false;
    // Why the server refused it for good (it waits for the operator:
    // "Отправить снова" or deletion), or why it was refused for now (it is
    // tried again by itself); empty for neither.
    QString refused, lastError;
    // The verdict of the test's record on the method's conditions
    // (testrecord::Verdict::State), -1 for a result without a record; its
    // reasons, one per line.
    int usloviya = -1;
    QString prichina;
};

// The date range of the archive screen. Off lists every row; on lists the
// rows from the start of `from` up to (not including) the start of the day
// after `to`.
struct Filter {
    bool on = false;
    QDate from, to;
    // Only the results whose record has this verdict (testrecord::Verdict::State);
    // none lists every result, with a record or not.
    std::optional<int> usloviya = {};
    // Leaves out the results whose record says the method's conditions were
    // broken (results without a record stay). Does nothing on a shared
    // archive whose server keeps no records.
    bool withoutBroken = false;
};

// Columns of listing(): the key first, then the grid's fields in its order.
enum Column { colId = 0, colData, colNp, colOpName, colPrName, colVlaznost, colDW, colNameGost,
              colProduct, colOperator, colGost,
              // The verdict of the record (-1 without one) and its reasons.
              colUsloviya, colPrichina, columnCount,
              // Only when the archive is shared: the installation that wrote the row.
              colUstanovka = columnCount };

// The date range's bound values (none when off).
QVariantList dateValues(const Filter &filter);
// What the listing joins to Analizy (as a) to reach the verdicts ("" when
// the row holds them), and the filter's conditions on a listing with it:
// appended to where (joined by "and"), their values to values.
QString recordJoin();
void filterWhere(const Filter &filter, QStringList &where, QVariantList &values);

// The listing statement with its values bound, run forward-only unless
// `forwardOnly` is false. Throws db::DbError.
QSqlQuery listing(const Filter &filter, bool forwardOnly = true);
// The statement and its values (for a model that runs it itself). With
// `withDoc` one more column follows the others (docColumn()): the record's
// document as text, null for a result without one.
QString listingSql(const Filter &filter, bool withDoc = false);
int docColumn();
QVariantList listingValues(const Filter &filter);

// A row of a listing query positioned on it; Npp is left 0.
Row rowFromQuery(const QSqlQuery &q);

// Prepares sql on c, binds values in order and runs it; throws db::DbError
// (and marks a failed server connection for reopening). Not forward only,
// the PostgreSQL driver takes the whole result in one answer instead of one
// answer per row.
QSqlQuery run(QSqlDatabase &c, const QString &sql, const QVariantList &values, bool forwardOnly = true);

// Where a page of the listing ends: the next page holds the rows after it
// (an earlier Data, or the same Data and a lower key).
struct PageKey {
    QString data;
    qint64 id = 0;
};

// At most `limit` rows of the filter's listing after `after` (from the
// newest when none), Npp left 0. The index on (Data, id) serves each page
// on its own, so a page costs the same at the start and deep in a large
// archive. Throws db::DbError.
QVector<Row> page(const Filter &filter, const std::optional<PageKey> &after, int limit);

// The results of this computer in the outbox of the shared archive, of the
// filter, newest first; each marked pending, a refused one with its reason.
// Read from the local file, so they are listed while the server is away,
// and also while the archive is not shared (they are sent when it is
// again). Throws db::DbError.
QVector<Row> pendingRows(const Filter &filter);

// Every result of the filter, the archive's and the outbox's merged newest
// first, handed to fn one at a time until it returns false (the export and
// the printed list). Throws db::DbError.
void forEachListed(const Filter &filter, const std::function<bool(const Row &)> &fn);

// Every archived result of the filter, numbered from 1. Throws db::DbError.
QVector<Row> rows(const Filter &filter = {});

// The record of the test behind a listed result (archived, or waiting in
// the outbox); none for a result archived without one (older results) or
// gone. Throws db::DbError.
std::optional<testrecord::Archived> recordOf(const Row &row);

// One row by its key; none when it is gone. Throws db::DbError.
std::optional<Row> rowById(qint64 id);

// Deletion refused by rule: the result is another installation's, or the
// shared archive's server cannot keep the audit trail yet. what() is the
// Russian text for the operator.
class DeleteRefused : public db::DbError {
public:
    using db::DbError::DbError;
};

// Deletes the row with this key and writes its audit trail row, with the
// operator's reason, in the same transaction; false when there was none. A
// reason is required (DeleteRefused without one). In the shared archive
// the server deletes it (voren_delete_result), only a result of this
// installation; another's is refused with DeleteRefused. Throws db::DbError.
bool remove(qint64 id, const QString &reason);

// Appends the row (and its test's record beside it), tells notifier() and returns its id. Throws db::DbError
// (for example when the product or operator no longer exists). When the
// archive is shared the row goes into the local outbox instead (on the
// local connection, inside the caller's transaction) and 0 is returned.
qint64 append(const Result &r);

// Tells open screens that the archive changed. Lives on the user-interface
// thread; append() is called there.
class Notifier : public QObject {
    Q_OBJECT
signals:
    void appended(qint64 id);
    // A result went into the outbox of the shared archive (told from the
    // event loop, after the archiving transaction ended).
    void queued();
};
Notifier &notifier();

} // namespace archive
