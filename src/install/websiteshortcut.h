#pragma once
// The web-site shortcut of the medium ("website.url", an Internet shortcut:
// an INI text with a line "URL=<address>"). Only http and https addresses are
// opened: a shortcut on a medium is untrusted and must not start local files
// or scripts through the default application.
#include <QString>
#include <QUrl>

namespace install {

struct ShortcutAddress {
    QUrl url;        // valid only when accepted
    QString text;    // the address as written (empty when there is none)
    bool accepted = false;
};

// Reads the first "URL=" line (key in any letter case) of the shortcut text.
ShortcutAddress parseInternetShortcut(const QByteArray &content);

// True for an absolute http or https address with a host.
bool isWebAddress(const QUrl &url);

} // namespace install
