#pragma once
// The window "Журнал удалений": the audit trail of deleted archive results
// and deleted (deactivated) templates, newest first, read-only. It reads the
// trail where the archive lives: the local file or the shared archive's
// server.
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

class TfrmAudit : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAudit(QWidget *parent = nullptr);

    // Reads the trail again; a failure is shown in the window.
    void reload();

    QTableWidget *grid = nullptr;
    QLabel *lblError = nullptr;
    QPushButton *btnRefresh = nullptr, *btnClose = nullptr;
};
