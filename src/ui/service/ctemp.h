#pragma once
// The heat-up chart "ctemp": the two controllers' temperatures against time,
// in pages of at most 7000 points. Every point of the run is kept in
// ChartPages; the series hold only the page shown, so a long run costs the
// window no more than one page.
#include "ui/service/chartpages.h"

#include <QDialog>

class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
class QPushButton;
class QValueAxis;

class Tctemp : public QDialog {
    Q_OBJECT
public:
    explicit Tctemp(QWidget *parent = nullptr);

    // One point for both controllers, labelled with the time of day. A
    // controller whose value is out of range gets no point; with neither in
    // range nothing is kept.
    void addPoint(double t1, double t2, const QString &label);
    // The chart feed of the main screen's clock: both temperatures in range,
    // a point; the first feed after start clears the chart.
    void feed(double t1, double t2, const QString &label);

    void bclearClick();
    void Button2Click(); // previous page
    void Button3Click(); // next page
    void Button4Click(); // the current (last) page, following again
    void Button1Click(); // close

    const ChartPages &pages() const { return pages_; }
    ChartPages &pages() { return pages_; }
    // Points the two series hold (the page shown), once the event loop has
    // passed since the last point came.
    int shownPoints(int series) const;

    QChartView *Charttemp = nullptr;
    QLineSeries *Series1 = nullptr;
    QLineSeries *Series2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *bclear = nullptr;

private:
    void showPage();
    void appendShown(int index); // a point came onto the page shown
    void updateAxes();

    ChartPages pages_;
    QChart *chart_ = nullptr;
    QCategoryAxis *axisX_ = nullptr;
    QValueAxis *axisY_ = nullptr;
    double minY_ = 0, maxY_ = 0; // of the points shown
    bool anyY_ = false;
    bool refillPending_ = false; // the page shown is refilled at the next event loop pass
};
