#pragma once
// "Статистика" of the archive form: for the rows of the form's date range and
// a chosen product, method and (shared archive) installation, the table per
// product and method, a chart of W over time with the mean and mean +-2s,
// +-3s lines, and a control chart of dW with the 0.2 % limit and the points
// at or above it marked; optionally without the results whose test broke
// the method's conditions. Hovering a point shows its result; clicking it asks
// the archive form to select that row. Printed or saved as PDF as one report.
#include "workflow/archive/archivestats.h"

#include <QDialog>
#include <QSize>
#include <QString>
#include <functional>

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPagedPaintDevice;
class QPrintPreviewDialog;
class QPushButton;
class QLineSeries;
class QTableWidget;
class QTimer;

class TfrmStats : public QDialog {
    Q_OBJECT
public:
    explicit TfrmStats(QWidget *parent = nullptr);
    ~TfrmStats() override;

    // Reads the results of the range again and shows them with the current choices.
    void setRange(const archive::Filter &range);
    // Applies the product / method / installation choices to the rows read.
    void refresh();

    // The report of the page on a printer or PDF writer. Returns the pages.
    int paintReport(QPagedPaintDevice &device);
    // Writes the report as a PDF; an empty text on success, else why not.
    QString savePdf(const QString &path);
    void printClick();
    void pdfClick();

    // The result under a point of a chart's viewport (none: nullptr), and
    // what hovering and clicking there do.
    const archive::stats::Sample *sampleAt(QChartView *view, const QPoint &viewportPos) const;
    void hoverAt(QChartView *view, const QPoint &viewportPos);
    void clickAt(QChartView *view, const QPoint &viewportPos);
    // Where a result's point is drawn in a chart's viewport.
    QPoint pointOf(QChartView *view, qint64 id) const;

    // The results behind the points: every result of the choices on the
    // local file; on a shared archive the server's thinned points of both
    // charts only (all of them while there are few).
    const QVector<archive::stats::Sample> &shown() const { return shown_; }
    const QVector<archive::stats::Group> &groups() const { return groups_; }
    const archive::stats::Spread &spread() const { return spread_; }

    QComboBox *cmbProduct = nullptr, *cmbMethod = nullptr, *cmbInstallation = nullptr;
    // Leaves the results with broken conditions out of the table, the spread and both charts.
    QCheckBox *chkWithoutBroken = nullptr;
    QLabel *lblInstallation = nullptr, *lblPoint = nullptr, *lblRange = nullptr;
    QTableWidget *table = nullptr;
    QChartView *wView = nullptr, *dwView = nullptr;
    QLineSeries *wPoints = nullptr, *dwPoints = nullptr, *dwOver = nullptr;
    // Mean, +2s, -2s, +3s, -3s of the W chart; the limit of the dW chart.
    QLineSeries *wLines[5] = {};
    QLineSeries *dwLimit = nullptr;
    QPushButton *btnPrint = nullptr, *btnPdf = nullptr, *btnClose = nullptr;

    // Seams; the defaults are the real dialogs.
    std::function<void(qint64 id)> selectInArchive;
    std::function<QString(const QString &suggested)> choosePdfPath;
    std::function<void(QPrintPreviewDialog &)> runPreview;
    std::function<void(const QString &)> report;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void fillChoices(const archive::stats::Choices &c);
    void showTable();
    // evenHidden: thin on the server though the window is not shown (a report).
    void showCharts(bool evenHidden = false);
    QString pointText(const archive::stats::Sample &s) const;
    archive::Filter range_;
    // A shared archive: the server computes the figures and thins the
    // points, and all_ stays empty.
    bool server_ = false;
    // The server failed once since the range was set: said once, not again
    // at every choice or resize (the next "Статистика" tries anew).
    bool serverFailed_ = false;
    archive::stats::Selection selection_;
    QVector<archive::stats::Part> parts_; // a shared archive's range, as the server cut it
    QVector<archive::stats::Sample> all_, shown_;
    QVector<archive::stats::Group> groups_;
    archive::stats::Spread spread_;
    archive::stats::Bounds bounds_;
    bool filling_ = false;
    QSize thinnedFor_[2];
    bool pointsPending_ = false; // a shared archive's points not yet asked for
    QTimer *pointsTimer_ = nullptr; // the plot sizes the W and dW points were thinned for
};
