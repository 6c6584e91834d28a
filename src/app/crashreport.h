#pragma once
// The program's general error reporting. An exception that escapes an event
// handler is caught in VorenApplication::notify: a report (message, stack
// trace, hardware, processes, loaded modules) is saved beside the program and
// shown in a dialog, and the program goes on. A fatal signal writes a short
// report with the stack trace beside the program; the next start shows it.
#include <QApplication>
#include <QString>
#include <functional>

namespace crashreport {

// Builds the full report text for a message.
QString buildReport(const QString &message);

// Saves a report beside the program ("bugreport-<stamp>.txt"); returns its path
// or an empty text when it could not be written.
QString save(const QString &report);

// Saves and shows the report (the dialog can be replaced in tests).
void report(const QString &message);
void setPresenter(std::function<void(const QString &report, const QString &savedPath)> presenter);

// Fatal signals: a report is written to "crash-signal.txt" beside the program.
void installSignalHandlers();
// Shows and renames a report left by a fatal signal of an earlier run.
void showPreviousCrash();

} // namespace crashreport

class VorenApplication : public QApplication {
    Q_OBJECT
public:
    VorenApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
