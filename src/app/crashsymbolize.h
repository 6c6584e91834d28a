#pragma once
// Reading a fatal-signal report of an earlier run: its raw frame addresses
// become function names and source lines (addr2line on the program file when
// it is the very build that crashed, judged by its GNU build id), and the
// loader's symbols become readable C++ names. The raw report stays attached.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace crashreport {

// programFile is the file whose addresses may be looked up: the running
// program's own. The report's "Program file" line is only shown, never
// opened: in a folder other users write, the report may name any file (a
// FIFO that would hold the start, a file of the writer's choice).
QString symbolizeSignalReport(const QByteArray &raw, const QString &programFile);

// The lists the signal handler recorded of the crashed process: its loaded
// modules (each once) and the processes beside it ("pid name"). recorded is
// false for a report of an older handler that wrote none.
struct CrashLists {
    QStringList modules;
    QStringList processes;
    bool recorded = false;
};
CrashLists recordedLists(const QByteArray &raw);

// One line of backtrace_symbols ("module(symbol+0x1f) [0x…]") with the
// symbol's C++ name demangled; other lines come back unchanged.
QString readableSymbolLine(const QString &line);

} // namespace crashreport
