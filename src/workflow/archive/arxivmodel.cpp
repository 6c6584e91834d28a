/*
 * Serves the archive grid from two sources kept in one newest-first order: pages of archived rows
 * read by archive::page() after the key of the last row read, and this computer's outbox results,
 * which requery() reads once into waiting_. readPage() interleaves each page with the waiting
 * results due before it through merge(), appends them to rows_, numbers them by position and
 * indexes their archive keys in rowOf_. after_ and more_ carry where the next page starts and
 * whether one exists. requery() must run first, since it resets that state and lists the outbox
 * alone when the archive cannot be read. Read errors while scrolling become readFailed signals
 * instead of exceptions.
 */
#include "workflow/archive/arxivmodel.h"

#include "db/database.h"
#include "sharedarchive/server.h"
#include "ui/plainbox.h"

#include "workflow/archive/archiveexport.h"
#include "workflow/archive/listreport.h"
#include "model/testrecord.h"

#include <QColor>
#include <algorithm>
#include <exception>

const QColor &ArxivModel::pendingTint()
{
    static const QColor tint(255, 236, 179); // a light amber, readable under black text
    return tint;
}

QString ArxivModel::pendingTip()
{
    return QStringLiteral("не отправлен на сервер");
}

const QColor &ArxivModel::refusedTint()
{
    static const QColor tint(255, 205, 205); // a light red, readable under black text
    return tint;
}

QString ArxivModel::tipOf(const archive::Row &r)
{
    // A refusal for good takes precedence over a temporary error; a row with neither gets the
    // plain pending tip.
    if (!r.refused.isEmpty())
        return plainbox::toolTip(QStringLiteral("отклонён сервером общего архива: %1\n"
                                                "«Отправить снова», когда причина устранена, или удалите его")
                                     .arg(r.refused));
    if (!r.lastError.isEmpty())
        return plainbox::toolTip(QStringLiteral("не отправлен на сервер; будет отправлен снова сам.\n"
                                                "Последний отказ сервера: %1")
                                     .arg(r.lastError));
    return pendingTip();
}

ArxivModel::ArxivModel(QObject *parent) : QAbstractTableModel(parent) {}

void ArxivModel::requery(const archive::Filter &filter)
{
    // The reset brackets every change to rows_ so attached views drop their indexes, and
    // endResetModel() runs before any rethrow, so a failure never leaves the view inside a reset.
    beginResetModel();
    filter_ = filter;
    rows_.clear();
    rowOf_.clear();
    waiting_.clear();
    after_.reset();
    more_ = false;
    pendingTotal_ = 0;
    shared_ = db::archiveShared();
    // Only the first error is rethrown, after the reset ends: an outbox failure wins, since the
    // archive's error is stored only when failed is still empty.
    std::exception_ptr failed;
    try {
        waiting_ = archive::pendingRows(filter);
        pendingTotal_ = int(waiting_.size());
    } catch (const db::DbError &) {
        failed = std::current_exception();
    }
    try {
        more_ = true;
        // insert is false because the model is inside the reset; the view learns of the new rows
        // from endResetModel().
        readPage(kPageRows, false);
    } catch (const db::DbError &) {
        // The server is away: what waits on this computer is still listed.
        more_ = false;
        // An empty page with last set places every waiting result, so only the outbox rows are
        // listed, numbered from 1; rowOf_ stays empty, as none of them has an archive key.
        for (const archive::Row &r : merge({}, true)) {
            rows_.push_back(r);
            rows_.back().Npp = int(rows_.size());
        }
        if (!failed)
            failed = std::current_exception();
    }
    endResetModel();
    if (failed)
        std::rethrow_exception(failed);
}

bool ArxivModel::readPage(int limit, bool insert)
{
    const QVector<archive::Row> page = archive::page(filter_, after_, limit);
    // A short page means the archive has no further rows: with limit 200, a page of 137 ends the
    // listing, while exactly 200 leaves more_ true, so the next read may come back empty.
    const bool last = page.size() < limit;
    const QVector<archive::Row> placed = merge(page, last);
    // after_ moves only when the page held rows; the stored date text and key are what page()
    // needs to continue after them.
    if (!page.isEmpty())
        after_ = archive::PageKey{page.back().dataText, page.back().id};
    more_ = !last;
    if (placed.isEmpty())
        return false;
    const int first = int(rows_.size());
    // Rows are appended at the end, so the announced range starts at the current count: with 200
    // listed and 150 placed, rows 200 to 349.
    if (insert)
        beginInsertRows({}, first, first + int(placed.size()) - 1);
    for (const archive::Row &r : placed) {
        // Waiting rows stay out of rowOf_ because their id is the outbox's key, which could equal
        // an archive key.
        if (!r.pending)
            rowOf_.insert(r.id, int(rows_.size()));
        rows_.push_back(r);
        // Npp is the position in the whole view, waiting rows included, not the place within the
        // page.
        rows_.back().Npp = int(rows_.size());
    }
    if (insert)
        endInsertRows();
    return true;
}

QVector<archive::Row> ArxivModel::merge(const QVector<archive::Row> &page, bool last)
{
    QVector<archive::Row> out;
    out.reserve(page.size() + (last ? waiting_.size() : 0));
    // w counts the waiting results placed; both lists are newest first, so one pass walks them
    // together like a merge of two sorted lists.
    qsizetype w = 0;
    for (const archive::Row &r : page) {
        // A waiting result of the same moment comes first: it is the newer write.
        while (w < waiting_.size() && waiting_.at(w).dataText >= r.dataText)
            out.push_back(waiting_.at(w++));
        out.push_back(r);
    }
    // Waiting results older than every archived row wait until the archive is exhausted, since a
    // later page might still hold rows newer than them.
    if (last)
        while (w < waiting_.size())
            out.push_back(waiting_.at(w++));
    // Placed results leave waiting_, so each is listed once across pages and its front is always
    // the newest not yet placed.
    waiting_.remove(0, w);
    return out;
}

void ArxivModel::fetchTo(int rows)
{
    // canFetchMore() turns false after a short page or a failed read, so the loop ends even when
    // the listing holds fewer than `rows` rows.
    while (rowCount() < rows && canFetchMore()) {
        // One read for the whole distance, not one page after another.
        try {
            // Asking for 950 rows with 200 listed reads 750 in one page; asking for 210 still
            // reads a full 200.
            readPage(std::max(kPageRows, rows - rowCount()), true);
        } catch (const db::DbError &e) {
            // Clearing more_ ends the loop and stops the view asking again; the error leaves as a
            // signal rather than an exception.
            more_ = false;
            emit readFailed(QString::fromStdString(e.what()));
        }
    }
}

bool ArxivModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && more_;
}

void ArxivModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !more_)
        return;
    try {
        // Called by the view while it scrolls, so a failure is turned into readFailed rather than
        // thrown into Qt's event handling.
        readPage(kPageRows, true);
    } catch (const db::DbError &e) {
        more_ = false;
        emit readFailed(QString::fromStdString(e.what()));
    }
}

qint64 ArxivModel::idAt(int row) const
{
    // Waiting rows give 0, so an outbox key is never passed on as an archive key.
    if (row < 0 || row >= rows_.size() || rows_.at(row).pending)
        return 0;
    return rows_.at(row).id;
}

bool ArxivModel::pendingAt(int row) const
{
    return row >= 0 && row < rows_.size() && rows_.at(row).pending;
}

int ArxivModel::rowOfId(qint64 id) const
{
    // Only rows read so far are indexed: a row further down the listing gives -1 until fetchTo()
    // reaches it.
    return rowOf_.value(id, -1);
}

int ArxivModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int ArxivModel::columnCount(const QModelIndex &parent) const
{
    // The installation's column follows the grid's eight when the archive is
    // shared; the verdict on the method's conditions comes last.
    return parent.isValid() ? 0 : int(archive::gridTitles().size()) + 1;
}

QVariant ArxivModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const archive::Row &r = rows_.at(index.row());
    const int c = index.column();
    switch (role) {
    case Qt::TextAlignmentRole:
        // The position and both percentages are right-aligned; every other column is left-aligned.
        return (c == archive::colId || c == archive::colVlaznost || c == archive::colDW)
                   ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                   : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        // Only waiting rows are tinted: amber while they wait, red once the server refused them.
        if (!r.pending)
            return {};
        return r.refused.isEmpty() ? QVariant(pendingTint()) : QVariant(refusedTint());
    case Qt::ToolTipRole:
        // The verdict column's tip gives the reasons; elsewhere a waiting row shows its sending
        // state.
        if (c == columnCount() - 1 && !r.prichina.isEmpty())
            return plainbox::toolTip(r.prichina);
        return r.pending ? QVariant(tipOf(r)) : QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (c) {
    case archive::colId:
        // Column 0 is the view position, so numbering runs on across archived and waiting rows.
        return index.row() + 1;
    case archive::colData:
        return archive::reportDateTime(r.Data);
    case archive::colNp:
        return r.Np;
    case archive::colOpName:
        return r.Op_name;
    case archive::colPrName:
        return r.Pr_name;
    case archive::colVlaznost:
        return archive::percentText(r.Vlaznost);
    case archive::colDW:
        return archive::percentText(r.dW);
    case archive::colNameGost:
        return r.nameGost;
    default:
        break;
    }
    // The verdict column is found from the end, because it shifts right when the installation
    // column is present.
    if (c == columnCount() - 1)
        return testrecord::stateText(r.usloviya);
    // colNameGost + 1 is the installation column only when the grid titles include it; otherwise
    // that index is the last column, already handled above.
    if (c == archive::colNameGost + 1)
        return r.Ustanovka;
    return {};
}

QString ArxivModel::conditionsTitle()
{
    return QStringLiteral("Условия");
}

QVariant ArxivModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Any other section is below gridTitles().size(), the same list columnCount() is built from,
    // so at() stays in range.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return section == columnCount() - 1 ? conditionsTitle() : archive::gridTitles().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
