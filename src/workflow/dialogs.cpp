#include "workflow/dialogs.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace wfdialogs {

namespace {
// UI thread only, like every caller.
AskHandler g_ask;
ExecHandler g_exec;
const QString kCaption = QStringLiteral("УЛМА");

// Runs a modal dialog in front of the form that asks, with the keyboard, and
// gives the keyboard back to that form after. A box shown while the focus
// moves (a combo left with Tab) is not activated by every window manager, and
// without one nobody activates it at all: the keys would go to the blocked
// form behind it. The activation waits for the first turn of the dialog's
// loop, when it is shown; the platform holds it until the window is mapped.
int runInFront(QDialog *dialog, QWidget *owner)
{
    QTimer::singleShot(0, dialog, [dialog] {
        if (dialog->isVisible()) {
            dialog->raise();
            dialog->activateWindow();
        }
    });
    const QPointer<QWidget> back(owner);
    const int result = dialog->exec();
    if (back && back->isVisible() && !back->isActiveWindow())
        back->activateWindow();
    return result;
}
} // namespace

QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (g_ask)
        return g_ask(icon, text, buttons);
    QWidget *owner = parent ? parent->window() : nullptr;
    QMessageBox box(icon, kCaption, text, buttons, owner);
    box.setTextFormat(Qt::PlainText); // names from the operator or the database, never markup
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(runInFront(&box, owner));
}

void inform(QWidget *parent, const QString &text)
{
    ask(parent, QMessageBox::NoIcon, text, QMessageBox::Ok);
}

int execModal(QDialog *dialog)
{
    if (g_exec)
        return g_exec(dialog);
    return runInFront(dialog, dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr);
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
