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
#include <memory>
#include <vector>

#include "model/analysis.h"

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

class Flusher;

// Writes every analysis of the given cells and slots whose state changed since
// its last write, and removes the rows of analyses that are gone, in one
// transaction. Containers without an analysis are passed over.

class Recorder {
public:
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // With a flusher, sync commits without waiting for the disk and the
    // flusher's thread forces the commit to the disk; without one, every
    // commit waits for the disk (synchronous=FULL).
    void useFlusher(Flusher *flusher) { flusher_ = flusher; }
    // False when the database refused the write; the next call tries again.
    bool sync(const QList<TContainerCellBase *> &containers);
    // Waits until every commit so far is on the disk; true when it is.
    bool flush();
    // Rows written so far (for tests and benchmarks).
    int writes() const { return writes_; }
    // After restore: the rows as written, so that nothing is rewritten.
    void adopt(qint64 id, const QByteArray &state) { written_.insert(id, state); }

private:
    QHash<qint64, QByteArray> written_; // journal row id -> stable state written
    int writes_ = 0;
    Flusher *flusher_ = nullptr;
};

// A journal row read back at start-up, its analysis brought up to now: the
// time since the row was written (down) has run off its countdown, never
// negative. Product and operator are checked against the lists this
// installation uses (with a shared archive, its server's, else the lists
// as last kept); an entry of the same name added again takes the row over.
// Rows that cannot be rebuilt are described in skipped instead.
struct Readback {
    qint64 id = 0;
    std::unique_ptr<TAnalysis> analysis; // journalId set; no container yet
    bool slot = false;                   // stood in a cooling slot
    qint64 slotElapsed = 0;              // cooling slots: ms spent in stage 7 so far
    QByteArray state;                    // the row's stable state, for Recorder::adopt
    QString data;                        // the row as written
};
// A journal row that could not be rebuilt: kept in the journal until the
// cause is mended (a product or operator of its name is in the lists in
// use again: the next start restores it) or the operator discards it.
struct Unrestorable {
    qint64 id = 0;
    QString why;  // the analysis named, and what is missing
    QString data; // the row as written
};
std::vector<Readback> readBack(const QDateTime &now, QList<Unrestorable> *skipped);

// The operator discards rows that could not be rebuilt: each leaves a row in
// the local audit trail with the whole journal row and why, in the same
// transaction as its removal. Throws db::DbError.
void discard(const QList<Unrestorable> &rows, const QString &reason);

// "проба «N», product, operator": how a skipped row is named to the operator.
QString describe(const TAnalysis &a);

} // namespace journal
