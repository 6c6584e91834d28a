#include "workflow/dialogs.h"

#include <QDialog>

namespace wfdialogs {

namespace {
// UI thread only, like every caller.
AskHandler g_ask;
ExecHandler g_exec;
const QString kCaption = QStringLiteral("УЛМА");
} // namespace

QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (g_ask)
        return g_ask(icon, text, buttons);
    QMessageBox box(icon, kCaption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText); // names from the operator or the database, never markup
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void inform(QWidget *parent, const QString &text)
{
    ask(parent, QMessageBox::NoIcon, text, QMessageBox::Ok);
}

int execModal(QDialog *dialog)
{
    if (g_exec)
        return g_exec(dialog);
    return dialog->exec();
}

Override::Override(AskHandler ask, ExecHandler exec) : prevAsk_(g_ask), prevExec_(g_exec)
{
    g_ask = std::move(ask);
    g_exec = std::move(exec);
}

Override::~Override()
{
    g_ask = std::move(prevAsk_);
    g_exec = std::move(prevExec_);
}

} // namespace wfdialogs
