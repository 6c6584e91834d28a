// ulma-db: creates the program's database and reads or writes its settings.
//   ulma-db create [FILE] [--force] [--if-missing]
//   ulma-db create --server SERVICE [--force]
//   ulma-db upgrade --server SERVICE
//   ulma-db role --server SERVICE INSTALLATION [--role NAME] [--ask]
//   ulma-db audit [--from DATE] [--to DATE] [DB | --server SERVICE]
//   ulma-db copy-archive DB SERVICE
//   ulma-db set [FILE] KEY VALUE
//   ulma-db get FILE KEY [DEFAULT]  |  ulma-db get KEY
//   ulma-db upgrade [FILE]
//   ulma-db path
//   ulma-db export [DB] OUT.xlsx [--from YYYY-MM-DD] [--to YYYY-MM-DD]
//   ulma-db report [DB] OUT.pdf [--from YYYY-MM-DD] [--to YYYY-MM-DD]
//   ulma-db protocol [DB] ID OUT.pdf
//   ulma-db stats [--from DATE] [--to DATE] [--product NAME] [--method NAME] [DB]
//   ulma-db backup [DB] OUT  |  ulma-db restore BACKUP [DB]  |  ulma-db check [DB]
// Without FILE (DB) the tool works on the database the program itself uses:
// ulma.db in the program's data folder (platform::dataDir(), so
// VOREN_DATA_DIR and the installed package's folder count as for VOREN8).
// "get" takes FILE whenever it has two arguments, as it always did.
#include "trail/audit.h"
#include "sharedarchive/copyarchive.h"
#include "db/database.h"
#include "sharedarchive/server.h"
#include "sharedarchive/serverschema.h"
#include "db/schema.h"
#include "db/settings.h"
#include "commandline.h"
#include "filecommands.h"
#include "outputs.h"
#include "platform/platform.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void removeDbFiles(const QString &file)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// Runs fn on an administrator's connection to the server of a service;
// returns its exit code, 1 after a database error.
template <typename Fn> int onServer(const QString &service, Fn &&fn)
{
    int rc = 0;
    try {
        QSqlDatabase c = db::openServer(service, QStringLiteral("ulma-db-server"));
        rc = fn(c);
        c.close();
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "ulma-db: %s\n", e.what());
        rc = 1;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ulma-db-server"));
    return rc;
}

// The shared archive's schema on the server of a libpq service.
int createServer(const QString &service, bool force)
{
    return onServer(service, [&](QSqlDatabase &c) {
        if (db::createServerSchema(c, force) != db::ServerSchemaResult::Exists)
            return 0;
        std::fprintf(stderr, "ulma-db: the server of service %s already holds an archive; "
                             "ulma-db upgrade --server brings it up to date; use --force to replace it (everything in it is lost)\n",
                     qPrintable(service));
        return 3;
    });
}

int upgradeServer(const QString &service)
{
    return onServer(service, [&](QSqlDatabase &c) {
        db::upgradeServerSchema(c);
        return 0;
    });
}

// libpq's password file: PGPASSFILE, else its place in the user's home.
QString passwordFile()
{
    const QString named = qEnvironmentVariable("PGPASSFILE");
    if (!named.isEmpty())
        return named;
#if defined(Q_OS_WIN)
    return qEnvironmentVariable("APPDATA") + QStringLiteral("/postgresql/pgpass.conf");
#else
    return QDir::homePath() + QStringLiteral("/.pgpass");
#endif
}

QString pgpassEscape(QString s)
{
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return s;
}

// Puts the line of a role's password into libpq's password file (any host
// and port, the archive's database), replacing the role's earlier line; the
// file is rewritten whole under another name first (mode 0600) and then
// renamed, never through a link.
bool storePassword(const QString &file, const QString &database, const QString &role, const QString &password,
                   QString *error)
{
    QByteArray old;
    bool missing = false;
    if (!platform::readSmallFileNoFollow(file, 1 << 20, &old, error, &missing) && !missing)
        return false;
    const QString prefix = QStringLiteral("*:*:%1:%2:").arg(pgpassEscape(database), role);
    QStringList lines;
    for (const QString &line : QString::fromUtf8(old).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(prefix))
            lines << line;
    lines << prefix + pgpassEscape(password);
    const QString temp = QStringLiteral("%1.new-%2").arg(file).arg(QRandomGenerator::system()->generate(), 8, 16,
                                                                     QLatin1Char('0'));
    QFile out;
    if (!platform::createNewNoFollow(out, temp, 0600, error))
        return false;
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    const bool written = out.write(text) == text.size() && out.flush();
    out.close();
    if (!written || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0) {
        *error = QStringLiteral("cannot write %1").arg(file);
        QFile::remove(temp);
        return false;
    }
    return true;
}

int makeRole(const QStringList &args)
{
    // role --server SERVICE INSTALLATION [--role NAME] [--ask]
    if (args.size() < 3 || args[0] != QLatin1String("--server"))
        return usage();
    const QString service = args[1], installation = args[2];
    QString role;
    bool ask = false;
    for (int i = 3; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--ask"))
            ask = true;
        else if (args[i] == QLatin1String("--role") && i + 1 < args.size())
            role = args[++i];
        else
            return usage();
    }
    if (role.isEmpty()) {
        static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]{1,56}")));
        if (!plain.match(installation).hasMatch()) {
            std::fprintf(stderr, "ulma-db: name the role of installation \"%s\" with --role NAME\n",
                         installation.toUtf8().constData());
            return 2;
        }
        role = QStringLiteral("voren_") + installation.toLower();
    }
    if (!db::validRoleName(role)) {
        std::fprintf(stderr, "ulma-db: %s is not a role name (lower-case Latin letters, digits, _; a letter first)\n",
                     role.toUtf8().constData());
        return 2;
    }
    QString password;
    if (ask) {
        QString again;
        std::fprintf(stderr, "password of role %s: ", qPrintable(role));
        const bool first = platform::readSecretLine(&password);
        std::fprintf(stderr, "again: ");
        if (!first || !platform::readSecretLine(&again) || password != again || password.isEmpty()) {
            std::fprintf(stderr, "ulma-db: the passwords are empty or differ; nothing was changed\n");
            return 1;
        }
    } else {
        QByteArray bytes(18, Qt::Uninitialized);
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        password = QString::fromLatin1(bytes.toHex());
    }
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QString verifier = db::scramVerifier(password, salt);
    return onServer(service, [&](QSqlDatabase &c) {
        QSqlQuery q = db::exec(c, QStringLiteral("select current_database()"));
        const QString database = q.next() ? q.value(0).toString() : QString();
        q = QSqlQuery();
        db::createInstallationRole(c, installation, role, verifier);
        std::printf("role %s of installation \"%s\" is ready on database %s\n", qPrintable(role),
                    installation.toUtf8().constData(), database.toUtf8().constData());
        if (ask) {
            std::printf("its password is the one typed; put it into the installation's libpq password file\n");
        } else {
            QString error;
            const QString file = passwordFile();
            if (!storePassword(file, database, role, password, &error)) {
                std::fprintf(stderr, "ulma-db: the role is made but its password could not be kept: %s;"
                                     " run again with --ask to set one by hand\n",
                             error.toUtf8().constData());
                return 1;
            }
            std::printf("its password is in %s (copy that line to the installation's password file)\n",
                        QFileInfo(file).absoluteFilePath().toUtf8().constData());
        }
        std::printf("the installation's service connects with user=%s\n", qPrintable(role));
        return 0;
    });
}

int listAudit(const QStringList &args, const QString &defaultDb)
{
    std::optional<QDate> from, to;
    QString file, service;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--from") || a == QLatin1String("--to") || a == QLatin1String("--server")) {
            if (i + 1 >= args.size())
                return usage();
            const QString &v = args[++i];
            if (a == QLatin1String("--server")) {
                service = v;
                continue;
            }
            const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid()) {
                std::fprintf(stderr, "ulma-db: %s is not a date YYYY-MM-DD\n", v.toUtf8().constData());
                return 2;
            }
            (a == QLatin1String("--from") ? from : to) = d;
        } else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            return usage();
        } else {
            file = a;
        }
    }
    if (!service.isEmpty() && !file.isEmpty())
        return usage();
    const auto print = [&](QSqlDatabase &c) {
        QByteArray out = audit::tabHeader().toUtf8() + '\n';
        for (const audit::Entry &e : audit::list(c, from, to))
            out += audit::tabLine(e).toUtf8() + '\n';
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        return 0;
    };
    if (!service.isEmpty())
        return onServer(service, [&](QSqlDatabase &c) {
            if (!audit::serverHasTrail(c)) {
                std::fprintf(stderr, "ulma-db: the server of service %s keeps no audit trail yet;"
                                     " run ulma-db upgrade --server %s\n",
                             qPrintable(service), qPrintable(service));
                return 1;
            }
            return print(c);
        });
    if (file.isEmpty())
        file = defaultDb;
    if (!QFile::exists(file)) {
        std::fprintf(stderr, "ulma-db: %s does not exist\n", qPrintable(file));
        return 1;
    }
    db::setDatabasePath(file);
    int rc = 0;
    try {
        QSqlDatabase c = db::connection();
        rc = print(c);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "ulma-db: %s\n", e.what());
        rc = 1;
    }
    db::closeThreadConnection();
    return rc;
}

int copyArchive(const QString &file, const QString &service)
{
    if (!QFile::exists(file)) {
        std::fprintf(stderr, "ulma-db: %s does not exist\n", qPrintable(file));
        return 1;
    }
    int rc = 0;
    try {
        db::setDatabasePath(file);
        QSqlDatabase local = db::connection();
        QSqlDatabase server = db::openServer(service, QStringLiteral("ulma-db-server"));
        if (!db::serverSchemaExists(server)) {
            std::fprintf(stderr, "ulma-db: the server of service %s holds no archive yet; "
                                 "run ulma-db create --server %s first\n",
                         qPrintable(service), qPrintable(service));
            rc = 1;
        } else {
            const db::CopyCounts n = db::copyArchive(local, server);
            std::printf("copied %d archive rows, skipped %d already on the server"
                        " (new on the server: %d products, %d operators, %d templates)\n",
                        n.rows, n.skipped, n.products, n.operators, n.templates);
        }
        server.close();
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "ulma-db: %s\nnothing was copied\n", e.what());
        rc = 1;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ulma-db-server"));
    db::closeThreadConnection();
    return rc;
}

int create(const QStringList &args)
{
    if (args.value(0) == QLatin1String("--server")) {
        if (args.size() == 2)
            return createServer(args[1], false);
        if (args.size() == 3 && args[2] == QLatin1String("--force"))
            return createServer(args[1], true);
        return usage();
    }
    QString file;
    bool force = false, ifMissing = false;
    for (const QString &a : args) {
        if (a == QLatin1String("--force"))
            force = true;
        else if (a == QLatin1String("--if-missing"))
            ifMissing = true;
        else if (file.isEmpty())
            file = a;
        else
            return usage();
    }
    if (file.isEmpty())
        file = defaultDatabase();
    // A link or anything but a regular file under the name is refused, even
    // with --force: in a shared folder it may point anywhere.
    if (platform::isLinkOrSpecial(file)) {
        std::fprintf(stderr, "ulma-db: %s is a link or not a regular file; nothing was created\n", qPrintable(file));
        return 1;
    }
    if (QFile::exists(file)) {
        if (ifMissing)
            return 0;
        if (!force) {
            std::fprintf(stderr, "ulma-db: %s already exists; use --force to replace it\n",
                         qPrintable(file));
            return 3;
        }
        removeDbFiles(file);
    }
    {
        // A new file only (never through a link made in between); its mode
        // follows the umask, as SQLite's journal files then follow its own.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            std::fprintf(stderr, "ulma-db: cannot write %s: %s\n", qPrintable(file), std::strerror(errno));
            return 1;
        }
        ::close(fd);
    }
    try {
        QSqlDatabase c = db::openFile(file, QStringLiteral("ulma-db"));
        db::createSchema(c);
        c.close();
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "ulma-db: %s\n", e.what());
        removeDbFiles(file);
        return 1;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ulma-db"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QCoreApplication app(argc, argv);
    if (first == QLatin1String("report") || first == QLatin1String("protocol")) {
        // The painting commands are the program beside this one's: the
        // same arguments, its output and exit code are this command's.
        const QString pdf = platform::programDir() + QStringLiteral("ulma-db-pdf");
        QString error;
        platform::replaceProcess(pdf, argv, &error);
        std::fprintf(stderr, "ulma-db: cannot run %s: %s\n", qPrintable(pdf), qPrintable(error));
        return 1;
    }
    if (first == QLatin1String("export")) {
        const int rc = runExportCommand(withDatabase(app.arguments().mid(2), 1));
        return rc == 2 ? usage() : rc;
    }
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString cmd = args.takeFirst();
    if (cmd == QLatin1String("create"))
        return create(args);
    if (cmd == QLatin1String("stats")) {
        const int rc = runStatsCommand(args, defaultDatabase());
        return rc == 2 ? usage() : rc;
    }
    if (cmd == QLatin1String("upgrade") && args.size() == 2 && args[0] == QLatin1String("--server"))
        return upgradeServer(args[1]);
    if (cmd == QLatin1String("backup") || cmd == QLatin1String("restore") || cmd == QLatin1String("check")) {
        const int rc = cmd == QLatin1String("backup")    ? runBackupCommand(args, defaultDatabase())
                       : cmd == QLatin1String("restore") ? runRestoreCommand(args, defaultDatabase())
                                                         : runCheckCommand(args, defaultDatabase());
        return rc == 2 ? usage() : rc;
    }
    if (cmd == QLatin1String("role"))
        return makeRole(args);
    if (cmd == QLatin1String("audit"))
        return listAudit(args, defaultDatabase());
    if (cmd == QLatin1String("copy-archive") && args.size() == 2)
        return copyArchive(args[0], args[1]);
    if (cmd == QLatin1String("path") && args.isEmpty()) {
        std::printf("%s\n", qPrintable(defaultDatabase()));
        return 0;
    }
    if ((cmd == QLatin1String("upgrade") && args.isEmpty())
        || (cmd == QLatin1String("set") && args.size() == 2)
        || (cmd == QLatin1String("get") && args.size() == 1))
        args.prepend(defaultDatabase());
    if (cmd == QLatin1String("upgrade") && args.size() == 1) {
        // Opening a database brings an older layout up to date, once.
        if (!QFile::exists(args[0])) {
            std::fprintf(stderr, "ulma-db: %s does not exist\n", qPrintable(args[0]));
            return 1;
        }
        db::setDatabasePath(args[0]);
        try {
            db::connection();
        } catch (const db::DbError &e) {
            std::fprintf(stderr, "ulma-db: %s\n", e.what());
            return 1;
        }
        db::closeThreadConnection();
        return 0;
    }
    if ((cmd == QLatin1String("set") && args.size() == 3) ||
        (cmd == QLatin1String("get") && (args.size() == 2 || args.size() == 3))) {
        if (!QFile::exists(args[0])) {
            std::fprintf(stderr, "ulma-db: %s does not exist\n", qPrintable(args[0]));
            return 1;
        }
        db::setDatabasePath(args[0]);
        try {
            if (cmd == QLatin1String("set")) {
                settings::setsettings(args[1], args[2]);
            } else {
                db::connection(); // report an unreadable file instead of printing the default
                std::printf("%s\n", qPrintable(settings::getsettings(args[1], args.value(2))));
            }
        } catch (const db::DbError &e) {
            std::fprintf(stderr, "ulma-db: %s\n", e.what());
            return 1;
        }
        db::closeThreadConnection();
        return 0;
    }
    return usage();
}
