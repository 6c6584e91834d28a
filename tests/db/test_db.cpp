// ulma.db: its schema and upgrade of older files, the settings table, the
// value conversions, the Russian sort order, and the ulma-db tool on it.
#include "db/convert.h"
#include "db/database.h"
#include "db/percent4.h"
#include "db/schema.h"
#include "db/settings.h"
#include "support/runtool.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <thread>
#include <gtest/gtest.h>

namespace {

// Runs the statement through db::exec with the values bound in order and returns the first column
// of the first row as an int, or -1 when the query yields no row; a non-numeric first column reads
// as 0.
int count(const QString &sql, std::initializer_list<QVariant> v = {})
{
    QSqlQuery q = db::exec(sql, v);
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

// A new database from TempDb starts with one lastused row, no perefset rows and at least the two
// named templates marked active.
TEST(Schema, FreshDatabaseHasOneLastusedRowTemplatesAndNoSettings)
{
    TempDb t;
    EXPECT_EQ(count("select count(*) from lastused"), 1);
    EXPECT_EQ(count("select count(*) from perefset"), 0);
    EXPECT_EQ(count("select count(*) from gost where active=1 and namegost=?", {QString("ГОСТ 29143-91")}), 1);
    EXPECT_EQ(count("select count(*) from gost where active=1 and namegost=?", {QString("ГОСТ 13586.5-93")}), 1);
    // Both the delete and a second insert throw, and the count still reads 1, so the single
    // lastused row cannot be removed or joined by another.
    EXPECT_THROW(db::exec("delete from lastused"), db::DbError);
    EXPECT_THROW(db::exec("insert into lastused (one) values (2)"), db::DbError);
    EXPECT_EQ(count("select count(*) from lastused"), 1);
}

TEST(Schema, ProductUsedByArchiveRowCannotBeDeletedAndRowStays)
{
    TempDb t;
    // The apostrophe in the name is bound as a value, so it needs no quoting in the statement.
    db::exec("insert into product (Pr_name) values (?)", {QString("O'Brien")});
    db::exec("insert into operator (Op_name) values (?)", {QString("Иванов")});
    // Product, Gost and Operator are literal 1 because the rows just inserted are the first in the
    // fresh product and operator tables and take key 1.
    db::exec("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW) values (?,?,1,1,1,?,?)",
             {QString("1"), QString("2026-12-12 10:00:00"), 10.1, 0.2});
    // Both deletes throw while an Analizy row points at key 1, and the counts below show that
    // nothing was removed.
    EXPECT_THROW(db::exec("delete from product where Pr_code=1"), db::DbError);
    EXPECT_THROW(db::exec("delete from operator where Op_code=1"), db::DbError);
    EXPECT_EQ(count("select count(*) from Analizy"), 1);
    EXPECT_EQ(count("select count(*) from product"), 1);
    // An archive row must name an existing product and operator.
    EXPECT_THROW(db::exec("insert into Analizy (Np, Product, Gost, Operator) values ('2', 99, 1, 1)"), db::DbError);
    // An unused product goes.
    db::exec("insert into product (Pr_name) values ('Овёс')");
    // With no archive row naming it, the same kind of delete goes through.
    EXPECT_NO_THROW(db::exec("delete from product where Pr_name='Овёс'"));
}

TEST(Schema, ArchiveViewHasSevenColumnsWithNumericPerCent)
{
    TempDb t;
    db::exec("insert into product (Pr_name) values (?)", {QString("Пшеница")});
    db::exec("insert into operator (Op_name) values (?)", {QString("Петров")});
    // Gost 2 is the template that the view shows as "ГОСТ 29143-91", and round4 cuts 12.34564 to
    // the stored 12.3456.
    db::exec("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW) values (?,?,1,2,1,?,?)",
             {QString("7"), QString("2026-12-12 10:00:00"), percent4::round4(12.34564), percent4::round4(0.15)});
    // Gost 99 matches no template, so this row shows how the view fills in a missing name.
    db::exec("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW) values (?,?,1,99,1,?,?)",
             {QString("8"), QString("2026-12-11 10:00:00"), 9.5, 0.0});
    // Ordering by Data descending puts row "7" (12 December) before row "8" (11 December).
    QSqlQuery q = db::exec("select * from qryArxiv order by Data desc");
    ASSERT_EQ(q.record().count(), 7);
    const char *names[] = {"Data", "Np", "Op_name", "Pr_name", "Vlaznost", "dW", "namegost"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(q.record().fieldName(i), names[i]);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "2026-12-12 10:00:00");
    EXPECT_EQ(q.value(1).toString(), "7");
    EXPECT_EQ(q.value(2).toString(), "Петров");
    EXPECT_EQ(q.value(3).toString(), "Пшеница");
    // The view hands back Vlaznost as a double, not as formatted text.
    EXPECT_EQ(q.value(4).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 12.3456);
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 0.15);
    EXPECT_EQ(q.value(6).toString(), "ГОСТ 29143-91");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(6).toString(), "Ошибка"); // no template has that identifier
    // What any SQLite tool sees in the table itself: per cent.
    QSqlQuery raw = db::exec("select Vlaznost, dW, typeof(Vlaznost) from Analizy where Np='7'");
    ASSERT_TRUE(raw.next());
    EXPECT_DOUBLE_EQ(raw.value(0).toDouble(), 12.3456);
    EXPECT_DOUBLE_EQ(raw.value(1).toDouble(), 0.15);
    EXPECT_EQ(raw.value(2).toString(), "real");
}

TEST(Schema, DateFilterIsServedByTheIndex)
{
    TempDb t;
    // The date range and the ordering match what the archive list asks for, with both bounds bound
    // as text timestamps.
    QSqlQuery q = db::exec("EXPLAIN QUERY PLAN select id from Analizy where Data >= ? and Data < ?"
                           " order by Data desc, id desc",
                           {QString("2026-01-01 00:00:00"), QString("2026-02-01 00:00:00")});
    QString plan;
    while (q.next())
        plan += q.value(3).toString() + "\n";
    EXPECT_TRUE(plan.contains("Analizy_Data")) << plan.toStdString();
    // No "TEMP B-TREE" means SQLite reads rows already ordered from the index and adds no separate
    // sort step.
    EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
}

// A database of the older layout: per cent times 10000 as integers and a view
// with an eighth column.
void writeOldLayout(const QString &path)
{
    // A connection with its own name writes the file directly, without the program's database
    // layer or its upgrade.
    QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "old-layout");
    c.setDatabaseName(path);
    ASSERT_TRUE(c.open());
    // Analizy columns run id, Np, Data, Product, Gost, Operator, Vlaznost, dW, so row 5 stores
    // 123456 and 1500, which are 12.3456 and 0.15 per cent times 10000, and row 9 stores 100000
    // and a NULL dW.
    for (const char *sql : {
             "CREATE TABLE gost (idgost INTEGER NOT NULL UNIQUE, namegost TEXT, active INTEGER)",
             "CREATE TABLE product (Pr_code INTEGER PRIMARY KEY AUTOINCREMENT, Pr_name TEXT)",
             "CREATE TABLE operator (Op_code INTEGER PRIMARY KEY AUTOINCREMENT, Op_name TEXT)",
             "CREATE TABLE Analizy (id INTEGER PRIMARY KEY AUTOINCREMENT, Np VARCHAR(50), Data TEXT,"
             " Product INTEGER NOT NULL REFERENCES product (Pr_code) ON DELETE RESTRICT, Gost INTEGER,"
             " Operator INTEGER NOT NULL REFERENCES operator (Op_code) ON DELETE RESTRICT,"
             " Vlaznost INTEGER, dW INTEGER)",
             "CREATE VIEW qryArxiv AS SELECT a.Data AS Data, a.Np AS Np, printf('%.4f', a.Vlaznost / 10000.0)"
             " AS Vlaznost, a.id AS id FROM Analizy a",
             "INSERT INTO gost VALUES (1, 'ГОСТ 1', 1)", "INSERT INTO product (Pr_name) VALUES ('Рожь')",
             "INSERT INTO operator (Op_name) VALUES ('Иванов')",
             "INSERT INTO Analizy VALUES (5, 'a', '2026-01-01 10:00:00', 1, 1, 1, 123456, 1500)",
             "INSERT INTO Analizy VALUES (9, 'b', '2026-01-02 10:00:00', 1, 1, 1, 100000, NULL)",
         }) {
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(sql)) << sql;
    }
    c.close();
    // The handle is dropped before removeDatabase, because Qt warns about and cuts off a
    // connection that is still referenced when it is removed.
    c = QSqlDatabase();
    QSqlDatabase::removeDatabase("old-layout");
}

TEST(Schema, OlderDatabaseIsConvertedOnceAtOpen)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/ulma.db";
    writeOldLayout(file);
    // The first pass converts the old file, and the second opens it again after
    // closeThreadConnection, so the same results prove that a converted file is left alone.
    for (int pass = 0; pass < 2; ++pass) { // the second open finds it current and changes nothing
        db::setDatabasePath(file);
        // Ordering by Data returns row "a" (1 January) first and row "b" second.
        QSqlQuery q = db::exec("select Np, Vlaznost, dW, namegost from qryArxiv order by Data");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "a");
        // 123456 divided by 10000 gives 12.3456, now a number and no longer the printf text of the
        // old view.
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 12.3456) << pass;
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 0.15);
        EXPECT_EQ(q.value(3).toString(), "ГОСТ 1");
        ASSERT_TRUE(q.next());
        // Row "b": 100000 becomes 10.0, and its NULL dW stays NULL rather than turning into 0.
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 10.0);
        EXPECT_TRUE(q.value(2).isNull());
        // The old view had an extra id column, and the rebuilt one has the same seven columns as a
        // fresh database.
        EXPECT_EQ(db::exec("select * from qryArxiv").record().count(), 7);
        q = QSqlQuery();
        QSqlQuery v = db::exec("PRAGMA user_version");
        ASSERT_TRUE(v.next());
        // user_version 2 is the layout a converted file ends on.
        EXPECT_EQ(v.value(0).toInt(), 2);
        v = QSqlQuery();
        // It gained the outbox, the audit trail and the shared archive's kept lists.
        EXPECT_EQ(count("select count(*) from sqlite_master where type = 'table' and name in ('outbox', 'audit',"
                        " 'shared_lists', 'shared_product', 'shared_operator', 'shared_gost')"),
                  6);
        // Its templates gained their temperature tolerance, 2 °C each.
        EXPECT_EQ(count("select count(*) from gost where tempdopusk = 2"), count("select count(*) from gost"));
        // The shared_gost table gained the tolerance column as well.
        EXPECT_EQ(count("select count(*) from pragma_table_info('shared_gost') where name = 'tempdopusk'"), 1);
        // And the table of the tests' records, none for its results.
        EXPECT_EQ(count("select count(*) from zapis"), 0);
        // The outbox has a zapis column that refers to these records.
        EXPECT_EQ(count("select count(*) from pragma_table_info('outbox') where name = 'zapis'"), 1);
        // Closing the thread's connection makes the next setDatabasePath open the file anew.
        db::closeThreadConnection();
    }
    // A record goes with its result, whoever deletes it.
    db::setDatabasePath(file);
    // The record is tied to Analizy row 9, which was kept from the old file.
    db::exec("insert into zapis (analiz, usloviya, doc) values (9, 1, '{}')");
    db::exec("delete from Analizy where id = 9");
    // Deleting the result also removed its record, so the link between the tables cascades.
    EXPECT_EQ(count("select count(*) from zapis"), 0);
    db::closeThreadConnection();
    // Keys kept, the relationship still enforced, new rows get new keys.
    db::setDatabasePath(file);
    // The old primary key 5 survives the conversion unchanged.
    EXPECT_EQ(count("select count(*) from Analizy where id in (5)"), 1);
    // Product 1 is still referenced by archive rows, so the restriction holds after the table was
    // rebuilt.
    EXPECT_THROW(db::exec("delete from product"), db::DbError);
    // The highest old key was 9, and a new row gets a key above it, so rows from before the
    // conversion are never reused.
    EXPECT_GT(db::exec("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                       " values ('c', '2026-01-03 00:00:00', 1, 1, 1, 1.5, 0)")
                  .lastInsertId()
                  .toLongLong(),
              9);
    db::closeThreadConnection();
}

// A file of the version before templates had a temperature tolerance (its
// kept lists already there): the column comes back at the next open, 2 °C
// for every template, also for the shared archive's kept ones.
TEST(Schema, TemplatesOfAnEarlierFileGainTheirTolerance)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/ulma.db";
    // An empty file is created at the path before the program opens it, and the schema is then
    // built by hand.
    QFile(file).open(QIODevice::WriteOnly);
    db::setDatabasePath(file);
    QSqlDatabase c = db::connection();
    // createSchema builds the current layout on this connection, so the file starts out up to
    // date.
    db::createSchema(c);
    // One kept template in the shared list, so that both tables are checked below.
    db::exec("insert into shared_gost (pos, idgost, namegost) values (0, 7, 'Чужой')");
    for (const char *table : {"gost", "shared_gost"})
        db::exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN tempdopusk").arg(QString::fromLatin1(table)));
    // The handle is released before the thread's connection is closed, so the reopen below starts
    // from the file.
    c = QSqlDatabase();
    db::closeThreadConnection();
    db::setDatabasePath(file);
    // All three templates of the fresh schema come back with 2 °C.
    EXPECT_EQ(count("select count(*) from gost where tempdopusk = 2"), 3);
    EXPECT_EQ(count("select count(*) from shared_gost where tempdopusk = 2"), 1);
    db::closeThreadConnection();
}

TEST(Percent4, RoundsToFourDecimals)
{
    // Rounding goes to the nearest 0.0001: 0.00016 goes up to 0.0002, 0.00004 goes down to 0, and
    // values that already have four decimals, negatives too, are unchanged.
    const struct { double in, out; } rows[] = {
        {12.3456, 12.3456}, {12.34564, 12.3456}, {0.00016, 0.0002}, {0.00004, 0.0}, {10.1, 10.1}, {-0.05, -0.05},
    };
    for (const auto &r : rows)
        EXPECT_DOUBLE_EQ(percent4::round4(r.in), r.out) << r.in;
}

TEST(Settings, MissingKeyGivesDefaultAndIsNotWritten)
{
    TempDb t;
    // A key that has never been set yields the caller's default.
    EXPECT_EQ(settings::getsettings("usedtemp", "false"), "false");
    EXPECT_EQ(settings::getsettings("com", "1"), "1");
    // Reading a missing key leaves perefset empty.
    EXPECT_EQ(count("select count(*) from perefset"), 0);
}

TEST(Settings, WritingTwiceLeavesOneRowWithTheSecondValue)
{
    TempDb t;
    settings::setsettings("sformh", "300");
    // The second write replaces the first value rather than adding a second row.
    settings::setsettings("sformh", "420");
    EXPECT_EQ(settings::getsettings("sformh", "0"), "420");
    EXPECT_EQ(count("select count(*) from perefset where paramname='sformh'"), 1);
}

TEST(Settings, DuplicatedKeyReadsDefaultUntilNextWriteReplacesBoth)
{
    TempDb t;
    // Two rows for one key are written straight into the table, bypassing setsettings.
    db::exec("insert into perefset values ('com', '3')");
    db::exec("insert into perefset values ('com', '4')");
    // With two rows for "com", the read gives the default "1" rather than either stored value.
    EXPECT_EQ(settings::getsettings("com", "1"), "1");
    // The next write leaves one row for the key, holding the new value.
    settings::setsettings("com", "5");
    EXPECT_EQ(settings::getsettings("com", "1"), "5");
    EXPECT_EQ(count("select count(*) from perefset where paramname='com'"), 1);
}

TEST(Settings, QuotesInKeysAndValuesAreStoredAsTheyAre)
{
    TempDb t;
    const QString key = "it's";
    // The value is shaped like a statement, and it must come back as plain text while perefset
    // keeps its single row.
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
    // The trigger refuses every insert, so the write throws after its delete has run.
    EXPECT_THROW(settings::setsettings("com", "8"), db::DbError);
    // The old value 7 is still there, so the delete was rolled back together with the failed
    // insert.
    EXPECT_EQ(settings::getsettings("com", "1"), "7");
}

TEST(Settings, WorkerThreadUsesItsOwnConnection)
{
    TempDb t;
    settings::setsettings("speed", "9");
    QString seen;
    // The worker thread reads through a connection of its own and sees the value written on the
    // main thread.
    std::thread th([&] {
        seen = settings::getsettings("speed", "5");
        // The worker closes its connection before the thread ends.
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
    // Words are matched regardless of case, any non-zero number is true, including -1 and 2, and
    // other text, empty included, gives no value.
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
    auto run = [](const QStringList &args) { return runTool(ULMA_DB_TOOL, args).code; };
    // The first create makes the file and exits with 0.
    EXPECT_EQ(run({"create", file}), 0);
    // A second create on the existing file exits with 3.
    EXPECT_EQ(run({"create", file}), 3);
    // With --if-missing an existing file counts as success and is left as it is.
    EXPECT_EQ(run({"create", file, "--if-missing"}), 0);
    EXPECT_EQ(run({"set", file, "com", "/dev/pts/7"}), 0);
    // --force makes the file again, so the key set above is gone.
    EXPECT_EQ(run({"create", file, "--force"}), 0);
    db::setDatabasePath(file);
    EXPECT_EQ(settings::getsettings("com", "1"), "1"); // forced create starts afresh
    db::closeThreadConnection();
    EXPECT_EQ(run({"set", file, "com", "/dev/pts/7"}), 0);
    db::setDatabasePath(file);
    EXPECT_EQ(settings::getsettings("com", "1"), "/dev/pts/7");
    db::closeThreadConnection();
    // set on a file that is not there exits with a non-zero code.
    EXPECT_NE(run({"set", dir.path() + "/missing.db", "com", "1"}), 0);
}

// The package's upgrade: the tool brings an older file up to date in place,
// keeping its rows, and refuses a file that is not there.
TEST(Tool, UpgradeConvertsAnOlderDatabaseInPlace)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/ulma.db";
    writeOldLayout(file);
    auto run = [](const QStringList &args) { return runTool(ULMA_DB_TOOL, args).code; };
    EXPECT_EQ(run({"upgrade", file}), 0);
    // Running the upgrade again on the converted file still exits with 0.
    EXPECT_EQ(run({"upgrade", file}), 0);
    EXPECT_NE(run({"upgrade", dir.path() + "/missing.db"}), 0);
    // The file is read over a connection of its own, so the check sees what the tool left on disk.
    QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "after-upgrade");
    c.setDatabaseName(file);
    ASSERT_TRUE(c.open());
    {
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec("PRAGMA user_version") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 2);
        ASSERT_TRUE(q.exec("select Vlaznost from Analizy where id = 5") && q.next());
        // Row 5's 123456 is now stored as 12.3456 per cent.
        EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 12.3456);
        ASSERT_TRUE(q.exec("select count(*) from Analizy") && q.next());
        // Both rows of the old layout were kept.
        EXPECT_EQ(q.value(0).toInt(), 2);
    }
    c.close();
    c = QSqlDatabase();
    QSqlDatabase::removeDatabase("after-upgrade");
}

// Without a file the tool works on the database the program opens: ulma.db
// of the data folder (here named by VOREN_DATA_DIR).
TEST(Tool, WithoutAFileTheDataFolderDatabaseIsUsed)
{
    QTemporaryDir dir;
    // The folder name mixes Cyrillic with an apostrophe and a space, so the path has to reach the
    // tool and come back unchanged.
    const QString data = dir.path() + "/данные O'Brien";
    ASSERT_TRUE(QDir().mkpath(data));
    const QString file = data + "/ulma.db";
    struct Run {
        int code;
        QString out;
    };
    auto run = [&](const QStringList &args) {
        // The tool is given the data folder through VOREN_DATA_DIR, and its trimmed output is kept
        // for comparison.
        const ToolRun r = runTool(ULMA_DB_TOOL, args, ToolOptions().set("VOREN_DATA_DIR", data));
        return Run{r.code, r.text().trimmed()};
    };
    // path prints the ulma.db inside the data folder.
    EXPECT_EQ(run({"path"}).out, file);
    EXPECT_NE(run({"upgrade"}).code, 0); // nothing there yet
    // The steps run in order on the same file, each with its expected exit code and, where given,
    // its expected output.
    const struct {
        QStringList args;
        int code;
        const char *out; // nullptr: not checked
    } steps[] = {
        {{"create"}, 0, ""},
        {{"create"}, 3, nullptr}, // never over an existing archive
        {{"set", "com", "/dev/ttyUSB0"}, 0, ""},
        {{"get", "com"}, 0, "/dev/ttyUSB0"},
        {{"get", file, "nokey", "dflt"}, 0, "dflt"},
        {{"upgrade"}, 0, ""}, // from here on the older layout with two archive rows
        {{"report", dir.path() + "/list.pdf", "--from", "2026-01-01"}, 0, nullptr},
        {{"export", dir.path() + "/list.xlsx"}, 0, nullptr},
        {{"protocol", "5", dir.path() + "/p5.pdf"}, 0, nullptr},
        {{"protocol", "77", dir.path() + "/p77.pdf"}, 1, nullptr},
    };
    for (const auto &step : steps) {
        // Before the upgrade step the file and its -wal and -shm companions are deleted and
        // replaced by the older layout.
        if (step.args == QStringList{"upgrade"}) {
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(file + suffix);
            writeOldLayout(file);
        }
        const Run r = run(step.args);
        const std::string label = step.args.join(' ').toStdString();
        EXPECT_EQ(r.code, step.code) << label;
        if (step.out) {
            EXPECT_EQ(r.out.toStdString(), step.out) << label;
        }
    }
    // Only the outputs of successful steps are checked, so p77.pdf is not expected.
    for (const char *out : {"/list.pdf", "/list.xlsx", "/p5.pdf"})
        EXPECT_TRUE(QFile::exists(dir.path() + out)) << out;
    QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "default-file");
    c.setDatabaseName(file);
    ASSERT_TRUE(c.open());
    {
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec("PRAGMA user_version") && q.next());
        // The data-folder file ends converted to layout 2, still holding both archive rows.
        EXPECT_EQ(q.value(0).toInt(), 2);
        ASSERT_TRUE(q.exec("select count(*) from Analizy") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 2);
    }
    c.close();
    c = QSqlDatabase();
    QSqlDatabase::removeDatabase("default-file");
}

TEST(Database, NonDatabaseFileIsReportedNotCrashed)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/ulma.db";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text is longer than a database header, so the open reads it and rejects it as not being
    // a database.
    f.write("this is not a database file, just text, long enough to be read as a header....");
    f.close();
    db::setDatabasePath(file);
    // Asking for the connection throws DbError rather than stopping the process.
    EXPECT_THROW(db::connection(), db::DbError);
}

TEST(Database, NamesSortAsInARussianDictionaryOnEveryConnection)
{
    TempDb tdb;
    for (const char *name : {"Яблоко", "ёж", "абв", "Ель", "O'Brien", "ель 2", "Ёлка", "жук", "е"})
        db::exec(QStringLiteral("insert into product (Pr_name) values (?)"), {QString::fromUtf8(name)});
    // Cyrillic before Latin, case aside, "ё" a letter between "е" and "ж".
    const QStringList expected = {QStringLiteral("абв"), QStringLiteral("е"), QStringLiteral("Ель"),
                                  QStringLiteral("ель 2"), QStringLiteral("ёж"), QStringLiteral("Ёлка"),
                                  QStringLiteral("жук"), QStringLiteral("Яблоко"), QStringLiteral("O'Brien")};
    // The same query runs on both threads, so each connection has to know the "russian" collation.
    const auto sorted = [] {
        QStringList names;
        QSqlQuery q = db::exec(QStringLiteral("select Pr_name from product order by Pr_name collate russian"));
        while (q.next())
            names << q.value(0).toString();
        return names;
    };
    EXPECT_EQ(sorted(), expected);
    // The worker's own connection sorts the same way.
    QStringList onWorker;
    // The worker opens its own connection, and the order must match the main thread's.
    std::thread worker([&] {
        onWorker = sorted();
        db::closeThreadConnection();
    });
    worker.join();
    EXPECT_EQ(onWorker, expected);
}
