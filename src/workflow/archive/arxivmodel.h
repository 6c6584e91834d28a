#pragma once
// The archive grid's model: the listing statement run once per filter, rows
// fetched from SQLite as the view scrolls (QSqlQueryModel's fetchMore), so a
// large archive opens at once. Column 0 shows the position in the view (Npp);
// the row's key stays readable through idAt().
#include "workflow/archive/archivestore.h"

#include <QSqlQueryModel>

class ArxivModel : public QSqlQueryModel {
    Q_OBJECT
public:
    explicit ArxivModel(QObject *parent = nullptr);

    // Runs the listing of the filter. Throws db::DbError.
    void requery(const archive::Filter &filter);
    const archive::Filter &filter() const { return filter_; }

    qint64 idAt(int row) const;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    archive::Filter filter_;
};
