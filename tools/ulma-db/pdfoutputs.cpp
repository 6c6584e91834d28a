/*
 * Runs the report and protocol commands that paint. Each checks its arguments, returning 2 for
 * usage, then opens the database and ends through finish.
 */
#include "outputs.h"

#include "db/database.h"
#include "workflow/archive/frmprotokol.h"
#include "workflow/archive/listreport.h"

using namespace outputs;

int runPdfCommand(const QString &cmd, const QStringList &args)
{
    if (cmd == QLatin1String("protocol")) {
        // A protocol takes exactly the database, the record number and the output file.
        if (args.size() != 3)
            return 2;
        bool ok = false;
        const qint64 id = args[1].toLongLong(&ok);
        if (!ok) {
            fail(QStringLiteral("неверный номер записи %1").arg(args[1]));
            return 2;
        }
        if (!openDatabase(args[0]))
            return 1;
        ProtocolData data;
        try {
            const std::optional<archive::Row> row = archive::rowById(id);
            if (!row)
                return finish(QStringLiteral("в архиве нет записи %1").arg(id));
            data = protocolFromArchive(*row);
        } catch (const db::DbError &e) {
            return finish(QString::fromStdString(e.what()));
        }
        TfrmProtokol form;
        form.fill(data);
        // savePdf's result goes to finish as the error text, so an empty result means success.
        return finish(form.savePdf(args[2]));
    }
    // Otherwise this is the list report: database, output file, then the optional date range.
    if (args.size() < 2)
        return 2;
    archive::Filter f;
    if (!parseRange(args.mid(2), f))
        return 2;
    if (!openDatabase(args[0]))
        return 1;
    return finish(archive::writeListReportPdf(args[1], f));
}

