#pragma once
// What the menu starts from the medium: the installer, the PDF viewer and the
// video player the medium carries, and the web-site shortcut. Programs get
// their arguments as a list (never through a shell). When the medium's viewer
// or player is missing or cannot run on this system, the file is opened with
// the system's default application instead; when nothing can open it, the
// result carries a message naming the file. The window shows that message in
// a box, the command line prints it: both call the same code.
#include "install/medium.h"
#include "platform/platform.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace install {

struct ActionResult {
    bool done = false; // something was started or opened
    QString report;    // what was started or opened; or, when !done, the message (may be empty)
};

// Places of the medium's programs, without the ".exe" of Windows; the
// program's file is platform::nativeProgramName of it ("pdf/SumatraPDF.exe"
// on Windows, "pdf/SumatraPDF" elsewhere).
inline constexpr const char *kInstallerBase = "setup/setup";
inline constexpr const char *kViewerBase = "pdf/SumatraPDF";
inline constexpr const char *kPlayerBase = "video/vlc/vlc";
inline constexpr const char *kWebsiteShortcut = "website.url";

class MediumActions {
public:
    using StartProgram = std::function<bool(const QString &program, const QStringList &arguments,
                                            platform::WindowShow show)>;
    using OpenWithDefault = std::function<bool(const QUrl &url)>;

    // start defaults to platform::startDetachedProgram; openDefault must be
    // given (the default application needs the GUI library).
    MediumActions(Medium medium, OpenWithDefault openDefault, StartProgram start = {});

    const Medium &medium() const { return medium_; }

    // "Установка ПО". On Windows the medium's setup program. Elsewhere its
    // native setup program when it carries one, else the newest package of
    // setup/*.deb for this computer handed to the desktop's package
    // installer; without such an installer the message gives the command
    // that installs the package from a terminal.
    ActionResult runInstaller() const;
    ActionResult openWebsite() const;
    // A file of a list: ".pdf" to the viewer, ".mp4" to the player (the last
    // extension in any letter case); any other file does nothing.
    ActionResult openListedFile(const QString &filePath) const;

    // The line of a shown list with that index, opened as above; an index
    // outside the list (no selection) does nothing. The window's double click
    // and the command line's "--open" both come here.
    ActionResult openListLine(const FolderList &list, int row) const;

private:
    ActionResult installPackage() const;
    ActionResult startOrFallBack(const QString &programBase, const QStringList &arguments,
                                 platform::WindowShow show, const QString &filePath) const;

    Medium medium_;
    OpenWithDefault openDefault_;
    StartProgram start_;
};

} // namespace install
