#pragma once
#include <QStringList>

// ulma-db export|report|protocol: the archive's workbook, list report and one
// protocol written by the same code as the archive form's buttons. Needs a
// QApplication (painting); returns the process exit code.
int runOutputCommand(const QString &cmd, const QStringList &args);

// ulma-db stats: the archive's statistics per product and method as
// tab-separated text on stdout. Needs only a core application.
int runStatsCommand(const QStringList &args, const QString &defaultDb);
