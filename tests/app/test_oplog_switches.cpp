// The operation log (the file the program appends each action to: its lines,
// its file's safety) and the command-line switches the program accepts.
#include "app/oplog.h"
#include "app/switches.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// The permission bits of a file as the system keeps them.
[[maybe_unused]] int unixMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

TEST(OperationLog, EntryIsSentMarkerStampTextAndCrCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/log.txt";
    ASSERT_TRUE(oplog::open(path));
    oplog::setClock([] { return QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7, 42)); });
    oplog::log(" Включение");
    oplog::log(" Выбор шаблона: клик");
    oplog::close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray expected = QString("Sent : 2026-12-12 09:05:07.042 Включение\r\r\n"
                                        "Sent : 2026-12-12 09:05:07.042 Выбор шаблона: клик\r\r\n")
                                    .toLocal8Bit();
    EXPECT_EQ(f.readAll(), expected);
    oplog::setClock({});
}

TEST(OperationLog, AppendsToAnExistingFileAndCreatesAMissingOne)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/log.txt";
    ASSERT_TRUE(oplog::open(path));
    oplog::close();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
    ASSERT_TRUE(oplog::open(path));
    oplog::write("a");
    oplog::close();
    ASSERT_TRUE(oplog::open(path));
    oplog::write("b");
    oplog::close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Sent : a\r\r\nSent : b\r\r\n"));
}

TEST(OperationLog, UnwritableFolderIsReported)
{
    QString error;
    EXPECT_FALSE(oplog::open("/nonexistent-folder/log.txt", &error));
    EXPECT_FALSE(error.isEmpty());
}

// A name another operator put into the shared database cannot start a line
// of its own in the log (nor move a terminal's cursor); the log's own entry
// separator DC3 stays.
TEST(OperationLog, TextsFromTheDatabaseCannotInjectLines)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/log.txt";
    ASSERT_TRUE(oplog::open(path));
    oplog::write(QString::fromUtf8(" Не восстановлено: x\nid > ~/PWNED_BY_B #\r\x1b[2J\t\x7f"));
    oplog::write(QString(QChar(19)));
    oplog::close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QString::fromUtf8("Sent :  Не восстановлено: x\\nid > ~/PWNED_BY_B #\\r\\x1b[2J\\t\\x7f\r\r\n"
                                             "Sent : \x13\r\r\n")
                               .toLocal8Bit());
}

// The log lies in a folder every operator may write: a link planted under
// its name (toward another operator's ~/.bashrc) is refused, never followed,
// and so is a FIFO, without waiting on it; a new log is the group's (0660).
TEST(OperationLog, APlantedLinkOrFifoIsRefusedAndANewLogIsTheGroups)
{
    QTemporaryDir dir;
    const QString victim = dir.path() + "/bashrc";
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("# A's shell\n");
    }
    const QString path = dir.path() + "/log.txt";
    for (const QString &target : {victim, dir.path() + "/created-through-link"}) {
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path));
        QString error;
        EXPECT_FALSE(oplog::open(path, &error)) << target.toStdString();
        EXPECT_TRUE(error.contains("ссылка")) << error.toStdString();
        oplog::write("x\nid > ~/PWNED");
        oplog::close();
    }
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("# A's shell\n"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/created-through-link"));

    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    EXPECT_FALSE(oplog::open(path)); // at once, not blocked on the FIFO
    QFile::remove(path);

    const mode_t old = ::umask(022);
    ASSERT_TRUE(oplog::open(path));
    oplog::close();
    ::umask(old);
    EXPECT_EQ(unixMode(path), 0660);
}

TEST(OperationLog, TimeStampAtMidnightIsTheDateAlone)
{
    EXPECT_EQ(oplog::timetostrms(QDateTime(QDate(2026, 1, 2), QTime(0, 0))), "2026-01-02");
    EXPECT_EQ(oplog::timetostrms(QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0, 1))), "2026-01-02 00:00:00.001");
    EXPECT_EQ(oplog::timetostrms(QDateTime(QDate(2026, 1, 2), QTime(23, 59, 59, 999))), "2026-01-02 23:59:59.999");
}

TEST(Switches, ExactWordsInAnyCaseWithoutPrefix)
{
    struct Row {
        QStringList args;
        bool svc, trace, scales, log;
    };
    const Row rows[] = {
        {{}, false, false, false, false},
        {{"SvcPanl", "DEBUGLOG"}, true, false, false, true},
        {{"debugtemp", "debugscales", "debugtemp"}, false, true, true, false},
        {{"-svcpanl", "/debuglog", "debuglog2", "svc panl"}, false, false, false, false},
        {{"x", "DebugTemp"}, false, true, false, false},
    };
    for (const Row &r : rows) {
        const Switches s = parseSwitches(r.args);
        EXPECT_EQ(s.serviceMode, r.svc) << r.args.join(' ').toStdString();
        EXPECT_EQ(s.serialtrace, r.trace) << r.args.join(' ').toStdString();
        EXPECT_EQ(s.debugScales, r.scales) << r.args.join(' ').toStdString();
        EXPECT_EQ(s.debugLog, r.log) << r.args.join(' ').toStdString();
    }
}
