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
#include "trail/audit.h"
#include "sharedarchive/outbox.h"
#include "sharedarchive/serverschema.h"
#include "workflow/archive/archivestore.h"
#include "workflow/templates/templatestore.h"

#include <QFile>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSqlError>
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

// What runs before a statement whose refusal a test expects.
struct Context {
    QStringList before;
    bool transaction = false;
};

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
        addService(role);
        return role;
    }

    // A service of the test's server that connects as the login role.
    void addService(const QString &role)
    {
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
    }

    // A login made by the superuser with a password of the test's, kept in
    // the private password file.
    QString makeLogin(const QString &suffix, const QString &attributes)
    {
        const QString role = pg.service() + suffix;
        const QString password = QStringLiteral("pw-%1").arg(pg.service());
        {
            QSqlDatabase c = db::serverConnection();
            db::exec(c, QStringLiteral("select set_config('voren.role', ?, false), set_config('voren.pw', ?, false)"),
                     {role, password});
            db::exec(c, QStringLiteral("DO $$ BEGIN EXECUTE format('CREATE ROLE %I LOGIN %s PASSWORD %L',"
                                       " current_setting('voren.role'), '%1', current_setting('voren.pw')); END $$")
                            .arg(attributes));
        }
        roles << role;
        QFile f(qEnvironmentVariable("PGPASSFILE"));
        f.open(QIODevice::Append);
        f.write(QStringLiteral("\n*:*:%1:%2:%3\n").arg(pg.service(), role, password).toUtf8());
        f.close();
        addService(role);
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
    // The statement fails for the reason given (by default a refused right
    // or a refusing rule of the server, SQLSTATE 42501), not for another.
    // `before` runs first on the same connection (each must pass), inside a
    // transaction when asked (a lock needs one). The connection is made
    // afresh afterwards, out of any role set or transaction aborted.
    static void expectRefused(const QString &sql, const char *sqlState = "42501", const Context &context = Context())
    {
        QSqlDatabase c = db::serverConnection();
        if (context.transaction) {
            EXPECT_TRUE(c.transaction());
        }
        for (const QString &b : context.before) {
            QSqlQuery p(c);
            EXPECT_TRUE(p.exec(b)) << b.toStdString() << ": " << p.lastError().text().toStdString();
        }
        {
            QSqlQuery q(c);
            const bool ran = q.exec(sql);
            EXPECT_FALSE(ran) << sql.toStdString();
            if (!ran) {
                EXPECT_EQ(q.lastError().nativeErrorCode(), QLatin1String(sqlState))
                    << sql.toStdString() << ": " << q.lastError().text().toStdString();
            }
        }
        if (context.transaction)
            c.rollback();
        db::serverConnectionFailed();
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
        archive::remove(rowB, QStringLiteral("чужая"));
        ADD_FAILURE() << "another installation's result was deleted";
    } catch (const archive::DeleteRefused &e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("другая установка («Цех Б»)")))
            << e.what();
    }
    // ...and the server refuses A's plain SQL: no direct deletion at all;
    // its function deletes only A's own result, and only with a reason.
    expectRefused(QStringLiteral("delete from Analizy where Np = 'b1' or true"));
    expectRefused(QStringLiteral("select voren_delete_result(%1, 'чужая')").arg(rowB));
    expectRefused(QStringLiteral("select voren_delete_result(%1, '  ')").arg(rowA), "23514");
    EXPECT_EQ(scalar(QStringLiteral("select voren_delete_result(?, 'проверка SQL')"), {rowA}), QStringLiteral("true"));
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
    ASSERT_TRUE(archive::remove(rowB2, QStringLiteral("повтор пробы")));
    templates::deactivate(QStringLiteral("ГОСТ 9404-88"));

    const QVector<audit::Entry> trail = [] {
        QSqlDatabase c = db::serverConnection();
        return audit::list(c);
    }();
    ASSERT_EQ(trail.size(), 3);
    // A's plain statement: the server knows the installation and the login,
    // not the operating-system user.
    EXPECT_EQ(trail[0].installation, QStringLiteral("Лаборатория 'А'"));
    EXPECT_EQ(trail[0].osUser, QStringLiteral("?"));
    EXPECT_EQ(trail[0].dbUser, a);
    EXPECT_EQ(trail[0].reason, QStringLiteral("проверка SQL"));
    EXPECT_EQ(trail[0].action, QStringLiteral("delete-result"));
    const QJsonObject deleted = QJsonDocument::fromJson(trail[0].data.toUtf8()).object();
    EXPECT_EQ(deleted.value("np").toString(), QStringLiteral("a1"));
    EXPECT_EQ(deleted.value("pr_name").toString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(deleted.value("namegost").toString(), QStringLiteral("ГОСТ 13586.5-93"));
    EXPECT_EQ(trail[1].installation, QStringLiteral("Цех Б"));
    EXPECT_EQ(trail[1].osUser, platform::osUserName());
    EXPECT_EQ(trail[1].dbUser, b);
    EXPECT_EQ(trail[1].reason, QStringLiteral("повтор пробы"));
    EXPECT_EQ(trail[2].action, QStringLiteral("deactivate-template"));
    EXPECT_TRUE(trail[2].data.contains(QStringLiteral("ГОСТ 9404-88")));
    EXPECT_LE(std::abs(trail[1].at.secsTo(QDateTime::currentDateTime())), 300);

    // The installation may only read the trail; not even the owner changes it.
    for (const char *sql : {"update audit set os_user = 'x'", "delete from audit", "truncate audit",
                            "insert into audit (action, data) values ('delete-result', '{}')"})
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
    const QStringList first = lines[1].split(QLatin1Char('\t'));
    EXPECT_EQ(first.value(2), QStringLiteral("Лаборатория 'А'"));
    EXPECT_EQ(first.value(3), a); // the server's login
    EXPECT_EQ(first.value(5), QStringLiteral("проверка SQL"));
    EXPECT_EQ(lines[3].split(QLatin1Char('\t')).value(4), QStringLiteral("deactivate-template"));
}

TEST_F(SharedAudit, AnOlderServerSchemaKeepsWorkingAndIsUpgradedInPlace)
{
    // A server made before deletions were audited.
    {
        QSqlDatabase c = db::serverConnection();
        for (const char *sql : {"drop event trigger voren_guard_ddl", "drop function voren_guard_ddl()",
                                "drop function voren_trail() cascade", "drop function voren_guard() cascade",
                                "drop function voren_ustanovka() cascade", "drop function voren_delete_result(bigint, text)",
                                "drop function voren_register_installation(text, text)",
                                "drop policy analizy_read on Analizy", "drop policy analizy_add on Analizy",
                                "drop policy analizy_delete_own on Analizy", "drop table audit", "drop table deleted_keys",
                                "drop table installations", "alter table product drop column active",
                                "alter table operator drop column active",
                                "alter table Analizy disable row level security",
                                "insert into product (Pr_name) values ('p')", "insert into operator (Op_name) values ('o')"})
            db::exec(c, QString::fromLatin1(sql));
    }
    QSqlDatabase file = db::connection();
    const QString me = db::installationName(file);
    const qint64 id = addRow(QStringLiteral("old"), me);
    // Reading and archiving go on; a deletion waits for the upgrade.
    EXPECT_TRUE(archive::rowById(id).has_value());
    EXPECT_THROW(archive::remove(id, QStringLiteral("причина")), archive::DeleteRefused);
    EXPECT_TRUE(archive::rowById(id).has_value());
    EXPECT_EQ(ulmaDb({"audit", "--server", pg.service()}).code, 1);

    for (int twice = 0; twice < 2; ++twice) {
        const ToolRun up = ulmaDb({"upgrade", "--server", pg.service()});
        ASSERT_EQ(up.code, 0) << up.err.toStdString();
    }
    as(pg.service());
    ASSERT_TRUE(archive::remove(id, QStringLiteral("причина")));
    const QVector<audit::Entry> trail = [] {
        QSqlDatabase c = db::serverConnection();
        return audit::list(c);
    }();
    ASSERT_EQ(trail.size(), 1);
    EXPECT_EQ(trail[0].installation, me);
    EXPECT_TRUE(trail[0].data.contains(QStringLiteral("\"np\": \"old\"")));
}

// An installation's login, with plain SQL as a changed program would send,
// tries to hide a deletion, write under another's name, rewrite another's
// results and block everyone; the server's rules hold on their own.
TEST_F(SharedAudit, AnInstallationsLoginCannotHideForgeRewriteOrBlock)
{
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c, QStringLiteral("insert into product (Pr_name) values ('Пшеница')"));
        db::exec(c, QStringLiteral("insert into operator (Op_name) values ('Иванов')"));
    }
    const QString a = makeRole(QStringLiteral("Лаб-1"), QStringLiteral("_a"));
    const QString b = makeRole(QStringLiteral("Лаб-2"), QStringLiteral("_b"));
    as(b);
    const qint64 rowB = addRow(QStringLiteral("b1"), QStringLiteral("Лаб-2"));
    const QString readB = QStringLiteral("select concat_ws(' | ', Np, Pr_name, Op_name, namegost, Vlaznost, Ustanovka,"
                                         " (select tempsushki || '/' || timesushki from gost g join Analizy x"
                                         " on g.idgost = x.Gost where x.id = %1)) from qryArxiv q where Np = 'b1'")
                              .arg(rowB);
    const QString before = scalar(readB);
    ASSERT_TRUE(before.contains(QStringLiteral("Пшеница | Иванов"))) << before.toStdString();

    // A session's own tables cannot stand in for the archive's: no
    // temporary tables, no objects of its own...
    as(a);
    expectRefused(QStringLiteral("create temp table audit (id bigint)"));
    expectRefused(QStringLiteral("create table installations_mine (rolname text, ustanovka text)"));
    // ...and a search path through tables made to look like the archive's
    // (a superuser's schema here, readable by all) changes nothing the
    // server's functions do.
    as(pg.service());
    {
        QSqlDatabase c = db::serverConnection();
        for (const QString &sql :
             {QStringLiteral("create schema shadow"),
              QStringLiteral("create table shadow.installations (rolname text, ustanovka text)"),
              QStringLiteral("insert into shadow.installations values ('%1', 'Лаб-2')").arg(a),
              QStringLiteral("create table shadow.audit (like public.audit including defaults)"),
              QStringLiteral("create table shadow.product (pr_code int, pr_name text, active int)"),
              QStringLiteral("insert into shadow.product select pr_code, 'ПОДДЕЛКА', 1 from public.product"),
              QStringLiteral("create table shadow.deleted_keys (ukey text)"),
              QStringLiteral("grant usage on schema shadow to public"),
              QStringLiteral("grant all on all tables in schema shadow to public")})
            db::exec(c, sql);
    }
    as(a);
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c, QStringLiteral("set search_path = shadow, public"));
        const qint64 rowA = addRow(QStringLiteral("a1"), QStringLiteral("Лаб-2"));
        EXPECT_EQ(scalar(QStringLiteral("select Ustanovka from public.Analizy where id = ?"), {rowA}),
                  QStringLiteral("Лаб-1"));
        EXPECT_EQ(scalar(QStringLiteral("select public.voren_delete_result(?, 'тень')"), {rowA}), QStringLiteral("true"));
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from shadow.audit")), QStringLiteral("0"));
        db::exec(c, QStringLiteral("reset search_path"));
    }
    const auto trail = [] {
        QSqlDatabase c = db::serverConnection();
        return audit::list(c);
    };
    ASSERT_EQ(trail().size(), 1);
    EXPECT_EQ(trail()[0].installation, QStringLiteral("Лаб-1"));
    EXPECT_EQ(trail()[0].reason, QStringLiteral("тень"));
    EXPECT_TRUE(trail()[0].data.contains(QStringLiteral("Пшеница"))) << trail()[0].data.toStdString();

    // Another's results: names, templates and rows never change, nothing
    // is deleted behind the trail, the installations' map stays as made.
    const int gostB = scalar(QStringLiteral("select Gost from Analizy where id = ?"), {rowB}).toInt();
    for (const QString &sql :
         {QStringLiteral("update product set Pr_name = 'Ячмень'"), QStringLiteral("update operator set Op_name = 'Сидоров'"),
          QStringLiteral("update gost set namegost = 'ПОДМЕНА' where idgost = %1").arg(gostB),
          QStringLiteral("update gost set tempsushki = 60, timesushki = 1 where idgost = %1").arg(gostB),
          QStringLiteral("update Analizy set Vlaznost = 1 where id = %1").arg(rowB),
          QStringLiteral("delete from product where Pr_name = 'Пшеница'"),
          QStringLiteral("delete from gost where idgost = %1").arg(gostB),
          QStringLiteral("truncate Analizy"), QStringLiteral("truncate audit"),
          QStringLiteral("insert into audit (action, data) values ('delete-result', '{}')"),
          QStringLiteral("update audit set reason = 'x'"), QStringLiteral("delete from audit"),
          QStringLiteral("insert into installations values ('%1', 'Лаб-9')").arg(a),
          QStringLiteral("update installations set ustanovka = 'Лаб-1' where rolname = '%1'").arg(b),
          QStringLiteral("delete from deleted_keys"), QStringLiteral("alter table gost disable trigger all"),
          QStringLiteral("drop trigger analizy_audit on Analizy")})
        expectRefused(sql);
    EXPECT_EQ(scalar(readB), before);
    // What an installation may do to the lists: add, and switch off, in
    // the trail. A result archived earlier reads the same.
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c, QStringLiteral("update gost set active = 0 where idgost = ?"), {gostB});
        db::exec(c, QStringLiteral("update product set active = 0 where Pr_name = 'Пшеница'"));
    }
    EXPECT_EQ(scalar(readB), before);
    ASSERT_EQ(trail().size(), 3);
    EXPECT_EQ(trail()[1].action, QStringLiteral("deactivate-template"));
    EXPECT_EQ(trail()[2].action, QStringLiteral("deactivate-product"));

    // No lock that stops another's reads; the login's transactions time out.
    for (const char *mode : {"access exclusive", "exclusive", "share row exclusive", "share", "share update exclusive"})
        for (const char *table : {"Analizy", "product", "gost", "audit", "installations"})
            expectRefused(QStringLiteral("lock table %1 in %2 mode").arg(QLatin1String(table), QLatin1String(mode)),
                          "42501", Context{{}, true});
    EXPECT_EQ(scalar(QStringLiteral("show lock_timeout")), QStringLiteral("10s"));
    EXPECT_EQ(scalar(QStringLiteral("show idle_in_transaction_session_timeout")), QStringLiteral("1min"));
    {
        // What A may hold, held open, does not stop B's reading.
        QSqlDatabase hold = db::openServer(a, QStringLiteral("holder"));
        ASSERT_TRUE(hold.transaction());
        db::exec(hold, QStringLiteral("lock table Analizy in row exclusive mode"));
        db::exec(hold, QStringLiteral("insert into product (Pr_name) values ('Держу')"));
        as(b);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(scalar(readB), before);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from qryArxiv")), QStringLiteral("1"));
        EXPECT_LT(t.elapsed(), 5000);
        hold.rollback();
        hold.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

// The administrator's everyday login, even acting as the tables' owner
// role, cannot change the schema or touch the trail; only a superuser can.
// Its deletions leave trail rows, and it cannot write under an
// installation's name.
TEST_F(SharedAudit, TheAdministratorsLoginCannotTouchTheTrailEvenAsTheOwner)
{
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c, QStringLiteral("insert into product (Pr_name) values ('Пшеница')"));
        db::exec(c, QStringLiteral("insert into operator (Op_name) values ('Иванов')"));
    }
    makeRole(QStringLiteral("Лаб-1"), QStringLiteral("_a"));
    const QString admin = makeLogin(QStringLiteral("_adm"), QStringLiteral("CREATEROLE"));
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c, QStringLiteral("select set_config('voren.role', ?, false)"), {admin});
        db::exec(c, QStringLiteral("DO $$ BEGIN EXECUTE format('GRANT voren_owner TO %I', current_setting('voren.role')); END $$"));
    }
    const qint64 row = addRow(QStringLiteral("x1"), QStringLiteral("Склад"));
    addRow(QStringLiteral("x2"), QStringLiteral("Склад")); // stays: changes to it are refused

    // Creating or upgrading the schema: a superuser's.
    for (const char *cmd : {"create", "upgrade"}) {
        QStringList args{QString::fromLatin1(cmd), QStringLiteral("--server"), admin};
        if (QLatin1String(cmd) == QLatin1String("create"))
            args << QStringLiteral("--force");
        const ToolRun r = ulmaDb(args);
        EXPECT_EQ(r.code, 1) << cmd;
        EXPECT_TRUE(r.err.contains(QStringLiteral("суперпользователь"))) << r.err.toStdString();
    }
    // It makes an installation's login (it has CREATEROLE).
    const ToolRun made = ulmaDb({"role", "--server", admin, "Лаб-3", "--role", pg.service() + QStringLiteral("_c")});
    EXPECT_EQ(made.code, 0) << made.err.toStdString();
    roles << pg.service() + QStringLiteral("_c");

    as(admin);
    // A deletion by the owner still leaves its trail row, naming the login.
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c, QStringLiteral("set role voren_owner"));
        EXPECT_EQ(db::exec(c, QStringLiteral("delete from Analizy where id = ?"), {row}).numRowsAffected(), 1);
        db::exec(c, QStringLiteral("reset role"));
    }
    // Nothing else of the trail or the records is within its reach.
    for (const char *sql :
         {"insert into audit (action, data) values ('delete-result', '{}')", "update audit set reason = 'x'",
          "delete from audit", "truncate audit", "alter table audit disable trigger all",
          "drop trigger audit_guard on audit", "alter table Analizy disable trigger analizy_audit",
          "create or replace function voren_guard() returns trigger language plpgsql as $$ begin return new; end $$",
          "drop table audit", "alter table audit owner to current_user", "alter event trigger voren_guard_ddl disable",
          "set session_replication_role = replica", "update Analizy set Vlaznost = 0",
          "update product set Pr_name = 'x'", "grant update on Analizy to public",
          "insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka)"
          " values ('f', '2026-03-10 10:00:00', 1, 1, 1, 1, 0, 'forged', 'Лаб-1')"})
        expectRefused(QString::fromUtf8(sql), "42501", Context{{QStringLiteral("set role voren_owner")}, false});
    as(pg.service());
    QSqlDatabase c = db::serverConnection();
    const QVector<audit::Entry> trail = audit::list(c);
    ASSERT_EQ(trail.size(), 1);
    EXPECT_EQ(trail[0].dbUser, admin);
    EXPECT_TRUE(trail[0].data.contains(QStringLiteral("x1")));
    // The owner role cannot log in.
    EXPECT_EQ(scalar(QStringLiteral("select rolcanlogin from pg_roles where rolname = 'voren_owner'")), QStringLiteral("false"));
}

// ulma-db role: a login without CREATEROLE is told so, and nothing of the
// statement or the new role's verifier is printed; names are checked to
// the end of the string.
TEST_F(SharedAudit, RoleWithoutTheRightOrWithABadNameSaysSoWithoutSecrets)
{
    const QString plain = makeLogin(QStringLiteral("_plain"), QString());
    const ToolRun r = ulmaDb({"role", "--server", plain, "Лаб-5", "--role", pg.service() + QStringLiteral("_e")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("CREATEROLE"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("SCRAM")) || r.err.contains(QStringLiteral("PASSWORD")))
        << r.err.toStdString();
    EXPECT_FALSE(db::validRoleName(QStringLiteral("voren_x\n")));
    EXPECT_FALSE(db::validServiceName(QStringLiteral("lab\n")));
    EXPECT_TRUE(db::validRoleName(QStringLiteral("voren_x")));
    EXPECT_EQ(ulmaDb({"role", "--server", pg.service(), "X", "--role", "voren_x\n"}).code, 2);
    EXPECT_EQ(ulmaDb({"role", "--server", pg.service(), "lab\n"}).code, 2);
}
