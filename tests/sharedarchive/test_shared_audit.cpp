// Who may delete a result of the shared archive, held by the server: two
// installations with roles of their own made by ulma-db role, each deleting
// only its own results (through the program and by plain SQL), the audit
// trail written by the server and closed to changes, and an older server
// schema brought up to date by ulma-db upgrade --server.
#include "support/pgtestdb.h"
#include "support/runtool.h"
#include "support/scopedenv.h"
#include "support/tempdb.h"

#include "db/installation.h"
#include "platform/platform.h"
#include "sharedarchive/audit.h"
#include "sharedarchive/outbox.h"
#include "sharedarchive/serverschema.h"
#include "workflow/archive/archivestore.h"
#include "workflow/templates/templatestore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

ToolRun ulmaDb(const QStringList &args, const ToolOptions &o = {})
{
    return runTool(QStringLiteral(ULMA_DB_TOOL), args, o);
}

QString readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

struct SharedAudit : ::testing::Test {
    PgTestDb pg;
    TempDb local;
    QTemporaryDir dir;
    std::optional<ScopedEnv> passFile;
    QStringList roles;

    void SetUp() override
    {
        SKIP_WITHOUT_PG(pg);
        // The roles' passwords go into a private copy of libpq's password file.
        const QString copy = dir.filePath(QStringLiteral("pgpass"));
        QFile::copy(qEnvironmentVariable("PGPASSFILE"), copy);
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        passFile.emplace("PGPASSFILE", copy.toLocal8Bit());
        ASSERT_EQ(ulmaDb({"create", "--server", pg.service()}).code, 0);
        as(pg.service()); // the owner: the administrator
    }
    void TearDown() override
    {
        if (roles.isEmpty())
            return;
        as(pg.service());
        QSqlDatabase c = db::serverConnection();
        for (const QString &r : roles) {
            // Roles belong to the whole server, not to the test's database.
            db::exec(c, QStringLiteral("select set_config('voren.role', ?, false)"), {r});
            db::exec(c, QStringLiteral("DO $$ BEGIN EXECUTE format('DROP OWNED BY %I', current_setting('voren.role'));"
                                       " EXECUTE format('DROP ROLE %I', current_setting('voren.role')); END $$"));
        }
    }

    // Connects this thread's program as the service's user.
    static void as(const QString &service)
    {
        db::closeThreadServerConnection();
        db::setSharedService(service);
    }

    // ulma-db role for an installation; returns the service connecting as it.
    QString makeRole(const QString &installation, const QString &suffix)
    {
        const QString role = pg.service() + suffix;
        const ToolRun r = ulmaDb({"role", "--server", pg.service(), installation, "--role", role});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        roles << role;
        // The password is in the password file and nowhere in the output.
        QString password;
        for (const QString &line : readAll(qEnvironmentVariable("PGPASSFILE")).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("*:*:%1:%2:").arg(pg.service(), role)))
                password = line.section(QLatin1Char(':'), 4);
        EXPECT_GE(password.size(), 20);
        EXPECT_FALSE(r.text().contains(password) || r.err.contains(password));
        // The installation's service: the test's server, its own user.
        const QString serviceFile = qEnvironmentVariable("PGSERVICEFILE");
        QString section;
        bool in = false;
        for (const QString &line : readAll(serviceFile).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('[')))
                in = line.trimmed() == QStringLiteral("[%1]").arg(pg.service());
            else if (in && !line.startsWith(QLatin1String("user=")) && !line.trimmed().isEmpty())
                section += line + QLatin1Char('\n');
        }
        QFile f(serviceFile);
        f.open(QIODevice::Append);
        f.write(QStringLiteral("\n[%1]\n%2user=%1\n").arg(role, section).toUtf8());
        return role;
    }

    static qint64 addRow(const QString &np, const QString &claimed)
    {
        QSqlDatabase c = db::serverConnection();
        QSqlQuery q = db::exec(c,
                               QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey,"
                                              " Ustanovka) values (?, '2026-03-10 10:00:00', 1, 1, 1, 12.5, 0.25, ?, ?)"
                                              " returning id"),
                               {np, np, claimed});
        return q.next() ? q.value(0).toLongLong() : 0;
    }
    static QString scalar(const QString &sql, std::initializer_list<QVariant> values = {})
    {
        QSqlDatabase c = db::serverConnection();
        QSqlQuery q = db::exec(c, sql, values);
        return q.next() ? q.value(0).toString() : QString();
    }
    static void expectRefused(const QString &sql)
    {
        QSqlDatabase c = db::serverConnection();
        EXPECT_THROW(db::exec(c, sql), db::DbError) << sql.toStdString();
    }
};

} // namespace

TEST_F(SharedAudit, EachInstallationDeletesOnlyItsOwnResultsAndTheServerKeepsTheTrail)
{
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c, QStringLiteral("insert into product (Pr_name) values (?)"), {QStringLiteral("O'Brien")});
        db::exec(c, QStringLiteral("insert into operator (Op_name) values ('Иванов')"));
    }
    const QString a = makeRole(QStringLiteral("Лаборатория 'А'"), QStringLiteral("_a"));
    const QString b = makeRole(QStringLiteral("Цех Б"), QStringLiteral("_b"));
    // A role that is not an installation's keeps its password.
    EXPECT_EQ(ulmaDb({"role", "--server", pg.service(), "X", "--role", "voren"}).code, 1);

    // Each installation's row carries its own name, whatever it claimed.
    as(a);
    const qint64 rowA = addRow(QStringLiteral("a1"), QStringLiteral("Цех Б"));
    as(b);
    const qint64 rowB = addRow(QStringLiteral("b1"), QStringLiteral("Цех Б"));
    const QString ownerOf = QStringLiteral("select Ustanovka from Analizy where id = ?");
    EXPECT_EQ(scalar(ownerOf, {rowA}), QStringLiteral("Лаборатория 'А'"));
    EXPECT_EQ(scalar(ownerOf, {rowB}), QStringLiteral("Цех Б"));

    // A's program refuses B's result with a clear message...
    as(a);
    try {
        archive::remove(rowB);
        ADD_FAILURE() << "another installation's result was deleted";
    } catch (const archive::DeleteRefused &e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("другая установка («Цех Б»)")))
            << e.what();
    }
    // ...and the server refuses A's plain SQL: nothing deleted, nothing changed.
    {
        QSqlDatabase c = db::serverConnection();
        EXPECT_EQ(db::exec(c, QStringLiteral("delete from Analizy where id = ?"), {rowB}).numRowsAffected(), 0);
        EXPECT_EQ(db::exec(c, QStringLiteral("delete from Analizy where Np = 'b1' or true")).numRowsAffected(), 1);
    }
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Analizy where id = ?"), {rowB}), QStringLiteral("1"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Analizy where id = ?"), {rowA}), QStringLiteral("0"));
    expectRefused(QStringLiteral("update Analizy set Ustanovka = 'Лаборатория ''А''' where Np = 'b1'"));
    expectRefused(QStringLiteral("alter table Analizy disable row level security"));

    // B deletes its own through the program; the trail has both deletions.
    // (Its results arrive through the outbox, and its templates are kept,
    // under its role.)
    as(b);
    archive::append(archive::Result{QStringLiteral("b2"), 1, 1, 1, 12.5, 0.25, QDateTime(QDate(2026, 3, 11), QTime(8, 0))});
    const outbox::PassResult sent = outbox::sendPending();
    EXPECT_EQ(sent.sent, 1) << sent.error.toStdString();
    EXPECT_EQ(sent.remaining, 0);
    const qint64 rowB2 = scalar(QStringLiteral("select id from Analizy where Np = 'b2'")).toLongLong();
    EXPECT_EQ(scalar(ownerOf, {rowB2}), QStringLiteral("Цех Б"));
    EXPECT_EQ(templates::add(templates::GostTemplate{0, QStringLiteral("Метод Б"), 105, 130, 30, 40, 20, true, false}),
              templates::AddResult::Added);
    ASSERT_TRUE(archive::remove(rowB2));
    templates::deactivate(QStringLiteral("ГОСТ 9404-88"));

    const QVector<audit::Entry> trail = [] {
        QSqlDatabase c = db::serverConnection();
        return audit::list(c);
    }();
    ASSERT_EQ(trail.size(), 3);
    // A's plain statement: the server knows the installation, not the user.
    EXPECT_EQ(trail[0].installation, QStringLiteral("Лаборатория 'А'"));
    EXPECT_EQ(trail[0].osUser, QStringLiteral("?"));
    EXPECT_EQ(trail[0].action, QStringLiteral("delete-result"));
    const QJsonObject deleted = QJsonDocument::fromJson(trail[0].data.toUtf8()).object();
    EXPECT_EQ(deleted.value("np").toString(), QStringLiteral("a1"));
    EXPECT_EQ(deleted.value("pr_name").toString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(deleted.value("namegost").toString(), QStringLiteral("ГОСТ 13586.5-93"));
    EXPECT_EQ(trail[1].installation, QStringLiteral("Цех Б"));
    EXPECT_EQ(trail[1].osUser, platform::osUserName());
    EXPECT_EQ(trail[2].action, QStringLiteral("deactivate-template"));
    EXPECT_TRUE(trail[2].data.contains(QStringLiteral("ГОСТ 9404-88")));
    EXPECT_LE(std::abs(trail[1].at.secsTo(QDateTime::currentDateTime())), 300);

    // The installation may only read the trail; not even the owner changes it.
    for (const char *sql : {"update audit set os_user = 'x'", "delete from audit", "truncate audit",
                            "insert into audit (action, data) values ('delete-result', '{}')",
                            "select voren_audit_write('delete-result', '{}')"})
        expectRefused(QString::fromLatin1(sql));
    as(pg.service());
    expectRefused(QStringLiteral("update audit set os_user = 'x'"));
    expectRefused(QStringLiteral("delete from audit"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from audit")), QStringLiteral("3"));

    // ulma-db audit lists the server's trail, tab-separated.
    const ToolRun listed = ulmaDb({"audit", "--server", pg.service(), "--from", QDate::currentDate().toString(Qt::ISODate)});
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    const QStringList lines = listed.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1].split(QLatin1Char('\t')).value(2), QStringLiteral("Лаборатория 'А'"));
    EXPECT_EQ(lines[3].split(QLatin1Char('\t')).value(3), QStringLiteral("deactivate-template"));
}

TEST_F(SharedAudit, AnOlderServerSchemaKeepsWorkingAndIsUpgradedInPlace)
{
    // A server made before deletions were audited.
    {
        QSqlDatabase c = db::serverConnection();
        for (const char *sql : {"drop policy analizy_read on Analizy", "drop policy analizy_add on Analizy",
                                "drop policy analizy_delete_own on Analizy", "drop table audit", "drop table installations", "drop trigger analizy_audit on Analizy",
                                "drop trigger analizy_ustanovka on Analizy", "drop trigger gost_audit on gost",
                                "alter table Analizy disable row level security",
                                "insert into product (Pr_name) values ('p')", "insert into operator (Op_name) values ('o')"})
            db::exec(c, QString::fromLatin1(sql));
    }
    QSqlDatabase file = db::connection();
    const QString me = db::installationName(file);
    const qint64 id = addRow(QStringLiteral("old"), me);
    // Reading and archiving go on; a deletion waits for the upgrade.
    EXPECT_TRUE(archive::rowById(id).has_value());
    EXPECT_THROW(archive::remove(id), archive::DeleteRefused);
    EXPECT_TRUE(archive::rowById(id).has_value());
    EXPECT_EQ(ulmaDb({"audit", "--server", pg.service()}).code, 1);

    for (int twice = 0; twice < 2; ++twice) {
        const ToolRun up = ulmaDb({"upgrade", "--server", pg.service()});
        ASSERT_EQ(up.code, 0) << up.err.toStdString();
    }
    as(pg.service());
    ASSERT_TRUE(archive::remove(id));
    const QVector<audit::Entry> trail = [] {
        QSqlDatabase c = db::serverConnection();
        return audit::list(c);
    }();
    ASSERT_EQ(trail.size(), 1);
    EXPECT_EQ(trail[0].installation, me);
    EXPECT_TRUE(trail[0].data.contains(QStringLiteral("\"np\": \"old\"")));
}
