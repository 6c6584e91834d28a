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

// Which results: a date range (as the archive form's filter) and, when not
// empty, one product, one method and one installation (shared archive).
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

// Mean and sample standard deviation of W over the samples (the W chart's lines).
Spread spreadOfW(const QVector<Sample> &samples);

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

} // namespace archive::stats
