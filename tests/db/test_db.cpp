#include "db/convert.h"
#include "db/database.h"
#include "db/fixed4.h"
#include "db/settings.h"
#include "support/tempdb.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <thread>
#include <gtest/gtest.h>

namespace {

int count(const QString &sql, std::initializer_list<QVariant> v = {})
{
    QSqlQuery q = db::exec(sql, v);
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

TEST(Schema, FreshDatabaseHasOneLastusedRowTemplatesAndNoSettings)
{
    TempDb t;
    EXPECT_EQ(count("select count(*) from lastused"), 1);
    EXPECT_EQ(count("select count(*) from perefset"), 0);
    EXPECT_EQ(count("select count(*) from gost where active=1 and namegost=?", {QString("ГОСТ 29143-91")}), 1);
    EXPECT_EQ(count("select count(*) from gost where active=1 and namegost=?", {QString("ГОСТ 13586.5-93")}), 1);
    EXPECT_THROW(db::exec("delete from lastused"), db::DbError);
    EXPECT_THROW(db::exec("insert into lastused (one) values (2)"), db::DbError);
    EXPECT_EQ(count("select count(*) from lastused"), 1);
}

TEST(Schema, ProductUsedByArchiveRowCannotBeDeletedAndRowStays)
{
    TempDb t;
    db::exec("insert into product (Pr_name) values (?)", {QString("O'Brien")});
    db::exec("insert into operator (Op_name) values (?)", {QString("Иванов")});
    db::exec("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW) values (?,?,1,1,1,?,?)",
             {QString("1"), QString("2026-12-12 10:00:00"), fixed4::fromDouble(10.1), fixed4::fromDouble(0.2)});
    EXPECT_THROW(db::exec("delete from product where Pr_code=1"), db::DbError);
    EXPECT_THROW(db::exec("delete from operator where Op_code=1"), db::DbError);
    EXPECT_EQ(count("select count(*) from Analizy"), 1);
    EXPECT_EQ(count("select count(*) from product"), 1);
    // An archive row must name an existing product and operator.
    EXPECT_THROW(db::exec("insert into Analizy (Np, Product, Gost, Operator) values ('2', 99, 1, 1)"), db::DbError);
    // An unused product goes.
    db::exec("insert into product (Pr_name) values ('Овёс')");
    EXPECT_NO_THROW(db::exec("delete from product where Pr_name='Овёс'"));
}

TEST(Schema, ArchiveViewShowsNamesAndFourExactDecimals)
{
    TempDb t;
    db::exec("insert into product (Pr_name) values (?)", {QString("Пшеница")});
    db::exec("insert into operator (Op_name) values (?)", {QString("Петров")});
    db::exec("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW) values (?,?,1,2,1,?,?)",
             {QString("7"), QString("2026-12-12 10:00:00"), fixed4::fromDouble(13.4567), fixed4::fromDouble(0.15)});
    QSqlQuery q = db::exec("select * from qryArxiv");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "2026-12-12 10:00:00");
    EXPECT_EQ(q.value(1).toString(), "7");
    EXPECT_EQ(q.value(2).toString(), "Петров");
    EXPECT_EQ(q.value(3).toString(), "Пшеница");
    EXPECT_EQ(q.value(4).toString(), "13.4567");
    EXPECT_EQ(q.value(5).toString(), "0.1500");
    EXPECT_EQ(q.value(6).toString(), "ГОСТ 29143-91");
    QSqlQuery raw = db::exec("select Vlaznost, dW from Analizy");
    ASSERT_TRUE(raw.next());
    EXPECT_EQ(raw.value(0).toLongLong(), 134567);
    EXPECT_EQ(raw.value(1).toLongLong(), 1500);
}

TEST(Fixed4, RoundsTiesToEvenAndPrintsFourDecimals)
{
    EXPECT_EQ(fixed4::fromDouble(10.1), 101000);
    EXPECT_EQ(fixed4::fromDouble(0.00004), 0);
    EXPECT_EQ(fixed4::fromDouble(0.00016), 2);
    EXPECT_EQ(fixed4::toText(101000), "10.1000");
    EXPECT_EQ(fixed4::toText(-500), "-0.0500");
    EXPECT_DOUBLE_EQ(fixed4::toDouble(134567), 13.4567);
}

TEST(Settings, MissingKeyGivesDefaultAndIsNotWritten)
{
    TempDb t;
    EXPECT_EQ(settings::getsettings("usedtemp", "false"), "false");
    EXPECT_EQ(settings::getsettings("com", "1"), "1");
    EXPECT_EQ(count("select count(*) from perefset"), 0);
}

TEST(Settings, WritingTwiceLeavesOneRowWithTheSecondValue)
{
    TempDb t;
    settings::setsettings("sformh", "300");
    settings::setsettings("sformh", "420");
    EXPECT_EQ(settings::getsettings("sformh", "0"), "420");
    EXPECT_EQ(count("select count(*) from perefset where paramname='sformh'"), 1);
}

TEST(Settings, DuplicatedKeyReadsDefaultUntilNextWriteReplacesBoth)
{
    TempDb t;
    db::exec("insert into perefset values ('com', '3')");
    db::exec("insert into perefset values ('com', '4')");
    EXPECT_EQ(settings::getsettings("com", "1"), "1");
    settings::setsettings("com", "5");
    EXPECT_EQ(settings::getsettings("com", "1"), "5");
    EXPECT_EQ(count("select count(*) from perefset where paramname='com'"), 1);
}

TEST(Settings, QuotesInKeysAndValuesAreStoredAsTheyAre)
{
    TempDb t;
    const QString key = "it's";
    const QString value = "x'); DROP TABLE perefset; --";
    settings::setsettings(key, value);
    EXPECT_EQ(settings::getsettings(key, "d"), value);
    EXPECT_EQ(count("select count(*) from perefset"), 1);
}

TEST(Settings, FailedInsertKeepsTheOldValue)
{
    TempDb t;
    settings::setsettings("com", "7");
    // Make the insert fail after the delete has run inside the same write.
    db::exec("CREATE TRIGGER refuse BEFORE INSERT ON perefset BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(settings::setsettings("com", "8"), db::DbError);
    EXPECT_EQ(settings::getsettings("com", "1"), "7");
}

TEST(Settings, WorkerThreadUsesItsOwnConnection)
{
    TempDb t;
    settings::setsettings("speed", "9");
    QString seen;
    std::thread th([&] {
        seen = settings::getsettings("speed", "5");
        db::closeThreadConnection();
    });
    th.join();
    EXPECT_EQ(seen, "9");
}

TEST(Convert, StrToIntTable)
{
    const struct { const char *in; int out; } rows[] = {
        {"", 0}, {"abc", 0}, {"12x", 0}, {"-5", -5}, {"130", 130}, {"+7", 7}, {"1.5", 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(convertstrtoint(QString::fromUtf8(r.in)), r.out) << r.in;
}

TEST(Convert, TextToBoolTable)
{
    EXPECT_EQ(textToBool("TRUE"), true);
    EXPECT_EQ(textToBool("False"), false);
    EXPECT_EQ(textToBool("-1"), true);
    EXPECT_EQ(textToBool("0"), false);
    EXPECT_EQ(textToBool("2"), true);
    EXPECT_EQ(textToBool("да"), std::nullopt);
    EXPECT_EQ(textToBool(""), std::nullopt);
}

TEST(Tool, CreateRefusesToOverwriteUnlessForcedAndSetWritesAKey)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/x.db";
    auto run = [](const QStringList &args) {
        QProcess p;
        p.start(ULMA_DB_TOOL, args);
        p.waitForFinished(30000);
        return p.exitCode();
    };
    EXPECT_EQ(run({"create", file}), 0);
    EXPECT_EQ(run({"create", file}), 3);
    EXPECT_EQ(run({"create", file, "--if-missing"}), 0);
    EXPECT_EQ(run({"set", file, "com", "/dev/pts/7"}), 0);
    EXPECT_EQ(run({"create", file, "--force"}), 0);
    db::setDatabasePath(file);
    EXPECT_EQ(settings::getsettings("com", "1"), "1"); // forced create starts afresh
    db::closeThreadConnection();
    EXPECT_EQ(run({"set", file, "com", "/dev/pts/7"}), 0);
    db::setDatabasePath(file);
    EXPECT_EQ(settings::getsettings("com", "1"), "/dev/pts/7");
    db::closeThreadConnection();
    EXPECT_NE(run({"set", dir.path() + "/missing.db", "com", "1"}), 0);
}

TEST(Database, NonDatabaseFileIsReportedNotCrashed)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/ulma.db";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a database file, just text, long enough to be read as a header....");
    f.close();
    db::setDatabasePath(file);
    EXPECT_THROW(db::connection(), db::DbError);
}
