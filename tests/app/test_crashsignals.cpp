// Crashes that end the program leave a report naming the crashing function;
// the next start shows each report once, from wherever it had to be written.
#include "app/crashfolder.h"
#include "app/fatalcrash.h"
#include "platform/crashsignals.h"
#include "support/scopedenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <functional>
#include <future>

#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {

// The permission bits of a file as the system keeps them.
[[maybe_unused]] int unixMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true; // the sanitizers own the fatal signals there
#else
constexpr bool kSanitized = false;
#endif

struct CrashKind {
    const char *kind;
    int signal;
    const char *signalName;
    const char *function; // must appear among the named frames
    const char *detail;   // further text the report must carry
};

void PrintTo(const CrashKind &k, std::ostream *os) { *os << k.kind; }

const CrashKind kCrashKinds[] = {
    {"recursion", SIGSEGV, "SIGSEGV", "crashByRecursion(int)", "Поток: "},
    {"null-write", SIGSEGV, "SIGSEGV", "crashByNullWrite()", "адрес 0x0"},
    {"abort", SIGABRT, "SIGABRT", "crashByAbort()", "SIGABRT, послан самим процессом"},
    {"division", SIGFPE, "SIGFPE", "crashByDivision(int)", "Поток: "},
    {"thread-exception", SIGABRT, "SIGABRT", "throwFromWorker()", "отказ в рабочем потоке"},
    {"worker-recursion", SIGSEGV, "SIGSEGV", "crashByRecursion(int)", " worker"},
};

// Runs the helper; returns the signal that ended it (0 when it did not crash).
// beforeEnd, when given, runs once the helper printed its first line;
// plantLink, when given, is the target of a link the helper puts in place of
// its raw report after installing its handlers.
int crashHelper(const char *kind, const QString &folder, const QString &fallback, qint64 *pid = nullptr,
                const std::function<void(QProcess &)> &beforeEnd = {}, const QString &plantLink = {})
{
    QProcess p;
    QStringList args{QString::fromLatin1(kind), folder, fallback};
    if (!plantLink.isEmpty())
        args << plantLink;
    p.start(QStringLiteral(CRASH_HELPER), args);
    if (pid)
        *pid = p.waitForStarted() ? p.processId() : 0;
    if (beforeEnd && p.waitForReadyRead(60000))
        beforeEnd(p);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return 0;
    }
    return p.exitStatus() == QProcess::CrashExit ? p.exitCode() : 0;
}

class CrashKinds : public ::testing::TestWithParam<CrashKind> {};

} // namespace

TEST_P(CrashKinds, leaveAReportThatNamesTheFunctionAndIsShownOnce)
{
    if (kSanitized)
        GTEST_SKIP() << "sanitizer build";
    const CrashKind &k = GetParam();
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/reports");
    EXPECT_EQ(crashHelper(k.kind, folder, folder), k.signal) << "the process still dies by its signal";
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/crash-signal.txt")));

    const QList<crashreport::PreviousCrash> shown = crashreport::takePreviousCrashes({folder}, QStringLiteral(CRASH_HELPER));
    ASSERT_EQ(shown.size(), 1);
    const QString &text = shown[0].text;
    EXPECT_TRUE(text.contains(QString::fromLatin1(k.function))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(k.detail))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Сигнал: %1 %2").arg(k.signal).arg(QLatin1String(k.signalName))));
    const QByteArray buildId = platform::fileBuildId(QStringLiteral(CRASH_HELPER));
    EXPECT_FALSE(buildId.isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("Сборка (GNU build id): ") + QString::fromLatin1(buildId)));
    EXPECT_TRUE(text.contains(QStringLiteral("voren-crash-helper test"))) << "program and version";
    EXPECT_TRUE(text.contains(QStringLiteral("Frames:\n0x"))) << "raw addresses kept";

    // Saved beside the raw report, which is gone: the next start shows nothing.
    ASSERT_FALSE(shown[0].savedPath.isEmpty());
    EXPECT_TRUE(shown[0].savedPath.startsWith(folder));
    EXPECT_TRUE(text.contains(shown[0].savedPath));
    QFile saved(shown[0].savedPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), text);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/crash-signal.txt")));
    EXPECT_TRUE(crashreport::takePreviousCrashes({folder}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Each, CrashKinds, ::testing::ValuesIn(kCrashKinds),
                         [](const auto &info) {
                             std::string n = info.param.kind;
                             for (char &c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

// The modules and processes of the report are those of the crashed process at
// the crash: a library only it had loaded is listed, and so is the process.
TEST(CrashReport, listsTheModulesAndProcessesOfTheCrashedProcess)
{
    if (kSanitized)
        GTEST_SKIP() << "sanitizer build";
    QTemporaryDir tmp;
    qint64 pid = 0;
    ASSERT_EQ(crashHelper("module-null-write", tmp.path(), tmp.path(), &pid), SIGSEGV);
    const auto shown = crashreport::takePreviousCrashes({tmp.path()}, QStringLiteral(CRASH_HELPER));
    ASSERT_EQ(shown.size(), 1);
    const QString &text = shown[0].text;
    const int processes = text.indexOf(QStringLiteral("\nПроцессы:\n"));
    const int modules = text.indexOf(QStringLiteral("\nЗагруженные модули:\n"));
    ASSERT_GT(processes, 0) << text.toStdString();
    ASSERT_GT(modules, processes) << text.toStdString();
    const QString processList = text.mid(processes, modules - processes);
    const QString moduleList = text.mid(modules);
    EXPECT_TRUE(moduleList.contains(QRegularExpression(QStringLiteral("\n/\\S*libvoren-crash-module\\.so\n"))))
        << moduleList.toStdString();
    EXPECT_TRUE(moduleList.contains(QStringLiteral("/voren-crash-helper\n")));
    EXPECT_EQ(moduleList.count(QStringLiteral("libvoren-crash-module.so")), 1) << "each module once";
    EXPECT_TRUE(processList.contains(QStringLiteral("\n%1 voren-crash-hel").arg(pid))) << processList.toStdString();
    EXPECT_TRUE(processList.contains(QStringLiteral("\n%1 ").arg(::getpid())));
    EXPECT_TRUE(text.contains(QStringLiteral("crashInModule")));
}

// A fatal signal another process sent: no fault address (there is none),
// but who sent it.
TEST(CrashReport, aSignalSentByAnotherProcessNamesTheSender)
{
    if (kSanitized)
        GTEST_SKIP() << "sanitizer build";
    QTemporaryDir tmp;
    qint64 pid = 0;
    ASSERT_EQ(crashHelper("wait-for-signal", tmp.path(), tmp.path(), &pid,
                          [&](QProcess &) { ::kill(static_cast<pid_t>(pid), SIGSEGV); }),
              SIGSEGV);
    const auto shown = crashreport::takePreviousCrashes({tmp.path()}, QStringLiteral(CRASH_HELPER));
    ASSERT_EQ(shown.size(), 1);
    const QString &text = shown[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("Сигнал: 11 SIGSEGV, послан другим процессом: PID %1, пользователь %2\n")
                                  .arg(::getpid())
                                  .arg(::getuid())))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("адрес"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Fault address")));
}

// A folder that cannot be made (a file stands in its place; permissions would
// not stop root) sends the report to the fallback folder, and the message at
// the next start says where it is.
TEST(CrashFolder, anUnwritableFolderFallsBackAndTheMessageSaysWhere)
{
    QTemporaryDir tmp;
    QFile blocker(tmp.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = blocker.fileName() + QStringLiteral("/reports");
    const QString fallback = tmp.path() + QStringLiteral("/app data/reports");

    EXPECT_EQ(crashreport::chooseWritableFolder(unwritable, fallback), fallback + QLatin1Char('/'));
    // Made for the user alone: reports list the user's processes.
    EXPECT_EQ(unixMode(fallback), 0700);
    EXPECT_EQ(crashreport::chooseWritableFolder(fallback, unwritable), fallback + QLatin1Char('/'));
    EXPECT_TRUE(crashreport::chooseWritableFolder(unwritable, unwritable).isEmpty());
    EXPECT_TRUE(crashreport::writeReportFile(unwritable, QStringLiteral("x")).isEmpty());

    if (kSanitized)
        GTEST_SKIP() << "sanitizer build";
    EXPECT_EQ(crashHelper("abort", unwritable, fallback), SIGABRT);
    EXPECT_TRUE(QFile::exists(fallback + QStringLiteral("/crash-signal.txt")));
    const auto shown = crashreport::takePreviousCrashes({unwritable, fallback}, QStringLiteral(CRASH_HELPER));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].savedPath.startsWith(fallback + QLatin1Char('/')));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Отчёт сохранён в файл ") + shown[0].savedPath));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("crashByAbort")));
    EXPECT_EQ(unixMode(shown[0].savedPath), 0600);
}

// crash-signal.txt of a folder other users may write: a link toward another
// user's file (~/.pgpass) is never read into a report, nor a FIFO waited on,
// nor a huge file read whole; and the handler of a crash never writes
// through a link planted after the start.
TEST(CrashFolder, aPlantedRawReportIsNeverFollowedNorWaitedOn)
{
    QTemporaryDir folder, home;
    const QString raw = folder.path() + QStringLiteral("/crash-signal.txt");
    const QString pgpass = home.path() + QStringLiteral("/.pgpass");
    {
        QFile f(pgpass);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("*:*:*:a:secret-password\n");
    }
    ASSERT_TRUE(QFile::link(pgpass, raw));
    EXPECT_TRUE(crashreport::takePreviousCrashes({folder.path()}).isEmpty());
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("bugreport-*")}).isEmpty());
    EXPECT_FALSE(QFileInfo(raw).isSymLink()) << "the planted link is removed";

    ASSERT_EQ(::mkfifo(QFile::encodeName(raw).constData(), 0666), 0);
    EXPECT_TRUE(crashreport::takePreviousCrashes({folder.path()}).isEmpty()); // returns at once
    QFile::remove(raw);
    {
        QFile big(raw);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(crashreport::kMaxSignalReportBytes + 1));
    }
    EXPECT_TRUE(crashreport::takePreviousCrashes({folder.path()}).isEmpty());
    QFile::remove(raw);

    if (kSanitized)
        GTEST_SKIP() << "sanitizer build";
    // The helper plants the link itself between installing its handlers and
    // crashing.
    ASSERT_EQ(crashHelper("abort", folder.path(), folder.path(), nullptr, {}, pgpass), SIGABRT);
    QFile f(pgpass);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("*:*:*:a:secret-password\n"));
    EXPECT_FALSE(QFileInfo(raw).isSymLink());
    EXPECT_EQ(unixMode(raw), 0600);
}

// Test runs name the report folder through the environment (this test
// program's own temporary folder); the folders set in code come first.
TEST(CrashFolder, theEnvironmentNamesTheFolderUnlessCodeDoes)
{
    const QString env = qEnvironmentVariable("VOREN_REPORT_DIR");
    ASSERT_FALSE(env.isEmpty());
    EXPECT_EQ(crashreport::reportDir(), env + QLatin1Char('/'));
    EXPECT_EQ(crashreport::reportFolders(), QStringList{env + QLatin1Char('/')});
    QTemporaryDir tmp;
    crashreport::setReportFolders(tmp.path(), tmp.path() + QStringLiteral("/b"));
    EXPECT_EQ(crashreport::reportDir(), tmp.path() + QLatin1Char('/'));
    EXPECT_EQ(crashreport::reportFolders().size(), 2);
    crashreport::setReportFolders({}, {});
}

// Without addr2line the program's exported symbols still name the frames,
// even that of a function whose last act is a call that never returns.
TEST(CrashFolder, withoutAddr2lineTheExportedNamesStillShow)
{
    if (kSanitized)
        GTEST_SKIP() << "sanitizer build";
    QTemporaryDir tmp;
    ASSERT_EQ(crashHelper("abort", tmp.path(), tmp.path()), SIGABRT);
    const auto shown = [&] {
        const ScopedEnv noTools("PATH", QFile::encodeName(tmp.path()));
        return crashreport::takePreviousCrashes({tmp.path()}, QStringLiteral(CRASH_HELPER));
    }();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("addr2line (пакет binutils) недоступна")));
    EXPECT_TRUE(shown[0].text.contains(QRegularExpression(QStringLiteral("#\\d+  crashByAbort\\(\\)\\+0x[0-9a-f]+ "
                                                                         "\\[voren-crash-helper\\]"))))
        << shown[0].text.toStdString();
}

// Another operator plants a raw report naming a FIFO as the crashed program,
// with the running program's own build id: the start neither waits on the
// FIFO nor looks anything up in a file the report names; only the running
// program's own file is ever read for names.
TEST(CrashFolder, aPlantedReportNamingAFifoAsTheProgramDoesNotHoldTheStart)
{
    QTemporaryDir folder;
    const QString pipe = folder.path() + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    {
        QFile raw(folder.path() + QStringLiteral("/crash-signal.txt"));
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write("Program: VOREN8 1.0.0\nProgram file: " + QFile::encodeName(pipe) + "\nBuild ID: " +
                  platform::programBuildId() + "\nSignal: 11 SIGSEGV\nFrames:\n0x1000 exe+0x1000\nEnd\n");
    }
    auto shown = std::async(std::launch::async, [&] { return crashreport::takePreviousCrashes({folder.path()}); });
    const bool ended = shown.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) { // free the waiting reader, then fail
        QFile writer(pipe);
        writer.open(QIODevice::WriteOnly);
    }
    ASSERT_TRUE(ended) << "the report's FIFO held the reader";
    const auto reports = shown.get();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].text.contains(QStringLiteral("Файл программы: ") + pipe)) << "shown as written";
}
