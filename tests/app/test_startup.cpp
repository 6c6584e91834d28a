// Starts the real program from a folder of its own, offscreen.
#include "platform/crashsignals.h"
#include "support/runtool.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permission bits of a file as the system keeps them.
[[maybe_unused]] int unixMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class ProgramFolder {
public:
    explicit ProgramFolder(bool withDb = true)
    {
        exe_ = dir_.path() + "/VOREN8";
        QFile::copy(VOREN8_BIN, exe_);
        if (withDb) {
            EXPECT_EQ(runTool(ULMA_DB_TOOL, {"create", db()}).code, 0);
        }
    }
    QString path() const { return dir_.path(); }
    QString db() const { return dir_.path() + "/ulma.db"; }
    QString exe() const { return exe_; }

    // Starts the program; messages go to stderr.
    void start(QProcess &p, const QStringList &args = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VOREN_MESSAGES", "stderr");
        // The single-instance lock is machine-wide; a lock folder of this
        // test's own (the test-only override) keeps parallel tests apart.
        env.insert("VOREN_LOCK_DIR", dir_.path());
        // Reports go beside the program as in the field (this folder), and
        // nothing into the user's data folders.
        env.remove("VOREN_REPORT_DIR");
        env.insert("XDG_DATA_HOME", dir_.path() + "/data");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir_.path());
        p.start(exe_, args);
        p.waitForStarted(10000);
    }

private:
    QTemporaryDir dir_;
    QString exe_;
};

} // namespace

// No window without a database, but stderr and the log say which file is
// missing and how to make it.
TEST(Startup, WithoutDatabaseEndsWithoutAWindowAndSaysWhichFileIsMissing)
{
    ProgramFolder folder(false);
    QProcess p;
    folder.start(p);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Нет базы данных %1").arg(folder.db()))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("ulma-db create %1").arg(folder.db()))) << err.toStdString();
    QFile log(folder.path() + "/log.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Нет базы данных")));
    EXPECT_FALSE(QFile::exists(folder.db())); // nothing made in its place
}

TEST(Startup, SecondInstanceIsRefusedAndAThirdStartsAfterTheFirstEnds)
{
    ProgramFolder folder;
    QProcess first;
    folder.start(first);
    // The first instance is up once its log file exists.
    for (int i = 0; i < 200 && !QFile::exists(folder.path() + "/log.txt"); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(folder.path() + "/log.txt"));

    QProcess second;
    folder.start(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains("ВОРЕН: Приложение уже запущено"));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill(); // a crashed owner must not block the next start
    first.waitForFinished(10000);
    QProcess third;
    folder.start(third);
    EXPECT_FALSE(third.waitForFinished(1500)) << third.readAllStandardError().toStdString();
    EXPECT_FALSE(QString::fromUtf8(third.readAllStandardError()).contains("уже запущено"));
    third.kill();
    third.waitForFinished(10000);
}

TEST(Startup, UnreadableSettingsOrDatabaseAreReportedPlainly)
{
    struct Row {
        const char *what;
        std::function<void(const ProgramFolder &)> spoil;
        const char *expected;
    };
    const Row rows[] = {
        {"usedtemp not a boolean",
         [](const ProgramFolder &f) {
             EXPECT_EQ(runTool(ULMA_DB_TOOL, {"set", f.db(), "usedtemp", "abc"}).code, 0);
         },
         "usedtemp"},
        {"database file is not a database",
         [](const ProgramFolder &f) {
             QFile::remove(f.db());
             QFile db(f.db());
             db.open(QIODevice::WriteOnly);
             db.write(QByteArray(4096, 'x'));
         },
         "Не удалось открыть базу данных"},
    };
    for (const Row &r : rows) {
        ProgramFolder folder;
        r.spoil(folder);
        QProcess p;
        folder.start(p);
        ASSERT_TRUE(p.waitForFinished(20000)) << r.what;
        EXPECT_EQ(p.exitCode(), 1) << r.what;
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains("Отчёт об ошибке")) << r.what << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(r.expected))) << r.what << err.toStdString();
        EXPECT_FALSE(QDir(folder.path()).entryList({"bugreport-*.txt"}).isEmpty()) << r.what;
    }
}

// A fatal signal (here sent from outside) leaves a report with the build's
// identity and raw frames; the next start turns it into named frames, saves
// it beside the program, says where, and does not show it again.
TEST(Startup, AFatalSignalLeavesAReportTheNextStartShowsOnce)
{
    ProgramFolder folder;
    QProcess first;
    folder.start(first);
    for (int i = 0; i < 200 && !QFile::exists(folder.path() + "/log.txt"); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(folder.path() + "/log.txt"));
    ::kill(static_cast<pid_t>(first.processId()), SIGSEGV);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(first.exitCode(), SIGSEGV);
    QFile raw(folder.path() + "/crash-signal.txt");
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QString rawText = QString::fromUtf8(raw.readAll());
    raw.close();
    EXPECT_TRUE(rawText.contains(QRegularExpression("Build ID: [0-9a-f]{16,}\n"))) << rawText.toStdString();
    EXPECT_TRUE(rawText.contains("Signal: 11 SIGSEGV"));
    EXPECT_TRUE(rawText.contains(QRegularExpression("Thread: \\d+ UI\n")));

    QProcess second;
    folder.start(second);
    QString err;
    for (int i = 0; i < 100 && !err.contains("Отчёт сохранён в файл"); ++i) {
        second.waitForReadyRead(200);
        err += QString::fromUtf8(second.readAllStandardError());
    }
    second.kill();
    second.waitForFinished(10000);
    EXPECT_TRUE(err.contains("Предыдущий запуск программы завершился аварийно")) << err.toStdString();
    const QStringList reports = QDir(folder.path()).entryList({"bugreport-*.txt"});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(err.contains("Отчёт сохранён в файл " + folder.path() + "/" + reports[0])) << err.toStdString();
    EXPECT_FALSE(QFile::exists(folder.path() + "/crash-signal.txt")) << "shown once";
    QFile report(folder.path() + "/" + reports[0]);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    // Named frames: main, itself or with calls inlined into it.
    EXPECT_TRUE(text.contains(QRegularExpression("(#\\d+  |← )main( \\(|\\s\\[)"))) << text.toStdString();
}

// Another user's doing, with a second uid through setpriv (root only): a
// lock held by another user's instance names that user; a lock file that
// user made closed to others says so, not "already running".
TEST(Startup, ALockOfAnotherUserSaysWhose)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second and a third user (setpriv)";
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QString lock = dir.path() + "/VORENMutex.lock";
    const auto startAs = [&](QProcess &p, const QStringList &user) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VOREN_MESSAGES", "stderr");
        env.insert("VOREN_LOCK_DIR", dir.path());
        env.insert("VOREN_DATA_DIR", dir.path());
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.path());
        p.setProcessEnvironment(env);
        p.start("setpriv", user + QStringList{"--", VOREN8_BIN});
    };
    const QStringList nobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
    const QStringList third{"--reuid=65533", "--regid=65533", "--clear-groups"};

    QProcess holder;
    holder.start("setpriv", nobody + QStringList{"--", "sh", "-c",
                                                 "umask 007 && exec flock -n \"$0\" sh -c 'echo held; exec sleep 60'", lock});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    QProcess mine;
    startAs(mine, {"--reuid=0"});
    ASSERT_TRUE(mine.waitForFinished(20000));
    const QString held = QString::fromUtf8(mine.readAllStandardError());
    EXPECT_TRUE(held.contains("Приложение уже запущено пользователем nobody")) << held.toStdString();
    holder.kill();
    holder.waitForFinished(10000);

    // The same file made 0600 by nobody, opened by a third user: the
    // system refuses it, and the message names the owner.
    ::chmod(QFile::encodeName(lock).constData(), 0600);
    QProcess other;
    startAs(other, third);
    ASSERT_TRUE(other.waitForFinished(20000));
    const QString spoiled = QString::fromUtf8(other.readAllStandardError());
    EXPECT_TRUE(spoiled.contains("принадлежит пользователю nobody")) << spoiled.toStdString();
    EXPECT_FALSE(spoiled.contains("уже запущено")) << spoiled.toStdString();
    EXPECT_NE(other.exitCode(), 0);
}

// The data folder is shared by the operators, any of whom may plant links
// there: log.txt toward another operator's ~/.bashrc, crash-signal.txt
// toward their ~/.pgpass or a FIFO. The start follows none of them: the log
// is refused with a message, the raw report is neither copied nor waited
// on, and a crash never writes through a link planted after the start.
TEST(Startup, LinksPlantedInTheDataFolderAreNeverFollowed)
{
    ProgramFolder folder;
    QTemporaryDir home;
    const QString bashrc = home.path() + "/.bashrc", pgpass = home.path() + "/.pgpass";
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    };
    write(bashrc, "# A's shell\n");
    write(pgpass, "*:*:*:a:secret-password\n");
    const QString log = folder.path() + "/log.txt", raw = folder.path() + "/crash-signal.txt";
    ASSERT_TRUE(QFile::link(bashrc, log));
    ASSERT_TRUE(QFile::link(pgpass, raw));

    QProcess p;
    folder.start(p);
    // The log is not needed to measure: the link is removed, the log made
    // anew, and that is said once; the program goes on.
    QString err;
    for (int i = 0; i < 200 && !err.contains("журнал начат заново"); ++i) {
        p.waitForReadyRead(100);
        err += QString::fromUtf8(p.readAllStandardError());
    }
    EXPECT_EQ(p.state(), QProcess::Running) << err.toStdString();
    p.kill();
    p.waitForFinished(10000);
    EXPECT_TRUE(err.contains("log.txt")) << err.toStdString();
    EXPECT_TRUE(err.contains("ссылка")) << err.toStdString();
    EXPECT_EQ(err.count("log.txt"), 1) << "said once: " << err.toStdString();
    EXPECT_FALSE(QFileInfo(log).isSymLink());
    EXPECT_TRUE(QFileInfo(log).isFile());
    EXPECT_FALSE(err.contains("secret-password"));
    EXPECT_EQ(read(bashrc), QByteArray("# A's shell\n"));
    EXPECT_EQ(read(pgpass), QByteArray("*:*:*:a:secret-password\n"));
    for (const QString &r : QDir(folder.path()).entryList({"bugreport-*.txt"})) {
        EXPECT_FALSE(read(folder.path() + "/" + r).contains("secret-password")) << r.toStdString();
        EXPECT_EQ(unixMode(folder.path() + "/" + r), 0600) << "a report is its user's alone";
    }

    // A FIFO as the raw report: the start goes on (its log appears).
    QFile::remove(log);
    QFile::remove(raw);
    ASSERT_EQ(::mkfifo(QFile::encodeName(raw).constData(), 0666), 0);
    QProcess second;
    folder.start(second);
    for (int i = 0; i < 200 && !QFile::exists(log); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(log)) << "the start hung on a FIFO";
    // A link planted after the start, then a crash: the handler replaces it.
    QFile::remove(raw);
    ASSERT_TRUE(QFile::link(pgpass, raw));
    ::kill(static_cast<pid_t>(second.processId()), SIGSEGV);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(read(pgpass), QByteArray("*:*:*:a:secret-password\n"));
    EXPECT_FALSE(QFileInfo(raw).isSymLink());
    EXPECT_TRUE(read(raw).contains("Signal: 11 SIGSEGV"));
    EXPECT_EQ(unixMode(raw), 0600);
}

// A damaged archive file (a table's root page overwritten): the start says
// so plainly, names the newest copy, and from then on writes nothing into
// the file (the file itself is never written: only a checkpoint would).
TEST(Startup, ADamagedDatabaseIsReportedWithTheNewestCopyAndNotWritten)
{
    ProgramFolder folder;
    const QString copies = folder.path() + "/backup";
    ASSERT_TRUE(QDir().mkpath(copies));
    ASSERT_EQ(runTool(ULMA_DB_TOOL, {"backup", folder.db(), copies + "/ulma-2026-01-01.db"}).code, 0);
    ASSERT_EQ(runTool(ULMA_DB_TOOL, {"backup", folder.db(), copies + "/ulma-2026-01-02.db"}).code, 0);
    const ToolRun root = runTool("sqlite3", {folder.db(), "select rootpage from sqlite_master where name = 'Analizy'"});
    const int page = root.text().trimmed().toInt();
    ASSERT_GT(page, 1);
    {
        QFile f(folder.db());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(page - 1) * 4096));
        f.write(QByteArray(4096, '\xa5'));
    }
    QFile before(folder.db());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    QProcess p;
    folder.start(p);
    QString err;
    for (int i = 0; i < 300 && !err.contains("Последняя резервная копия"); ++i) {
        if (!p.waitForReadyRead(100) && p.state() != QProcess::Running)
            break;
        err += QString::fromUtf8(p.readAllStandardError());
    }
    // From the message on, nothing more reaches the file or its log while
    // the program goes on running.
    const qint64 logAtMessage = QFileInfo(folder.db() + "-wal").size();
    QThread::msleep(1500);
    err += QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.state(), QProcess::Running) << "measuring goes on";
    EXPECT_EQ(QFileInfo(folder.db() + "-wal").size(), logAtMessage);
    p.kill();
    p.waitForFinished(10000);
    EXPECT_TRUE(err.contains("повреждён")) << err.toStdString();
    EXPECT_TRUE(err.contains("Последняя резервная копия: " + copies + "/ulma-2026-01-02.db")) << err.toStdString();
    EXPECT_FALSE(err.contains("Отчёт об ошибке")) << "a damaged file is no program error: " << err.toStdString();
    QFile after(folder.db());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    EXPECT_EQ(QDir(copies).entryList({"ulma-*.db"}).size(), 2) << "a damaged file is not copied";
}

// Two operators of one data folder, as two throwaway users (root only):
// B swaps a link to A's private database (and a dangling link into A's home)
// with ulma.db in a loop while A starts the program again and again. A's
// program never opens or makes a file in A's home: SQLite itself refuses a
// link under the file's name, whenever it was swapped in.
TEST(Startup, ALinkAnotherOperatorSwapsInForTheDatabaseIsNeverOpened)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users (setpriv)";
    QTemporaryDir shared, home;
    ::chmod(QFile::encodeName(shared.path()).constData(), 0777);
    ::chown(QFile::encodeName(home.path()).constData(), 65533, 65533);
    ::chmod(QFile::encodeName(home.path()).constData(), 0700);
    const QString db = shared.path() + "/ulma.db";
    ASSERT_EQ(runTool(ULMA_DB_TOOL, {"create", db}).code, 0);
    ::chmod(QFile::encodeName(db).constData(), 0666);
    const QString notes = home.path() + "/notes.sqlite";
    ASSERT_EQ(runTool("sqlite3", {notes, "create table n (t text); insert into n values ('private')"}).code, 0);
    ::chown(QFile::encodeName(notes).constData(), 65533, 65533);
    ::chmod(QFile::encodeName(notes).constData(), 0600);
    QFile n(notes);
    ASSERT_TRUE(n.open(QIODevice::ReadOnly));
    const QByteArray before = n.readAll();
    n.close();
    const QString created = home.path() + "/created-by-A-program";
    const QStringList userA{"--reuid=65533", "--regid=65533", "--clear-groups"};
    const QStringList userB{"--reuid=65534", "--regid=65534", "--clear-groups"};

    for (const QString &target : {notes, created}) {
        const QString link = shared.path() + "/planted";
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link));
        ::lchown(QFile::encodeName(link).constData(), 65534, 65534);
        QProcess swapper; // B: exchanges the two names without pause
        swapper.start("setpriv", userB + QStringList{"--", "perl", "-e",
                                                     "my ($a, $b) = @ARGV; my $end = time + 60;"
                                                     " while (time < $end) { syscall(316, -100, $a, -100, $b, 2); }",
                                                     db, link});
        ASSERT_TRUE(swapper.waitForStarted(10000));
        for (int i = 0; i < 10; ++i) {
            QProcess a;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("VOREN_MESSAGES", "stderr");
            env.insert("VOREN_DATA_DIR", shared.path());
            env.insert("VOREN_LOCK_DIR", shared.path());
            env.insert("VOREN_REPORT_DIR", home.path());
            env.insert("HOME", home.path());
            env.insert("XDG_RUNTIME_DIR", home.path());
            a.setProcessEnvironment(env);
            a.start("setpriv", userA + QStringList{"--", VOREN8_BIN});
            if (!a.waitForFinished(1500)) { // started: it had a file open
                a.kill();
                a.waitForFinished(10000);
            }
        }
        swapper.kill();
        swapper.waitForFinished(10000);
        // Put the database back in its place. rename(2) replaces the link
        // itself; QFile::rename would refuse and fall back to copying the
        // file through the (dangling) link, making the file checked below.
        if (QFileInfo(db).isSymLink()) {
            ASSERT_EQ(::rename(QFile::encodeName(link).constData(), QFile::encodeName(db).constData()), 0);
        }
    }
    ASSERT_TRUE(n.open(QIODevice::ReadOnly));
    EXPECT_EQ(n.readAll(), before) << "A's program wrote into A's private database";
    EXPECT_FALSE(QFileInfo::exists(created)) << "A's program made a file in A's home";
    EXPECT_FALSE(QFileInfo::exists(notes + "-wal"));
    EXPECT_FALSE(QFileInfo::exists(notes + "-journal"));
}

// The first start of a day leaves that day's copy of the archive in the
// folder of "Резервные копии" (here the default: backup beside ulma.db),
// checked and whole, while the program runs on.
TEST(Startup, TheFirstStartOfADayLeavesTheDaysCopy)
{
    ProgramFolder folder;
    ASSERT_EQ(runTool(ULMA_DB_TOOL, {"set", folder.db(), "com", "/dev/null-port"}).code, 0);
    QProcess p;
    folder.start(p);
    const QString copy = folder.path() + "/backup/ulma-" + QDate::currentDate().toString("yyyy-MM-dd") + ".db";
    for (int i = 0; i < 200 && !QFile::exists(copy); ++i)
        QThread::msleep(50);
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished(10000);
    ASSERT_TRUE(QFile::exists(copy)) << p.readAllStandardError().toStdString();
    EXPECT_EQ(runTool("sqlite3", {copy, "select znachenie from perefset where paramname = 'com'"}).text().trimmed(),
              QStringLiteral("/dev/null-port"));
    EXPECT_EQ(runTool(ULMA_DB_TOOL, {"check", copy}).code, 0);
}

// Another operator's raw crash report naming a FIFO of theirs as the program
// file, with this very build's id: the start neither waits on it nor runs
// addr2line on it, and shows the report once.
TEST(Startup, ARawReportNamingAFifoAsTheProgramDoesNotHoldTheStart)
{
    ProgramFolder folder;
    const QString pipe = folder.path() + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    {
        QFile raw(folder.path() + "/crash-signal.txt");
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write("Program: VOREN8 1.0.0\nProgram file: " + QFile::encodeName(pipe) + "\nBuild ID: " +
                  platform::fileBuildId(folder.exe()) + "\nSignal: 11 SIGSEGV\nFrames:\n0x1000 exe+0x1000\nEnd\n");
    }
    QProcess p;
    folder.start(p);
    const QString log = folder.path() + "/log.txt";
    for (int i = 0; i < 200 && !QFile::exists(log); ++i)
        QThread::msleep(50);
    const bool started = QFile::exists(log);
    if (!started) { // free the waiting reader, then fail
        QFile writer(pipe);
        writer.open(QIODevice::WriteOnly);
    }
    p.kill();
    p.waitForFinished(10000);
    EXPECT_TRUE(started) << "the start waited on the FIFO";
    EXPECT_FALSE(QFile::exists(folder.path() + "/crash-signal.txt")) << "shown once";
}
