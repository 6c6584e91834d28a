#include "app/oplog.h"
#include "app/switches.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
