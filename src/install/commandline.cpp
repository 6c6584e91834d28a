#include "install/commandline.h"

#include <QDir>

namespace install {

namespace {

const QString kUsage = QStringLiteral(
    "Использование: install [--medium ПАПКА] --list document|ad\n"
    "               install [--medium ПАПКА] --open document|ad СТРОКА\n"
    "               install [--medium ПАПКА] --setup\n");

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine c;
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--medium") && i + 1 < arguments.size())
            c.mediumDir = arguments.at(++i);
        else if (a == QLatin1String("--list") || a == QLatin1String("--open")
                 || a == QLatin1String("--setup")) {
            // A second action is a mistake, not a replacement of the first.
            if (c.isCommand)
                rest << a;
            c.isCommand = true;
            if (c.action.isEmpty())
                c.action = a.mid(2);
        } else
            rest << a;
    }
    if (!c.isCommand)
        return c;
    if (c.action == QLatin1String("setup")) {
        c.valid = rest.isEmpty();
        return c;
    }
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

int runCommandLine(const CommandLine &command, const MediumActions &actions, QTextStream &out,
                   QTextStream &err)
{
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
        return 0;
    }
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
