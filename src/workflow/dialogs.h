#pragma once
// Every message box and modal dialog of the workflow screens goes through
// these functions, so tests can answer them without blocking. Used on the
// user-interface thread only.
#include <QMessageBox>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace wfdialogs {

// A box with the caption "УЛМА"; returns the button pressed.
QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// A plain box with an OK button.
void inform(QWidget *parent, const QString &text);
// Shows a dialog modally and returns its result.
int execModal(QDialog *dialog);

// Test override: receives the icon, the text and the buttons, returns the
// button to press. Plain boxes pass QMessageBox::Ok as their buttons.
using AskHandler = std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString &,
                                                             QMessageBox::StandardButtons)>;
// Test override for modal dialogs: does what the user would and returns the result.
using ExecHandler = std::function<int(QDialog *)>;

// Installs overrides for as long as the object lives (empty ones restore the default).
class Override {
public:
    Override(AskHandler ask, ExecHandler exec = {});
    ~Override();
    Override(const Override &) = delete;
    Override &operator=(const Override &) = delete;

private:
    AskHandler prevAsk_;
    ExecHandler prevExec_;
};

} // namespace wfdialogs
