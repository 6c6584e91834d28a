/*
 * Reads Debian package names from a medium's setup folder and picks the one to install.
 * readDebFileName splits each file name, compareDebianVersions orders versions through
 * splitVersion and compareVersionPart, and better ranks two candidates by package, presence of a
 * version, version and path. choosePackage keeps the best fitting file and counts every .deb it
 * sees. shellQuoted and aptInstallCommand turn the chosen path into a shell command.
 */
#include "install/debpackage.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

namespace install {

namespace {

// dpkg's weight of a non-digit character: '~' sorts before the end of the
// text, letters before every other sign.
int order(QChar c)
{
    // Digits weigh 0, the same as the end of the text, so inside the non-digit loop a part that
    // has reached its digits ties with one that has ended or reached its own.
    if (c.isDigit())
        return 0;
    if (c.isLetter())
        return c.unicode();
    // Example: "1.0~rc1" against "1.0": after "1.0" the '~' weighs -1 against the end's 0, so the
    // first is older.
    if (c == '~')
        return -1;
    return c.unicode() + 256;
}

// dpkg's comparison of an upstream version or a revision: alternating runs of
// non-digits (by order()) and digits (by value).
int compareVersionPart(const QString &a, const QString &b)
{
    int i = 0, j = 0;
    // Each outer round compares one non-digit run and then one digit run; a side that has ended
    // counts as weight 0 and as an empty number.
    while (i < a.size() || j < b.size()) {
        int firstDiff = 0;
        while ((i < a.size() && !a[i].isDigit()) || (j < b.size() && !b[j].isDigit())) {
            const int ac = i < a.size() ? order(a[i]) : 0;
            const int bc = j < b.size() ? order(b[j]) : 0;
            if (ac != bc)
                return ac - bc;
            ++i;
            ++j;
        }
        while (i < a.size() && a[i] == '0')
            ++i;
        while (j < b.size() && b[j] == '0')
            ++j;
        // Digit runs of equal length are decided by their first differing digit, and a longer run
        // wins outright. Example: "10" against "9": after one digit each, a still has a digit, so
        // the result is 1.
        while (i < a.size() && a[i].isDigit() && j < b.size() && b[j].isDigit()) {
            if (!firstDiff)
                firstDiff = a[i].unicode() - b[j].unicode();
            ++i;
            ++j;
        }
        if (i < a.size() && a[i].isDigit())
            return 1; // a's number has more digits
        if (j < b.size() && b[j].isDigit())
            return -1;
        if (firstDiff)
            return firstDiff;
    }
    return 0;
}

struct Version {
    qlonglong epoch = 0;
    QString upstream;
    QString revision;
};

Version splitVersion(const QString &text)
{
    Version v;
    QString rest = text;
    const int colon = rest.indexOf(':');
    // colon > 0, so a leading ':' gives no epoch; a non-numeric epoch reads as 0. Example:
    // "2:1.0-3" gives epoch 2, upstream "1.0" and revision "3".
    if (colon > 0) {
        v.epoch = rest.left(colon).toLongLong();
        rest = rest.mid(colon + 1);
    }
    // The last dash splits, so "1.0-beta-2" has upstream "1.0-beta" and revision "2"; with no dash
    // the revision is empty.
    const int dash = rest.lastIndexOf('-');
    v.upstream = dash < 0 ? rest : rest.left(dash);
    v.revision = dash < 0 ? QString() : rest.mid(dash + 1);
    return v;
}

bool better(const DebFile &a, const DebFile &b)
{
    const bool aOurs = a.package == QLatin1String(kPackageName);
    const bool bOurs = b.package == QLatin1String(kPackageName);
    if (aOurs != bOurs)
        return aOurs;
    // A name that says no version is older than any that does.
    if (a.version.isEmpty() != b.version.isEmpty())
        return !a.version.isEmpty();
    if (const int c = compareDebianVersions(a.version, b.version))
        return c > 0;
    return a.path > b.path;
}

} // namespace

std::optional<DebFile> readDebFileName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // A name that is only ".deb" has nothing before the suffix and is refused.
    if (!name.endsWith(QLatin1String(".deb"), Qt::CaseInsensitive) || name.size() <= 4)
        return std::nullopt;
    DebFile f;
    f.path = path;
    const QStringList parts = name.left(name.size() - 4).split('_');
    // All three parts must be non-empty; "a_1_.deb" or "a_b.deb" keeps only its path.
    if (parts.size() == 3 && !parts[0].isEmpty() && !parts[1].isEmpty() && !parts[2].isEmpty()) {
        f.package = parts[0];
        f.version = QString(parts[1]).replace(QLatin1String("%3a"), QLatin1String(":"), Qt::CaseInsensitive);
        f.architecture = parts[2];
    }
    return f;
}

int compareDebianVersions(const QString &a, const QString &b)
{
    const Version va = splitVersion(a);
    const Version vb = splitVersion(b);
    if (va.epoch != vb.epoch)
        return va.epoch < vb.epoch ? -1 : 1;
    if (const int c = compareVersionPart(va.upstream, vb.upstream))
        return c;
    return compareVersionPart(va.revision, vb.revision);
}

QString debianArchitecture()
{
    const QString cpu = QSysInfo::buildCpuArchitecture();
    if (cpu == QLatin1String("x86_64"))
        return QStringLiteral("amd64");
    if (cpu == QLatin1String("arm"))
        return QStringLiteral("armhf");
    return cpu; // i386, arm64, riscv64, ... are spelled alike
}

PackageChoice choosePackage(const Medium &medium, const QString &architecture)
{
    PackageChoice choice;
    choice.setupFolder = medium.resolve(QStringLiteral("setup"));
    const QStringList names = QDir(choice.setupFolder).entryList(QDir::Files);
    for (const QString &name : names) {
        const QString full = choice.setupFolder + '/' + name;
        const std::optional<DebFile> f = readDebFileName(full);
        if (!f || !QFileInfo(full).isFile())
            continue;
        // Counted before the architecture test, so debFilesSeen can be above zero while chosen
        // stays empty.
        ++choice.debFilesSeen;
        const bool fits = f->architecture.isEmpty() || f->architecture == architecture
            || f->architecture == QLatin1String("all");
        if (fits && (!choice.chosen || better(*f, *choice.chosen)))
            choice.chosen = f;
    }
    return choice;
}

QString shellQuoted(const QString &word)
{
    // Anchored to the very end: "$" would let a final line break through.
    static const QRegularExpression harmless(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_./+:,=@%-]+")));
    // Example: "/media/x/a_1_amd64.deb" passes unchanged and "/media/my disk/a.deb" gets single
    // quotes; an empty word becomes '' because the pattern needs at least one character.
    if (harmless.match(word).hasMatch())
        return word;
    // Each ' ends the quote, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
    return '\'' + QString(word).replace(QLatin1String("'"), QLatin1String("'\\''")) + '\'';
}

QString aptInstallCommand(const QString &debPath)
{
    // cleanPath removes "." and ".." parts and doubled slashes before the path is quoted.
    return QStringLiteral("sudo apt install ") + shellQuoted(QDir::cleanPath(debPath));
}

} // namespace install
