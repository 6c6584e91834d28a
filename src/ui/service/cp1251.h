#pragma once
// The Windows-1251 (Cyrillic) code page, encoded and decoded with a table of
// our own: the unit stores its WiFi name in this code page, and the platform
// here has no "ANSI" page to lean on.
#include <QByteArray>
#include <QString>
#include <optional>

namespace cp1251 {

// The text as Windows-1251 bytes; nothing when a character has no place in
// that code page.
std::optional<QByteArray> encode(const QString &text);

// The bytes as text; the one unassigned byte (0x98) becomes U+FFFD.
QString decode(const QByteArray &bytes);

} // namespace cp1251
