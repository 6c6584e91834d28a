#pragma once
// The question before a result is deleted: it names the result (sample
// number, product, date, W) and takes the reason, without which "Удалить"
// stays disabled. The reason goes into the audit trail.
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace archive {
struct Row;
}

class DeleteReasonDialog : public QDialog {
    Q_OBJECT
public:
    DeleteReasonDialog(const archive::Row &row, QWidget *parent = nullptr);

    // The reason as typed, without surrounding blanks.
    QString reason() const;
    // The question's text (what the label shows).
    QString question() const;

    QLineEdit *reasonEdit() const { return edReason; }
    QDialogButtonBox *buttons() const { return box; }

private:
    QLabel *lblQuestion;
    QLineEdit *edReason;
    QDialogButtonBox *box;
};
