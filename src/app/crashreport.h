#pragma once
// The program's general error reporting. An exception that escapes an event
// handler is caught in VorenApplication::notify: a report (message, stack
// trace, hardware, processes, loaded modules) is saved (see crashfolder.h for
// where) and shown in a dialog, and the program goes on. A fatal signal or an
// exception reaching std::terminate leaves a report (fatalcrash.h) the next
// start shows once, with function names and source lines.
#include <QApplication>
#include <QString>
#include <functional>

namespace crashreport {

// Builds the full report text for a message.
QString buildReport(const QString &message);

// Saves a report ("bugreport-<stamp>.txt" in crashreport::reportDir());
// returns its path or an empty text when it could not be written.
QString save(const QString &report);

// Saves and shows the report (the dialog can be replaced in tests).
void report(const QString &message);
void setPresenter(std::function<void(const QString &report, const QString &savedPath)> presenter);

// Fatal signals and std::terminate: a report is written to "crash-signal.txt"
// in reportDir(). Call at start-up, after the application name is set.
void installSignalHandlers();
// Shows (through the presenter) each report left by an earlier run, once.
void showPreviousCrash();

} // namespace crashreport

class VorenApplication : public QApplication {
    Q_OBJECT
public:
    VorenApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
