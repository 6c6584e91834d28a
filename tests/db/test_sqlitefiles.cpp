// SQLite's openings in a folder other operators write: a link under the
// file's own name is never followed (not even when it appears after every
// check the program makes), a FIFO never waited on; and a file SQLite finds
// damaged is only read from afterwards.
#include "support/runtool.h"
#include "support/tempdb.h"

#include "db/settings.h"
#include "db/sqlitefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/stat.h>

namespace {

// Opens a file with Qt's SQLite driver directly, without the program's own
// check of the name: what SQLite does when a link is swapped in after it.
// Returns the error, or an empty text when the file opened and was read.
QString openDirectly(const QString &path)
{
    db::hardenFileOpening();
    const QString name = QStringLiteral("direct-open");
    QString error;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(path);
        if (!c.open()) {
            error = c.lastError().text();
        } else {
            QSqlQuery q(c);
            if (!q.exec(QStringLiteral("select count(*) from sqlite_master")))
                error = q.lastError().text();
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SqliteFiles, ALinkUnderTheFilesOwnNameIsNeverFollowedNorAFifoWaitedOn)
{
    QTemporaryDir home, data;
    const QString notes = home.path() + QStringLiteral("/notes.sqlite");
    ASSERT_EQ(runTool(QStringLiteral("sqlite3"), {notes, QStringLiteral("create table n (t text); insert into n values ('private')")}).code, 0);
    const QByteArray before = contents(notes);

    // A link to another user's database, and a link to a file not there yet.
    const QString linked = data.path() + QStringLiteral("/ulma.db");
    ASSERT_TRUE(QFile::link(notes, linked));
    EXPECT_FALSE(openDirectly(linked).isEmpty()) << "the linked file was opened";
    const QString created = home.path() + QStringLiteral("/created-by-program");
    const QString dangling = data.path() + QStringLiteral("/new.db");
    ASSERT_TRUE(QFile::link(created, dangling));
    EXPECT_FALSE(openDirectly(dangling).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(created)) << "a file was made through the link";
    EXPECT_EQ(contents(notes), before);
    EXPECT_THROW(db::openPlain(linked, QStringLiteral("plain")), db::DbError);
    db::closePlain(QStringLiteral("plain"));

    // A FIFO under the name: refused at once.
    const QString fifo = data.path() + QStringLiteral("/fifo.db");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    auto opened = std::async(std::launch::async, [&] { return openDirectly(fifo); });
    const bool ended = opened.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) {
        QFile writer(fifo);
        writer.open(QIODevice::WriteOnly);
    }
    ASSERT_TRUE(ended) << "SQLite waited on the FIFO";
    EXPECT_FALSE(opened.get().isEmpty());

    // Links in the folder's path are the system's own business: followed.
    TempDb tdb;
    const QString folderLink = data.path() + QStringLiteral("/via");
    ASSERT_TRUE(QFile::link(tdb.dir(), folderLink));
    EXPECT_EQ(openDirectly(folderLink + QStringLiteral("/ulma.db")), QString());
}

TEST(SqliteFiles, ADamagedFileIsToldOnceAndNothingMoreIsWrittenIntoIt)
{
    TempDb tdb;
    settings::setsettings(QStringLiteral("com"), QStringLiteral("3"));
    QStringList told;
    db::setDamageHook([&](const QString &detail) { told << detail; });
    // A statement meets a page that is no page: SQLite says "corrupt".
    QSqlDatabase c = db::connection();
    db::exec(c, QStringLiteral("create table big (x text)"));
    for (int i = 0; i < 50; ++i)
        db::exec(c, QStringLiteral("insert into big values (?)"), {QString(500, QLatin1Char('x'))});
    QString error;
    ASSERT_TRUE(db::foldLogIntoFile(c, &error)) << error.toStdString();
    QSqlQuery root = db::exec(c, QStringLiteral("select rootpage from sqlite_master where name = 'big'"));
    ASSERT_TRUE(root.next());
    const int page = root.value(0).toInt();
    root = QSqlQuery();
    db::closeThreadConnection();
    {
        QFile f(tdb.path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(page - 1) * 4096));
        f.write(QByteArray(4096, '\xa5'));
    }
    EXPECT_THROW(db::exec(QStringLiteral("select count(*) from big")), db::DbError);
    EXPECT_TRUE(db::isDamaged());
    EXPECT_EQ(told.size(), 1);
    EXPECT_THROW(db::exec(QStringLiteral("select count(*) from big")), db::DbError);
    EXPECT_EQ(told.size(), 1) << "told once";

    const QByteArray bytes = contents(tdb.path());
    EXPECT_THROW(settings::setsettings(QStringLiteral("com"), QStringLiteral("4")), db::DbError);
    EXPECT_THROW(db::exec(QStringLiteral("insert into perefset (paramname, znachenie) values ('x', 'y')")), db::DbError);
    EXPECT_EQ(settings::getsettings(QStringLiteral("com"), QString()), QStringLiteral("3")) << "still read";
    QSqlDatabase again = db::connection();
    EXPECT_FALSE(db::foldLogIntoFile(again, &error));
    db::closeThreadConnection();
    EXPECT_EQ(contents(tdb.path()), bytes);
    EXPECT_TRUE(db::damageMessage(told.value(0)).contains(QStringLiteral("повреждён")));
    // A hundred lines of findings still make a box that fits on the screen.
    EXPECT_LT(db::damageMessage(QStringLiteral("Page 9 is never used\n").repeated(100)).count(QLatin1Char('\n')), 12);
    db::setDamageHook(nullptr);
    db::clearDamaged();
}
