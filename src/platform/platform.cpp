/*
 * Gathers the system-specific helpers: program and data folders, monotonic time and sleeps, thread
 * priority, starting or replacing programs, the user's name, hidden console input, and the text
 * lists crash reports carry. Each function picks its platform branch at compile time behind one
 * portable signature, and many branches for other systems return a neutral false or empty value.
 * The Linux lists read /proc and /sys as plain text through readText(), which gives an empty
 * string for a file it cannot open, so a list shrinks rather than fails.
 */
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QSysInfo>

#include <chrono>
#include <thread>

#if defined(__linux__)
#include <cerrno>
#include <ctime>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(Q_OS_WIN)
#include <windows.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace platform {

QString programDir()
{
    // Before an application object exists, the current directory stands in for the program's
    // folder.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                               : QDir::currentPath();
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

namespace {
QString withSlash(QString dir)
{
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

QString machineDataDir()
{
#ifdef Q_OS_WIN
    // ProgramData falls back to C:/ProgramData when unset; its separators are turned to '/' so the
    // folder joins with the rest.
    const QString base = qEnvironmentVariable("ProgramData", QStringLiteral("C:/ProgramData"));
    return withSlash(QDir::fromNativeSeparators(base) + QStringLiteral("/VOREN8"));
#else
    return QStringLiteral("/var/lib/voren8/");
#endif
}
} // namespace

QString dataDir()
{
    // First answer wins: environment, marker file, writable program folder, then the machine
    // folder.
    const QString env = qEnvironmentVariable("VOREN_DATA_DIR");
    if (!env.isEmpty())
        return withSlash(env);
    const QString program = programDir();
    QFile marker(program + QStringLiteral("voren8-datadir"));
    if (marker.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Only a bounded first line of the marker is read and trimmed; an empty or relative name
        // is ignored and the search goes on.
        const QString named = QString::fromUtf8(marker.readLine(4096)).trimmed();
        if (!named.isEmpty() && QDir::isAbsolutePath(named))
            return withSlash(named);
    }
    // programDir() already ends in '/', so the folder is returned as it is.
    if (QFileInfo(program).isWritable())
        return program;
    return machineDataDir();
}

std::uint64_t monotonicNs()
{
    // steady_clock has no fixed epoch, so these values only compare with each other within one
    // run.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool readInvariantTsc(std::uint64_t *value)
{
#if defined(__x86_64__) || defined(__i386__)
    // Decided once per process: leaf 0x80000007 is queried only when the highest extended leaf
    // reported by 0x80000000 reaches it, and bit 8 of its EDX decides.
    static const bool invariant = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000007u)
            return false;
        __get_cpuid(0x80000007u, &a, &b, &c, &d);
        return (d & (1u << 8)) != 0;
    }();
    if (!invariant)
        return false;
    *value = __rdtsc();
    return true;
#else
    (void)value;
    return false;
#endif
}

void sleepMs(int ms)
{
    // Zero or a negative count yields instead of sleeping.
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void sleepUntilNs(std::uint64_t deadlineNs)
{
#if defined(__linux__)
    // steady_clock, which monotonicNs() reads, is CLOCK_MONOTONIC here.
    timespec ts{};
    // The absolute deadline is split into seconds and nanoseconds, e.g. 2500000000 ns gives 2 s
    // and 500000000 ns; with TIMER_ABSTIME a retry after EINTR sleeps only the rest, and a past
    // deadline returns at once.
    ts.tv_sec = static_cast<time_t>(deadlineNs / 1000000000ull);
    ts.tv_nsec = static_cast<long>(deadlineNs % 1000000000ull);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
#else
    // The time point is built on steady_clock's epoch, the same one monotonicNs() counts from.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs)));
#endif
}

void raiseThreadPriority()
{
    if (QThread *t = QThread::currentThread())
        t->setPriority(QThread::HighestPriority);
}

bool startDetachedProgram(const QString &program, const QStringList &arguments, WindowShow show)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
#if defined(Q_OS_WIN)
    // CreateProcess takes the first window's show state from STARTUPINFO.
    const WORD showCmd = show == WindowShow::Maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // Qt runs the modifier while filling STARTUPINFO before CreateProcess; STARTF_USESHOWWINDOW
    // makes wShowWindow take effect.
    process.setCreateProcessArgumentsModifier([showCmd](QProcess::CreateProcessArguments *a) {
        a->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        a->startupInfo->wShowWindow = showCmd;
    });
#else
    (void)show; // X11/Wayland leave the first window's state to the program
#endif
    // Qt reports a failed exec of the detached child as false.
    return process.startDetached();
}

QString nativeProgramName(const QString &baseName)
{
#if defined(Q_OS_WIN)
    return baseName + QStringLiteral(".exe");
#else
    return baseName;
#endif
}

bool canRunProgram(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return false;
#if defined(Q_OS_WIN)
    return fi.suffix().compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0;
#else
    // A Windows .exe is refused even when it carries the executable bit.
    return fi.isExecutable() && fi.suffix().compare(QLatin1String("exe"), Qt::CaseInsensitive) != 0;
#endif
}

bool isCharacterDevice(const QString &path)
{
#if defined(__linux__)
    struct stat st {};
    // stat follows symbolic links, so a link to a serial port counts; an empty path is refused
    // before any system call.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
#else
    (void)path;
    return false;
#endif
}

bool runsWindowsPrograms()
{
#if defined(Q_OS_WIN)
    return true;
#else
    return false;
#endif
}

void preferHeadlessGuiWithoutDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Only when no platform was chosen and neither an X11 nor a Wayland display is named.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

static QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll());
}

QString hardwareSummary()
{
    QString s = QStringLiteral("System: %1 %2, kernel %3 %4\nCPU architecture: %5\n")
                    .arg(QSysInfo::prettyProductName(), QSysInfo::productVersion(),
                         QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                         QSysInfo::currentCpuArchitecture());
    s += QStringLiteral("Logical processors: %1\n").arg(QThread::idealThreadCount());
#if defined(__linux__)
    const QString cpu = readText("/proc/cpuinfo");
    // Only the first "model name" line is kept, since every logical processor repeats it.
    for (const QString &line : cpu.split('\n'))
        if (line.startsWith("model name")) {
            s += line.section(':', 1).trimmed() + '\n';
            break;
        }
    const QString mem = readText("/proc/meminfo");
    // Sections 0 to 1 keep the first two lines of /proc/meminfo.
    s += mem.section('\n', 0, 1) + '\n';
    const QDir tty("/sys/class/tty");
    for (const QString &e : tty.entryList({"ttyS*", "ttyUSB*", "ttyACM*"}, QDir::AllEntries | QDir::System))
        s += "Port: " + e + '\n';
#endif
    return s;
}

QString processList()
{
    QString s;
#if defined(__linux__)
    const QDir proc("/proc");
    for (const QString &e : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // Only numeric directory names are processes; each line is the id and the command name
        // from comm.
        e.toInt(&ok);
        if (!ok)
            continue;
        s += e + ' ' + readText("/proc/" + e + "/comm").trimmed() + '\n';
    }
#endif
    return s;
}

QString loadedModules()
{
    QString s;
#if defined(__linux__)
    QStringList seen;
    for (const QString &line : readText("/proc/self/maps").split('\n')) {
        // Everything after the fifth space, trimmed, is the mapped file, spaces in it kept;
        // anonymous and bracketed mappings lack a leading '/' and drop out, and seen keeps
        // first-seen order without repeats.
        const QString path = line.section(' ', 5).trimmed();
        if (path.startsWith('/') && !seen.contains(path))
            seen << path;
    }
    s = seen.join('\n');
#endif
    return s;
}

QString stackTrace()
{
#if defined(__linux__)
    void *frames[64];
    // At most 64 frames; if backtrace_symbols returns null each frame prints as "?", and its
    // single allocation is freed once.
    const int n = backtrace(frames, 64);
    char **names = backtrace_symbols(frames, n);
    QString s;
    for (int i = 0; i < n; ++i)
        s += QString::fromLocal8Bit(names ? names[i] : "?") + '\n';
    free(names);
    return s;
#else
    return {};
#endif
}

} // namespace platform

#if defined(Q_OS_UNIX)
#include <pwd.h>
#include <unistd.h>
#endif

namespace platform {

QString osUserName()
{
#if defined(Q_OS_UNIX)
    passwd pw{};
    passwd *found = nullptr;
    char buf[4096];
    const uid_t uid = ::geteuid();
    // Reentrant lookup into a local buffer; a zero return with a null result means no entry, and
    // an empty name also falls through to the environment.
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
#endif
    for (const char *var : {"USERNAME", "USER"}) {
        const QString v = qEnvironmentVariable(var).trimmed();
        if (!v.isEmpty())
            return v;
    }
#if defined(Q_OS_UNIX)
    // Last resort on Unix, the numeric effective user id, so the result is never empty.
    return QStringLiteral("uid %1").arg(uid);
#else
    return QStringLiteral("неизвестный пользователь");
#endif
}

} // namespace platform

#if defined(Q_OS_UNIX)
#include <termios.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <string>

namespace platform {

void replaceProcess(const QString &program, char **argv, QString *error)
{
#if defined(Q_OS_UNIX)
    // execv returns only on failure, leaving the reason in errno; argv must end with a null
    // pointer, as main()'s does.
    const QByteArray file = QFile::encodeName(program);
    ::execv(file.constData(), argv);
    *error = QString::fromLocal8Bit(std::strerror(errno));
#else
    // Elsewhere a child with the same channels, its exit code passed on.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    QStringList args;
    // argv[0] is skipped because QProcess takes the program separately.
    for (char **a = argv + 1; *a; ++a)
        args << QString::fromLocal8Bit(*a);
    child.start(program, args);
    if (!child.waitForStarted()) {
        *error = child.errorString();
        return;
    }
    child.waitForFinished(-1);
    // waitForFinished(-1) waits without limit; a crashed child becomes exit code 1.
    std::exit(child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1);
#endif
}

bool readSecretLine(QString *line)
{
#if defined(Q_OS_UNIX)
    termios saved{};
    // Echo is changed only for a terminal whose settings were read, so exactly those settings can
    // be restored.
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        // Only ECHO is cleared, so Enter still ends the line; TCSAFLUSH discards input typed
        // before the change.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
#endif
    std::string text;
    const bool ok = static_cast<bool>(std::getline(std::cin, text));
#if defined(Q_OS_UNIX)
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The hidden Enter echoed no newline, so one goes to stderr to move the cursor on.
        std::fputs("\n", stderr);
    }
#endif
    // A trailing CR from CRLF input is dropped.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    *line = QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
    // getline stays true for text read up to end of input without a line break; it is false only
    // when nothing could be read.
    return ok;
}

} // namespace platform
