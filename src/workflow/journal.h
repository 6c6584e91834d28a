#pragma once
// The journal of analyses in progress: one row of ulma.db per analysis in a
// measuring cell or cooling slot, holding all that is needed to rebuild it, so
// that a crash, a kill or a power cut loses nothing the operator entered. The
// installation keeps heating and counting meanwhile; at the next start each
// row becomes its analysis again, with the time that passed counted.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <functional>

class MainScreenApi;
class TAnalysis;
class TContainerCellBase;

namespace journal {

// Creates the journal table when the database has none (older files).
void ensureTable();

// The analysis and where it stands, as a journal row's data; and back. The
// decoded analysis has no container; slot tells whether it stood in a cooling
// slot. decode returns null when the data are not a journal row.
QJsonObject encode(const TAnalysis &a, const TContainerCellBase &container);
TAnalysis *decode(const QJsonObject &o, bool *slot);

// What a row holds that changes as the operator works or a stage changes:
// the countdowns that run every second are not part of it (the row keeps the
// moment it was written, so their end stays known).
QByteArray stableState(const QJsonObject &o);

// Deletes the analysis' row (archived or reset), inside the caller's
// transaction when there is one. Throws db::DbError.
void forget(const TAnalysis &a);

// Writes every analysis of the main screen whose state changed since its last
// write, and removes the rows of analyses that are gone, in one transaction.
class Writer;

class Recorder {
public:
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // With a writer, the rows are handed to its thread and committed there;
    // without one, sync commits them itself.
    void useWriter(Writer *writer) { writer_ = writer; }
    // False when the database refused the write (with a writer: the last
    // commit); the rows are written again until it succeeds.
    bool sync(MainScreenApi &main);
    // Waits for the writer to commit everything handed over; true when done.
    bool flush();
    // Rows written so far (for tests and benchmarks).
    int writes() const { return writes_; }
    // After restore: the rows as written, so that nothing is rewritten.
    void adopt(qint64 id, const QByteArray &state) { written_.insert(id, state); }

private:
    qint64 newId();

    QHash<qint64, QByteArray> written_; // journal row id -> stable state written
    int writes_ = 0;
    qint64 lastId_ = -1; // the highest row id in use; -1 until read from the table
    Writer *writer_ = nullptr;
};

struct RestoreResult {
    int restored = 0;
    QStringList skipped;      // rows kept but not rebuilt, each described by name
    QList<int> heatingColumns; // columns (0..3) with a restored cell in a heating stage
};

// Rebuilds the analyses of the journal into the main screen's cells and
// cooling slots; the time since each row was written counts (never negative).
RestoreResult restore(MainScreenApi &main, Recorder &recorder, const QDateTime &now);

} // namespace journal
