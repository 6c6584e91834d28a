#include "app/crashfolder.h"

#include "platform/platform.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace crashreport {

namespace {
// UI thread only (start-up and event handlers).
QString g_preferred, g_fallback;

QString withSlash(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString preferredFolder()
{
    if (!g_preferred.isEmpty())
        return withSlash(g_preferred);
    const QString env = qEnvironmentVariable("VOREN_REPORT_DIR");
    return withSlash(env.isEmpty() ? platform::dataDir() : env);
}

QString fallbackFolder()
{
    if (!g_fallback.isEmpty())
        return withSlash(g_fallback);
    const QString env = qEnvironmentVariable("VOREN_REPORT_DIR");
    return withSlash(env.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : env);
}

// A folder can take reports when it exists or can be made and a file can be
// created in it (checked by doing so: permission bits say nothing for root).
// A folder this call makes is the user's alone (0700): the fallback lies in
// the home folder, and reports list the user's processes.
bool canWrite(const QString &dir)
{
    if (dir.isEmpty())
        return false;
    if (!QFileInfo::exists(dir)) {
        if (!QDir().mkpath(dir))
            return false;
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Never through a link planted under the probe's name.
    const QString probePath =
        withSlash(dir) + QStringLiteral(".voren-report-probe-%1").arg(QCoreApplication::applicationPid());
    QFile probe;
    if (!platform::createNewNoFollow(probe, probePath, 0600))
        return false;
    probe.close();
    QFile::remove(probePath);
    return true;
}
} // namespace

void setReportFolders(const QString &preferred, const QString &fallback)
{
    g_preferred = preferred;
    g_fallback = fallback;
}

QString chooseWritableFolder(const QString &preferred, const QString &fallback)
{
    if (canWrite(preferred))
        return withSlash(preferred);
    if (canWrite(fallback))
        return withSlash(fallback);
    return {};
}

QString reportDir() { return chooseWritableFolder(preferredFolder(), fallbackFolder()); }

QStringList reportFolders()
{
    QStringList dirs;
    for (const QString &d : {preferredFolder(), fallbackFolder()})
        if (!d.isEmpty() && !dirs.contains(d))
            dirs << d;
    return dirs;
}

} // namespace crashreport
