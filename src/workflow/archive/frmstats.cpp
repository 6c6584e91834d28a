/*
 * Builds the statistics window of the moisture archive: setRange reads a date range, fillChoices
 * fills the product, method and installation boxes, and refresh turns the current choices into a
 * table of groups and two charts, W over time with mean and ±2s/±3s lines and ∆W against
 * archive::stats::kDiffLimit. On a local archive every sample of the range is kept in all_ and
 * filtered and thinned here; on a shared one (server_) only per-part data is held and the server
 * sends already thinned points and their results. Points are thinned to about one per 2 by 2
 * pixels of each plot, and again when a plot's size changes or a hidden window is shown. Hover and
 * click find the nearest drawn sample in shown_, and printing or PDF paint a landscape A4 report
 * of the table and pictures of both charts.
 */
#include "workflow/archive/frmstats.h"
#include "workflow/archive/previewfit.h"

#include "db/database.h"
#include "sharedarchive/server.h"
#include "workflow/dialogs.h"
#include "workflow/archive/listreport.h"
#include "workflow/processing/weighttyping.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <vector>

using archive::stats::Sample;

namespace {

// Always the first item of each choice box: index 0 means no filter, which refresh reads as an
// empty text, while the printed report shows this text.
const QString kAll = QStringLiteral("Все");
// Used both to widen the plot area for picking and as the largest distance to a point, so a result
// is picked within an 8-pixel radius (compared as 64 squared).
constexpr int kPickPixels = 8; // how near the pointer must be to a point

// Formats with the weight locale, so table, report and axes share one decimal sign; 12.3456 with 4
// decimals reads 12,3456 where that locale uses a comma.
QString number(double v, int decimals)
{
    return weighttyping::weightLocale().toString(v, 'f', decimals);
}

// One result has no spread: a dash, not a 0 that reads like a real one.
QString sdText(const archive::stats::Group &g)
{
    // A group of count 1 shows a dash; any larger count shows sd with 4 decimals.
    return g.count > 1 ? number(g.sd, 4) : QStringLiteral("—");
}

// A round dot drawn by the series itself for every point: far cheaper than a
// graphics item per point on a large archive.
QImage dot(const QColor &colour, int size)
{
    // Premultiplied ARGB filled transparent, so the corners outside the circle leave the plot
    // showing through.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The circle is inset by half a pixel and drawn size - 1 wide, so its antialiased edge stays
    // inside the image: for size 5 it spans 0.5 to 4.5.
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    return img;
}

// Points without a line between them. A line series draws its light markers
// itself; a scatter series would make a graphics item per point, which on a
// large archive takes seconds to build and to tear down.
QLineSeries *points(const QString &name, const QColor &colour, int size)
{
    auto *s = new QLineSeries;
    s->setName(name);
    s->setColor(colour);
    // No pen means no line joins the points; only the light markers are drawn.
    s->setPen(QPen(Qt::NoPen));
    s->setMarkerSize(size);
    s->setLightMarker(dot(colour, size));
    s->setPointsVisible(true);
    // attach reads this property to colour the legend square; series from line() lack it.
    s->setProperty("dotColour", colour); // for its legend square
    return s;
}

QLineSeries *line(const QString &name, const QColor &colour, Qt::PenStyle style)
{
    // Used for the horizontal reference lines, each given two points by setLine.
    auto *s = new QLineSeries;
    s->setName(name);
    QPen pen(colour, 1.5, style);
    s->setPen(pen);
    return s;
}

QChartView *chartView(QChart *chart, QWidget *parent)
{
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *v = new QChartView(chart, parent);
    // The chart itself is drawn without antialiasing; the dots stay smooth because their image
    // from dot() is antialiased.
    v->setRenderHint(QPainter::Antialiasing, false);
    v->setMinimumHeight(220);
    // Tracking lets MouseMove reach eventFilter with no button held, which hover needs.
    v->viewport()->setMouseTracking(true);
    return v;
}

void attach(QChart *chart, QAbstractSeries *s, QAbstractAxis *x, QAbstractAxis *y)
{
    // The series is added before its axes are attached and before its legend markers are read,
    // since the markers exist only once the chart holds it.
    chart->addSeries(s);
    s->attachAxis(x);
    s->attachAxis(y);
    // A series of points has no pen: its legend square takes the points'
    // colour instead of the pen's black.
    if (const QVariant colour = s->property("dotColour"); colour.isValid())
        for (QLegendMarker *m : chart->legend()->markers(s)) {
            m->setBrush(colour.value<QColor>());
            m->setPen(QPen(colour.value<QColor>()));
        }
}

// Used for the lower ±2s and ±3s lines, which have empty names: each pair then has one legend
// entry.
void hideLegendOf(QChart *chart, QAbstractSeries *s)
{
    for (QLegendMarker *m : chart->legend()->markers(s))
        m->setVisible(false);
}

void setLine(QLineSeries *s, qreal x0, qreal x1, qreal y)
{
    // A flat line at y from x0 to x1.
    s->replace(QList<QPointF>{{x0, y}, {x1, y}});
}

} // namespace

// Qt::Window makes the dialog a top-level window with its own title bar.
TfrmStats::TfrmStats(QWidget *parent) : QDialog(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Статистика"));
    resize(1000, 760);

    auto *choices = new QHBoxLayout;
    lblRange = new QLabel(this);
    choices->addWidget(lblRange);
    choices->addSpacing(12);
    choices->addWidget(new QLabel(QStringLiteral("Продукт"), this));
    cmbProduct = new QComboBox(this);
    choices->addWidget(cmbProduct, 1);
    choices->addWidget(new QLabel(QStringLiteral("Метод"), this));
    cmbMethod = new QComboBox(this);
    choices->addWidget(cmbMethod, 1);
    lblInstallation = new QLabel(QStringLiteral("Установка"), this);
    choices->addWidget(lblInstallation);
    cmbInstallation = new QComboBox(this);
    choices->addWidget(cmbInstallation, 1);
    for (QComboBox *c : {cmbProduct, cmbMethod, cmbInstallation}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(12);
        // fillChoices clears and refills the boxes, which emits this signal; filling_ keeps
        // refresh from running once per box during that.
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!filling_) {
                serverFailed_ = false; // the operator's new choice asks again
                refresh();
            }
        });
    }

    // Results whose test broke the method's conditions distort the spread
    // of the others: they can be left out (read again without them).
    chkWithoutBroken = new QCheckBox(QStringLiteral("Без результатов с нарушенными условиями"), this);
    choices->addWidget(chkWithoutBroken);
    // setRange takes the new box state into range_.withoutBroken and reads the archive again; the
    // local copy keeps the argument apart from the member it overwrites.
    connect(chkWithoutBroken, &QCheckBox::toggled, this, [this] {
        const archive::Filter range = range_;
        setRange(range);
    });

    // The column count comes from tableTitles; showTable and paintReport write nine cells per row
    // in the same order.
    table = new QTableWidget(0, archive::stats::tableTitles().size(), this);
    table->setHorizontalHeaderLabels(archive::stats::tableTitles());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);

    // W over time with its mean and control lines.
    auto *wChart = new QChart;
    wChart->setTitle(QStringLiteral("Влажность W, %"));
    // The date-time axis works in milliseconds since the epoch, which is why samples' msecs serve
    // directly as x values.
    auto *wx = new QDateTimeAxis;
    wx->setFormat(QStringLiteral("dd.MM.yy"));
    auto *wy = new QValueAxis;
    wChart->addAxis(wx, Qt::AlignBottom);
    wChart->addAxis(wy, Qt::AlignLeft);
    wPoints = points(QStringLiteral("W"), QColor(31, 90, 180), 5);
    attach(wChart, wPoints, wx, wy);
    // The order mean, +2s, −2s, +3s, −3s matches the levels array in showCharts, index by index.
    const struct { const char *name; QColor colour; Qt::PenStyle style; } lines[5] = {
        {"Среднее", QColor(0, 128, 0), Qt::SolidLine},
        {"±2s", QColor(230, 140, 0), Qt::DashLine},
        {"", QColor(230, 140, 0), Qt::DashLine},
        {"±3s", QColor(200, 0, 0), Qt::DashLine},
        {"", QColor(200, 0, 0), Qt::DashLine},
    };
    for (int i = 0; i < 5; ++i) {
        wLines[i] = line(QString::fromUtf8(lines[i].name), lines[i].colour, lines[i].style);
        attach(wChart, wLines[i], wx, wy);
    }
    hideLegendOf(wChart, wLines[2]);
    hideLegendOf(wChart, wLines[4]);
    wView = chartView(wChart, this);

    // The difference of the parallels against the repeatability limit.
    auto *dwChart = new QChart;
    dwChart->setTitle(QStringLiteral("Контрольная карта ∆W, %"));
    auto *dx = new QDateTimeAxis;
    dx->setFormat(QStringLiteral("dd.MM.yy"));
    auto *dy = new QValueAxis;
    dwChart->addAxis(dx, Qt::AlignBottom);
    dwChart->addAxis(dy, Qt::AlignLeft);
    dwPoints = points(QStringLiteral("∆W"), QColor(31, 90, 180), 5);
    // Results at or over the limit go to this series in larger red dots instead of dwPoints.
    dwOver = points(QStringLiteral("∆W ≥ 0,2 %"), QColor(220, 0, 0), 9);
    dwLimit = line(QStringLiteral("Предел 0,2 %"), QColor(220, 0, 0), Qt::SolidLine);
    attach(dwChart, dwPoints, dx, dy);
    attach(dwChart, dwOver, dx, dy);
    attach(dwChart, dwLimit, dx, dy);
    dwView = chartView(dwChart, this);
    // Axis numbers with the decimal sign of the table beside them.
    for (QChart *c : {wChart, dwChart}) {
        c->setLocale(weighttyping::weightLocale());
        // Without this the axis labels would use the C locale's point while the table uses the
        // weight locale's sign.
        c->setLocalizeNumbers(true);
    }
    for (QChartView *v : {wView, dwView}) {
        // The viewports, not the views, get the mouse events; eventFilter turns them into hover
        // and click.
        v->viewport()->installEventFilter(this);
        // The points are thinned to the plot's pixels: again when it has
        // another size (the first layout, the window resized).
        connect(v->chart(), &QChart::plotAreaChanged, this, [this, v](const QRectF &area) {
            // thinnedFor_ holds the plot size each chart was last thinned for: index 0 for W, 1
            // for ∆W.
            const QSize was = thinnedFor_[v == wView ? 0 : 1];
            const QSize now = area.size().toSize();
            // A change of more than 8 pixels in either side redoes the points: a plot going from
            // 600 to 605 wide keeps them, to 620 redoes them; an empty result set never does.
            if (spread_.count > 0 && (std::abs(now.width() - was.width()) > 8 || std::abs(now.height() - was.height()) > 8)) {
                // The server's thinning is a statement: the two charts'
                // changes of one layout ask it once.
                if (server_)
                    pointsTimer_->start();
                else
                    showCharts();
            }
        });
    }
    // Created after the connections above only run once a layout happens, which is after the
    // constructor.
    pointsTimer_ = new QTimer(this);
    pointsTimer_->setSingleShot(true);
    pointsTimer_->setInterval(0);
    connect(pointsTimer_, &QTimer::timeout, this, [this] { showCharts(); });

    lblPoint = new QLabel(this);
    // Plain text so product or operator names are never read as markup.
    lblPoint->setTextFormat(Qt::PlainText); // names as typed, never markup
    lblPoint->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table);
    split->addWidget(wView);
    split->addWidget(dwView);
    // The table gets a fifth of the height, each chart two fifths.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 2);

    auto *bottom = new QHBoxLayout;
    btnPrint = new QPushButton(QStringLiteral("Печать"), this);
    btnPdf = new QPushButton(QStringLiteral("Сохранить PDF"), this);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    bottom->addWidget(btnPrint);
    bottom->addWidget(btnPdf);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    connect(btnPrint, &QPushButton::clicked, this, [this] { printClick(); });
    connect(btnPdf, &QPushButton::clicked, this, [this] { pdfClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(choices);
    lay->addWidget(split, 1);
    lay->addWidget(lblPoint);
    lay->addLayout(bottom);

    // Defaults of the callbacks used for the file choice, running the preview and messages;
    // pdfClick, printClick and the error paths call these, not the dialogs directly.
    choosePdfPath = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить PDF"), suggested,
                                            QStringLiteral("Документ PDF (*.pdf)"));
    };
    runPreview = [](QPrintPreviewDialog &d) { d.exec(); };
    report = [this](const QString &text) { wfdialogs::inform(this, text); };
}

TfrmStats::~TfrmStats() = default;

void TfrmStats::setRange(const archive::Filter &range)
{
    range_ = range;
    // The checkbox, not the caller's filter, decides withoutBroken.
    range_.withoutBroken = chkWithoutBroken->isChecked();
    lblRange->setText(range.on ? QStringLiteral("%1 – %2").arg(range.from.toString(QStringLiteral("dd.MM.yyyy")),
                                                                 range.to.toString(QStringLiteral("dd.MM.yyyy")))
                               : QStringLiteral("Все даты"));
    // Asked on every setRange, so a change between shared and local archive is picked up at the
    // next range.
    server_ = db::archiveShared();
    serverFailed_ = false;
    archive::stats::Choices choices;
    // Cleared before reading, so a failed read leaves no parts of an earlier range.
    parts_.clear();
    try {
        // A shared archive yields parts for summaries and choices, with no samples kept here; a
        // local one reads every sample of the range into all_.
        if (server_) {
            all_.clear();
            parts_ = archive::stats::serverParts(range_);
            choices = archive::stats::choices(parts_);
        } else {
            all_ = archive::stats::read(range_);
            choices = archive::stats::choices(all_);
        }
    } catch (const db::DbError &e) {
        all_.clear();
        serverFailed_ = server_;
        report(QStringLiteral("Не удалось прочитать архив: %1").arg(QString::fromStdString(e.what())));
    }
    fillChoices(choices);
    refresh();
}

void TfrmStats::fillChoices(const archive::stats::Choices &c)
{
    filling_ = true;
    const auto fill = [](QComboBox *box, const QStringList &items) {
        // An empty text for index 0, so "Все" is never looked up among the new items.
        const QString was = box->currentIndex() > 0 ? box->currentText() : QString();
        box->clear();
        box->addItem(kAll);
        box->addItems(items);
        // The choice stays when the new range still has it.
        const int at = was.isEmpty() ? 0 : items.indexOf(was) + 1;
        box->setCurrentIndex(std::max(at, 0));
    };
    fill(cmbProduct, c.products);
    fill(cmbMethod, c.methods);
    fill(cmbInstallation, c.installations);
    // The installation choice shows only on a shared archive.
    const bool shared = db::archiveShared();
    lblInstallation->setVisible(shared);
    cmbInstallation->setVisible(shared);
    // Cleared only after all three boxes are filled, so their signals stay ignored throughout.
    filling_ = false;
}

void TfrmStats::refresh()
{
    archive::stats::Selection sel;
    sel.range = range_;
    // Index 0 gives an empty text, which the selection treats as no filter on that field.
    const auto choice = [](QComboBox *box) { return box->currentIndex() > 0 ? box->currentText() : QString(); };
    sel.product = choice(cmbProduct);
    sel.method = choice(cmbMethod);
    sel.installation = choice(cmbInstallation);
    // Kept for showCharts, which passes it to the server for the points.
    selection_ = sel;
    archive::stats::Summary sum;
    // Shared: summary from the parts, and shown_ is filled by showCharts from the server's
    // results. Local: the selection is filtered here and summarised.
    if (server_) {
        shown_.clear(); // the points come with showCharts()
        sum = archive::stats::summary(parts_, sel);
    } else {
        shown_ = archive::stats::select(all_, sel);
        sum = archive::stats::summary(shown_);
    }
    groups_ = sum.groups;
    spread_ = sum.spread;
    bounds_ = sum.bounds;
    showTable();
    showCharts();
    // The old text may describe a sample that is no longer shown.
    lblPoint->clear();
}

void TfrmStats::showTable()
{
    // setRowCount drops or adds rows; setItem then replaces each cell's earlier item.
    table->setRowCount(int(groups_.size()));
    for (int r = 0; r < groups_.size(); ++r) {
        const auto &g = groups_[r];
        const QStringList cells{g.product,          g.method,           QString::number(g.count),
                                number(g.mean, 4),  sdText(g),          number(g.min, 4),
                                number(g.max, 4),   number(g.meanDw, 4), QString::number(g.overLimit)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Columns from index 2 on hold numbers and align right.
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    }
}

void TfrmStats::showCharts(bool evenHidden)
{
    const bool empty = spread_.count == 0;
    // With no results the W axis spans 0 to 1.
    const double wMin = empty ? 0 : bounds_.wMin, wMax = empty ? 1 : bounds_.wMax;
    const double dwMax = std::max(0.0, bounds_.dwMax);

    // Time axis over the results; one moment gets an hour either side.
    qint64 t0 = empty ? QDateTime::currentMSecsSinceEpoch() : bounds_.first;
    qint64 t1 = empty ? t0 : bounds_.last;
    if (t1 - t0 < 60 * 1000) {
        t0 -= 3600 * 1000;
        t1 += 3600 * 1000;
    }
    // A margin either side, so the first and the last point stand clear of
    // the plot's border.
    const qint64 margin = (t1 - t0) / 30;
    t0 -= margin;
    t1 += margin;
    // Days within a few days of each other would all read alike as dates.
    const QString timeFormat = t1 - t0 < 4LL * 24 * 3600 * 1000 ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("dd.MM.yy");
    // Control lines belong to one product by one method: over several, a
    // mean and limits of them all together would mean nothing.
    const bool oneGroup = groups_.size() == 1;
    const double m = spread_.mean, s = spread_.sd;
    // mean and ±2s/±3s, in the order of wLines.
    const double levels[5] = {m, m + 2 * s, m - 2 * s, m + 3 * s, m - 3 * s};
    for (int i = 0; i < 5; ++i) {
        setLine(wLines[i], qreal(t0), qreal(t1), levels[i]);
        // The mean shows for one group; the spread lines need at least two results too, since one
        // result has no sd.
        wLines[i]->setVisible(oneGroup && (i == 0 || spread_.count > 1));
    }
    setLine(dwLimit, qreal(t0), qreal(t1), archive::stats::kDiffLimit);

    // The value ranges of the axes, with a margin.
    const auto padded = [&](double lo, double hi) {
        // 5 % of the span, at least 0.05: W from 10 to 14 gets 9.8 to 14.2, one value 12 gets
        // 11.95 to 12.05.
        const double pad = std::max((hi - lo) * 0.05, 0.05);
        // The rectangle's top holds the lower value and its bottom the higher, as setRanges reads
        // them.
        return QRectF(QPointF(qreal(t0), lo - pad), QPointF(qreal(t1), hi + pad));
    };
    // With spread lines shown, the W range widens to keep the ±3s lines in view.
    const QRectF wRange = oneGroup && spread_.count > 1 ? padded(std::min(wMin, m - 3 * s), std::max(wMax, m + 3 * s))
                                            : padded(wMin, wMax);
    // ∆W runs from 0 to at least 1.25 times the limit, so the limit line stays below the top.
    const QRectF dwRange = padded(0, std::max(dwMax, archive::stats::kDiffLimit * 1.25));
    const auto setRanges = [&](QChart *chart, const QRectF &r) {
        const QList<QAbstractAxis *> axes = chart->axes();
        for (QAbstractAxis *a : axes) {
            if (auto *d = qobject_cast<QDateTimeAxis *>(a)) {
                d->setRange(QDateTime::fromMSecsSinceEpoch(t0), QDateTime::fromMSecsSinceEpoch(t1));
                d->setFormat(timeFormat);
            } else if (auto *v = qobject_cast<QValueAxis *>(a)) {
                v->setRange(r.top(), r.bottom());
                v->applyNiceNumbers(); // ticks on round values (0,05; 0,10; ...)
            }
        }
    };
    setRanges(wView->chart(), wRange);
    setRanges(dwView->chart(), dwRange);

    // The points as the plot's pixels show them. On the local file the hover
    // and the click still look at every result; on a shared archive the
    // server sends the thinned points only and they look at those (a drawn
    // dot covers its cell's results).
    const auto pixelsOf = [](QChartView *v) {
        const QSize plot = v->chart()->plotArea().size().toSize();
        // A plot under 50 pixels either way has no real layout yet (hidden window), so 1000 by 400
        // is assumed.
        return plot.width() >= 50 && plot.height() >= 50 ? plot : QSize(1000, 400);
    };
    thinnedFor_[0] = pixelsOf(wView);
    thinnedFor_[1] = pixelsOf(dwView);
    // A dot is 5 pixels wide: one in every 2 by 2 pixels still covers every
    // place a result lies, with a quarter of the dots to lay out and draw.
    const auto cells = [](QSize plot) { return QSize(std::max(1, plot.width() / 2), std::max(1, plot.height() / 2)); };
    const QSize wCells = cells(thinnedFor_[0]), dwCells = cells(thinnedFor_[1]);
    QList<QPointF> w, dw, over;
    const auto wOf = [](const Sample &s) { return QPointF(qreal(s.msecs), s.w); };
    const auto dwOf = [](const Sample &s) { return QPointF(qreal(s.msecs), s.dw); };
    if (server_) {
        archive::stats::ChartPoints p;
        // A hidden window has no plots yet: the server is asked when it shows.
        pointsPending_ = !isVisible() && !evenHidden;
        // This call does the work any pending timer would do.
        pointsTimer_->stop();
        if (!empty && !pointsPending_ && !serverFailed_) {
            // onePerPixel() keeps a series of a few points whole: the counts
            // say which series the server thins.
            int overCount = 0;
            // The sum of the groups' counts of results at or over the limit.
            for (const auto &g : groups_)
                overCount += g.overLimit;
            // The server thins a series only beyond twice the cell columns: with 400 columns,
            // above 800 results.
            const auto thin = [](int count, QSize c) { return count > 2 * c.width(); };
            try {
                // W gets every result; ∆W below the limit gets the total less overCount; the
                // over-limit dots are counted apart.
                p = archive::stats::serverPoints(parts_, selection_, {wRange, wCells, thin(spread_.count, wCells)},
                                                 {dwRange, dwCells, thin(spread_.count - overCount, dwCells)},
                                                 thin(overCount, dwCells));
            } catch (const db::DbError &e) {
                // Later resizes and shows skip the server until a new choice resets this; p stays
                // empty, so the charts clear.
                serverFailed_ = true;
                report(QStringLiteral("Не удалось прочитать точки графиков: %1").arg(QString::fromStdString(e.what())));
            }
        }
        for (const Sample &s : p.w)
            w.append(wOf(s));
        for (const Sample &s : p.dw)
            dw.append(dwOf(s));
        for (const Sample &s : p.over)
            over.append(dwOf(s));
        // The results the server sends become shown_, the samples hover and click search.
        shown_ = std::move(p.results);
    } else {
        w.reserve(shown_.size());
        dw.reserve(shown_.size());
        for (const Sample &s : shown_) {
            w.append(wOf(s));
            (s.dw >= archive::stats::kDiffLimit ? over : dw).append(dwOf(s));
        }
        // Thinning after the split keeps red over-limit dots from being merged into blue ones.
        w = archive::stats::onePerPixel(w, wRange, wCells);
        dw = archive::stats::onePerPixel(dw, dwRange, dwCells);
        over = archive::stats::onePerPixel(over, dwRange, dwCells);
    }
    wPoints->replace(w);
    dwPoints->replace(dw);
    dwOver->replace(over);
}

const Sample *TfrmStats::sampleAt(QChartView *view, const QPoint &viewportPos) const
{
    QChart *chart = view->chart();
    // Viewport position to scene, then to chart coordinates, the space plotArea and mapToPosition
    // use.
    const QPointF at = chart->mapFromScene(view->mapToScene(viewportPos));
    if (!chart->plotArea().adjusted(-kPickPixels, -kPickPixels, kPickPixels, kPickPixels).contains(at))
        return nullptr;
    QAbstractSeries *series = view == wView ? static_cast<QAbstractSeries *>(wPoints) : dwPoints;
    const bool isW = view == wView;
    // The times 8 pixels left and right of the pointer bound the search.
    const qreal x0 = chart->mapToValue(at - QPointF(kPickPixels, 0), series).x();
    const qreal x1 = chart->mapToValue(at + QPointF(kPickPixels, 0), series).x();
    // lower_bound relies on shown_ being ordered by msecs ascending.
    auto it = std::lower_bound(shown_.cbegin(), shown_.cend(), x0,
                               [](const Sample &s, qreal x) { return qreal(s.msecs) < x; });
    const Sample *best = nullptr;
    // Starts at the radius, so nothing farther than 8 pixels is picked; <= lets a later sample at
    // the same distance win.
    qreal bestDist = kPickPixels * kPickPixels;
    for (; it != shown_.cend() && qreal(it->msecs) <= x1; ++it) {
        const QPointF p = chart->mapToPosition(QPointF(qreal(it->msecs), isW ? it->w : it->dw), series);
        const QPointF d = p - at;
        const qreal dist = d.x() * d.x() + d.y() * d.y();
        if (dist <= bestDist) {
            bestDist = dist;
            best = &*it;
        }
    }
    return best;
}

// Searches shown_ by id and gives the sample's place in the view's viewport coordinates; {-1, -1}
// when it is not shown.
QPoint TfrmStats::pointOf(QChartView *view, qint64 id) const
{
    for (const Sample &s : shown_)
        if (s.id == id) {
            QChart *chart = view->chart();
            QAbstractSeries *series = view == wView ? static_cast<QAbstractSeries *>(wPoints) : dwPoints;
            const QPointF p = chart->mapToPosition(QPointF(qreal(s.msecs), view == wView ? s.w : s.dw), series);
            return view->mapFromScene(chart->mapToScene(p));
        }
    return {-1, -1};
}

QString TfrmStats::pointText(const Sample &s) const
{
    std::optional<archive::Row> row;
    try {
        // A failed read is ignored and gives the shorter text.
        row = archive::rowById(s.id);
    } catch (const db::DbError &) {
    }
    const QString when = archive::reportDateTime(QDateTime::fromMSecsSinceEpoch(s.msecs));
    // Without the row only what the sample carries is shown.
    if (!row)
        return QStringLiteral("%1, %2: W = %3 %, ∆W = %4 %")
            .arg(when, s.product, archive::percentText(s.w), archive::percentText(s.dw));
    return QStringLiteral("%1, проба %2, %3, оператор %4: W = %5 %, ∆W = %6 %")
        .arg(when, row->Np, row->Pr_name, row->Op_name, archive::percentText(s.w), archive::percentText(s.dw));
}

void TfrmStats::hoverAt(QChartView *view, const QPoint &viewportPos)
{
    const Sample *s = sampleAt(view, viewportPos);
    if (!s) {
        // Off any point the tool tip hides while the label keeps the last text.
        QToolTip::hideText();
        return;
    }
    const QString text = pointText(*s);
    lblPoint->setText(text);
    // A tool tip guesses the format: the names go in escaped, as text.
    QToolTip::showText(view->viewport()->mapToGlobal(viewportPos),
                       QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped()), view->viewport());
}

void TfrmStats::clickAt(QChartView *view, const QPoint &viewportPos)
{
    if (const Sample *s = sampleAt(view, viewportPos)) {
        lblPoint->setText(pointText(*s));
        if (selectInArchive)
            selectInArchive(s->id);
    }
}

void TfrmStats::showEvent(QShowEvent *e)
{
    // After the base handler isVisible() holds, so showCharts asks the server now.
    QDialog::showEvent(e);
    if (pointsPending_)
        showCharts();
}

// Events pass on unconsumed whatever the hover or click did.
bool TfrmStats::eventFilter(QObject *watched, QEvent *e)
{
    for (QChartView *v : {wView, dwView}) {
        if (watched != v->viewport())
            continue;
        if (e->type() == QEvent::MouseMove)
            hoverAt(v, static_cast<QMouseEvent *>(e)->position().toPoint());
        else if (e->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
            clickAt(v, static_cast<QMouseEvent *>(e)->position().toPoint());
    }
    return QDialog::eventFilter(watched, e);
}

int TfrmStats::paintReport(QPagedPaintDevice &device)
{
    // Landscape A4 with 15 mm margins leaves 267 by 180 mm, the pageW and pageH below.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(15, 15, 15, 15),
                                     QPageLayout::Millimeter));
    // A window never shown has no points from the server yet; they are fetched for the report.
    if (pointsPending_ && server_)
        showCharts(true);
    QPainter p(&device);
    // Thrown as DbError, so callers report it with the archive's other failures.
    if (!p.isActive())
        throw db::DbError(QStringLiteral("Не удалось начать печать отчёта"));
    // Device pixels per millimetre.
    const double mm = device.logicalDpiY() / 25.4;
    const double pageW = (297 - 30) * mm, pageH = (210 - 30) * mm;
    int pages = 1;
    double y = 0;
    const auto newPage = [&] {
        device.newPage();
        ++pages;
        y = 0;
    };
    const auto font = [](double pt, bool bold) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(pt);
        f.setBold(bold);
        return f;
    };
    // One line in a box at the current y, elided on the right when it does not fit.
    const auto text = [&](double x, double w, double h, const QString &s, const QFont &f, Qt::Alignment a) {
        p.setFont(f);
        const QRectF r(x, y, w, h);
        p.drawText(r, a | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(f, &device).elidedText(s, Qt::ElideRight, r.width()));
    };

    text(0, pageW, 10 * mm, QStringLiteral("Статистика результатов измерений влажности"), font(14, true), Qt::AlignLeft);
    y += 10 * mm;
    const auto choice = [](QComboBox *box) { return box->currentText(); };
    // The boxes' current texts, so an unfiltered choice prints as "Все".
    QString sel = QStringLiteral("Период: %1.  Продукт: %2.  Метод: %3.")
                      .arg(lblRange->text(), choice(cmbProduct), choice(cmbMethod));
    if (cmbInstallation->isVisible() || db::archiveShared())
        sel += QStringLiteral("  Установка: %1.").arg(choice(cmbInstallation));
    if (chkWithoutBroken->isChecked())
        sel += QStringLiteral("  Без результатов с нарушенными условиями.");
    text(0, pageW, 7 * mm, sel, font(10, false), Qt::AlignLeft);
    y += 9 * mm;

    // The table: the names take what the numbers leave.
    const QStringList titles = archive::stats::tableTitles();
    // Seven number columns of 24 mm leave 99 mm for the two names: 49.5 mm each.
    const double numW = 24 * mm, nameW = (pageW - 7 * numW) / 2;
    const double rowH = 6.5 * mm;
    const auto rowCells = [&](const QStringList &cells, const QFont &f) {
        double x = 0;
        for (int c = 0; c < cells.size(); ++c) {
            const double w = c < 2 ? nameW : numW;
            text(x + 0.5 * mm, w - 1 * mm, rowH, cells[c], f, c < 2 ? Qt::AlignLeft : Qt::AlignRight);
            x += w;
        }
        p.setPen(QPen(Qt::black, 0.2 * mm));
        p.drawLine(QPointF(0, y + rowH), QPointF(pageW, y + rowH));
        y += rowH;
    };
    rowCells(titles, font(9, true));
    for (const auto &g : groups_) {
        // A row that would pass the page's bottom starts a new page, which repeats the titles.
        if (y + rowH > pageH) {
            newPage();
            rowCells(titles, font(9, true));
        }
        rowCells({g.product, g.method, QString::number(g.count), number(g.mean, 4), sdText(g), number(g.min, 4),
                  number(g.max, 4), number(g.meanDw, 4), QString::number(g.overLimit)},
                 font(9, false));
    }
    y += 5 * mm;

    // The charts as pictures of the screen's, each half a page high.
    const double chartH = (pageH - 10 * mm) / 2;
    for (QChartView *v : {wView, dwView}) {
        if (y + chartH > pageH)
            newPage();
        // A view never laid out has no size, so 900 by 300 is assumed.
        const QSize size = v->size().isEmpty() ? QSize(900, 300) : v->size();
        // Twice the pixels at ratio 2, so the picture stays sharp on paper.
        QImage img(size * 2, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(2);
        img.fill(Qt::white);
        {
            QPainter ip(&img);
            // Only DrawChildren: the widget's background is not painted, so the white fill shows
            // behind.
            static_cast<QWidget *>(v)->render(&ip, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        const QRectF target(0, y, pageW, chartH);
        // The picture keeps its proportions and sits at the top left of its place.
        QSizeF fit = QSizeF(size).scaled(target.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(target.topLeft(), fit), img);
        y += chartH + 5 * mm;
    }
    return pages;
}

QString TfrmStats::savePdf(const QString &path)
{
    // writePdf's result is returned as it comes.
    return archive::writePdf(path, QStringLiteral("Статистика результатов измерений влажности"),
                             [this](QPagedPaintDevice &pdf) { paintReport(pdf); });
}

void TfrmStats::printClick()
{
    QPrintPreviewDialog preview(this);
    preview.setWindowTitle(QStringLiteral("Печать статистики"));
    previewfit::prepare(preview);
    // The preview may ask for the pages more than once; each request paints the whole report
    // again, and a failure is reported instead of escaping the dialog.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *printer) {
        try {
            paintReport(*printer);
        } catch (const db::DbError &e) {
            report(QString::fromStdString(e.what()));
        }
    });
    runPreview(preview);
}

void TfrmStats::pdfClick()
{
    // The documents folder, else the home folder when none is known.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested =
        QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(QStringLiteral("Статистика.pdf"));
    QString path = choosePdfPath(suggested);
    if (path.isEmpty())
        return;
    // An extension is added when the chosen name lacks ".pdf" in any case.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    const QString error = savePdf(path);
    if (!error.isEmpty())
        report(error);
}
