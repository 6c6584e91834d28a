#pragma once
// The Debian package of the software on a medium (setup/*.deb): file names
// read as NAME_VERSION_ARCH.deb, versions ordered as dpkg orders them, the
// package this computer should get chosen, and the command a person types to
// install it. No widgets, nothing started here.
#include "install/medium.h"

#include <QString>

#include <optional>

namespace install {

// The name of our package; other packages on the medium are chosen only
// when it is absent.
inline constexpr const char *kPackageName = "voren8";

struct DebFile {
    QString path;         // full path of the file
    QString package;      // empty when the file name is not NAME_VERSION_ARCH.deb
    QString version;      // with the epoch, "%3a" in the name read as ':'
    QString architecture; // "amd64", "all", ...
};

// Reads NAME_VERSION_ARCH.deb (the ".deb" in any letter case) from the last
// component of path; nullopt when the name does not end in ".deb". A .deb of
// another naming gives a DebFile with empty package, version and architecture.
std::optional<DebFile> readDebFileName(const QString &path);

// <0, 0, >0 as dpkg compares the versions a and b: epoch, then upstream
// version, then revision; letters before other signs, '~' before everything,
// digit runs by value.
int compareDebianVersions(const QString &a, const QString &b);

// The Debian architecture this program was built for ("amd64", "arm64", ...).
QString debianArchitecture();

struct PackageChoice {
    std::optional<DebFile> chosen; // the package to install
    int debFilesSeen = 0;          // .deb files in the setup folder, of any architecture
    QString setupFolder;           // the folder looked at (as found, or as expected)
};

// The package of the medium's setup folder for a computer of the given
// architecture: among the files of that architecture or "all" (a file whose
// name says no architecture counts too), ours when there is one, the newest
// version, ties broken by the file name so the choice never depends on the
// file system's order.
PackageChoice choosePackage(const Medium &medium, const QString &architecture = debianArchitecture());

// A word as a POSIX shell reads it back unchanged: as it is when it holds
// only harmless characters, else in single quotes (a ' inside as '\'').
QString shellQuoted(const QString &word);

// "sudo apt install /path/to/voren8_1.0.0_amd64.deb", the path quoted.
QString aptInstallCommand(const QString &debPath);

} // namespace install
