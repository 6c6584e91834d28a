// The daily copy and the start's check, off the window's thread, on an
// injected clock: one copy at the first start of a day, one more once the
// clock passes midnight, none while the day stays; a failure is one notice.
#include "support/tempdb.h"

#include "app/archivecare.h"
#include "db/backup.h"
#include "db/settings.h"
#include "db/sqlitefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the event loop until the care's job has ended (its notice given).
bool waitForJob(ArchiveCare &care)
{
    if (!care.busy())
        return true;
    QEventLoop loop;
    QObject::connect(&care, &ArchiveCare::jobDone, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return !care.busy();
}

QStringList copies(const QString &folder)
{
    QStringList names;
    for (const QString &p : backup::dailyCopies(folder))
        names << QFileInfo(p).fileName();
    return names;
}

} // namespace

TEST(ArchiveCare, OneCopyAtTheFirstStartOfADayAndOneMoreAfterMidnight)
{
    TempDb tdb;
    QDateTime now(QDate(2026, 3, 1), QTime(23, 59, 0));
    QStringList notices;
    ArchiveCare care(tdb.path(), [&](const QString &t) { notices << t; }, [&] { return now; });
    care.start();
    EXPECT_TRUE(care.busy()) << "the check and the copy run on a thread of their own";
    ASSERT_TRUE(waitForJob(care));
    const QString folder = tdb.dir() + QStringLiteral("/backup");
    EXPECT_EQ(copies(folder), QStringList{QStringLiteral("ulma-2026-03-01.db")});

    now = now.addSecs(50); // still the same day
    care.tick();
    EXPECT_FALSE(care.busy());
    now = now.addSecs(20); // 00:00:10 of the next day
    care.tick();
    ASSERT_TRUE(waitForJob(care));
    EXPECT_EQ(copies(folder), (QStringList{QStringLiteral("ulma-2026-03-02.db"), QStringLiteral("ulma-2026-03-01.db")}));
    EXPECT_EQ(care.copiesMade(), 2);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(QLatin1Char('\n')).toStdString();

    // The next start of that day finds its copy and makes none.
    ArchiveCare restarted(tdb.path(), {}, [&] { return now; });
    restarted.start();
    ASSERT_TRUE(waitForJob(restarted));
    EXPECT_EQ(restarted.copiesMade(), 0);
    EXPECT_EQ(copies(folder).size(), 2);
}

TEST(ArchiveCare, ACopyThatCannotBeMadeIsOneNoticeNamingTheFolder)
{
    TempDb tdb;
    QFile blocker(tdb.dir() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = blocker.fileName() + QStringLiteral("/backup");
    settings::setsettings(QString::fromLatin1(backup::kFolderKey), folder);
    QStringList notices;
    QDateTime now(QDate(2026, 3, 1), QTime(10, 0));
    ArchiveCare care(tdb.path(), [&](const QString &t) { notices << t; }, [&] { return now; });
    care.start();
    ASSERT_TRUE(waitForJob(care));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("Не удалось сделать резервную копию"))) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(folder));
    care.tick(); // the same day: not again
    EXPECT_FALSE(care.busy());
    EXPECT_EQ(notices.size(), 1);
}

TEST(ArchiveCare, ADamagedFileAtTheStartIsReportedAndNotCopied)
{
    TempDb tdb;
    {
        QSqlDatabase c = db::connection();
        QString error;
        ASSERT_TRUE(db::foldLogIntoFile(c, &error)) << error.toStdString();
    }
    db::closeThreadConnection();
    {
        QFile f(tdb.path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(4096)); // page 2: a table's root
        f.write(QByteArray(4096, '\xa5'));
    }
    QStringList told;
    db::setDamageHook([&](const QString &detail) { told << detail; });
    ArchiveCare care(tdb.path(), {}, [] { return QDateTime(QDate(2026, 3, 1), QTime(10, 0)); });
    care.start();
    ASSERT_TRUE(waitForJob(care));
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(db::isDamaged());
    EXPECT_EQ(care.copiesMade(), 0);
    EXPECT_TRUE(copies(tdb.dir() + QStringLiteral("/backup")).isEmpty());
    db::setDamageHook(nullptr);
    db::clearDamaged();
}
