#pragma once
// The heater service's arithmetic and the WiFi name's rules, without widgets.
//
// A heater's track bar position p (0..8000) is its power; the unit takes the
// raw value 8250 - p, and the link reports back shim = raw - 250, so the
// dialog shows 8000 - shim.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace heater {

constexpr int kMaxPosition = 8000;
constexpr int kMaxNameLength = 16;

// round(p x 0.0125), ties to even, computed exactly on integers (p / 80).
int percentOf(int position);
// The raw value the unit is given for a track bar position.
std::uint16_t rawFromPosition(int position);
// The track bar position for a power the link read (shim).
int positionFromShim(std::uint16_t shim);

// A WiFi name checked for the unit: blanks at both ends removed, at most 16
// characters, none of them a control character, all of them in Windows-1251.
struct NameCheck {
    QByteArray bytes; // Windows-1251, not padded
    QString error;    // empty when the name is good
};
NameCheck checkName(const QString &text);

// The name the unit reported (16 bytes, NUL padded) as the edit shows it:
// decoded from Windows-1251, blanks and control characters removed at both ends.
QString nameFromUnit(const QByteArray &bytes);

// The 16 bytes the unit holds after it was given the name.
QByteArray paddedName(const QByteArray &bytes);

} // namespace heater
