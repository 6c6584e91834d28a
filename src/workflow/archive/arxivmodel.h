#pragma once
// The archive grid's model: the listing read a page at a time as the view
// scrolls (canFetchMore / fetchMore), each page by the key of the last row
// shown, so that a large archive, on a server too, opens with one short
// read. When the archive is shared, the results of this computer still
// waiting in the outbox are listed among them in the same order, tinted,
// with the tip "не отправлен на сервер". Column 0 shows the position in the
// view (Npp); the row's key stays readable through idAt().
#include "workflow/archive/archivestore.h"

#include <QAbstractTableModel>
#include <QHash>

class ArxivModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows read from the archive at a time: a few screens of the grid.
    static constexpr int kPageRows = 200;
    // The tint and the tip of a result not yet on the server.
    static const QColor &pendingTint();
    static QString pendingTip();
    // A row the server refused for good.
    static const QColor &refusedTint();
    // The tool tip of a waiting row: plain, with the server's reason.
    static QString tipOf(const archive::Row &r);

    explicit ArxivModel(QObject *parent = nullptr);

    // Lists the filter again from its first page. When the archive cannot
    // be read, the waiting results are listed all the same and db::DbError
    // is thrown afterwards.
    void requery(const archive::Filter &filter);
    const archive::Filter &filter() const { return filter_; }

    // The archive's key of a row; 0 for a result waiting in the outbox.
    qint64 idAt(int row) const;
    bool pendingAt(int row) const;
    const archive::Row &rowAt(int row) const { return rows_.at(row); }
    // The row of the view showing the archive's key `id` among the rows read
    // so far; -1 when none.
    int rowOfId(qint64 id) const;
    // Results of this computer listed as waiting (all of the filter's).
    int pendingCount() const { return pendingTotal_; }
    // Reads pages until at least `rows` rows are listed or the listing ends.
    void fetchTo(int rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // The title of the last column: the verdict of the test's record.
    static QString conditionsTitle();
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

signals:
    // Reading a further page failed (the view asked for it while scrolling):
    // the listing stops there.
    void readFailed(const QString &error);

private:
    // Places the page after the rows listed, each waiting result before the
    // first archived row it is not older than; the rest of them once the
    // archive has no further rows.
    QVector<archive::Row> merge(const QVector<archive::Row> &page, bool last);
    // Reads the next `limit` rows of the archive and lists them with the
    // waiting results due before them; `insert` tells the view. Throws db::DbError.
    bool readPage(int limit, bool insert);

    archive::Filter filter_;
    QVector<archive::Row> rows_;
    QVector<archive::Row> waiting_;  // waiting results not yet placed, newest first
    QHash<qint64, int> rowOf_;       // archive key -> row
    std::optional<archive::PageKey> after_;
    bool more_ = false;
    int pendingTotal_ = 0;
    bool shared_ = false;
};
