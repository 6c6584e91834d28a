#pragma once
// The archive form "Архив измерений": the archived results newest first,
// limited to a date range once a picker's drop-down has closed; deleting the
// selected row, its protocol, the printed list and the spreadsheet export.
// Modeless; it re-reads the archive when a new result is archived.
#include "workflow/archive/archiveexport.h"
#include "workflow/archive/frmprotokol.h"

#include <QDateTime>
#include <QUrl>
#include <QWidget>
#include <functional>

class ArxivModel;
class QComboBox;
class QDateEdit;
class QLabel;
class QPrintPreviewDialog;
class QPushButton;
class QTableView;
class TfrmAudit;
class TfrmStats;
namespace outbox {
class Sender;
}

class TfrmArxiv : public QWidget {
    Q_OBJECT
public:
    explicit TfrmArxiv(QWidget *parent = nullptr);

    // Where "Протокол" shows its page (set by the program; none: nothing shown).
    void setProtocolForm(TfrmProtokol *f) { protokol_ = f; }

    void FormShow();
    void Picker1CloseUp();
    void btnDelClick();
    void btnProtClick();
    void btnReportClick();
    void Button2Click();
    // "Статистика": the statistics window over the rows of the date range.
    void btnStatsClick();
    // Selects the row with this key in the grid (fetching down to it);
    // false when the range does not list it.
    bool selectId(qint64 id);
    // "Журнал удалений": the read-only window of the audit trail.
    void btnAuditClick();
    // "Отправить снова": the selected result the server refused waits again
    // and a pass of the sender starts.
    void btnResendClick();
    void Button1Click() { close(); }
    // Lists the results the sender delivers as sent once its pass ends.
    void watchSender(outbox::Sender *sender);
    // Starts a pass of the sender (set by watchSender; none without one).
    std::function<void()> kickSender;

    // The key of the selected row; none on an empty list.
    std::optional<qint64> selectedId() const;
    const archive::Filter &filter() const;

    QDateEdit *Picker1 = nullptr, *Picker2 = nullptr;
    // The verdict filter: all, broken, met, not checked.
    QComboBox *cmbUsloviya = nullptr;
    QTableView *DBGrid1 = nullptr;
    ArxivModel *model = nullptr;
    QPushButton *btnDel = nullptr, *btnProt = nullptr, *btnReport = nullptr, *Button2 = nullptr, *Button1 = nullptr,
                *btnStats = nullptr, *btnAudit = nullptr, *btnResend = nullptr;
    TfrmAudit *auditForm = nullptr; // made on the first "Журнал удалений"
    TfrmStats *stats = nullptr; // made on the first "Статистика"
    // Results the shared archive's server refused for good: kept on this
    // computer, listed here with the server's reason; hidden when none.
    QLabel *lblRefused = nullptr;
    // Results of this computer still waiting for the shared archive's
    // server: how many, under the grid, in the tint of their rows; hidden when none.
    QLabel *lblPending = nullptr;
    // Why the shared archive's server could not be read; hidden when it was.
    QLabel *lblServer = nullptr;

    // Seams for tests; the defaults are the real dialogs and services.
    std::function<QDateTime()> now;
    std::function<QString(const QString &suggested)> chooseExportPath;
    std::function<bool(const QUrl &)> openFile;
    std::function<void(QPrintPreviewDialog &)> runPreview;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void requery(const archive::Filter &f, int keepRow = 0);
    // The filter with the verdict the combo box chose.
    archive::Filter withConditions(archive::Filter f) const;
    void report(const QString &text);
    void showRefused();
    void showResend();
    void showPending();
    void readFailed(const QString &error);
    int currentRow() const;
    bool selectedPending() const;
    TfrmProtokol *protokol_ = nullptr;
    bool placed_ = false;
};
