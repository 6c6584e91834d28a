#pragma once
// The menu's command-line forms, for scripts and checks from outside:
//   install [--medium DIR] --list document|ad
//       prints the lines of that list, one a line; exit 0 (a missing folder
//       gives no lines and a note on stderr).
//   install [--medium DIR] --open document|ad NAME
//       opens the line NAME as a double click on it does (the first line with
//       that text; failing that, the file of the list with that exact name);
//       prints what was started or opened (stdout) or the message the window
//       would show (stderr); exit 1 when nothing was opened, 2 on bad usage.
//   install [--medium DIR] --setup
//       "Установка ПО" as the button does; prints what was started (stdout)
//       or the message the window would show (stderr); exit 1 when nothing
//       was started.
// The medium is the program's folder unless --medium or VOREN_MEDIUM says
// otherwise.
#include "install/mediumactions.h"

#include <QStringList>
#include <QTextStream>

namespace install {

struct CommandLine {
    bool isCommand = false; // --list or --open given: no window
    bool valid = false;
    QString mediumDir;      // from --medium (empty: default)
    QString action;         // "list", "open" or "setup"
    QString folder;         // "document" or "ad"
    QString name;           // the line to open
};

// Parses the arguments after the program name.
CommandLine parseCommandLine(const QStringList &arguments);

// Runs a parsed command; returns the exit code.
int runCommandLine(const CommandLine &command, const MediumActions &actions, QTextStream &out,
                   QTextStream &err);

} // namespace install
