#pragma once
// Where crash reports go: beside the program when that folder can be written,
// otherwise into the user's application data folder (created when missing).
// VOREN_REPORT_DIR, when set, names the one folder for both (test runs).
#include <QString>
#include <QStringList>

namespace crashreport {

// Replaces the two folders (tests); empty texts restore the defaults.
void setReportFolders(const QString &preferred, const QString &fallback);

// The folder the next report is written to, with a trailing '/'; empty when
// neither folder can be written.
QString reportDir();

// Every folder a report of an earlier run may lie in (no duplicates).
QStringList reportFolders();

// The first of the two folders that exists or can be created and takes a
// new file; empty when neither does.
QString chooseWritableFolder(const QString &preferred, const QString &fallback);

} // namespace crashreport
