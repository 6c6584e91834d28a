// "Проверить соединение" against the tests' PostgreSQL server: what the
// operator reads for a service that holds the archive, one without it, and
// each way a connection fails (no such service, nothing listening, an unknown
// host, no password known, a wrong password, a name refused before any
// connecting). Under either language of the messages (the suite runs it under
// the C and a Russian locale; libpq then answers in that language).
#include "support/pgtestdb.h"
#include "support/scopedenv.h"

#include "sharedarchive/servercheck.h"
#include "sharedarchive/serverschema.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

void append(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(text.toUtf8());
}

} // namespace

TEST(ServerCheck, TellsWhatItFoundOrWhyItCouldNotConnect)
{
    PgTestDb withArchive, empty;
    SKIP_WITHOUT_PG(withArchive);
    // The first database holds the archive with three results; the second nothing.
    db::setSharedService(withArchive.service());
    {
        QSqlDatabase c = db::serverConnection();
        ASSERT_EQ(db::createServerSchema(c, false), db::ServerSchemaResult::Created);
        db::exec(c, QStringLiteral("insert into product (Pr_name) values (?)"), {QStringLiteral("O'Brien")});
        db::exec(c, QStringLiteral("insert into operator (Op_name) values ('Петров')"));
        for (const char *key : {"k1", "k2", "k3"})
            db::exec(c, QStringLiteral("insert into Analizy (Np, Data, Product, Operator, ukey) values"
                                       " ('1', '2026-01-01 00:00:00', 1, 1, ?)"),
                     {QString::fromLatin1(key)});
    }
    db::setSharedService(QString());
    db::closeThreadServerConnection();

    // Services of the same server that fail: the second PgTestDb's copy of
    // the service file is the one in force; the sections go into it.
    const QString serviceFile = qEnvironmentVariable("PGSERVICEFILE");
    QString host, port;
    for (const QString &line : readAll(serviceFile).split(QLatin1Char('\n'))) {
        if (host.isEmpty() && line.startsWith(QLatin1String("host=")))
            host = line.mid(5);
        if (port.isEmpty() && line.startsWith(QLatin1String("port=")))
            port = line.mid(5);
    }
    ASSERT_FALSE(host.isEmpty() || port.isEmpty());
    append(serviceFile, QStringLiteral("\n[vt_nothing_listens]\nhost=%1\nport=1\ndbname=voren\nuser=voren\n"
                                       "[vt_refused]\nhost=127.0.0.1\nport=1\ndbname=voren\nuser=voren\n"
                                       "[vt_unknown_host]\nhost=no-such-host.invalid\ndbname=voren\nuser=voren\n"
                                       "[vt_no_password]\nhost=%1\nport=%2\ndbname=voren\nuser=vt_nobody\n"
                                       "[vt_wrong_password]\nhost=%1\nport=%2\ndbname=voren\nuser=vt_wrong\n")
                              .arg(host, port));
    // A private password file: the real one's lines and a wrong password for vt_wrong.
    QTemporaryDir dir;
    const QString passFile = dir.filePath(QStringLiteral("pgpass"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("PGPASSFILE"), passFile));
    QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner);
    append(passFile, QStringLiteral("*:*:*:vt_wrong:not-the-password\n"));
    const ScopedEnv pass("PGPASSFILE", passFile.toLocal8Bit());

    const struct {
        QString service;
        bool ok;
        QStringList says; // every one of these, in the operator's words
    } cases[] = {
        {withArchive.service(), true, {QStringLiteral("PostgreSQL 15"), QStringLiteral("Общий архив на сервере есть"),
                                       QStringLiteral("3 результата")}},
        {empty.service(), false, {QStringLiteral("Соединение установлено"), QStringLiteral("Общего архива на сервере нет"),
                                  QStringLiteral("ulma-db create --server ") + empty.service()}},
        {QStringLiteral("vt_no_such_service"), false, {QStringLiteral("не описана в файле служб")}},
        {QStringLiteral("vt_nothing_listens"), false, {QStringLiteral("Сервер не отвечает")}},
        {QStringLiteral("vt_refused"), false, {QStringLiteral("Сервер не отвечает")}},
        {QStringLiteral("vt_unknown_host"), false, {QStringLiteral("имя узла неизвестно")}},
        {QStringLiteral("vt_no_password"), false, {QStringLiteral("Пароль для подключения неизвестен"),
                                                  QStringLiteral("ulma-db role"), QStringLiteral("~/.pgpass")}},
        {QStringLiteral("vt_wrong_password"), false, {QStringLiteral("Сервер не принял пароль")}},
        {QStringLiteral("vt x host=elsewhere"), false, {QStringLiteral("Недопустимое имя службы"),
                                                        QStringLiteral("Соединение не проверялось")}},
        {QString(), false, {QStringLiteral("только в местном архиве")}},
    };
    for (const auto &c : cases) {
        const db::ServerCheck r = db::checkServer(c.service, QStringLiteral("test-check"));
        EXPECT_EQ(r.ok, c.ok) << c.service.toStdString() << ": " << r.text.toStdString();
        for (const QString &s : c.says)
            EXPECT_TRUE(r.text.contains(s)) << c.service.toStdString() << ": " << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(QLatin1String("not-the-password")));
        // The check leaves no connection behind.
        EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("test-check")));
    }
}
