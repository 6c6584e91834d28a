/*
 * Turns a raw fatal-signal report into readable text. parse() splits it line by line into header
 * "Key: value" pairs, frame addresses, backtrace_symbols lines, and module and process lists.
 * symbolizeSignalReport resolves program frames with one addr2line run, but only when the running
 * file's build id matches the report's. Otherwise it falls back to the symbol lines or bare
 * addresses. It folds repeated frames and appends the raw text. recordedLists exposes the two
 * lists, and readableSymbolLine demangles one backtrace line of a live report.
 */
#include "app/crashsymbolize.h"

#include "platform/crashsignals.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace crashreport {

namespace {

// One stack frame; offset means something only when inProgram is set, which happens when the
// report wrote an "exe+<hex>" field beside the address.
struct Frame {
    quint64 address = 0;
    bool inProgram = false;
    quint64 offset = 0; // into the program file's addresses
};

struct RawReport {
    // Header lines before any section header, split at the first ": "; a repeated key keeps its
    // last value.
    QHash<QString, QString> keys;
    std::vector<Frame> frames;
    // backtrace_symbols lines, matched to frames by index.
    QStringList symbols;
    QStringList modules;   // as the crashed process had them
    QStringList processes; // "pid name" at the time of the crash
    bool hasLists = false; // written by a handler that records them
};

quint64 parseHex(const QString &s)
{
    // Text that is not hexadecimal yields 0.
    return s.trimmed().toULongLong(nullptr, 16);
}

RawReport parse(const QByteArray &raw)
{
    RawReport r;
    // A header line switches the section wherever it appears. "End" ends any section, and later
    // lines are ignored until another header; inside Modules or Processes, "End" is kept out of
    // the list and falls through to that branch.
    enum { Head, Frames, Symbols, Modules, Processes, Done } part = Head;
    for (const QByteArray &bytes : raw.split('\n')) {
        const QString line = QString::fromUtf8(bytes);
        if (line == QLatin1String("Frames:")) {
            part = Frames;
        } else if (line == QLatin1String("Symbols:")) {
            part = Symbols;
        } else if (line == QLatin1String("Modules:")) {
            part = Modules;
            // hasLists marks a handler that writes these lists, even when both come out empty.
            r.hasLists = true;
        } else if (line == QLatin1String("Processes:")) {
            part = Processes;
        } else if (part == Modules && !line.isEmpty() && line != QLatin1String("End")) {
            // Each module line is kept once; process lines are kept as they come, duplicates
            // included.
            if (!r.modules.contains(line))
                r.modules << line;
        } else if (part == Processes && !line.isEmpty() && line != QLatin1String("End")) {
            r.processes << line;
        } else if (line == QLatin1String("End")) {
            part = Done;
        } else if (part == Head) {
            const int colon = line.indexOf(QLatin1String(": "));
            // colon > 0 skips lines without ": " and lines that start with it.
            if (colon > 0)
                r.keys.insert(line.left(colon), line.mid(colon + 2));
        } else if (part == Frames && line.startsWith(QLatin1String("0x"))) {
            Frame f;
            const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            f.address = parseHex(parts.value(0));
            // For example, "0x55d0c1a2b3c4 exe+1b3c4" gives address 0x55d0c1a2b3c4 and offset
            // 0x1b3c4; without the exe+ field the frame stays outside the program.
            if (parts.size() > 1 && parts[1].startsWith(QLatin1String("exe+"))) {
                f.inProgram = true;
                f.offset = parseHex(parts[1].mid(4));
            }
            r.frames.push_back(f);
        } else if (part == Symbols && !line.isEmpty()) {
            r.symbols << line;
        }
    }
    return r;
}

// addr2line's answers per program offset: "function (file:line)", inlined
// calls joined by " ← ".
QHash<quint64, QString> resolveInProgram(const QString &programFile, const std::vector<quint64> &offsets)
{
    QHash<quint64, QString> names;
    // With no addr2line on PATH or nothing to look up, the map comes back empty and the caller
    // adds a note.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("addr2line"));
    if (tool.isEmpty() || offsets.empty())
        return names;
    // -a echoes each address before its answers, -f adds function names, -C demangles and -i adds
    // inlined callers; all offsets go in one run.
    QStringList args{QStringLiteral("-a"), QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-i"),
                     QStringLiteral("-e"), programFile};
    for (quint64 o : offsets)
        args << QStringLiteral("0x%1").arg(o, 0, 16);
    QProcess p;
    p.start(tool, args);
    // A tool still running after 30 s is killed, and its partial output is dropped.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        return names;
    }
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    quint64 current = 0;
    bool have = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &l = lines[i];
        // An echoed address starts a new frame, discarding anything already gathered under that
        // key.
        if (l.startsWith(QLatin1String("0x"))) {
            current = parseHex(l);
            names.remove(current);
            have = true;
            continue;
        }
        if (!have || l.isEmpty() || l == QLatin1String("??"))
            continue;
        QString where = i + 1 < lines.size() ? lines[i + 1] : QString();
        ++i;
        QString entry = l;
        if (!where.startsWith(QLatin1String("??")))
            entry += QStringLiteral(" (%1)").arg(QDir::cleanPath(where));
        QString &slot = names[current];
        // Each further pair under one address is an inlining caller, appended after " ← ".
        slot = slot.isEmpty() ? entry : slot + QStringLiteral(" ← ") + entry;
    }
    return names;
}

QString frameFromSymbols(const QString &symbolLine)
{
    // This matches "module(inner) [0xaddr]", with an optional space before the bracket. For
    // example, "/usr/lib/libx.so(foo+0x10) [0x7f00]" gives module "libx.so", symbol "foo" and
    // offset "+0x10"; other lines come back as they are.
    static const QRegularExpression re(QStringLiteral("^(.*)\\((.*)\\) ?\\[(0x[0-9a-fA-F]+)\\]$"));
    const auto m = re.match(symbolLine);
    if (!m.hasMatch())
        return symbolLine;
    const QString module = QFileInfo(m.captured(1)).fileName();
    const QString inner = m.captured(2);
    // The split is at the last '+'; inner text without '+' is all symbol and has no offset.
    const int plus = inner.lastIndexOf(QLatin1Char('+'));
    const QString symbol = plus >= 0 ? inner.left(plus) : inner;
    const QString offset = plus >= 0 ? inner.mid(plus) : QString();
    // "name+0x10 [module]" or, without a name, "?? [module+0x1f30]".
    if (symbol.isEmpty())
        return QStringLiteral("?? [%1%2]").arg(module, offset);
    return QStringLiteral("%1%2 [%3]").arg(platform::demangle(symbol.toUtf8()), offset, module);
}

// The signal with its fault address, or with who sent it.
QString signalLine(const RawReport &r)
{
    const QString signal = r.keys.value(QStringLiteral("Signal"));
    // A recorded fault address takes precedence over any sender information.
    if (r.keys.contains(QStringLiteral("Fault address")))
        return QStringLiteral("Сигнал: %1, адрес %2\n").arg(signal, r.keys.value(QStringLiteral("Fault address")));
    // "Sent by" must read exactly "pid N uid M"; anything else shows the signal alone.
    static const QRegularExpression sender(QStringLiteral("^pid (-?\\d+) uid (\\d+)$"));
    const auto m = sender.match(r.keys.value(QStringLiteral("Sent by")));
    if (!m.hasMatch())
        return QStringLiteral("Сигнал: %1\n").arg(signal);
    const QString pid = m.captured(1);
    const QString self = r.keys.value(QStringLiteral("Process"));
    // A sender pid equal to the report's own "Process" key means the process signalled itself.
    if (!self.isEmpty() && pid == self)
        return QStringLiteral("Сигнал: %1, послан самим процессом (пользователь %2)\n").arg(signal, m.captured(2));
    return QStringLiteral("Сигнал: %1, послан другим процессом: PID %2, пользователь %3\n")
        .arg(signal, pid, m.captured(2));
}

} // namespace

CrashLists recordedLists(const QByteArray &raw)
{
    const RawReport r = parse(raw);
    // recorded tells an older report without these sections apart from one with empty lists.
    return {r.modules, r.processes, r.hasLists};
}

QString readableSymbolLine(const QString &line)
{
    // This captures the text between '(' and the first '+', with no parentheses inside it. In
    // "prog(_Z3foov+0x1f) [0x4011]", only "_Z3foov" is replaced by platform::demangle's result; a
    // line without that shape comes back unchanged.
    static const QRegularExpression re(QStringLiteral("\\(([^()+]+)\\+"));
    const auto m = re.match(line);
    if (!m.hasMatch())
        return line;
    QString out = line;
    out.replace(m.capturedStart(1), m.capturedLength(1), platform::demangle(m.captured(1).toUtf8()));
    return out;
}

QString symbolizeSignalReport(const QByteArray &raw, const QString &ownProgramFile)
{
    const RawReport r = parse(raw);
    // Shown as the report says; looked up only in the program's own file,
    // when that is the very build that crashed.
    const QString programFile = r.keys.value(QStringLiteral("Program file"));
    const QByteArray buildId = r.keys.value(QStringLiteral("Build ID")).toLatin1();
    // pc is the interrupted instruction, which lookupOffset uses to tell the top frame from return
    // addresses.
    const quint64 pc = parseHex(r.keys.value(QStringLiteral("PC")));

    // Return addresses point after their call: one byte back lands in the
    // calling line. The interrupted instruction itself is taken as it is.
    auto lookupOffset = [&](const Frame &f) { return f.address == pc || f.offset == 0 ? f.offset : f.offset - 1; };
    QHash<quint64, QString> names;
    QString note;
    // Names are looked up only when the report has a build id equal to the running file's; offsets
    // from another build would name the wrong code.
    const bool sameBuild = !buildId.isEmpty() && !ownProgramFile.isEmpty() && platform::fileBuildId(ownProgramFile) == buildId;
    if (sameBuild) {
        std::vector<quint64> offsets;
        for (const Frame &f : r.frames)
            if (f.inProgram)
                offsets.push_back(lookupOffset(f));
        // The offsets are sorted and deduplicated, so deep recursion passes its address to
        // addr2line only once.
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        names = resolveInProgram(ownProgramFile, offsets);
        // An empty map with offsets present means addr2line was missing, timed out or named
        // nothing; frames then fall back to the symbol lines.
        if (names.isEmpty() && !offsets.empty())
            note = QStringLiteral("addr2line (пакет binutils) недоступна: имена функций взяты из "
                                  "таблицы символов программы, строки исходного текста не определены.\n");
    } else {
        note = QStringLiteral("Файл программы заменён другой сборкой или недоступен: "
                              "строки исходного текста не определены.\n");
    }

    QString text;
    text += QStringLiteral("Программа: %1\n").arg(r.keys.value(QStringLiteral("Program")));
    text += QStringLiteral("Файл программы: %1\n").arg(programFile);
    text += QStringLiteral("Сборка (GNU build id): %1\n").arg(QString::fromLatin1(buildId));
    const qint64 when = r.keys.value(QStringLiteral("Time")).toLongLong();
    // Time is in seconds since the epoch; a missing or unparsable value gives 0 and leaves the
    // line out.
    if (when > 0)
        text += QStringLiteral("Время сбоя: %1\n")
                    .arg(QDateTime::fromSecsSinceEpoch(when).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    text += signalLine(r);
    text += QStringLiteral("Поток: %1\n").arg(r.keys.value(QStringLiteral("Thread")));
    if (r.keys.contains(QStringLiteral("Note")))
        text += QStringLiteral("Сообщение: %1\n").arg(r.keys.value(QStringLiteral("Note")));
    text += QStringLiteral("\nСтек вызовов:\n") + note;
    const QString programName = QFileInfo(programFile).fileName();
    // Runs of the same frame (deep recursion) are shown once with a count.
    QString previous;
    int repeats = 0;
    // endRun writes how many identical frames were skipped since the last printed one, then resets
    // the count.
    auto endRun = [&] {
        if (repeats > 0)
            text += QStringLiteral("    … и ещё %1 таких же кадров\n").arg(repeats);
        repeats = 0;
    };
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        const Frame &f = r.frames[i];
        QString line;
        // Each frame uses the addr2line name with its program offset first, then the symbol line
        // at the same index, then the bare address.
        if (f.inProgram && names.contains(lookupOffset(f)))
            line = QStringLiteral("%1 [%2+0x%3]")
                       .arg(names.value(lookupOffset(f)), programName, QString::number(f.offset, 16));
        else if (int(i) < r.symbols.size())
            line = frameFromSymbols(r.symbols[int(i)]);
        else
            line = QStringLiteral("0x%1").arg(f.address, 0, 16);
        // For example, if frames 3 to 9 all read "f (a.cpp:5)", #3 is printed and a count of 6
        // follows when a different frame or the end comes; printed frames keep their original
        // index.
        if (line == previous) {
            ++repeats;
            continue;
        }
        endRun();
        previous = line;
        text += QStringLiteral("#%1  %2\n").arg(i).arg(line);
    }
    endRun();
    // The raw report follows in full, so nothing that parse() skipped is lost.
    text += QStringLiteral("\nИсходные данные отчёта:\n") + QString::fromUtf8(raw);
    return text;
}

} // namespace crashreport
