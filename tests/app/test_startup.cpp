// Starts the real program from a folder of its own, offscreen.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class ProgramFolder {
public:
    explicit ProgramFolder(bool withDb = true)
    {
        exe_ = dir_.path() + "/VOREN8";
        QFile::copy(VOREN8_BIN, exe_);
        if (withDb) {
            QProcess p;
            p.start(ULMA_DB_TOOL, {"create", db()});
            p.waitForFinished(30000);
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

TEST(Startup, WithoutDatabaseEndsSilentlyAndWritesNothing)
{
    ProgramFolder folder(false);
    QProcess p;
    folder.start(p);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(QString::fromUtf8(p.readAllStandardError()).contains("ВОРЕН")); // no message at all
    EXPECT_FALSE(QFile::exists(folder.path() + "/log.txt"));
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
             QProcess p;
             p.start(ULMA_DB_TOOL, {"set", f.db(), "usedtemp", "abc"});
             p.waitForFinished(30000);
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
