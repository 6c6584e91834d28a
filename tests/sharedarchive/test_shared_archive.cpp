// The shared archive on a real PostgreSQL server (the tests' own, started by
// scripts/test.sh): the schema and the copy of a local archive made by
// ulma-db, results that wait in the outbox while the server is stopped and
// arrive exactly once, and two installations archiving at the same time.
#include "support/pgtestdb.h"
#include "support/runtool.h"
#include "support/tempdb.h"

#include "sharedarchive/serverschema.h"
#include "workflow/archive/archivestore.h"
#include "sharedarchive/outbox.h"
#include "sharedarchive/outboxsender.h"
#include "workflow/loading/referencelist.h"
#include "workflow/templates/templatestore.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

ToolRun ulmaDb(const QStringList &args)
{
    return runTool(QStringLiteral(ULMA_DB_TOOL), args, ToolOptions().timeout(120000));
}

// A statement on the test's server; the first column of each row as text.
QStringList column(const QString &sql)
{
    QSqlDatabase c = db::serverConnection();
    QSqlQuery q = db::exec(c, sql);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

int scalar(const QString &sql)
{
    return column(sql).value(0).toInt();
}

struct SharedArchive : ::testing::Test {
    PgTestDb pg;
    void SetUp() override
    {
        SKIP_WITHOUT_PG(pg);
        db::setSharedService(pg.service());
    }
    void makeSchema()
    {
        QSqlDatabase c = db::serverConnection();
        ASSERT_EQ(db::createServerSchema(c, false), db::ServerSchemaResult::Created);
    }
};

} // namespace

TEST_F(SharedArchive, CreateMakesTheSchemaAndRefusesAnExistingOneUnlessForced)
{
    ASSERT_EQ(ulmaDb({"create", "--server", pg.service()}).code, 0);
    // The export's column order, the installation last; the standard templates.
    QSqlDatabase c = db::serverConnection();
    QSqlRecord rec = c.record(QStringLiteral("qryarxiv"));
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("data,np,op_name,pr_name,vlaznost,dw,namegost,ustanovka"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from gost where active = 1")), 3);
    // Unique names, the archive's rows hold on to their product.
    db::exec(c, QStringLiteral("insert into product (Pr_name) values (?)"), {QStringLiteral("O'Brien")});
    EXPECT_THROW(db::exec(c, QStringLiteral("insert into product (Pr_name) values (?)"), {QStringLiteral("O'Brien")}),
                 db::DbError);
    db::exec(c, QStringLiteral("insert into operator (Op_name) values ('x')"));
    db::exec(c, QStringLiteral("insert into Analizy (Np, Data, Product, Operator, ukey) select '1', '2026-01-01 00:00:00',"
                               " (select Pr_code from product), (select Op_code from operator), 'k1'"));
    EXPECT_THROW(db::exec(c, QStringLiteral("delete from product")), db::DbError);
    EXPECT_THROW(db::exec(c, QStringLiteral("insert into Analizy (Np, Data, Product, Operator, ukey) select Np, Data,"
                                            " Product, Operator, ukey from Analizy")),
                 db::DbError);

    const ToolRun again = ulmaDb({"create", "--server", pg.service()});
    EXPECT_EQ(again.code, 3);
    EXPECT_TRUE(again.err.contains(QLatin1String("--force"))) << again.err.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Analizy")), 1);
    EXPECT_EQ(ulmaDb({"create", "--server", pg.service(), "--force"}).code, 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Analizy")), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from product")), 0);

    // A service name cannot carry further connection options.
    const ToolRun evil = ulmaDb({"create", "--server", pg.service() + QStringLiteral(" host=elsewhere")});
    EXPECT_EQ(evil.code, 1);
}

TEST_F(SharedArchive, CopyArchiveCarriesRowsOnceMappingNamesWithQuotes)
{
    ASSERT_EQ(ulmaDb({"create", "--server", pg.service()}).code, 0);
    // The server knows one of the names already, under another identifier.
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c, QStringLiteral("insert into product (Pr_name) values ('Рожь'), ('Пшеница')"));
    }
    TempDb local;
    db::exec(QStringLiteral("update lastused set serNo = ?"), {QStringLiteral("У-7")});
    db::exec(QStringLiteral("insert into product (Pr_name) values ('Пшеница'), (?)"), {QStringLiteral("O'Brien")});
    db::exec(QStringLiteral("insert into operator (Op_name) values (?)"), {QStringLiteral("Д'Артаньян \"ст.\"")});
    db::exec(QStringLiteral("insert into gost (idgost, namegost, temppodsushki, tempsushki, timepodsushki, timesushki,"
                            " active, usedopsushka, timefreeze, buksacount) values (4, ?, 105, 130, '10', '20', 1, 1, 5, 0)"),
             {QStringLiteral("ГОСТ 'Свой'")});
    const struct {
        const char *np, *data;
        int product;
        QVariant gost;
    } rows[] = {
        {"1'a", "2026-01-02 10:00:00", 1, 2},
        {"2", "2026-01-03 11:00:00", 2, 4},
        {"3", "2026-01-04 12:00:00", 2, 99},                          // no such template
        {"4", "2026-01-05 13:00:00", 1, QVariant(QMetaType(QMetaType::Int))}, // none at all
    };
    for (const auto &r : rows)
        db::exec(QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                                " values (?, ?, ?, ?, 1, 12.3456, 0.5)"),
                 {QString::fromUtf8(r.np), QString::fromLatin1(r.data), r.product, r.gost});
    // The second result keeps its test's record; it goes along.
    db::exec(QStringLiteral("insert into zapis (analiz, usloviya, prichina, doc) values (2, 0, ?, ?)"),
             {QStringLiteral("Сушка длилась 30 мин 0 с, метод требует 40 мин"),
              QStringLiteral("{\"v\":1,\"bottles\":[],\"user\":\"O'Brien\"}")});
    db::closeThreadConnection();

    const ToolRun first = ulmaDb({"copy-archive", local.path(), pg.service()});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.text().contains(QLatin1String("copied 4 archive rows"))) << first.out.toStdString();
    EXPECT_EQ(column(QStringLiteral("select Np || '|' || Pr_name || '|' || Op_name || '|' || namegost || '|' ||"
                                    " Vlaznost || '|' || Ustanovka from qryArxiv order by Data")),
              (QStringList{QStringLiteral("1'a|Пшеница|Д'Артаньян \"ст.\"|ГОСТ 29143-91|12.3456|У-7"),
                           QStringLiteral("2|O'Brien|Д'Артаньян \"ст.\"|ГОСТ 'Свой'|12.3456|У-7"),
                           QStringLiteral("3|O'Brien|Д'Артаньян \"ст.\"|Ошибка|12.3456|У-7"),
                           QStringLiteral("4|Пшеница|Д'Артаньян \"ст.\"|Ошибка|12.3456|У-7")}));
    EXPECT_EQ(column(QStringLiteral("select Pr_name from product order by Pr_code")),
              (QStringList{QStringLiteral("Рожь"), QStringLiteral("Пшеница"), QStringLiteral("O'Brien")}));
    EXPECT_EQ(column(QStringLiteral("select Np || '|' || usloviya || '|' || prichina || '|' || (zapis->>'user')"
                                    " from Analizy where zapis is not null")),
              QStringList{QStringLiteral("2|0|Сушка длилась 30 мин 0 с, метод требует 40 мин|O'Brien")});

    const ToolRun second = ulmaDb({"copy-archive", local.path(), pg.service()});
    EXPECT_EQ(second.code, 0);
    EXPECT_TRUE(second.text().contains(QLatin1String("copied 0 archive rows"))) << second.out.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Analizy")), 4);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from gost")), 4);
}

TEST_F(SharedArchive, CopyArchiveIsAllOrNothing)
{
    ASSERT_EQ(ulmaDb({"create", "--server", pg.service()}).code, 0);
    TempDb local;
    db::exec(QStringLiteral("insert into product (Pr_name) values ('Овёс')"));
    db::exec(QStringLiteral("insert into operator (Op_name) values ('Иванов')"));
    db::exec(QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                            " values ('ok', '2026-01-01 00:00:00', 1, 1, 1, 1, 0), (?, '2026-01-02 00:00:00', 1, 1, 1, 1, 0)"),
             {QString(60, QLatin1Char('9'))}); // longer than the server's 50 characters
    db::closeThreadConnection();
    const ToolRun r = ulmaDb({"copy-archive", local.path(), pg.service()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("nothing was copied"))) << r.err.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Analizy")), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from product")), 0);
}

// Three archive rows, ids 1..3, told apart by their numbers "tag-1".."tag-3";
// no serial number, so the installation's name is the host's.
static void fillThreeRows(const QString &tag)
{
    db::exec(QStringLiteral("insert into product (Pr_name) values ('Овёс')"));
    db::exec(QStringLiteral("insert into operator (Op_name) values ('Иванов')"));
    for (int i = 1; i <= 3; ++i)
        db::exec(QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                                " values (?, ?, 1, 1, 1, 12.5, 0.25)"),
                 {QStringLiteral("%1-%2").arg(tag).arg(i), QStringLiteral("2026-02-0%1 09:00:00").arg(i)});
}

TEST_F(SharedArchive, CopyArchiveKeysRowsByTheFileNotByTheInstallationName)
{
    ASSERT_EQ(ulmaDb({"create", "--server", pg.service()}).code, 0);
    TempDb x1;
    fillThreeRows(QStringLiteral("x1"));
    db::closeThreadConnection();
    TempDb x2; // the same host name, the same local ids
    fillThreeRows(QStringLiteral("x2"));
    db::closeThreadConnection();

    const ToolRun first = ulmaDb({"copy-archive", x1.path(), pg.service()});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.text().contains(QLatin1String("copied 3 archive rows, skipped 0"))) << first.out.toStdString();
    const ToolRun second = ulmaDb({"copy-archive", x2.path(), pg.service()});
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.text().contains(QLatin1String("copied 3 archive rows, skipped 0"))) << second.out.toStdString();
    EXPECT_EQ(column(QStringLiteral("select Np from Analizy order by Np")),
              (QStringList{"x1-1", "x1-2", "x1-3", "x2-1", "x2-2", "x2-3"}));

    // A serial number typed afterwards changes nothing of what x1 already sent.
    db::setDatabasePath(x1.path());
    db::exec(QStringLiteral("update lastused set serNo = 'У-9'"));
    db::closeThreadConnection();
    const ToolRun again = ulmaDb({"copy-archive", x1.path(), pg.service()});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.text().contains(QLatin1String("copied 0 archive rows, skipped 3"))) << again.out.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Analizy")), 6);
}

TEST_F(SharedArchive, CopyArchiveRecognisesRowsCarriedUnderTheOlderKey)
{
    ASSERT_EQ(ulmaDb({"create", "--server", pg.service()}).code, 0);
    TempDb local;
    fillThreeRows(QStringLiteral("old"));
    db::exec(QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                            " values ('new-4', '2026-02-04 09:00:00', 1, 1, 1, 0.0004, 0)"));
    // A file made before files had their identifier.
    db::exec(QStringLiteral("drop table dbident"));
    db::closeThreadConnection();
    // Rows 1 and 2 were carried by an earlier version under the name the
    // installation had then; a row 3 of another file had the same old key.
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c, QStringLiteral("insert into product (Pr_name) values ('Овёс')"));
        db::exec(c, QStringLiteral("insert into operator (Op_name) values ('Иванов')"));
        db::exec(c, QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka)"
                                   " values ('old-1', '2026-02-01 09:00:00', 1, 1, 1, 12.5, 0.25, 'archive:pc:1', 'pc'),"
                                   " ('old-2', '2026-02-02 09:00:00', 1, 1, 1, 12.5, 0.25, 'archive:У-1:2', 'У-1'),"
                                   " ('else-3', '2026-02-03 09:00:00', 1, 1, 1, 12.5, 0.25, 'archive:pc:3', 'pc')"));
    }
    const ToolRun r = ulmaDb({"copy-archive", local.path(), pg.service()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.text().contains(QLatin1String("copied 2 archive rows, skipped 2"))) << r.out.toStdString();
    EXPECT_EQ(column(QStringLiteral("select Np from Analizy order by Np")),
              (QStringList{"else-3", "new-4", "old-1", "old-2", "old-3"}));
    // The file now has its identifier, and the new keys carry it.
    db::setDatabasePath(local.path());
    QSqlQuery id = db::exec(QStringLiteral("select uuid from dbident"));
    ASSERT_TRUE(id.next());
    const QString uuid = id.value(0).toString();
    db::closeThreadConnection();
    const QStringList keys =
        column(QStringLiteral("select ukey from Analizy where Np like 'new-%' or Np = 'old-3' order by ukey"));
    ASSERT_EQ(keys.size(), 2);
    EXPECT_TRUE(keys[0].startsWith(QStringLiteral("db:%1:3:").arg(uuid))) << keys[0].toStdString();
    EXPECT_TRUE(keys[1].startsWith(QStringLiteral("db:%1:4:").arg(uuid))) << keys[1].toStdString();
    const ToolRun again = ulmaDb({"copy-archive", local.path(), pg.service()});
    EXPECT_TRUE(again.text().contains(QLatin1String("copied 0 archive rows, skipped 4"))) << again.out.toStdString();
}

// Two PCs set up from one file share its identifier: each file's rows
// arrive whole, a copy again carries nothing twice, and a row the version
// before carried under its file-and-id key is recognised.
TEST_F(SharedArchive, CopyArchiveOfTwoCopiesOfOneFileCarriesBothWhole)
{
    ASSERT_EQ(ulmaDb({"create", "--server", pg.service()}).code, 0);
    TempDb a;
    db::exec(QStringLiteral("insert into product (Pr_name) values ('Овёс')"));
    db::exec(QStringLiteral("insert into operator (Op_name) values ('Иванов')"));
    QSqlQuery id = db::exec(QStringLiteral("select uuid from dbident"));
    ASSERT_TRUE(id.next());
    const QString uuid = id.value(0).toString();
    id = QSqlQuery();
    db::closeThreadConnection();
    QTemporaryDir otherPc;
    const QString b = otherPc.filePath(QStringLiteral("ulma.db"));
    ASSERT_TRUE(QFile::copy(a.path(), b));
    const auto fill = [](const QString &file, const QStringList &nps) {
        db::setDatabasePath(file);
        int day = 1;
        for (const QString &np : nps)
            db::exec(QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                                    " values (?, ?, 1, 1, 1, 12.5, 0.25)"),
                     {np, QStringLiteral("2026-02-0%1 09:00:00").arg(day++)});
        db::closeThreadConnection();
    };
    fill(a.path(), {QStringLiteral("A-1"), QStringLiteral("A-2")});
    fill(b, {QStringLiteral("B-1"), QStringLiteral("B-2"), QStringLiteral("B-3")});
    // A-1 went to the server under the key of the version before.
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c, QStringLiteral("insert into product (Pr_name) values ('Овёс')"));
        db::exec(c, QStringLiteral("insert into operator (Op_name) values ('Иванов')"));
        db::exec(c, QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka)"
                                   " values ('A-1', '2026-02-01 09:00:00', 1, 1, 1, 12.5, 0.25, ?, 'pc')"),
                 {QStringLiteral("db:%1:1").arg(uuid)});
    }

    const struct {
        QString file;
        const char *says;
    } copies[] = {{a.path(), "copied 1 archive rows, skipped 1"},
                  {b, "copied 3 archive rows, skipped 0"},
                  {a.path(), "copied 0 archive rows, skipped 2"},
                  {b, "copied 0 archive rows, skipped 3"}};
    for (const auto &c : copies) {
        const ToolRun r = ulmaDb({"copy-archive", c.file, pg.service()});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.text().contains(QLatin1String(c.says))) << c.says << ": " << r.out.toStdString();
    }
    EXPECT_EQ(column(QStringLiteral("select Np from Analizy order by Np")),
              (QStringList{"A-1", "A-2", "B-1", "B-2", "B-3"}));
}

TEST_F(SharedArchive, ServerStoppedMidwayEveryResultArrivesExactlyOnce)
{
    makeSchema();
    TempDb local;
    ReferenceList products(ReferenceList::Kind::Products);
    ReferenceList operators(ReferenceList::Kind::Operators);
    const int product = products.addName(QStringLiteral("O'Brien"));
    const int oper = operators.addName(QStringLiteral("Петров"));
    ASSERT_EQ(products.rows().size(), 1);
    ASSERT_EQ(templates::activeNames().size(), 3);
    int n = 0;
    const auto archiveSome = [&](int count) {
        for (int i = 0; i < count; ++i, ++n)
            db::inTransaction([&] {
                archive::append({QString::number(n), std::nullopt, oper, product, 10.5, 0.1,
                                 QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addSecs(n),
                                 QStringLiteral("ГОСТ 9404-88")});
            });
    };
    archiveSome(10);
    EXPECT_EQ(outbox::pending(), 10);
    EXPECT_EQ(outbox::sendPending().remaining, 0);

    // A write that fails with the rest of its transaction leaves nothing waiting.
    EXPECT_THROW(db::inTransaction([&] {
                     archiveSome(1);
                     throw db::DbError(QStringLiteral("later step failed"));
                 }),
                 db::DbError);
    EXPECT_EQ(outbox::pending(), 0);

    ASSERT_TRUE(PgTestDb::server("stop"));
    archiveSome(10); // measuring goes on: results wait locally
    const outbox::PassResult away = outbox::sendPending();
    EXPECT_FALSE(away.error.isEmpty());
    EXPECT_EQ(away.remaining, 10);
    // Lists and templates as last read; additions refused, not forked.
    EXPECT_EQ(products.rows().size(), 1);
    EXPECT_EQ(templates::activeNames().size(), 3);
    EXPECT_THROW(products.addName(QStringLiteral("Новый")), db::ServerUnavailable);
    ASSERT_TRUE(PgTestDb::server("start"));

    // The sender of the main window carries them, off the window's thread.
    outbox::Sender sender;
    QSignalSpy done(&sender, &outbox::Sender::passDone);
    sender.kick();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(done.at(0).at(1).toString(), QString());
    EXPECT_EQ(sender.pending(), 0);

    // A row the server took but whose local removal was lost goes again and
    // is not doubled.
    const QString someKey = column(QStringLiteral("select ukey from Analizy limit 1")).value(0);
    db::exec(QStringLiteral("insert into outbox (ukey, Np, Data, Product, Operator, Vlaznost, dW, Ustanovka)"
                            " values (?, 'again', '2026-03-01 09:00:00', ?, ?, 1, 0, 'x')"),
             {someKey, product, oper});
    EXPECT_EQ(outbox::sendPending().sent, 1);
    EXPECT_EQ(outbox::pending(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Analizy")), 20);
    EXPECT_EQ(scalar(QStringLiteral("select count(distinct Np) from Analizy")), 20);
    // The method found by name on arrival.
    EXPECT_EQ(column(QStringLiteral("select distinct namegost from qryArxiv")),
              QStringList{QStringLiteral("ГОСТ 9404-88")});
}

// The lists read from the server are kept in the local file, apart from the
// local archive's own lists, and written only when they changed; a later run
// (no copy in memory, new connections) started while the server is away
// offers them as they were, for that service only.
TEST_F(SharedArchive, ListsReadOnceAreOfferedByALaterRunWhileTheServerIsAway)
{
    makeSchema();
    TempDb local;
    const auto localChanges = [] {
        QSqlQuery q = db::exec(QStringLiteral("select total_changes()"));
        return q.next() ? q.value(0).toInt() : -1;
    };
    const auto names = [](const QVector<ReferenceList::Row> &rows) {
        QStringList out;
        for (const auto &r : rows)
            out << QStringLiteral("%1 %2").arg(r.id).arg(r.name);
        return out;
    };
    QStringList productsRead, operatorsRead, templatesRead;
    {
        ReferenceList products(ReferenceList::Kind::Products);
        ReferenceList operators(ReferenceList::Kind::Operators);
        products.addName(QStringLiteral("O'Brien"));
        products.addName(QStringLiteral("Пшеница \"Мягкая\""));
        operators.addName(QStringLiteral("Д'Артаньян"));
        templates::GostTemplate own;
        own.name = QStringLiteral("ГОСТ 'Свой'");
        own.tempPreDry = 100;
        own.tempDry = 125;
        own.timePreDry = 15;
        own.timeDry = 35;
        own.timeCool = 12;
        own.usesPreDrying = true;
        own.tolerance = 1.5;
        ASSERT_EQ(templates::add(own), templates::AddResult::Added);
        productsRead = names(products.rows());
        operatorsRead = names(operators.rows());
        templatesRead = templates::activeNames();
        ASSERT_EQ(productsRead.size(), 2);
        ASSERT_EQ(templatesRead.size(), 4);
        // Read again unchanged: the file is not written again.
        const int before = localChanges();
        EXPECT_EQ(names(products.rows()), productsRead);
        EXPECT_EQ(templates::activeNames(), templatesRead);
        EXPECT_EQ(localChanges(), before);
        // Changed on the server by another installation: written at the next read.
        {
            QSqlDatabase server = db::serverConnection();
            db::exec(server, QStringLiteral("insert into product (Pr_name) values (?)"), {QStringLiteral("Рожь")});
        }
        productsRead = names(products.rows());
        ASSERT_EQ(productsRead.size(), 3);
        EXPECT_GT(localChanges(), before);
    }
    // The local archive's own lists are untouched.
    {
        QSqlQuery q = db::exec(QStringLiteral("select (select count(*) from product) + (select count(*) from operator)"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }

    ASSERT_TRUE(PgTestDb::server("stop"));
    db::closeThreadConnection(); // a new run: new connections, new lists
    {
        ReferenceList products(ReferenceList::Kind::Products);
        ReferenceList operators(ReferenceList::Kind::Operators);
        EXPECT_EQ(names(products.rows()), productsRead);
        EXPECT_EQ(names(operators.rows()), operatorsRead);
        EXPECT_EQ(templates::activeNames(), templatesRead);
        const auto own = templates::findActive(QStringLiteral("ГОСТ 'Свой'"));
        ASSERT_TRUE(own.has_value());
        EXPECT_EQ(own->tempPreDry, 100);
        EXPECT_EQ(own->tempDry, 125);
        EXPECT_EQ(own->timePreDry, 15);
        EXPECT_EQ(own->timeDry, 35);
        EXPECT_EQ(own->timeCool, 12);
        EXPECT_TRUE(own->usesPreDrying);
        EXPECT_FALSE(own->twoBottles);
        EXPECT_DOUBLE_EQ(own->tolerance, 1.5);
        EXPECT_EQ(templates::dryTime(QStringLiteral("ГОСТ 9404-88")), 40);

        // Lists kept for one service are never offered for another.
        db::setSharedService(pg.service() + QStringLiteral("_other"));
        EXPECT_TRUE(products.rows().isEmpty());
        EXPECT_TRUE(templates::activeNames().isEmpty());
        // Back to the local archive: its own (empty) lists and templates.
        db::setSharedService(QString());
        EXPECT_TRUE(products.rows().isEmpty());
        EXPECT_EQ(templates::activeNames().size(), 3);
    }
    ASSERT_TRUE(PgTestDb::server("start"));
}

// A server not yet upgraded to templates' temperature tolerance: its
// templates read the default 2 °C and new ones are still added (without it);
// once upgraded, each keeps its own.
TEST_F(SharedArchive, TemplatesOfAServerNotYetUpgradedReadTheDefaultTolerance)
{
    makeSchema();
    TempDb local;
    {
        QSqlDatabase server = db::serverConnection();
        db::exec(server, QStringLiteral("alter table gost drop column tempdopusk"));
        EXPECT_FALSE(db::serverHasTemplateTolerance(server));
    }
    templates::GostTemplate t;
    t.name = QStringLiteral("Без допуска");
    t.tempDry = 130;
    t.tolerance = 3;
    ASSERT_EQ(templates::add(t), templates::AddResult::Added);
    ASSERT_TRUE(templates::findActive(t.name));
    EXPECT_DOUBLE_EQ(templates::findActive(t.name)->tolerance, 2.0);
    {
        // Upgraded in a schema that grants PUBLIC nothing: the owner's
        // functions and the installations still reach it.
        QSqlDatabase server = db::serverConnection();
        db::exec(server, QStringLiteral("revoke usage on schema public from public"));
        db::upgradeServerSchema(server);
        EXPECT_TRUE(db::serverHasTemplateTolerance(server));
        QSqlQuery q = db::exec(server, QStringLiteral("select has_schema_privilege('voren_owner', 'public', 'USAGE')"
                                                      " and has_schema_privilege('voren_installation', 'public', 'USAGE')"));
        EXPECT_TRUE(q.next() && q.value(0).toBool());
    }
    t.name = QStringLiteral("С допуском");
    ASSERT_EQ(templates::add(t), templates::AddResult::Added);
    EXPECT_DOUBLE_EQ(templates::findActive(QStringLiteral("Без допуска"))->tolerance, 2.0);
    EXPECT_DOUBLE_EQ(templates::findActive(QStringLiteral("С допуском"))->tolerance, 3.0);
    // A tolerance no wizard offers is refused by the server itself, from any login.
    QSqlDatabase server = db::serverConnection();
    EXPECT_THROW(db::exec(server, QStringLiteral("insert into gost (idgost, namegost, active, tempdopusk)"
                                                 " values (900, 'Широкий', 1, 500)")),
                 db::DbError);
}

TEST_F(SharedArchive, TwoInstallationsArchivingAtOnceLoseNothingAndDoubleNothing)
{
    makeSchema();
    TempDb a, b;
    db::closeThreadConnection();
    // Two loaders at the same moment, so each is its own QProcess rather than one runTool after the other.
    QProcess pa, pb;
    const QString product = QStringLiteral("Пшеница 'Мягкая'");
    pa.start(QStringLiteral(ARCHIVELOAD_TOOL), {a.path(), pg.service(), QStringLiteral("500"), QStringLiteral("A"), product});
    pb.start(QStringLiteral(ARCHIVELOAD_TOOL), {b.path(), pg.service(), QStringLiteral("500"), QStringLiteral("B"), product});
    ASSERT_TRUE(pa.waitForFinished(280000));
    ASSERT_TRUE(pb.waitForFinished(280000));
    const QString outA = QString::fromUtf8(pa.readAllStandardOutput());
    const QString outB = QString::fromUtf8(pb.readAllStandardOutput());
    ASSERT_EQ(pa.exitCode(), 0) << pa.readAllStandardError().toStdString();
    ASSERT_EQ(pb.exitCode(), 0) << pb.readAllStandardError().toStdString();
    EXPECT_TRUE(outA.contains(QLatin1String("left 0")));
    EXPECT_TRUE(outB.contains(QLatin1String("left 0")));
    // Both added the same product and got one row.
    EXPECT_EQ(outA.section(QLatin1Char('\n'), 0, 0), outB.section(QLatin1Char('\n'), 0, 0));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from product")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Analizy")), 1000);
    EXPECT_EQ(scalar(QStringLiteral("select count(distinct (Ustanovka, Np)) from Analizy")), 1000);
    EXPECT_EQ(column(QStringLiteral("select Ustanovka || count(*) from Analizy group by Ustanovka order by 1")),
              (QStringList{QStringLiteral("A500"), QStringLiteral("B500")}));
}

// Rows the server refuses for reasons of their own (a sample number longer
// than its 50 characters, a product deleted on the server meanwhile, a NUL
// in a text) are set aside with the reason, listed for the operator, and
// never hold up the good row queued behind them.
TEST_F(SharedArchive, RefusedRowsWaitForTheOperatorPassingOnesAreRetriedAndNoneBlocksTheRowsBehind)
{
    makeSchema();
    TempDb local;
    ReferenceList products(ReferenceList::Kind::Products);
    ReferenceList operators(ReferenceList::Kind::Operators);
    const int product = products.addName(QStringLiteral("Рожь"));
    const int oper = operators.addName(QStringLiteral("Петров"));
    const auto archiveOne = [&](const QString &np, int productId) {
        db::inTransaction([&] {
            archive::append({np, std::nullopt, oper, productId, 10.5, 0.1, QDateTime(QDate(2026, 3, 1), QTime(8, 0)),
                             QStringLiteral("ГОСТ 9404-88")});
        });
    };
    const auto outboxId = [](const QString &np) {
        QSqlQuery q = db::exec(QStringLiteral("select id from outbox where Np = ?"), {np});
        return q.next() ? q.value(0).toLongLong() : 0;
    };
    const QString tooLong(51, QLatin1Char('7'));
    archiveOne(tooLong, product);
    // A product the server lacks for now (its list restored from an older copy).
    archiveOne(QStringLiteral("lost product"), 9999);
    archiveOne(QStringLiteral("nul") + QChar(0) + QStringLiteral("byte"), product);
    archiveOne(QStringLiteral("good"), product);
    // A row made for another service waits for that one.
    archiveOne(QStringLiteral("elsewhere"), product);
    db::exec(QStringLiteral("update outbox set service = 'another' where Np = 'elsewhere'"));

    const outbox::PassResult pass = outbox::sendPending();
    EXPECT_EQ(pass.error, QString());
    EXPECT_EQ(pass.sent, 1);
    EXPECT_EQ(pass.remaining, 2); // the missing product's, tried again; the other service's
    EXPECT_EQ(column(QStringLiteral("select Np from Analizy")), QStringList{QStringLiteral("good")});
    QString latest;
    EXPECT_EQ(outbox::refusedCount(&latest), 2);
    const QList<outbox::Refused> refused = outbox::refused();
    ASSERT_EQ(refused.size(), 2);
    EXPECT_TRUE(refused[0].reason.contains(QLatin1String("22001"))) << refused[0].reason.toStdString(); // too long
    EXPECT_TRUE(refused[1].reason.contains(QStringLiteral("нулевой"))) << refused[1].reason.toStdString();
    EXPECT_EQ(latest, refused[1].reason);
    // The archive window lists them all, refused ones with their reasons,
    // the one tried again with the server's last words.
    const QVector<archive::Row> listed = archive::pendingRows({});
    ASSERT_EQ(listed.size(), 4);
    for (const archive::Row &r : listed) {
        if (r.Np == tooLong) {
            EXPECT_TRUE(r.refused.contains(QLatin1String("22001")));
        }
        if (r.Np == QLatin1String("lost product")) {
            EXPECT_TRUE(r.refused.isEmpty());
            EXPECT_TRUE(r.lastError.contains(QLatin1String("23503"))) << r.lastError.toStdString();
        }
    }

    // The cause mended, the retried row goes by itself; refused ones and
    // the other service's stay.
    {
        QSqlDatabase server = db::serverConnection();
        db::exec(server, QStringLiteral("insert into product (Pr_code, Pr_name) values (9999, 'Восстановленный')"));
    }
    archiveOne(QStringLiteral("later"), product);
    outbox::Sender sender;
    QSignalSpy done(&sender, &outbox::Sender::passDone);
    sender.kick();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(done.at(0).at(0).toInt(), 2);
    EXPECT_EQ(sender.pending(), 1);
    EXPECT_EQ(sender.refused(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Analizy")), 3);

    // "Отправить снова": tried again, refused again as it stands; deleted by
    // the operator with a reason, it leaves its trail row here.
    EXPECT_TRUE(outbox::resend(outboxId(tooLong)));
    EXPECT_FALSE(outbox::resend(outboxId(tooLong))); // waiting already
    EXPECT_EQ(outbox::refusedCount(), 1);
    EXPECT_EQ(outbox::sendPending().sent, 0);
    EXPECT_EQ(outbox::refusedCount(), 2);
    EXPECT_TRUE(outbox::discard(outboxId(tooLong), QStringLiteral("номер пробы длиннее 50 знаков")));
    EXPECT_EQ(outbox::refusedCount(), 1);
    QSqlQuery trail = db::exec(QStringLiteral("select action, reason, data from audit"));
    ASSERT_TRUE(trail.next());
    EXPECT_EQ(trail.value(0).toString(), QStringLiteral("delete-result"));
    EXPECT_EQ(trail.value(1).toString(), QStringLiteral("номер пробы длиннее 50 знаков"));
    EXPECT_TRUE(trail.value(2).toString().contains(tooLong));

    // Switched off, the shared archive leaves the rows listed; they wait.
    db::setSharedService(QString());
    EXPECT_EQ(archive::pendingRows({}).size(), 2);
    db::setSharedService(pg.service());
}

// A result with its test's record never reaches a server that cannot keep
// the record: it waits, named, while results without one go; once the
// server is upgraded it arrives with its record.
TEST_F(SharedArchive, AResultWithItsRecordWaitsForAServerThatCannotKeepIt)
{
    makeSchema();
    {
        QSqlDatabase server = db::serverConnection();
        db::exec(server, QStringLiteral("alter table analizy drop column zapis, drop column usloviya,"
                                        " drop column prichina"));
    }
    TempDb local;
    ReferenceList products(ReferenceList::Kind::Products);
    ReferenceList operators(ReferenceList::Kind::Operators);
    const int product = products.addName(QStringLiteral("Рожь"));
    const int oper = operators.addName(QStringLiteral("Петров"));
    testrecord::Archived record;
    record.osUser = QStringLiteral("O'Brien");
    record.verdict.reasons << QStringLiteral("Сушка длилась 30 мин 0 с, метод требует 40 мин");
    const auto archiveOne = [&](const QString &np, bool withRecord) {
        archive::Result r{np, std::nullopt, oper, product, 10.5, 0.1, QDateTime(QDate(2026, 3, 1), QTime(8, 0)),
                          QStringLiteral("ГОСТ 9404-88")};
        if (withRecord)
            r.record = record;
        db::inTransaction([&] { archive::append(r); });
    };
    archiveOne(QStringLiteral("with"), true);
    archiveOne(QStringLiteral("older"), false);

    outbox::PassResult pass = outbox::sendPending();
    EXPECT_EQ(pass.error, QString());
    EXPECT_EQ(pass.sent, 1);
    EXPECT_EQ(pass.remaining, 1);
    const QVector<archive::Row> waiting = archive::pendingRows({});
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].Np, QStringLiteral("with"));
    EXPECT_EQ(waiting[0].lastError, outbox::kNoRecordsOnServer);
    EXPECT_EQ(waiting[0].usloviya, int(testrecord::Verdict::Broken));

    {
        QSqlDatabase server = db::serverConnection();
        db::upgradeServerSchema(server);
    }
    pass = outbox::sendPending();
    EXPECT_EQ(pass.sent, 1);
    EXPECT_EQ(pass.remaining, 0);
    EXPECT_EQ(column(QStringLiteral("select Np || '|' || usloviya || '|' || prichina || '|' || (zapis->>'user')"
                                    " from Analizy where zapis is not null")),
              QStringList{QStringLiteral("with|0|Сушка длилась 30 мин 0 с, метод требует 40 мин|O'Brien")});
}

// A result the server took whose confirmation never reached the local
// file (a locked or full disk) and which was deleted on the server
// meanwhile is not taken back by the next pass.
TEST_F(SharedArchive, AResultDeletedOnTheServerBeforeItsConfirmationIsNotTakenBack)
{
    makeSchema();
    TempDb local;
    ReferenceList products(ReferenceList::Kind::Products);
    ReferenceList operators(ReferenceList::Kind::Operators);
    const int product = products.addName(QStringLiteral("Рожь"));
    const int oper = operators.addName(QStringLiteral("Петров"));
    db::inTransaction([&] {
        archive::append({QStringLiteral("once"), std::nullopt, oper, product, 10.5, 0.1,
                         QDateTime(QDate(2026, 3, 1), QTime(8, 0)), QStringLiteral("ГОСТ 9404-88")});
    });
    const outbox::PassResult delivered = outbox::deliver(); // the local confirmation is lost
    ASSERT_EQ(delivered.sent, 1);
    const qint64 id = scalar(QStringLiteral("select id from Analizy"));
    ASSERT_TRUE(archive::remove(id, QStringLiteral("ошибка")));
    const outbox::PassResult again = outbox::sendPending();
    EXPECT_EQ(again.error, QString());
    EXPECT_EQ(again.remaining, 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Analizy")), 0);
}
