#pragma once
// The distribution medium as the menu sees it: the folder the menu program
// lives in, with its sub-folders and files looked up without regard to letter
// case (media are often written in upper case: DOCUMENT/, AD/, SETUP.EXE).
// No widgets: the window and the command line share it.
#include <QString>
#include <QStringList>
#include <QList>

namespace install {

// One line of a file list: the full file name and the text shown for it.
struct ListEntry {
    QString filePath; // full path of the file
    QString line;     // the file name without its last extension
};

struct FolderList {
    QString folderPath;     // the folder listed (as found, or as expected when missing)
    bool folderFound = false;
    QList<ListEntry> entries;
};

class Medium {
public:
    explicit Medium(const QString &rootDir);

    const QString &root() const { return root_; }

    // The path below the root, each component matched without regard to case
    // when no exact match exists ("document/Manual.pdf" finds
    // "DOCUMENT/MANUAL.PDF"). Components that do not exist keep the spelling
    // given, so the result still names the place that was looked at.
    QString resolve(const QString &relativePath) const;

    // The files (no folders, no hidden files) of the sub-folder whose names end
    // in ".pdf" or ".mp4" in any letter case, ordered by name without regard to
    // case, ties broken by the exact name, so the order never depends on the
    // file system or the locale.
    FolderList listFolder(const QString &folderName) const;

private:
    QString root_;
};

// The text a list shows for a file name: the name without its last
// extension ("Guide.v2.pdf" -> "Guide.v2").
QString lineForFileName(const QString &fileName);

// The folder where the medium is: the folder of the running program, unless
// the environment variable VOREN_MEDIUM or the option "--medium DIR" names
// another one (scripts and tests).
QString mediumRootFromEnvironment(const QString &override);

} // namespace install
