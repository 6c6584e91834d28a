#pragma once
#include "workflow/archive/archivestore.h"

#include <QString>
#include <QStringList>

// ulma-db export|report|protocol: the archive's workbook, list report and one
// protocol written by the same code as the archive form's buttons; ulma-db
// stats: the archive's statistics per product and method as tab-separated
// text on stdout. Each returns the process exit code (2: wrong arguments,
// the caller prints the usage).

// export: needs only a core application.
int runExportCommand(const QStringList &args);
int runStatsCommand(const QStringList &args, const QString &defaultDb);

// report and protocol paint, so they need a QApplication and Qt Widgets:
// they live in the program ulma-db-pdf beside ulma-db, which ulma-db hands
// these commands to, so that every other command starts without loading
// the window libraries.
int runPdfCommand(const QString &cmd, const QStringList &args);

// What the commands share.
namespace outputs {
// "ulma-db: TEXT" on stderr.
void fail(const QString &text);
// [--from YYYY-MM-DD] [--to YYYY-MM-DD]; either switches the filter on.
bool parseRange(const QStringList &opts, archive::Filter &f);
// Points the program at the file and opens it; false (said on stderr) when
// it is missing or unreadable.
bool openDatabase(const QString &file);
// Closes the database; 0, or 1 with the error said.
int finish(const QString &error);
} // namespace outputs
