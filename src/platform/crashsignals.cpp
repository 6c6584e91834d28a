#include "platform/crashsignals.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

#if defined(__linux__)
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#define VOREN_CRASH_SIGNALS 1
#endif

namespace platform {

namespace {

// Written at start-up (before other threads run), read by the handler.
char g_reportPath[4096];
char g_programName[256];
char g_buildId[2 * 64 + 1];
// Set by the thread that is about to abort (std::terminate), read by its handler.
char g_note[2048];

void copyText(char *to, std::size_t size, const char *from)
{
    std::size_t n = std::strlen(from);
    if (n >= size)
        n = size - 1;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

#if VOREN_CRASH_SIGNALS

char g_programFile[4096];
std::uintptr_t g_loadBias = 0;              // added to the program's ELF addresses when loaded
std::uintptr_t g_exeLow = 0, g_exeHigh = 0; // the program's mapped code and data
std::atomic<int> g_writing{0};              // the first crashing thread writes; others wait for it
thread_local const char *t_threadName = nullptr;

void toHex(const unsigned char *bytes, std::size_t n, char *out, std::size_t outSize)
{
    static const char digits[] = "0123456789abcdef";
    std::size_t k = 0;
    for (std::size_t i = 0; i < n && k + 2 < outSize; ++i) {
        out[k++] = digits[bytes[i] >> 4];
        out[k++] = digits[bytes[i] & 15];
    }
    out[k] = '\0';
}

// Walks ELF notes; returns the GNU build id's bytes through *id / *size.
bool findBuildIdNote(const unsigned char *notes, std::size_t size, const unsigned char **id, std::size_t *idSize)
{
    std::size_t at = 0;
    auto align4 = [](std::size_t v) { return (v + 3) & ~std::size_t(3); };
    while (at + 12 <= size) {
        std::uint32_t namesz, descsz, type;
        std::memcpy(&namesz, notes + at, 4);
        std::memcpy(&descsz, notes + at + 4, 4);
        std::memcpy(&type, notes + at + 8, 4);
        const std::size_t name = at + 12;
        const std::size_t desc = name + align4(namesz);
        if (desc + descsz > size)
            return false;
        if (type == 3 /* NT_GNU_BUILD_ID */ && namesz == 4 && std::memcmp(notes + name, "GNU", 4) == 0) {
            *id = notes + desc;
            *idSize = descsz;
            return true;
        }
        at = desc + align4(descsz);
    }
    return false;
}

// Async-signal-safe output to a file descriptor.
struct Out {
    int fd;
    void text(const char *s) const { bytes(s, std::strlen(s)); }
    void bytes(const char *s, std::size_t n) const
    {
        while (n > 0) {
            const ssize_t w = ::write(fd, s, n);
            if (w <= 0)
                return;
            s += w;
            n -= static_cast<std::size_t>(w);
        }
    }
    void hex(std::uintptr_t v) const
    {
        char buf[2 + 2 * sizeof v + 1];
        int k = sizeof buf - 1;
        buf[k] = '\0';
        do {
            buf[--k] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v && k > 2);
        buf[--k] = 'x';
        buf[--k] = '0';
        text(buf + k);
    }
    void dec(long long v) const
    {
        char buf[24];
        int k = sizeof buf - 1;
        buf[k] = '\0';
        const bool neg = v < 0;
        unsigned long long u = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            buf[--k] = char('0' + u % 10);
            u /= 10;
        } while (u && k > 1);
        if (neg)
            buf[--k] = '-';
        text(buf + k);
    }
};

const char *signalName(int signo)
{
    switch (signo) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

// The kernel fills si_addr for the faults themselves (positive codes such as
// SEGV_MAPERR); a signal sent by a process (codes 0 and below) or by the
// kernel for other reasons (SI_KERNEL) carries no address.
bool carriesFaultAddress(int signo, const siginfo_t *info)
{
    if (!info || info->si_code <= 0 || info->si_code == SI_KERNEL)
        return false;
    return signo == SIGSEGV || signo == SIGBUS || signo == SIGFPE || signo == SIGILL;
}

// Codes whose si_pid and si_uid name the sending process.
bool sentByProcess(int code) { return code == SI_USER || code == SI_QUEUE || code == SI_TKILL; }

std::uintptr_t faultingPc(void *context)
{
    const auto *uc = static_cast<const ucontext_t *>(context);
    if (!uc)
        return 0;
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

// Buffers of the lists below: static, since the handler must not allocate
// (the heap may be what broke), and used by the one thread that writes.
char g_readBuf[8192];
char g_lineBuf[4096];
char g_lastModule[4096];
char g_dirBuf[8192];

// Calls onLine(line) for each line of a file read with read(2); a line
// longer than the buffer is cut.
template <typename F> void forEachLine(const char *path, F &&onLine)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::size_t used = 0;
    for (;;) {
        const ssize_t n = ::read(fd, g_readBuf, sizeof g_readBuf);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (g_readBuf[i] == '\n') {
                g_lineBuf[used] = '\0';
                onLine(g_lineBuf);
                used = 0;
            } else if (used + 1 < sizeof g_lineBuf) {
                g_lineBuf[used++] = g_readBuf[i];
            }
        }
    }
    if (used > 0) {
        g_lineBuf[used] = '\0';
        onLine(g_lineBuf);
    }
    ::close(fd);
}

// The files mapped into the process, each once per run of mappings: the
// path is the first '/' of a line of /proc/self/maps onwards.
void writeModules(const Out &out)
{
    g_lastModule[0] = '\0';
    forEachLine("/proc/self/maps", [&](const char *line) {
        const char *path = std::strchr(line, '/');
        if (!path || std::strcmp(path, g_lastModule) == 0)
            return;
        copyText(g_lastModule, sizeof g_lastModule, path);
        out.text(path);
        out.text("\n");
    });
}

// "pid name" of every process, as the handled error's report lists them,
// read with getdents64 rather than opendir (which allocates).
void writeProcesses(const Out &out)
{
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, g_dirBuf, sizeof g_dirBuf);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: d_ino (8), d_off (8), d_reclen (2), d_type (1), d_name.
            unsigned short reclen = 0;
            std::memcpy(&reclen, g_dirBuf + at + 16, sizeof reclen);
            const char *name = g_dirBuf + at + 19;
            at += reclen;
            if (reclen == 0)
                break;
            bool digits = name[0] != '\0';
            for (const char *c = name; *c && digits; ++c)
                digits = *c >= '0' && *c <= '9';
            if (!digits || std::strlen(name) > 20)
                continue;
            char path[48] = "/proc/";
            std::strcat(path, name);
            std::strcat(path, "/comm");
            char comm[64];
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            ssize_t len = fd >= 0 ? ::read(fd, comm, sizeof comm - 1) : -1;
            if (fd >= 0)
                ::close(fd);
            if (len < 0)
                continue; // gone meanwhile
            while (len > 0 && comm[len - 1] == '\n')
                --len;
            comm[len] = '\0';
            out.text(name);
            out.text(" ");
            out.text(comm);
            out.text("\n");
        }
    }
    ::close(dir);
}

// The report: keys the next start reads, the raw frames (with offsets into
// the program where they fall inside it) and the loader's symbols per frame.
void writeReport(int signo, const siginfo_t *info, void *context)
{
    // The report folder may be one other users can write: whatever lies
    // under the name (a link planted after the start included) is removed,
    // never followed, and the report made anew for this user alone.
    ::unlink(g_reportPath);
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const Out out{fd};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    out.text("VOREN8 fatal signal report\nProgram: ");
    out.text(g_programName);
    out.text("\nProgram file: ");
    out.text(g_programFile);
    out.text("\nBuild ID: ");
    out.text(g_buildId);
    out.text("\nLoad bias: ");
    out.hex(g_loadBias);
    out.text("\nTime: ");
    out.dec(static_cast<long long>(now.tv_sec));
    out.text("\nProcess: ");
    out.dec(static_cast<long long>(::getpid()));
    out.text("\nSignal: ");
    out.dec(signo);
    out.text(" ");
    out.text(signalName(signo));
    if (carriesFaultAddress(signo, info)) {
        out.text("\nFault address: ");
        out.hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    } else if (info && sentByProcess(info->si_code)) {
        // kill(), sigqueue(), tgkill() (abort() too): si_addr would be the
        // sender's identity read as an address.
        out.text("\nSent by: pid ");
        out.dec(static_cast<long long>(info->si_pid));
        out.text(" uid ");
        out.dec(static_cast<long long>(info->si_uid));
    }
    out.text("\nPC: ");
    out.hex(faultingPc(context));
    out.text("\nThread: ");
    out.dec(static_cast<long long>(::syscall(SYS_gettid)));
    if (t_threadName) {
        out.text(" ");
        out.text(t_threadName);
    }
    if (g_note[0]) {
        out.text("\nNote: ");
        out.text(g_note);
    }
    out.text("\nFrames:\n");
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
        const auto a = reinterpret_cast<std::uintptr_t>(frames[i]);
        out.hex(a);
        if (a >= g_exeLow && a < g_exeHigh) {
            out.text(" exe+");
            out.hex(a - g_loadBias);
        }
        out.text("\n");
    }
    // The loader's names for the calls themselves: a return address lies
    // after its call, past the end of a function whose last act is a call
    // that does not return (abort), so one byte back is looked up. The
    // interrupted instruction itself is taken as it is.
    const std::uintptr_t pc = faultingPc(context);
    for (int i = 0; i < count; ++i) {
        const auto a = reinterpret_cast<std::uintptr_t>(frames[i]);
        if (a != pc && a != 0)
            frames[i] = reinterpret_cast<void *>(a - 1);
    }
    out.text("Symbols:\n");
    ::backtrace_symbols_fd(frames, count, fd);
    // What the process had loaded and what ran beside it, as they were at the
    // crash (the next start has other modules, and other processes).
    out.text("Modules:\n");
    writeModules(out);
    out.text("Processes:\n");
    writeProcesses(out);
    out.text("End\n");
    ::close(fd);
}

void onFatalSignal(int signo, siginfo_t *info, void *context)
{
    if (g_writing.exchange(1) == 0) {
        // Should the writing ever hang (the loader's lock held by the very
        // code that crashed), SIGALRM still ends the process.
        ::alarm(10);
        writeReport(signo, info, context);
    } else {
        // Another thread is writing its report: give it two seconds, then die.
        for (int i = 0; i < 200 && g_writing.load() == 1; ++i) {
            timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    g_writing.store(2);
    // Default action; the signal stays blocked until the handler returns, then
    // kills the process (a faulting instruction faults again just as well).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(signo, &dfl, nullptr);
    ::raise(signo);
}

int programInfo(dl_phdr_info *info, size_t, void *)
{
    // The first object is the program itself.
    g_loadBias = info->dlpi_addr;
    std::uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD) {
            low = std::min<std::uintptr_t>(low, info->dlpi_addr + ph.p_vaddr);
            high = std::max<std::uintptr_t>(high, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
        } else if (ph.p_type == PT_NOTE && !g_buildId[0]) {
            const unsigned char *id = nullptr;
            std::size_t n = 0;
            if (findBuildIdNote(reinterpret_cast<const unsigned char *>(info->dlpi_addr + ph.p_vaddr), ph.p_memsz,
                                &id, &n))
                toHex(id, n, g_buildId, sizeof g_buildId);
        }
    }
    if (low < high) {
        g_exeLow = low;
        g_exeHigh = high;
    }
    return 1; // only the first object
}

void readProgramIdentity()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const ssize_t n = ::readlink("/proc/self/exe", g_programFile, sizeof g_programFile - 1);
    g_programFile[n > 0 ? n : 0] = '\0';
    ::dl_iterate_phdr(programInfo, nullptr);
}

constexpr std::size_t kAltStackSize = 128 * 1024;

void *installAltStack()
{
    stack_t old{};
    if (::sigaltstack(nullptr, &old) == 0 && !(old.ss_flags & SS_DISABLE))
        return nullptr; // the thread has one already
    const std::size_t size = std::max<std::size_t>(kAltStackSize, static_cast<std::size_t>(SIGSTKSZ));
    void *mem = std::malloc(size);
    if (!mem)
        return nullptr;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = size;
    ss.ss_flags = 0;
    if (::sigaltstack(&ss, nullptr) != 0) {
        std::free(mem);
        return nullptr;
    }
    return mem;
}

#endif // VOREN_CRASH_SIGNALS

} // namespace

void setCrashReportPath(const QString &reportPath)
{
    copyText(g_reportPath, sizeof g_reportPath, QFile::encodeName(reportPath).constData());
}

void setCrashNote(const char *text) { copyText(g_note, sizeof g_note, text ? text : ""); }

void installCrashSignalHandlers(const QString &reportPath, const QByteArray &programName)
{
    setCrashReportPath(reportPath);
    copyText(g_programName, sizeof g_programName, programName.constData());
#if VOREN_CRASH_SIGNALS
    readProgramIdentity();
    // The first backtrace() loads the unwinder library (which allocates):
    // done here, never in the handler.
    void *warm[2];
    ::backtrace(warm, 2);
    static void *uiStack = installAltStack(); // lives as long as the process
    (void)uiStack;
    if (!t_threadName)
        t_threadName = "UI";
    struct sigaction sa {};
    sa.sa_sigaction = onFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&sa.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(s, &sa, nullptr);
#endif
}

ThreadSignalStack::ThreadSignalStack(const char *threadName)
{
#if VOREN_CRASH_SIGNALS
    t_threadName = threadName;
    stack_ = installAltStack();
#else
    (void)threadName;
#endif
}

ThreadSignalStack::~ThreadSignalStack()
{
#if VOREN_CRASH_SIGNALS
    if (stack_) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        std::free(stack_);
    }
    t_threadName = nullptr;
#endif
}

QByteArray programBuildId()
{
#if VOREN_CRASH_SIGNALS
    readProgramIdentity();
#endif
    return QByteArray(g_buildId);
}

QByteArray fileBuildId(const QString &path)
{
#if VOREN_CRASH_SIGNALS
    // Opened without waiting (a FIFO under the name would hold the caller)
    // and read only when it is a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0)
        return {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    ElfW(Ehdr) eh{};
    if (f.read(reinterpret_cast<char *>(&eh), sizeof eh) != sizeof eh || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32) || eh.e_phentsize != sizeof(ElfW(Phdr)))
        return {};
    for (int i = 0; i < eh.e_phnum; ++i) {
        ElfW(Phdr) ph{};
        if (!f.seek(static_cast<qint64>(eh.e_phoff + i * sizeof ph)) ||
            f.read(reinterpret_cast<char *>(&ph), sizeof ph) != sizeof ph)
            return {};
        if (ph.p_type != PT_NOTE || ph.p_filesz > 64 * 1024 || !f.seek(static_cast<qint64>(ph.p_offset)))
            continue;
        const QByteArray notes = f.read(static_cast<qint64>(ph.p_filesz));
        const unsigned char *id = nullptr;
        std::size_t n = 0;
        if (findBuildIdNote(reinterpret_cast<const unsigned char *>(notes.constData()), std::size_t(notes.size()), &id,
                            &n)) {
            char hex[sizeof g_buildId];
            toHex(id, n, hex, sizeof hex);
            return QByteArray(hex);
        }
    }
#else
    (void)path;
#endif
    return {};
}

QString demangle(const QByteArray &symbol)
{
#if defined(__GNUC__)
    int status = -1;
    char *name = abi::__cxa_demangle(symbol.constData(), nullptr, nullptr, &status);
    if (status == 0 && name) {
        const QString s = QString::fromUtf8(name);
        std::free(name);
        return s;
    }
    std::free(name);
#endif
    return QString::fromUtf8(symbol);
}

} // namespace platform
