// Crashes on request, for the crash report tests:
//   voren-crash-helper <kind> <report folder> <fallback folder> [link target]
// With a link target, a link of that target is put in place of the raw
// report after the handlers are installed (as another user could).
// It installs the program's crash handlers with those folders, then crashes
// the named way. The crashing functions have external names, so the loader's
// symbols name them too, and are kept out of line.
#include "app/crashfolder.h"
#include "app/fatalcrash.h"
#include "platform/crashsignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

volatile int g_stop = 0; // never set: the recursion has no end the compiler could see

__attribute__((noinline)) int crashByRecursion(int depth)
{
    volatile char pad[512];
    pad[depth % 512] = char(depth);
    if (g_stop)
        return pad[0];
    return crashByRecursion(depth + 1) + pad[depth % 512]; // not a tail call
}

__attribute__((noinline)) void crashByNullWrite()
{
    volatile int *volatile target = nullptr;
    *target = 1;
}

__attribute__((noinline)) void crashByAbort() { std::abort(); }

__attribute__((noinline)) int crashByDivision(int numerator)
{
    volatile int zero = 0;
    return numerator / zero;
}

__attribute__((noinline)) void throwFromWorker() { throw std::runtime_error("отказ в рабочем потоке"); }

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("test"));
    if (argc < 4)
        return 2;
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    crashreport::setReportFolders(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    crashreport::installFatalHandlers();
    if (argc > 4) {
        const QByteArray raw = QByteArray(argv[2]) + "/" + crashreport::kSignalReportName;
        if (::symlink(argv[4], raw.constData()) != 0)
            return 3;
    }

    const char *kind = argv[1];
    if (!std::strcmp(kind, "recursion"))
        std::printf("%d\n", crashByRecursion(0));
    else if (!std::strcmp(kind, "null-write"))
        crashByNullWrite();
    else if (!std::strcmp(kind, "abort"))
        crashByAbort();
    else if (!std::strcmp(kind, "division"))
        std::printf("%d\n", crashByDivision(argc));
    else if (!std::strcmp(kind, "module-null-write")) {
        void *module = dlopen(CRASH_MODULE, RTLD_NOW);
        auto *crash = module ? reinterpret_cast<void (*)()>(dlsym(module, "crashInModule")) : nullptr;
        if (!crash)
            return 3;
        crash();
    } else if (!std::strcmp(kind, "wait-for-signal")) {
        // Another process sends the fatal signal.
        std::printf("ready\n");
        std::fflush(stdout);
        for (int i = 0; i < 600; ++i)
            sleep(1);
    } else if (!std::strcmp(kind, "thread-exception"))
        std::thread([] { throwFromWorker(); }).join();
    else if (!std::strcmp(kind, "worker-recursion"))
        std::thread([] {
            platform::ThreadSignalStack stack("worker");
            std::printf("%d\n", crashByRecursion(0));
        }).join();
    else
        return 2;
    return 0; // not reached
}
