/*
 * Carries out the menu's actions against the medium and turns each outcome into an ActionResult.
 * Program paths come from Medium::resolve, starting goes through start_ and opening through
 * openDefault_, so both can be replaced. Each failing branch returns a message naming the path it
 * looked at. runInstaller passes to installPackage on systems that do not run Windows programs.
 * openListLine and openListedFile lead to startOrFallBack, which tries the medium's own program
 * before the default application.
 */
#include "install/mediumactions.h"

#include "install/debpackage.h"
#include "install/packageinstaller.h"
#include "install/websiteshortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace install {

namespace {

// Reading stops at this many bytes, so a large file named website.url is never read whole; a URL
// line beyond the limit is not seen.
constexpr qint64 kMaxShortcutSize = 64 * 1024;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString startedText(const QString &program, const QStringList &arguments)
{
    QString text = QStringLiteral("Запущено: ") + native(program);
    for (const QString &a : arguments)
        text += QStringLiteral(" \"") + a + '"';
    return text;
}

ActionResult failed(const QString &message)
{
    return {false, message};
}

} // namespace

MediumActions::MediumActions(Medium medium, OpenWithDefault openDefault, StartProgram start)
    : medium_(std::move(medium))
    , openDefault_(std::move(openDefault))
    , start_(start ? std::move(start) : StartProgram(&platform::startDetachedProgram))
{
}

ActionResult MediumActions::runInstaller() const
{
    const QString program = medium_.resolve(platform::nativeProgramName(kInstallerBase));
    if (platform::canRunProgram(program)) {
        if (start_(program, {}, platform::WindowShow::Normal))
            return {true, startedText(program, {})};
        // Windows refuses a direct start of an installer that asks for
        // administrator rights; the shell's open verb asks the user instead.
        if (platform::runsWindowsPrograms() && openDefault_
            && openDefault_(QUrl::fromLocalFile(program)))
            return {true, QStringLiteral("Запущено: %1").arg(native(program))};
        return failed(QStringLiteral("Не удалось запустить программу установки %1.").arg(native(program)));
    }
    // Without a runnable native installer, systems other than Windows go on to look for a .deb
    // package; on Windows the missing installer is reported.
    if (!platform::runsWindowsPrograms())
        return installPackage();
    return failed(QStringLiteral("Программа установки не найдена: %1").arg(native(program)));
}

ActionResult MediumActions::installPackage() const
{
    const PackageChoice choice = choosePackage(medium_);
    if (choice.chosen) {
        const QString deb = choice.chosen->path;
        // The terminal command is built before the installer search so that both failure messages
        // below can offer it.
        const QString command = aptInstallCommand(deb);
        if (const std::optional<InstallerCommand> installer = findPackageInstaller(deb)) {
            if (start_(installer->program, installer->arguments, platform::WindowShow::Normal))
                return {true, startedText(installer->program, installer->arguments)};
            return failed(QStringLiteral("Не удалось запустить программу установки пакетов %1.\n\n"
                                         "Установите пакет из терминала командой:\n%2")
                              .arg(native(installer->program), command));
        }
        return failed(QStringLiteral("На компьютере нет программы установки пакетов (%1).\n\n"
                                     "Установите пакет из терминала командой:\n%2")
                          .arg(knownPackageInstallers(), command));
    }
    // debFilesSeen tells a folder holding only packages for other architectures from one holding
    // none, so the two cases get different messages.
    if (choice.debFilesSeen > 0)
        return failed(QStringLiteral("В папке %1 нет пакета для этого компьютера (%2): пакеты на "
                                     "носителе собраны для другой архитектуры.")
                          .arg(native(choice.setupFolder), debianArchitecture()));
    // The installer of the medium is a Windows program; opening it with a
    // default application here would at best show its bytes.
    const QString exe = medium_.resolve(QString::fromLatin1(kInstallerBase) + QStringLiteral(".exe"));
    if (QFileInfo(exe).isFile())
        return failed(QStringLiteral("На носителе нет пакета для Linux (setup/*.deb); программа "
                                     "установки %1 работает только в Windows.")
                          .arg(native(exe)));
    return failed(QStringLiteral("Программа установки не найдена: в папке %1 нет пакета *.deb.")
                      .arg(native(choice.setupFolder)));
}

ActionResult MediumActions::openWebsite() const
{
    const QString path = medium_.resolve(kWebsiteShortcut);
    QFile file(path);
    // A folder named website.url fails the isFile test and, like an unreadable file, is reported
    // as a missing shortcut.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("Ярлык сайта не найден: %1").arg(native(path)));
    const ShortcutAddress address = parseInternetShortcut(file.read(kMaxShortcutSize));
    // An empty text means no URL= line was found in the bytes read.
    if (address.text.isEmpty())
        return failed(QStringLiteral("В ярлыке сайта %1 нет адреса (строки URL=).").arg(native(path)));
    // A rejected address is quoted as written, since url stays empty when it is not accepted.
    if (!address.accepted)
        return failed(QStringLiteral("Адрес «%1» из ярлыка сайта не открыт: открываются только "
                                     "адреса http и https.")
                          .arg(address.text));
    // Only an accepted address reaches the default application.
    if (openDefault_ && openDefault_(address.url))
        return {true, QStringLiteral("Открыт адрес: %1").arg(address.url.toString())};
    return failed(QStringLiteral("Не удалось открыть адрес «%1»: нет программы для просмотра "
                                 "сайтов.")
                      .arg(address.url.toString()));
}

ActionResult MediumActions::openListedFile(const QString &filePath) const
{
    // Only the last extension counts, in lower case: "Film.MP4" goes to the player, and
    // "a.pdf.txt" goes to neither.
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return startOrFallBack(kViewerBase, {filePath}, platform::WindowShow::Normal, filePath);
    if (suffix == QLatin1String("mp4"))
        return startOrFallBack(kPlayerBase, {QStringLiteral("-f"), filePath},
                               platform::WindowShow::Maximised, filePath);
    // Other suffixes give the default result, with done false and an empty report.
    return {};
}

ActionResult MediumActions::openListLine(const FolderList &list, int row) const
{
    // Both bounds are checked because row may be negative: for a list of three entries, rows 0 to
    // 2 open, while -1 and 3 do nothing.
    if (row < 0 || row >= list.entries.size())
        return {};
    return openListedFile(list.entries.at(row).filePath);
}

ActionResult MediumActions::startOrFallBack(const QString &programBase, const QStringList &arguments,
                                            platform::WindowShow show, const QString &filePath) const
{
    // The file is checked first, so a missing file is reported as such and not as a failed start
    // or a failed default open.
    if (!QFileInfo(filePath).isFile())
        return failed(QStringLiteral("Файл не найден: %1").arg(native(filePath)));
    const QString program = medium_.resolve(platform::nativeProgramName(programBase));
    // A program that is absent or cannot run here is never started; that case and a failed start
    // both fall through to the default application.
    if (platform::canRunProgram(program) && start_(program, arguments, show))
        return {true, startedText(program, arguments)};
    if (openDefault_ && openDefault_(QUrl::fromLocalFile(filePath)))
        return {true, QStringLiteral("Открыто программой по умолчанию: %1").arg(native(filePath))};
    return failed(QStringLiteral("Не удалось открыть файл %1: нет программы для его просмотра.")
                      .arg(native(filePath)));
}

} // namespace install
