/*
 * Draws the heat-up chart from ChartPages. feed and addPoint store points, and only the page shown
 * is copied into the two line series. A point landing on the shown page schedules a deferred
 * refill, while a page change refills at once. Either way showPage rebuilds both series, then
 * updateAxes rescales the y axis and recreates the time labels. The paging buttons move ChartPages
 * and then refill.
 */
#include "ui/service/ctemp.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPushButton>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr int kTimeLabels = 6; // time labels along the bottom axis of a page
}

Tctemp::Tctemp(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ctemp"));
    resize(1046, 682);
    chart_ = new QChart;
    Series1 = new QLineSeries;
    Series1->setName(QStringLiteral("Контроллер 1"));
    Series1->setColor(QColor(0x44, 0x66, 0xA3));
    Series2 = new QLineSeries;
    Series2->setName(QStringLiteral("Контроллер 2"));
    Series2->setColor(QColor(0xC0, 0x50, 0x30));
    chart_->addSeries(Series1);
    chart_->addSeries(Series2);
    axisX_ = new QCategoryAxis;
    axisX_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisY_ = new QValueAxis;
    axisY_->setLabelFormat(QStringLiteral("%.1f"));
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    for (QLineSeries *s : {Series1, Series2}) {
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
    }
    Charttemp = new QChartView(chart_, this);

    auto *root = new QVBoxLayout(this);
    root->addWidget(Charttemp, 1);
    auto *panel = new QHBoxLayout;
    Button2 = new QPushButton(QStringLiteral("Предыдущая"), this);
    Button3 = new QPushButton(QStringLiteral("Следующая"), this);
    Button4 = new QPushButton(QStringLiteral("Текущая"), this);
    bclear = new QPushButton(QStringLiteral("Обнулить"), this);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton *b : {Button2, Button3, Button4, bclear})
        panel->addWidget(b);
    panel->addStretch();
    panel->addWidget(Button1);
    root->addLayout(panel);

    connect(Button2, &QPushButton::clicked, this, &Tctemp::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &Tctemp::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &Tctemp::Button4Click);
    connect(bclear, &QPushButton::clicked, this, &Tctemp::bclearClick);
    connect(Button1, &QPushButton::clicked, this, &Tctemp::Button1Click);
    // Clearing at construction gives the empty chart its default axes: x from 0 to 1 and y from 0
    // to 200.
    bclearClick();
}

int Tctemp::shownPoints(int series) const { return static_cast<int>((series == 1 ? Series1 : Series2)->count()); }

void Tctemp::addPoint(double t1, double t2, const QString &label)
{
    // A sample is kept when either controller is in range. showPage later skips the value that is
    // out of range.
    if (!ChartPages::plottable(t1) && !ChartPages::plottable(t2))
        return;
    switch (pages_.append({{t1, t2}, label})) {
    case ChartPages::Effect::PageChanged:
        showPage();
        break;
    case ChartPages::Effect::AppendedToShown:
        appendShown(static_cast<int>(pages_.points().size()) - 1);
        break;
    case ChartPages::Effect::None:
        break;
    }
}

void Tctemp::feed(double t1, double t2, const QString &label)
{
    // Unlike addPoint, the clock's feed needs both values in range, otherwise nothing is stored.
    if (!(t1 > 0 && t1 < 200 && t2 > 0 && t2 < 200))
        return;
    addPoint(t1, t2, label);
    // The first in-range feed after start is stored and then cleared along with everything else,
    // so the chart starts empty and fills from the next feed on.
    if (pages_.chartclear) {
        pages_.chartclear = false;
        bclearClick();
    }
}

void Tctemp::appendShown(int)
{
    // The series are refilled once for however many points came since the
    // last event loop pass: Qt Charts lays out the whole series on every
    // single append, so a burst of appends would cost the square of its size.
    if (refillPending_)
        return;
    refillPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A showPage run in between (a page change or a button) clears the flag, so this queued
        // call then does nothing.
        if (refillPending_)
            showPage();
    });
}

void Tctemp::showPage()
{
    refillPending_ = false;
    QList<QPointF> pts[2];
    anyY_ = false;
    const auto &all = pages_.points();
    for (int i = pages_.first(); i < pages_.end(); ++i) {
        const ChartPages::Sample &s = all[static_cast<std::size_t>(i)];
        for (int k = 0; k < 2; ++k) {
            if (!ChartPages::plottable(s.t[k]))
                continue;
            // The x value is the point's index in the whole run, so the x axis of page 1 starts at
            // 7000, not 0.
            pts[k].append(QPointF(i, s.t[k]));
            // The first plotted value seeds both bounds. anyY_ records whether any value has been
            // seen on this page.
            minY_ = anyY_ ? std::min(minY_, s.t[k]) : s.t[k];
            maxY_ = anyY_ ? std::max(maxY_, s.t[k]) : s.t[k];
            anyY_ = true;
        }
    }
    Series1->replace(pts[0]);
    Series2->replace(pts[1]);
    updateAxes();
}

void Tctemp::updateAxes()
{
    // Scaled to the page: x over the page's points, y over their values.
    const int first = pages_.first();
    // Keeps the x range non-empty: with one point or none on page 0, the axis still spans 0 to 1.
    const int last = std::max(first + 1, pages_.end() - 1);
    const auto labels = axisX_->categoriesLabels();
    for (const QString &l : labels)
        axisX_->remove(l);
    axisX_->setRange(first, last);
    const auto &all = pages_.points();
    const int n = pages_.end() - first;
    int previous = -1;
    for (int k = 0; k < kTimeLabels && n > 0; ++k) {
        // Spreads six labels evenly over the page. With 7000 points they fall at offsets 0, 1399,
        // 2799, 4199, 5599 and 6999. With few points several k give the same index, and the check
        // below skips the repeats.
        const int i = first + (n - 1) * k / std::max(1, kTimeLabels - 1);
        const QString &label = all[static_cast<std::size_t>(i)].label;
        // A category axis needs distinct labels at rising positions.
        if (i > previous && !axisX_->categoriesLabels().contains(label)) {
            axisX_->append(label, i);
            previous = i;
        }
    }
    if (anyY_) {
        // Pads by 5% of the span, but by at least one degree, then widens to whole degrees.
        // Example: values from 20.3 to 130.7 give a pad of 5.52 and a range of 14 to 137.
        const double pad = std::max(1.0, (maxY_ - minY_) * 0.05);
        axisY_->setRange(std::floor(minY_ - pad), std::ceil(maxY_ + pad));
    } else {
        axisY_->setRange(0, 200);
    }
}

void Tctemp::bclearClick()
{
    pages_.clear();
    showPage();
}

void Tctemp::Button2Click()
{
    pages_.previous();
    showPage();
}

void Tctemp::Button3Click()
{
    pages_.next();
    showPage();
}

void Tctemp::Button4Click()
{
    pages_.toCurrent();
    showPage();
}

void Tctemp::Button1Click() { reject(); }
