/*
 * Picks the address out of an Internet shortcut's text and accepts it only when it is an absolute
 * http or https URL with a host.
 */
#include "install/websiteshortcut.h"

#include <QByteArray>
#include <QList>

namespace install {

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

ShortcutAddress parseInternetShortcut(const QByteArray &content)
{
    ShortcutAddress result;
    for (QByteArray line : content.split('\n')) {
        line = line.trimmed();
        // Short lines are skipped before the prefix test, and "url=" in any case matches.
        if (line.size() < 4 || qstrnicmp(line.constData(), "URL=", 4) != 0)
            continue;
        result.text = QString::fromUtf8(line.mid(4)).trimmed();
        const QUrl url(result.text, QUrl::StrictMode);
        result.accepted = isWebAddress(url);
        if (result.accepted)
            result.url = url;
        // Only the first URL= line counts, even when its address is rejected.
        break;
    }
    return result;
}

} // namespace install
