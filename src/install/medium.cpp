/*
 * Maps paths on the medium to the spelling found on disk and lists a folder's PDF and MP4 files.
 * resolve walks the relative path one component at a time through matchEntry, which tries the
 * exact name first and then scans the folder without regard to case. listFolder resolves the
 * folder, then filters its files and sorts them with nameLess. The root is fixed at construction
 * as a cleaned absolute path, so every resolved path starts with it.
 */
#include "install/medium.h"

#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace install {

namespace {

bool nameLess(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    // Names equal apart from case fall back to the exact comparison: "A.pdf" sorts before "a.pdf"
    // because 'A' precedes 'a'.
    return c != 0 ? c < 0 : a < b;
}

// The entry of dir named like name: the exact name when it exists, otherwise
// the first one (in name order) that differs only in letter case.
QString matchEntry(const QString &dir, const QString &name)
{
    if (QFileInfo::exists(dir + '/' + name))
        return name;
    QStringList all = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                          | QDir::NoDotAndDotDot);
    // Sorting makes the choice among case variants fixed: with "Doc" and "DOC" present and "doc"
    // asked for, "DOC" is returned because it sorts first.
    std::sort(all.begin(), all.end(), nameLess);
    for (const QString &e : all)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

bool listedSuffix(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
        || fileName.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive);
}

} // namespace

Medium::Medium(const QString &rootDir)
    : root_(QDir::cleanPath(QDir(rootDir).absolutePath()))
{
}

QString Medium::resolve(const QString &relativePath) const
{
    QString path = root_;
    bool found = true;
    // Both separators count and empty parts are dropped, so "pdf\x", "/pdf//x" and "pdf/x" resolve
    // alike.
    for (const QString &part : relativePath.split(QRegularExpression(QStringLiteral("[/\\\\]")),
                                                  Qt::SkipEmptyParts)) {
        // After the first missing component nothing further is looked up: for "doc/a.pdf" with no
        // doc folder the result is root + "/doc/a.pdf".
        const QString match = found ? matchEntry(path, part) : QString();
        found = !match.isEmpty();
        path += '/' + (found ? match : part);
    }
    return path;
}

FolderList Medium::listFolder(const QString &folderName) const
{
    FolderList list;
    list.folderPath = resolve(folderName);
    const QFileInfo folder(list.folderPath);
    list.folderFound = folder.isDir();
    if (!list.folderFound)
        return list;
    QStringList names = QDir(list.folderPath).entryList(QDir::Files);
    std::sort(names.begin(), names.end(), nameLess);
    for (const QString &name : names) {
        // "a.pdf" that is a link to a folder is no file either.
        const QString full = list.folderPath + '/' + name;
        if (listedSuffix(name) && QFileInfo(full).isFile())
            list.entries.append({full, lineForFileName(name)});
    }
    return list;
}

QString lineForFileName(const QString &fileName)
{
    const int dot = fileName.lastIndexOf('.');
    // Only the last dot counts; a name without a dot stays whole, and ".hidden" gives an empty
    // line.
    return dot < 0 ? fileName : fileName.left(dot);
}

QString mediumRootFromEnvironment(const QString &override)
{
    if (!override.isEmpty())
        return override;
    const QString env = qEnvironmentVariable("VOREN_MEDIUM");
    if (!env.isEmpty())
        return env;
    return platform::programDir();
}

} // namespace install
