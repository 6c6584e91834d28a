/*
 * Builds the deletion question for one row and collects the operator's reason. The delete button
 * starts disabled and follows the edit's trimmed text, and the accepted handler checks reason()
 * once more, so the dialog closes as accepted only with a non-blank reason. Callers read reason()
 * after it closes.
 */
#include "workflow/archive/deletereason.h"

#include "workflow/archive/archivestore.h"
#include "workflow/archive/listreport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DeleteReasonDialog::DeleteReasonDialog(const archive::Row &row, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("УЛМА"));
    lblQuestion = new QLabel(this);
    // Names come from the operator and the database: shown as typed.
    lblQuestion->setTextFormat(Qt::PlainText);
    lblQuestion->setWordWrap(true);
    // W is the moisture in per cent, formatted as the listing formats it, and the date uses the
    // report's format, so the question matches what the grid showed.
    lblQuestion->setText(QStringLiteral("Удалить выделенную запись?\n\nПроба «%1», %2, %3, W = %4 %\n\n"
                                        "Причина удаления (попадёт в журнал удалений):")
                             .arg(row.Np, row.Pr_name, archive::reportDateTime(row.Data),
                                  archive::percentText(row.Vlaznost)));
    edReason = new QLineEdit(this);
    // 500 characters bound the reason written to the audit trail.
    edReason->setMaxLength(500);
    edReason->setPlaceholderText(QStringLiteral("например: ошибка ввода номера пробы"));
    box = new QDialogButtonBox(this);
    QPushButton *del = box->addButton(QStringLiteral("Удалить"), QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    del->setEnabled(false);
    connect(edReason, &QLineEdit::textChanged, this,
            [del](const QString &text) { del->setEnabled(!text.trimmed().isEmpty()); });
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        // A second check, independent of whether the button was enabled, so a blank reason never
        // closes the dialog as accepted.
        if (!reason().isEmpty())
            accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(lblQuestion);
    lay->addWidget(edReason);
    lay->addWidget(box);
    setMinimumWidth(420);
    // The reason field takes the focus, so the operator can type at once.
    edReason->setFocus();
}

QString DeleteReasonDialog::reason() const
{
    return edReason->text().trimmed();
}

QString DeleteReasonDialog::question() const
{
    return lblQuestion->text();
}
