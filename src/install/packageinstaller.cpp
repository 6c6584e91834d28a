#include "install/packageinstaller.h"

#include <QStandardPaths>

namespace install {

namespace {

struct KnownInstaller {
    const char *program;
    const char *optionBeforeFile; // nullptr: the file alone
};

// gdebi-gtk and the KDE one show the package, resolve its dependencies and
// ask for the password themselves; GNOME Software does so through
// PackageKit and needs its option to take a local file.
constexpr KnownInstaller kInstallers[] = {
    {"gdebi-gtk", nullptr},
    {"qapt-deb-installer", nullptr},
    {"gnome-software", "--local-filename"},
};

} // namespace

QString knownPackageInstallers()
{
    QStringList names;
    for (const KnownInstaller &k : kInstallers)
        names << QString::fromLatin1(k.program);
    return names.join(QStringLiteral(", "));
}

std::optional<InstallerCommand> findPackageInstaller(const QString &debPath)
{
    for (const KnownInstaller &k : kInstallers) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(k.program));
        if (program.isEmpty())
            continue;
        InstallerCommand command{program, {}};
        if (k.optionBeforeFile)
            command.arguments << QString::fromLatin1(k.optionBeforeFile);
        command.arguments << debPath;
        return command;
    }
    return std::nullopt;
}

} // namespace install
