/*
 * Turns the menu's arguments into a CommandLine and answers it without a window. parseCommandLine
 * reads each word once, setting flags and collecting loose words, and only afterwards checks those
 * words against the chosen action. answerWithoutMedium handles --help and refused arguments.
 * runCommandLine carries out a valid command through MediumActions, writing results to out and
 * failures to err, and returns 0 when done, 1 when nothing was done and 2 on bad usage.
 */
#include "install/commandline.h"

#include <QDir>

namespace install {

namespace {

const QString kUsage = QStringLiteral(
    "Использование: install [--medium ПАПКА]             окно меню диска\n"
    "               install [--medium ПАПКА] --list document|ad\n"
    "               install [--medium ПАПКА] --open document|ad СТРОКА\n"
    "               install [--medium ПАПКА] --setup\n"
    "               install --help\n");

// Options QApplication takes out of the command line itself: a user may
// start the menu with them, so they are not ours to refuse.
bool isQtOption(const QString &a, bool *takesValue)
{
    // These options take the next word as their value, and the caller skips that word too, so a
    // style name is not counted as a stray word; "-style=fusion" is a single word matched by its
    // prefix.
    static const QStringList valued = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                       "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-display",
                                       "-geometry", "-style", "-stylesheet", "-session", "-title"};
    static const QStringList flags = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};
    *takesValue = valued.contains(a);
    return *takesValue || flags.contains(a) || a.startsWith(QLatin1String("-style="))
           || a.startsWith(QLatin1String("-stylesheet="));
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine c;
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        bool qtValue = false;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            c.help = true;
        else if (a == QLatin1String("--medium")) {
            // A trailing --medium with nothing after it leaves mediumDir empty; only the first
            // mistake is kept, so the message names the earliest problem.
            if (i + 1 < arguments.size())
                c.mediumDir = arguments.at(++i);
            else if (c.mistake.isEmpty())
                c.mistake = QStringLiteral("После --medium нужна папка диска.");
        } else if (isQtOption(a, &qtValue)) {
            i += qtValue ? 1 : 0;
        } else if (a == QLatin1String("--list") || a == QLatin1String("--open")
                 || a == QLatin1String("--setup")) {
            // A second action is a mistake, not a replacement of the first.
            if (c.isCommand)
                rest << a;
            // Example: "--list --open ad" gives action "list" and rest ["--open", "ad"], two words
            // where list wants one, so valid stays false.
            c.isCommand = true;
            if (c.action.isEmpty())
                c.action = a.mid(2);
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // Reached only by words starting with '-' and longer than one character; a lone "-"
            // falls through to the plain words below.
            if (c.mistake.isEmpty())
                c.mistake = QStringLiteral("Неизвестный параметр «%1».").arg(a);
        } else
            rest << a;
    }
    // Without an action every loose word is a mistake, so the window never starts with arguments
    // it would ignore.
    if (!c.isCommand) {
        if (!rest.isEmpty() && c.mistake.isEmpty())
            c.mistake = QStringLiteral("Лишний параметр «%1».").arg(rest.first());
        return c;
    }
    if (c.action == QLatin1String("setup")) {
        c.valid = rest.isEmpty();
        return c;
    }
    // Example: "--open ad price.pdf" leaves rest ["ad", "price.pdf"], so wanted is 2, folder is
    // "ad", name is "price.pdf" and the command is valid.
    const int wanted = c.action == QLatin1String("list") ? 1 : 2;
    if (rest.size() != wanted)
        return c;
    c.folder = rest.at(0);
    if (c.folder != QLatin1String("document") && c.folder != QLatin1String("ad"))
        return c;
    if (wanted == 2)
        c.name = rest.at(1);
    c.valid = true;
    return c;
}

int answerWithoutMedium(const CommandLine &command, QTextStream &out, QTextStream &err)
{
    if (command.help) {
        out << kUsage;
        return 0;
    }
    if (!command.mistake.isEmpty()) {
        err << command.mistake << '\n' << kUsage;
        return 2;
    }
    return -1;
}

int runCommandLine(const CommandLine &command, const MediumActions &actions, QTextStream &out,
                   QTextStream &err)
{
    // Only the usage is printed here; the text in mistake is printed by answerWithoutMedium, not
    // by this function.
    if (!command.valid) {
        err << kUsage;
        return 2;
    }
    if (command.action == QLatin1String("setup")) {
        const ActionResult result = actions.runInstaller();
        if (result.done) {
            out << result.report << '\n';
            return 0;
        }
        err << result.report << '\n';
        return 1;
    }
    const FolderList list = actions.medium().listFolder(command.folder);
    if (!list.folderFound)
        err << QStringLiteral("Папка %1 не найдена на диске.\n")
                   .arg(QDir::toNativeSeparators(list.folderPath));
    if (command.action == QLatin1String("list")) {
        for (const ListEntry &e : list.entries)
            out << e.line << '\n';
        // An empty folder is an empty list; a missing one is a failure.
        return list.folderFound ? 0 : 1;
    }
    // Two passes: an exact line text wins over a file name, so the name picks the line even when
    // another entry's file has that name; the row < 0 test stops each pass at its first match.
    int row = -1;
    for (int i = 0; i < list.entries.size() && row < 0; ++i)
        if (list.entries.at(i).line == command.name)
            row = i;
    for (int i = 0; i < list.entries.size() && row < 0; ++i)
        if (list.entries.at(i).filePath.section('/', -1) == command.name)
            row = i;
    if (row < 0) {
        err << QStringLiteral("В списке нет строки «%1».\n").arg(command.name);
        return 1;
    }
    const ActionResult result = actions.openListLine(list, row);
    if (result.done) {
        out << result.report << '\n';
        return 0;
    }
    err << (result.report.isEmpty() ? QStringLiteral("Файл не открыт.") : result.report) << '\n';
    return 1;
}

} // namespace install
