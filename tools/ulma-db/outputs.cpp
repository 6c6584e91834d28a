/*
 * Implements the ulma-db export and stats commands and the helpers they share with the PDF
 * commands: fail, parseRange, openDatabase and finish. Each command checks its arguments first,
 * returning 2 so the caller prints the usage, then opens the database, does its work and ends
 * through finish, which closes the connection and turns an error text into exit code 1. parseRange
 * builds the archive date filter from option pairs, and openDatabase reports a missing or
 * unopenable file on stderr.
 */
#include "outputs.h"

#include "db/database.h"
#include "workflow/archive/archivestats.h"
#include "workflow/archive/archiveexport.h"

#include <QFile>
#include <cstdio>

namespace outputs {

void fail(const QString &text)
{
    std::fprintf(stderr, "ulma-db: %s\n", text.toUtf8().constData());
}

bool parseRange(const QStringList &opts, archive::Filter &f)
{
    // Starts from a reset filter whose range spans every date, so a lone --from or --to leaves the
    // other end open; f.on stays false when no option is given.
    f = {};
    f.from = QDate(1900, 1, 1);
    f.to = QDate(9999, 12, 30);
    // Options come in name/value pairs; a repeated name keeps its last value, and a name without a
    // value is refused.
    for (int i = 0; i < opts.size(); i += 2) {
        const QString &name = opts[i];
        if ((name != QLatin1String("--from") && name != QLatin1String("--to")) || i + 1 >= opts.size()) {
            fail(QStringLiteral("неизвестный параметр %1").arg(name));
            return false;
        }
        const QDate d = QDate::fromString(opts[i + 1], QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) {
            fail(QStringLiteral("неверная дата %1 (нужно ГГГГ-ММ-ДД)").arg(opts[i + 1]));
            return false;
        }
        (name == QLatin1String("--from") ? f.from : f.to) = d;
        f.on = true;
    }
    if (f.from > f.to) {
        fail(QStringLiteral("начало диапазона позже его конца"));
        return false;
    }
    return true;
}

bool openDatabase(const QString &file)
{
    if (!QFile::exists(file)) {
        fail(QStringLiteral("файл базы данных не найден: %1").arg(file));
        return false;
    }
    // Connecting right away makes an unreadable file fail here with its message, before any
    // command work starts.
    db::setDatabasePath(file);
    try {
        db::connection();
    } catch (const db::DbError &e) {
        fail(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

int finish(const QString &error)
{
    // The connection is closed on success and on error alike.
    db::closeThreadConnection();
    if (error.isEmpty())
        return 0;
    fail(error);
    return 1;
}

} // namespace outputs

using namespace outputs;

int runExportCommand(const QStringList &args)
{
    if (args.size() < 2)
        return 2;
    archive::Filter f;
    // Arguments are checked before the database is opened, so bad options never touch the file;
    // args[0] is the database and args[1] the workbook.
    if (!parseRange(args.mid(2), f))
        return 2;
    if (!openDatabase(args[0]))
        return 1;
    const archive::ExportOutcome r = archive::exportXlsx(args[1], f);
    // Notes are printed only for a successful export; a failure prints just its error through
    // finish.
    if (const QString notes = archive::exportNotes(r); r.ok && !notes.isEmpty())
        std::fprintf(stderr, "ulma-db: %s\n", notes.toUtf8().constData());
    return finish(r.ok ? QString() : r.error);
}

int runStatsCommand(const QStringList &args, const QString &defaultDb)
{
    // Options with their values anywhere; at most one database file.
    QStringList range;
    archive::stats::Selection sel;
    QString file;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--from") || a == QLatin1String("--to") || a == QLatin1String("--product") ||
            a == QLatin1String("--method")) {
            if (i + 1 >= args.size()) {
                fail(QStringLiteral("у параметра %1 нет значения").arg(a));
                return 2;
            }
            // Range options are collected as name/value pairs for parseRange, e.g. "--product P
            // a.db --to D" gives product P, file a.db and range ["--to", "D"].
            const QString &v = args[++i];
            if (a == QLatin1String("--product"))
                sel.product = v;
            else if (a == QLatin1String("--method"))
                sel.method = v;
            else
                range << a << v;
        } else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            fail(QStringLiteral("неизвестный параметр %1").arg(a));
            return 2;
        } else {
            file = a;
        }
    }
    if (!parseRange(range, sel.range))
        return 2;
    if (!openDatabase(file.isEmpty() ? defaultDb : file))
        return 1;
    QString text;
    try {
        text = archive::stats::tableText(archive::stats::table(archive::stats::load(sel)));
    } catch (const db::DbError &e) {
        // A database error while loading the statistics still closes the connection and gives exit
        // code 1.
        return finish(QString::fromStdString(e.what()));
    }
    const QByteArray out = text.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return finish({});
}
