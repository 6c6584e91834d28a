/*
 * Builds the default database path from the platform's data folder, fills it into argument lists
 * that left it out, and prints the usage text naming that path. withDatabase decides by counting
 * the leading non-option arguments.
 */
#include "commandline.h"

#include "platform/platform.h"

#include <cstdio>

QString defaultDatabase()
{
    return platform::dataDir() + QStringLiteral("ulma.db");
}

QStringList withDatabase(QStringList args, int positional)
{
    // Counts arguments up to the first "--" option; e.g. export with positional 1: ["out.xlsx",
    // "--from", D] gives 1, so the default is put first, while ["a.db", "out.xlsx"] gives 2 and
    // stays as it is. Any other count is left for the command to refuse.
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
                 "       ulma-db upgrade --server SERVICE\n"
                 "       ulma-db role --server SERVICE INSTALLATION [--role NAME] [--ask]\n"
                 "       ulma-db audit [--from YYYY-MM-DD] [--to YYYY-MM-DD] [DB | --server SERVICE]\n"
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
                 "       ulma-db backup [DB] OUT\n"
                 "       ulma-db restore BACKUP [DB]\n"
                 "       ulma-db check [DB]\n"
                 "Without FILE or DB: %s\n",
                 qPrintable(defaultDatabase()));
    return 2;
}
