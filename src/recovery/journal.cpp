/*
 * Keeps each running analysis of the cells as one compact JSON row in the journal table and
 * restores the rows after a restart. Recorder::sync encodes every container's analysis and
 * compares it, with the per-second ticking fields removed, to the state it last wrote for that
 * row. In one transaction it updates changed rows, inserts new ones and deletes rows whose
 * analysis has gone; ids and states are remembered only after the commit. readBack decodes the
 * rows in id order, checks product and operator ids against the reference lists in use, and
 * subtracts the time the program was down. Rows it cannot restore are collected for discard, which
 * deletes them with an audit record.
 */
#include "recovery/journal.h"

#include "db/database.h"
#include "db/schema.h"
#include "model/analysis.h"
#include "model/cellbase.h"
#include "recovery/journalflusher.h"
#include "sharedarchive/server.h"
#include "sharedarchive/sharedlists.h"
#include "trail/audit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QHash>
#include <QSet>
#include <optional>
#include <algorithm>

namespace journal {

namespace {

// Used both to write saved in sync and to parse it in readBack. A row whose saved value does not
// parse with this format is skipped as unreadable.
const QString kSavedFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

// Index 0 of enabledEdits is not stored: the rows array holds entries 1 to size-1, and only marks
// 2 to 4 are kept, as three entries. decodeBottle reads the same positions back.
QJsonObject encodeBottle(const TBuksa &b)
{
    QJsonArray rows;
    for (std::size_t r = 1; r < b.enabledEdits.size(); ++r)
        rows.append(b.enabledEdits[r]);
    // The weights are floats: a double holds each exactly, so they come back bit for bit.
    QJsonArray marks;
    for (int r = 2; r <= 4; ++r)
        marks.append(testrecord::markToJson(b.marks[std::size_t(r)]));
    return {{QStringLiteral("nb"), b.strNB},
            {QStringLiteral("ves"), double(b.ves)},
            {QStringLiteral("do"), double(b.vesFullDo)},
            {QStringLiteral("posle"), double(b.vesFullPosle)},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("marks"), marks}};
}

// Entries missing from older rows read as undefined values, so a row flag becomes false and a mark
// is decoded from an empty object.
void decodeBottle(const QJsonObject &o, TBuksa &b)
{
    b.strNB = o.value(QStringLiteral("nb")).toString();
    b.ves = float(o.value(QStringLiteral("ves")).toDouble());
    b.vesFullDo = float(o.value(QStringLiteral("do")).toDouble());
    b.vesFullPosle = float(o.value(QStringLiteral("posle")).toDouble());
    const QJsonArray rows = o.value(QStringLiteral("rows")).toArray();
    for (std::size_t r = 1; r < b.enabledEdits.size(); ++r)
        b.enabledEdits[r] = rows.at(qsizetype(r - 1)).toBool();
    // Rows written before weights were marked have none: the weights stay unmarked.
    const QJsonArray marks = o.value(QStringLiteral("marks")).toArray();
    for (int r = 2; r <= 4; ++r)
        b.marks[std::size_t(r)] = testrecord::markFromJson(marks.at(r - 2).toObject());
}

// The fields that run down (or up) every second, and what the tick sets
// from them; left out of the stable state.
const char *const kTicking[] = {"remainTime", "elapsedTime", "longBeep", "sparkling", "letStopProcess"};

// One reference list as the installation uses it: the local file's table,
// or the shared archive's (read from its server, else as last kept).
class ListInUse {
public:
    // kept selects which last-kept shared list is the fallback when the server cannot be read.
    ListInUse(const QString &table, const QString &idColumn, const QString &nameColumn, sharedlists::List kept)
        : table_(table), idColumn_(idColumn), nameColumn_(nameColumn), kept_(kept)
    {
    }

    // The identifier a row of the journal should carry now: its own when
    // the list has it, else that of an entry of the same name (a name
    // added again), else none. A shared list that cannot be read and was
    // never kept cannot say: the row's own is taken.
    std::optional<int> resolve(int id, const QString &name)
    {
        // The list is loaded only once per object; readBack makes one object per list, so each
        // table is read at most once per readBack.
        load();
        if (!known_)
            return id;
        if (ids_.contains(id))
            return id;
        // byName_ keeps the first id seen for each name, because add never overwrites an entry.
        // With duplicate names, the row therefore takes the first id the query returned.
        const auto it = byName_.constFind(name);
        if (it != byName_.constEnd())
            return *it;
        // No id and no name matches, so readBack skips the row as having no entry in the list.
        return std::nullopt;
    }

private:
    void load()
    {
        if (loaded_)
            return;
        // Set before any query, so a failed load is not tried again within the same object.
        loaded_ = true;
        const auto add = [&](int id, const QString &name) {
            ids_.insert(id);
            if (!byName_.contains(name))
                byName_.insert(name, id);
        };
        // Table and column names come from the literals readBack passes to the constructor.
        const QString sql = QStringLiteral("select %1, %2 from %3").arg(idColumn_, nameColumn_, table_);
        if (!db::archiveShared()) {
            QSqlQuery q = db::exec(sql);
            while (q.next())
                add(q.value(0).toInt(), q.value(1).toString());
            known_ = true;
            return;
        }
        try {
            // Every entry, switched off or not: a result of it still archives.
            db::readOnServer([&](QSqlDatabase &c) {
                // Both sets are emptied first, so each run of the lambda fills them from nothing.
                ids_.clear();
                byName_.clear();
                QSqlQuery q = db::exec(c, sql);
                while (q.next())
                    add(q.value(0).toInt(), q.value(1).toString());
            });
            known_ = true;
        } catch (const db::DbError &) {
            // Column 0 is the id and column 1 the name. An empty kept list leaves known_ false,
            // and resolve then accepts the row's own id.
            for (const QVariantList &row : sharedlists::lastKept(kept_))
                add(row.value(0).toInt(), row.value(1).toString());
            known_ = !ids_.isEmpty();
        }
    }

    QString table_, idColumn_, nameColumn_;
    sharedlists::List kept_;
    bool loaded_ = false, known_ = false;
    QSet<int> ids_;
    QHash<QString, int> byName_;
};

} // namespace

QString describe(const TAnalysis &a)
{
    return QStringLiteral("проба «%1», %2, %3").arg(a.strNp, a.strProduct, a.strOper);
}

void ensureTable()
{
    QSqlDatabase c = db::connection();
    db::ensureJournalTable(c);
    // A committed change must survive a power cut: the write-ahead log is
    // flushed to the disk at every commit of this connection.
    db::exec(c, QStringLiteral("PRAGMA synchronous=FULL"));
}

// JSON numbers are doubles, so remainTime and elapsedTime are stored as double. elapsedTime and
// sparkling are taken from the container, not from the analysis; slot records whether the
// container is the cooling slot.
QJsonObject encode(const TAnalysis &a, const TContainerCellBase &container)
{
    QJsonArray bottles;
    for (std::size_t i = 1; i < a.buksa.size(); ++i)
        bottles.append(encodeBottle(a.buksa[i]));
    return {
        {QStringLiteral("slot"), container.isCoolSlot()},
        {QStringLiteral("ncell"), a.ncell},
        {QStringLiteral("idProduct"), a.idProduct},
        {QStringLiteral("idOper"), a.idOper},
        {QStringLiteral("vl17"), a.vl17},
        {QStringLiteral("metod"), a.metod},
        {QStringLiteral("gost"), a.gost},
        {QStringLiteral("strProduct"), a.strProduct},
        {QStringLiteral("strNp"), a.strNp},
        {QStringLiteral("strOper"), a.strOper},
        {QStringLiteral("strMetod"), a.strMetod},
        {QStringLiteral("strNBuks"), a.strNBuks},
        {QStringLiteral("strStatus"), a.strStatus},
        {QStringLiteral("preDryTime"), a.preDryTime},
        {QStringLiteral("CoolTime"), a.CoolTime},
        {QStringLiteral("DryTime"), a.DryTime},
        {QStringLiteral("Status"), a.Status},
        {QStringLiteral("t105"), a.t105},
        {QStringLiteral("color"), QJsonArray{a.curColor.r, a.curColor.g, a.curColor.b}},
        {QStringLiteral("bottles"), bottles},
        {QStringLiteral("remainTime"), double(a.remainTime)},
        {QStringLiteral("elapsedTime"), double(container.elapsedTime)},
        {QStringLiteral("longBeep"), a.longBeep},
        {QStringLiteral("sparkling"), container.sparkling},
        {QStringLiteral("letStopProcess"), a.letStopProcess},
        {QStringLiteral("record"), a.record.toJson()},
    };
}

// Returns a new analysis that the caller owns, or nullptr when Status is outside 0 to 7, ncell is
// outside 0 to 12, or bottles does not hold exactly 4 entries. A missing Status or ncell reads as
// -1 and is refused.
TAnalysis *decode(const QJsonObject &o, bool *slot)
{
    const int status = o.value(QStringLiteral("Status")).toInt(-1);
    const int ncell = o.value(QStringLiteral("ncell")).toInt(-1);
    const QJsonArray bottles = o.value(QStringLiteral("bottles")).toArray();
    if (status < 0 || status > 7 || ncell < 0 || ncell > 12 || bottles.size() != 4)
        return nullptr;
    auto *a = new TAnalysis;
    a->ncell = ncell;
    a->idProduct = o.value(QStringLiteral("idProduct")).toInt();
    a->idOper = o.value(QStringLiteral("idOper")).toInt();
    a->vl17 = o.value(QStringLiteral("vl17")).toInt();
    a->metod = o.value(QStringLiteral("metod")).toInt();
    a->gost = o.value(QStringLiteral("gost")).toInt();
    a->strProduct = o.value(QStringLiteral("strProduct")).toString();
    a->strNp = o.value(QStringLiteral("strNp")).toString();
    a->strOper = o.value(QStringLiteral("strOper")).toString();
    a->strMetod = o.value(QStringLiteral("strMetod")).toString();
    a->strNBuks = o.value(QStringLiteral("strNBuks")).toString();
    a->strStatus = o.value(QStringLiteral("strStatus")).toString();
    a->preDryTime = o.value(QStringLiteral("preDryTime")).toInt();
    a->CoolTime = o.value(QStringLiteral("CoolTime")).toInt();
    a->DryTime = o.value(QStringLiteral("DryTime")).toInt();
    a->Status = status;
    // When absent, t105 becomes -1.
    a->t105 = o.value(QStringLiteral("t105")).toInt(-1);
    const QJsonArray color = o.value(QStringLiteral("color")).toArray();
    // Each colour channel missing or not a number becomes 255.
    a->curColor = {std::uint8_t(color.at(0).toInt(0xFF)), std::uint8_t(color.at(1).toInt(0xFF)),
                   std::uint8_t(color.at(2).toInt(0xFF))};
    for (std::size_t i = 1; i < a->buksa.size(); ++i)
        decodeBottle(bottles.at(qsizetype(i - 1)).toObject(), a->buksa[i]);
    // The stored double is truncated back to whole milliseconds.
    a->remainTime = qint64(o.value(QStringLiteral("remainTime")).toDouble());
    a->longBeep = o.value(QStringLiteral("longBeep")).toInt();
    a->letStopProcess = o.value(QStringLiteral("letStopProcess")).toBool();
    a->record = testrecord::Record::fromJson(o.value(QStringLiteral("record")).toObject());
    if (slot)
        *slot = o.value(QStringLiteral("slot")).toBool();
    return a;
}

// QJsonObject keeps its keys sorted, so equal content always serializes to equal bytes. Without
// the ticking fields, a row whose only change is its countdown compares equal and is not
// rewritten.
QByteArray stableState(const QJsonObject &o)
{
    QJsonObject s = o;
    for (const char *k : kTicking)
        s.remove(QLatin1String(k));
    return QJsonDocument(s).toJson(QJsonDocument::Compact);
}

void forget(const TAnalysis &a)
{
    // A journalId of 0 or less means the analysis was never written, so there is no row to delete.
    if (a.journalId > 0)
        db::exec(QStringLiteral("delete from journal where id = ?"), {a.journalId});
}

bool Recorder::sync(const QList<TContainerCellBase *> &containers)
{
    struct Item {
        TAnalysis *a;
        TContainerCellBase *container;
    };
    QList<Item> items;
    // Null containers and containers without an analysis contribute nothing; a row they held
    // before ends up in gone.
    for (TContainerCellBase *c : containers)
        if (c && c->analysis)
            items.append({c->analysis, c});

    struct Write {
        Item item;
        QJsonObject data;
        QByteArray state;
    };
    QList<Write> writes;
    QSet<qint64> present;
    for (const Item &it : items) {
        const QJsonObject data = encode(*it.a, *it.container);
        QByteArray state = stableState(data);
        // A row already written counts as present even when unchanged, so it is not deleted below;
        // it is rewritten only when its stable state differs from the one last recorded.
        if (it.a->journalId > 0) {
            present.insert(it.a->journalId);
            if (written_.value(it.a->journalId) == state)
                continue;
        }
        writes.append({it, data, std::move(state)});
    }
    QList<qint64> gone;
    for (auto i = written_.cbegin(); i != written_.cend(); ++i)
        if (!present.contains(i.key()))
            gone.append(i.key());
    // Nothing changed and nothing ended, so no transaction is opened.
    if (writes.isEmpty() && gone.isEmpty())
        return true;

    // Every row of this sync gets the same UTC timestamp, which readBack later uses to measure the
    // time the program was down.
    const QString saved = clock().toUTC().toString(kSavedFormat);
    QList<qint64> newIds;
#ifdef Q_OS_UNIX
    // The commit does not wait for the disk: the flusher's thread forces it
    // there, so typing is never slowed by the disk.
    const bool deferred = flusher_ != nullptr;
#else
    const bool deferred = false;
#endif
    QSqlDatabase c = db::connection();
    // With a flusher, this transaction commits under NORMAL and the flusher forces it to disk
    // afterwards. The scope guard puts FULL back on every way out, the failing return included.
    if (deferred)
        QSqlQuery(c).exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // Whatever happens, the connection's other commits wait for the disk again.
    const auto restoreFull = qScopeGuard([&] {
        if (deferred)
            QSqlQuery(c).exec(QStringLiteral("PRAGMA synchronous=FULL"));
    });
    try {
        // newIds is filled in the same order as writes, so newIds[i] belongs to writes[i].
        db::inTransaction([&] {
            for (Write &w : writes) {
                const QString text = QString::fromUtf8(QJsonDocument(w.data).toJson(QJsonDocument::Compact));
                if (w.item.a->journalId > 0) {
                    db::exec(QStringLiteral("update journal set data = ?, saved = ? where id = ?"),
                             {text, saved, w.item.a->journalId});
                    newIds.append(w.item.a->journalId);
                } else {
                    QSqlQuery q = db::exec(QStringLiteral("insert into journal (data, saved) values (?, ?)"),
                                           {text, saved});
                    newIds.append(q.lastInsertId().toLongLong());
                }
            }
            for (qint64 id : gone)
                db::exec(QStringLiteral("delete from journal where id = ?"), {id});
        });
    } catch (const db::DbError &e) {
        // journalId and written_ are left untouched, so the next sync repeats the same writes. A
        // new analysis keeps journalId 0 and is inserted again.
        qWarning("journal: %s", e.what());
        return false;
    }
    // The flusher is told only after a successful commit.
    if (deferred)
        flusher_->committed();
    // Only a committed transaction changes what the rows are known to hold.
    for (qsizetype i = 0; i < writes.size(); ++i) {
        writes[i].item.a->journalId = newIds[i];
        written_.insert(newIds[i], writes[i].state);
    }
    for (qint64 id : gone)
        written_.remove(id);
    // writes_ counts the rows updated or inserted, not the deletions.
    writes_ += int(writes.size());
    return true;
}

bool Recorder::flush()
{
    // Without a flusher every commit already waited for the disk, so there is nothing to force and
    // the call reports success.
    return flusher_ ? flusher_->flush() : true;
}

std::vector<Readback> readBack(const QDateTime &now, QList<Unrestorable> *skipped)
{
    QList<Unrestorable> ignored;
    // When the caller passes no list, skipped rows go into a local list that is thrown away.
    QList<Unrestorable> &skip = skipped ? *skipped : ignored;
    ListInUse products(QStringLiteral("product"), QStringLiteral("Pr_code"), QStringLiteral("Pr_name"),
                       sharedlists::List::Products);
    ListInUse operators(QStringLiteral("operator"), QStringLiteral("Op_code"), QStringLiteral("Op_name"),
                        sharedlists::List::Operators);
    QSqlQuery q = db::exec(QStringLiteral("select id, data, saved from journal order by id"));
    struct Row {
        qint64 id;
        QByteArray data;
        QString saved;
    };
    QList<Row> rows;
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toString().toUtf8(), q.value(2).toString()});
    // All rows are copied out and the query is released before any list is loaded, so the lists'
    // queries never run while this one is still open.
    q = QSqlQuery();

    std::vector<Readback> result;
    for (const Row &row : rows) {
        // Text that is not valid JSON gives an empty object; decode then finds no Status and
        // returns nullptr, so the row is reported as unreadable.
        const QJsonObject o = QJsonDocument::fromJson(row.data).object();
        bool slot = false;
        std::unique_ptr<TAnalysis> a(decode(o, &slot));
        QDateTime saved = QDateTime::fromString(row.saved, kSavedFormat);
        if (!a || !saved.isValid()) {
            skip.append({row.id, QStringLiteral("запись журнала %1: данные не читаются").arg(row.id),
                         QString::fromUtf8(row.data)});
            continue;
        }
        // Checked against the lists this installation uses now; an entry
        // of the same name added again takes the row over.
        const std::optional<int> product = products.resolve(a->idProduct, a->strProduct);
        const std::optional<int> oper = operators.resolve(a->idOper, a->strOper);
        // When both entries are missing, the message names only the product.
        if (!product || !oper) {
            skip.append({row.id,
                         describe(*a) + (!product ? QStringLiteral(": продукта «%1» нет в справочнике").arg(a->strProduct)
                                                  : QStringLiteral(": оператора «%1» нет в справочнике").arg(a->strOper)),
                         QString::fromUtf8(row.data)});
            continue;
        }
        // An entry of the same name added again replaces the stored id in the restored analysis.
        a->idProduct = *product;
        a->idOper = *oper;

        // The time the program was down counts, as if it had watched it.
        const qint64 down = std::max<qint64>(0, saved.msecsTo(now));
        const qint64 remain = a->remainTime;
        a->remainTime = std::max<qint64>(0, remain - down);
        // Only for Status 2, 4 or 6, and only when the countdown ran out during the downtime. With
        // remain 120000 and down 300000, pastEnd is 180 s: a longBeep of 60 drops to 0, and a
        // longBeep of 300 drops to 120.
        if (a->remainTime == 0 && remain > 0 && (a->Status == 2 || a->Status == 4 || a->Status == 6)) {
            // The end of the stage sounded once a second for longBeep seconds.
            const qint64 pastEnd = (down - remain) / 1000;
            a->longBeep = int(std::max<qint64>(0, a->longBeep - pastEnd));
        }
        a->journalId = row.id;
        Readback r;
        r.id = row.id;
        r.slot = slot;
        // The downtime is added to the saved elapsedTime only for Status 7.
        r.slotElapsed = qint64(o.value(QStringLiteral("elapsedTime")).toDouble()) + (a->Status == 7 ? down : 0);
        // The state is computed from the row as read, so it can be compared directly with what a
        // later sync encodes.
        r.state = stableState(o);
        r.data = QString::fromUtf8(row.data);
        r.analysis = std::move(a);
        result.push_back(std::move(r));
    }
    return result;
}

void discard(const QList<Unrestorable> &rows, const QString &reason)
{
    QSqlDatabase c = db::connection();
    // Each row's audit record and its deletion run inside the same db::inTransaction call, one
    // pair per row, in the list's order.
    db::inTransaction(c, [&] {
        for (const Unrestorable &u : rows) {
            audit::recordLocalJournalDiscard(c, u.data, u.why + QStringLiteral(". ") + reason);
            db::exec(c, QStringLiteral("delete from journal where id = ?"), {u.id});
        }
    });
}

} // namespace journal
