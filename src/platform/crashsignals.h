#pragma once
// Fatal-signal reports (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT).
// Everything the handler writes is prepared beforehand: the report's path,
// the program's name and version, its file, its GNU build id and load
// address. The handler runs on an alternate signal stack of its thread (so a
// stack overflow still leaves a report), uses only async-signal-safe calls
// (open, write, close; backtrace after a warm-up call at installation) and
// then lets the signal take its default action, so the process still dies
// with it. Elsewhere than on POSIX systems these calls do nothing.
#include <QByteArray>
#include <QString>

namespace platform {

// Installs the handlers and an alternate signal stack for the calling thread
// (the UI thread). programName ("VOREN8 <version>") heads every report.
// Call once at start-up, before other threads run.
void installCrashSignalHandlers(const QString &reportPath, const QByteArray &programName);

// The file the next report is written to (created or truncated then).
// Start-up only, before other threads run: the handler reads it unlocked.
void setCrashReportPath(const QString &reportPath);

// A line the next report carries, e.g. the message of an exception that
// reached std::terminate; copied into a static buffer (truncated when long).
void setCrashNote(const char *text);

// An alternate signal stack for the calling thread while this object lives,
// and the thread's name in reports. A thread that already has one keeps it.
class ThreadSignalStack {
public:
    explicit ThreadSignalStack(const char *threadName);
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack &) = delete;
    ThreadSignalStack &operator=(const ThreadSignalStack &) = delete;

private:
    void *stack_ = nullptr;
};

// GNU build id of the running program in hex (read once from its ELF note);
// empty where there is none.
QByteArray programBuildId();
// GNU build id of an ELF file on disk in hex; empty when unknown.
QByteArray fileBuildId(const QString &path);
// Readable C++ name of a mangled symbol; the symbol itself when it is not one.
QString demangle(const QByteArray &symbol);

} // namespace platform
