#pragma once
// The measurement protocol "Отчет": a white page of fixed and value labels,
// filled from an archive row or, right after a measurement, from the
// processing screen's analysis, shown modeless, printed as the page's image
// (without its print button) or saved as PDF.
#include "workflow/archive/archivestore.h"

#include <QDateTime>
#include <QWidget>
#include <functional>

class QLabel;
class QPagedPaintDevice;
class QPrinter;
class QPushButton;
class TAnalysis;

// The texts of the value labels.
struct ProtocolData {
    QString date, time, product, np, oper, gost, w;
};

// Archived date and time from the row.
ProtocolData protocolFromArchive(const archive::Row &row);
// The moment of printing from `now`; the analysis' own texts and moisture.
ProtocolData protocolFromAnalysis(TAnalysis &a, const QDateTime &now);

// The regional date and time forms of the protocol.
QString protocolDate(const QDate &d);
QString protocolTime(const QTime &t);

class TfrmProtokol : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProtokol(QWidget *parent = nullptr);

    void fill(const ProtocolData &d);
    // Fills and shows the form modeless.
    void showProtocol(const ProtocolData &d);

    // "Печать": the print dialog; when confirmed the page is printed. The
    // button is visible again whatever the outcome.
    void Button1Click();
    // Paints the page, scaled to the device's page, without the print button.
    void renderTo(QPagedPaintDevice &device);
    // The page as a PDF file; an empty text on success, else why not (no file left).
    QString savePdf(const QString &path);

    // Test seam: runs the print dialog on the printer, true when confirmed.
    std::function<bool(QPrinter &)> runPrintDialog;

    QLabel *lblData = nullptr, *lblTime = nullptr, *lblProduct = nullptr, *lblNp = nullptr,
           *lblOperator = nullptr, *lblGOST = nullptr, *lblW = nullptr, *lblUnit = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *btnClose = nullptr; // "Закрыть"; not on the printed page

protected:
    void showEvent(QShowEvent *e) override;
};
