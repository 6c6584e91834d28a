#pragma once
// A database of its own on the tests' PostgreSQL server (started by
// scripts/test.sh, described by PGSERVICEFILE), under a service of its own
// written into a private copy of the service file, which this process and
// the programs it starts use for the length of a test. Dropped at the end.
#include "db/database.h"
#include "sharedarchive/server.h"
#include "support/runtool.h"
#include "support/scopedenv.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <optional>

class PgTestDb {
public:
    PgTestDb()
    {
        original_ = qEnvironmentVariable("PGSERVICEFILE");
        if (original_.isEmpty() || !QFile::exists(original_)) {
            skip_ = QStringLiteral("no PostgreSQL test server: PGSERVICEFILE is not set "
                                   "(scripts/test.sh starts one with tests/support/pgserver.sh)");
            return;
        }
        name_ = QStringLiteral("vt_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const auto create = [&](QSqlDatabase &c) { db::exec(c, QStringLiteral("CREATE DATABASE %1").arg(name_)); };
        try {
            admin(create);
        } catch (const db::ServerUnavailable &) {
            // A test that failed while the server was stopped left it so.
            server("start");
            admin(create);
        }
        QFile in(original_);
        in.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(in.readAll());
        // The section of voren_test again, as this test's service on its own database.
        QString section;
        bool inTest = false;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('[')))
                inTest = line.trimmed() == QLatin1String("[voren_test]");
            else if (inTest && !line.startsWith(QLatin1String("dbname=")) && !line.trimmed().isEmpty())
                section += line + QLatin1Char('\n');
        }
        text += QStringLiteral("\n[%1]\n%2dbname=%1\n").arg(name_, section);
        file_ = dir_.filePath(QStringLiteral("pg_service.conf"));
        QFile out(file_);
        out.open(QIODevice::WriteOnly);
        out.write(text.toUtf8());
        out.close();
        serviceFile_.emplace("PGSERVICEFILE", QFile::encodeName(file_));
    }

    ~PgTestDb()
    {
        if (name_.isEmpty())
            return;
        db::setSharedService(QString());
        db::closeThreadServerConnection();
        for (const QString &c : QSqlDatabase::connectionNames())
            if (QSqlDatabase::database(c, false).driverName() == QLatin1String("QPSQL"))
                QSqlDatabase::removeDatabase(c);
        serviceFile_.reset();
        try {
            admin([&](QSqlDatabase &c) { db::exec(c, QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name_)); });
        } catch (const db::DbError &) {
            // the server was left stopped by a failed test
        }
    }

    // Empty when the server is there; else why the test is skipped.
    const QString &skipReason() const { return skip_; }
    // The service of this test's database.
    const QString &service() const { return name_; }

    // Stops or starts the tests' server (the data stay).
    static bool server(const char *command)
    {
        return runTool(QStringLiteral("bash"), {QStringLiteral(PGSERVER_SCRIPT), QString::fromLatin1(command),
                                                qEnvironmentVariable("VOREN_PG_DIR")})
                   .code == 0;
    }

private:
    template <typename Fn> void admin(Fn &&fn)
    {
        const ScopedEnv adminService("PGSERVICEFILE", QFile::encodeName(original_));
        {
            QSqlDatabase c = db::openServer(QStringLiteral("voren_test"), QStringLiteral("pgtest-admin"));
            fn(c);
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("pgtest-admin"));
    }

    QString original_, file_, name_, skip_;
    QTemporaryDir dir_;
    std::optional<ScopedEnv> serviceFile_; // this test's copy, for the length of the test
};

#define SKIP_WITHOUT_PG(pg)                                                                                            \
    if (!(pg).skipReason().isEmpty())                                                                                  \
    GTEST_SKIP() << (pg).skipReason().toStdString()
