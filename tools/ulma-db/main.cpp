// ulma-db: creates the program's database and reads or writes its settings.
//   ulma-db create [FILE] [--force] [--if-missing]
//   ulma-db create --server SERVICE [--force]
//   ulma-db copy-archive DB SERVICE
//   ulma-db set [FILE] KEY VALUE
//   ulma-db get FILE KEY [DEFAULT]  |  ulma-db get KEY
//   ulma-db upgrade [FILE]
//   ulma-db path
//   ulma-db export [DB] OUT.xlsx [--from YYYY-MM-DD] [--to YYYY-MM-DD]
//   ulma-db report [DB] OUT.pdf [--from YYYY-MM-DD] [--to YYYY-MM-DD]
//   ulma-db protocol [DB] ID OUT.pdf
//   ulma-db stats [--from DATE] [--to DATE] [--product NAME] [--method NAME] [DB]
// Without FILE (DB) the tool works on the database the program itself uses:
// ulma.db in the program's data folder (platform::dataDir(), so
// VOREN_DATA_DIR and the installed package's folder count as for VOREN8).
// "get" takes FILE whenever it has two arguments, as it always did.
#include "sharedarchive/copyarchive.h"
#include "db/database.h"
#include "sharedarchive/server.h"
#include "sharedarchive/serverschema.h"
#include "db/schema.h"
#include "db/settings.h"
#include "outputs.h"
#include "platform/platform.h"
#include "platform/safefile.h"

#include <QApplication>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The database VOREN8 itself opens.
QString defaultDatabase()
{
    return platform::dataDir() + QStringLiteral("ulma.db");
}

// The arguments of a command with the database file put first where the
// caller left it out: positional is the number of arguments (before any
// "--" option) that the command takes besides the file.
QStringList withDatabase(QStringList args, int positional)
{
    int given = 0;
    while (given < args.size() && !args[given].startsWith(QLatin1String("--")))
        ++given;
    if (given == positional)
        args.prepend(defaultDatabase());
    return args;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: ulma-db create [FILE] [--force] [--if-missing]\n"
                 "       ulma-db create --server SERVICE [--force]\n"
                 "       ulma-db copy-archive DB SERVICE\n"
                 "       ulma-db set [FILE] KEY VALUE\n"
                 "       ulma-db get FILE KEY [DEFAULT]\n"
                 "       ulma-db get KEY\n"
                 "       ulma-db upgrade [FILE]\n"
                 "       ulma-db path\n"
                 "       ulma-db export [DB] OUT.xlsx [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
                 "       ulma-db report [DB] OUT.pdf [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
                 "       ulma-db protocol [DB] ID OUT.pdf\n"
                 "       ulma-db stats [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--product NAME] [--method NAME] [DB]\n"
                 "Without FILE or DB: %s\n",
                 qPrintable(defaultDatabase()));
    return 2;
}

void removeDbFiles(const QString &file)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// The shared archive's schema on the server of a libpq service.
int createServer(const QString &service, bool force)
{
    int rc = 0;
    try {
        QSqlDatabase c = db::openServer(service, QStringLiteral("ulma-db-server"));
        if (db::createServerSchema(c, force) == db::ServerSchemaResult::Exists) {
            std::fprintf(stderr, "ulma-db: the server of service %s already holds an archive; "
                                 "use --force to replace it (everything in it is lost)\n",
                         qPrintable(service));
            rc = 3;
        }
        c.close();
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "ulma-db: %s\n", e.what());
        rc = 1;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ulma-db-server"));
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
    if (first == QLatin1String("export") || first == QLatin1String("report") || first == QLatin1String("protocol")) {
        // Painting needs a GUI application but never a screen: without a
        // platform named by the caller, the off-screen one serves.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QStringList args =
            withDatabase(app.arguments().mid(2), first == QLatin1String("protocol") ? 2 : 1);
        const int rc = runOutputCommand(first, args);
        return rc == 2 ? usage() : rc;
    }
    QCoreApplication app(argc, argv);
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
