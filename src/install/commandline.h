#pragma once
// The menu's command-line forms, for scripts and checks from outside:
//   install --help
//       prints the usage (stdout), exit 0; needs no display.
//   install [--medium DIR] --list document|ad
//       prints the lines of that list, one a line; exit 0, or 1 with a note
//       on stderr when the folder is missing.
//   install [--medium DIR] --open document|ad NAME
//       opens the line NAME as a double click on it does (the first line with
//       that text; failing that, the file of the list with that exact name);
//       prints what was started or opened (stdout) or the message the window
//       would show (stderr); exit 1 when nothing was opened, 2 on bad usage.
//   install [--medium DIR] --setup
//       "Установка ПО" as the button does; prints what was started (stdout)
//       or the message the window would show (stderr); exit 1 when nothing
//       was started.
// An unknown option, or a word that belongs to no form, is refused with a
// message and the usage (stderr), exit 2, before any window or display is
// needed. Qt's own options (-platform, -style...) are left to Qt.
// The medium is the program's folder unless --medium or VOREN_MEDIUM says
// otherwise.
#include "install/mediumactions.h"

#include <QStringList>
#include <QTextStream>

namespace install {

struct CommandLine {
    bool isCommand = false; // --list, --open or --setup given: no window
    bool valid = false;
    bool help = false;      // --help (or -h): the usage, nothing else
    QString mistake;        // why the arguments are refused (empty: they are not)
    QString mediumDir;      // from --medium (empty: default)
    QString action;         // "list", "open" or "setup"
    QString folder;         // "document" or "ad"
    QString name;           // the line to open
};

// Parses the arguments after the program name.
CommandLine parseCommandLine(const QStringList &arguments);

// The answers that need neither the medium nor a display: the usage for
// --help (exit 0) and the refusal of arguments that make no sense (exit 2).
// Returns -1 when the command line is for the window or a command form.
int answerWithoutMedium(const CommandLine &command, QTextStream &out, QTextStream &err);

// Runs a parsed command; returns the exit code.
int runCommandLine(const CommandLine &command, const MediumActions &actions, QTextStream &out,
                   QTextStream &err);

} // namespace install
