#include "workflow/archive/arxivmodel.h"

#include "db/database.h"

#include "workflow/archive/archiveexport.h"
#include "workflow/archive/listreport.h"

#include <QSqlError>

ArxivModel::ArxivModel(QObject *parent) : QSqlQueryModel(parent) {}

void ArxivModel::requery(const archive::Filter &filter)
{
    filter_ = filter;
    setQuery(archive::listing(filter, false));
    if (lastError().isValid())
        throw db::DbError(lastError().text());
}

qint64 ArxivModel::idAt(int row) const
{
    return QSqlQueryModel::data(index(row, archive::colId)).toLongLong();
}

int ArxivModel::columnCount(const QModelIndex &parent) const
{
    // The installation's column follows the grid's eight when the archive is shared.
    return parent.isValid() ? 0 : int(archive::gridTitles().size());
}

QVariant ArxivModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int c = index.column();
    if (role == Qt::TextAlignmentRole)
        return (c == archive::colId || c == archive::colVlaznost || c == archive::colDW)
                   ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                   : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    if (c == archive::colId)
        return index.row() + 1;
    if (c == archive::colNameGost + 1)
        return QSqlQueryModel::data(createIndex(index.row(), archive::colUstanovka), role);
    const QVariant v = QSqlQueryModel::data(index, role);
    switch (c) {
    case archive::colData:
        return archive::reportDateTime(archive::dataFromText(v.toString()));
    case archive::colVlaznost:
    case archive::colDW:
        return v.isNull() ? QString() : archive::percentText(v.toDouble());
    default:
        return v;
    }
}

QVariant ArxivModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return archive::gridTitles().at(section);
    return QSqlQueryModel::headerData(section, orientation, role);
}
