#pragma once
// Statistics of archived results for quality control: per product and method
// the number of results, the mean, sample standard deviation, minimum and
// maximum of the moisture W, the mean difference of the parallels dW and how
// many results reached the repeatability limit (dW >= 0.2 %). Also the
// points of the two control charts (W and dW over time) with the mean and
// the mean +-2s and +-3s of the points shown. No widgets: the archive form,
// ulma-db and the workbook use the same numbers.
#include "workflow/archive/archivestore.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

namespace archive::stats {

// The difference of the parallels at which the program warns (per cent).
constexpr double kDiffLimit = 0.2;

// One archived result as the statistics need it.
struct Sample {
    qint64 id = 0;
    qint64 msecs = 0; // Data as milliseconds since the epoch (local time)
    double w = 0, dw = 0;
    QString product, method, installation;
};

// Which results: a date range (as the archive form's filter; of its record
// conditions only withoutBroken counts here) and, when not empty, one
// product, one method and one installation (shared archive).
struct Selection {
    Filter range;
    QString product, method, installation;
};

struct Group {
    QString product, method;
    int count = 0;
    double mean = 0, sd = 0, min = 0, max = 0; // of W; sd is 0 for one result and shown empty then
    double meanDw = 0;
    int overLimit = 0; // results with dW >= kDiffLimit
};

// Summary of a set of values: mean and sample standard deviation.
struct Spread {
    int count = 0;
    double mean = 0, sd = 0;
};

// What the charts' axes are fitted to: the first and the last moment, the
// least and the greatest W and dW of the results (all 0 without results).
struct Bounds {
    qint64 first = 0, last = 0; // msecs as Sample::msecs
    double wMin = 0, wMax = 0, dwMin = 0, dwMax = 0;
};

// Everything the statistics window shows but the points.
struct Summary {
    QVector<Group> groups; // the table
    Spread spread;         // of W over every result, the W chart's lines
    Bounds bounds;
};

struct Choices {
    QStringList products, methods, installations; // sorted, distinct
};

// Every result of the date range, oldest first (ties by id); the product,
// method and installation choices are applied by select(). Throws db::DbError.
QVector<Sample> read(const Filter &range);

// The results that match the product / method / installation of `s`
// (an empty field matches every result).
QVector<Sample> select(const QVector<Sample> &all, const Selection &s);

// The names present among the samples, for the choice lists.
Choices choices(const QVector<Sample> &all);

// The table: one group per product and method, ordered by product then method.
QVector<Group> table(const QVector<Sample> &samples);

// The table of the local file's archived results gathered while they are
// listed newest first (the export reads them once for both sheets): the
// same groups as table(read(range)) of those rows, which adds them oldest
// first, so each result is kept (24 bytes) until table() adds them in that
// order. Codes and values as read() takes them from the file.
class ListedTable {
public:
    // Reads the product and method names. Throws db::DbError.
    explicit ListedTable(QSqlDatabase &c);
    ~ListedTable();
    ListedTable(const ListedTable &) = delete;
    ListedTable &operator=(const ListedTable &) = delete;
    void add(qint64 productCode, qint64 methodCode, double w, double dw);
    QVector<Group> table();

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

// Mean and sample standard deviation of W over the samples (the W chart's lines).
Spread spreadOfW(const QVector<Sample> &samples);

// The axes' bounds of the samples.
Bounds bounds(const QVector<Sample> &samples);

// The table, the spread and the bounds of the samples, computed here.
Summary summary(const QVector<Sample> &samples);

// read() then select(). Throws db::DbError.
QVector<Sample> load(const Selection &s);

// The table as tab-separated text: a header line, then one line per group;
// numbers with a decimal point, W figures to four decimals.
QString tableText(const QVector<Group> &groups);
// The points of a chart as a plot of that many pixels shows them: the first
// point of each pixel of the value rectangle, in their order. A point drawn
// twice on one pixel looks the same as once; a few points are kept as given.
QList<QPointF> onePerPixel(const QList<QPointF> &all, const QRectF &values, const QSize &pixels);

QStringList tableTitles();

// The shared archive's statistics, computed by the server: only the answers
// travel, not the rows of the range. Each server function throws db::DbError.
//
// The results of a range cut by product, method and installation (by their
// codes, so a part is one hash group on the server): their count, the mean,
// the sum of squared deviations and the bounds of W, the sum and the bounds
// of dW, how many reached the limit, the first and the last moment. The
// choices, the table, the spread and the axes of any selection of the range
// follow from these parts without asking the server again.
struct Part {
    qint64 productCode = 0, methodCode = 0;
    bool methodNull = false;
    QString product, method, installation; // as read() names them
    int count = 0, overLimit = 0;
    double mean = 0, m2 = 0, min = 0, max = 0, sumDw = 0, dwMin = 0, dwMax = 0;
    qint64 first = 0, last = 0; // msecs as Sample::msecs
};
QVector<Part> serverParts(const Filter &range);
Choices choices(const QVector<Part> &parts);
// The table (ordered by product then method, in Russian order), the spread
// of W and the bounds of the parts the selection takes.
Summary summary(const QVector<Part> &parts, const Selection &s);
// serverParts() then choices() or summary().
Choices serverChoices(const Filter &range);
Summary serverSummary(const Selection &s);

// A plot as onePerPixel() thins its points: the value rectangle and the
// cells it is cut into; thin false keeps every point.
struct Plot {
    QRectF values;
    QSize cells;
    bool thin = true;
};
// Points of the selection's charts thinned by the server the way
// onePerPixel() thins them: the first result (by time, then key) of each
// cell of the plot, each list in time order. Their samples name the
// product only.
struct ChartPoints {
    QVector<Sample> w;            // the W chart
    QVector<Sample> dw, over;     // the dW chart: under the limit, at or over it
    QVector<Sample> results;      // every result behind a point, once, in time order
};
// `w` is the W chart's plot; `dw` the dW chart's, with `over` telling
// whether the points at or over the limit are thinned too.
// `parts` are the range's (serverParts), which name the codes the selection takes.
ChartPoints serverPoints(const QVector<Part> &parts, const Selection &s, const Plot &w, const Plot &dw, bool thinOver);
ChartPoints serverPoints(const Selection &s, const Plot &w, const Plot &dw, bool thinOver);

} // namespace archive::stats
