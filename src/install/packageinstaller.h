#pragma once
// The desktop's installer of a local Debian package: the first of the known
// graphical installers found on PATH, with the argument list that makes it
// open one file. Nothing is started here.
#include <QString>
#include <QStringList>

#include <optional>

namespace install {

struct InstallerCommand {
    QString program;        // full path, as found on PATH
    QStringList arguments;  // the package file among them, as one argument
};

// The installers tried, in order of preference, as shown to a person who has
// none of them ("gdebi-gtk, qapt-deb-installer, gnome-software").
QString knownPackageInstallers();

// The command that opens debPath in an installer of this desktop; nullopt
// when PATH holds none of the known ones.
std::optional<InstallerCommand> findPackageInstaller(const QString &debPath);

} // namespace install
