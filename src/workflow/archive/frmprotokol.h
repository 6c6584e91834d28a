#pragma once
// The measurement protocol "Отчет": a white page of fixed and value labels,
// filled from an archive row or, right after a measurement, from the
// processing screen's analysis, shown modeless, printed as the page's image
// (without its print button) or saved as PDF. A result with a record of its
// test gets an A4 page that also shows the record (protocolrecord.h); the
// window scrolls when the screen is smaller than the page.
#include "workflow/archive/archivestore.h"
#include "workflow/archive/protocolrecord.h"

#include <QDateTime>
#include <QWidget>
#include <functional>

class QLabel;
class QPagedPaintDevice;
class QPrinter;
class QPushButton;
class QScrollArea;
class TAnalysis;

// The texts of the value labels, and the test's record.
struct ProtocolData {
    QString date, time, product, np, oper, gost, w;
    // The record of the test; none for a result archived before records were kept.
    std::optional<testrecord::Archived> record = {};
    // When the result went into the archive; invalid for one not archived
    // yet, printed at `printed`.
    QDateTime archived = {}, printed = {};
};

// Archived date and time from the row, and its record (read from the
// archive; throws db::DbError).
ProtocolData protocolFromArchive(const archive::Row &row);
// The moment of printing from `now`; the analysis' own texts and moisture,
// and its record as it would be archived at `now` (not archived yet).
ProtocolData protocolFromAnalysis(TAnalysis &a, const QDateTime &now, const QString &installation = {},
                                  const QString &osUser = {});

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
    QWidget *page = nullptr;         // the page, in a scroll area filling the window
    QScrollArea *scroll = nullptr;
    QWidget *recordView = nullptr;   // the record's part of the page; hidden without one
    // The record's layout as painted (empty without a record).
    const protocolrecord::Layout &recordLayout() const { return record_; }

    // The page's sizes: without a record as it always was, with one A4's
    // proportions (the height grows for a record that needs more).
    static constexpr int kPlainWidth = 656, kPlainHeight = 701, kA4Width = 794, kA4Height = 1123;

protected:
    void showEvent(QShowEvent *e) override;

private:
    // Puts the labels where the page without or with a record has them.
    void place(bool withRecord, int recordHeight);
    QVector<QWidget *> fixed_; // the fixed labels and the signature's line, in placing order
    protocolrecord::Layout record_;
};
