/*
 * Implements the header's heater arithmetic and WiFi name rules: it converts track bar positions
 * to percents and raw unit values and back, and it checks, decodes and pads names for the unit's
 * 16 bytes.
 */
#include "ui/service/heatervalues.h"

#include "ui/service/cp1251.h"

namespace heater {

int percentOf(int position)
{
    // Position 120 gives q 1 and r 40. The odd q rounds the tie up, so 1.5 becomes 2. Position 40
    // (q 0, r 40) stays 0.
    const int q = position / 80;
    const int r = position % 80;
    if (r > 40 || (r == 40 && (q & 1)))
        return q + 1;
    return q;
}

std::uint16_t rawFromPosition(int position)
{
    if (position < 0)
        position = 0;
    if (position > kMaxPosition)
        position = kMaxPosition;
    // After clamping, the raw value stays within 250..8250; position 8000 gives 250.
    return static_cast<std::uint16_t>(8250 - position);
}

int positionFromShim(std::uint16_t shim)
{
    // A shim above 8000 counts as 8000, so the position never goes below 0.
    return kMaxPosition - (shim > kMaxPosition ? kMaxPosition : shim);
}

NameCheck checkName(const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return {{}, QStringLiteral("Не допускается название сети WIFI более 16 символов")};
    for (QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return {{}, QStringLiteral("Название сети WIFI не должно содержать управляющих символов")};
    const auto bytes = cp1251::encode(name);
    if (!bytes)
        return {{}, QStringLiteral("Название сети WIFI может содержать только латинские и русские буквы, цифры и "
                                   "знаки кодировки Windows-1251")};
    return {*bytes, {}};
}

QString nameFromUnit(const QByteArray &bytes)
{
    QString s = cp1251::decode(bytes);
    qsizetype from = 0, to = s.size();
    // Characters up to space, including the NUL padding, are dropped at both ends.
    while (from < to && s[from].unicode() <= 0x20)
        ++from;
    while (to > from && s[to - 1].unicode() <= 0x20)
        --to;
    return s.mid(from, to - from);
}

QByteArray paddedName(const QByteArray &bytes)
{
    QByteArray out = bytes.left(kMaxNameLength);
    out.append(QByteArray(kMaxNameLength - out.size(), '\0'));
    return out;
}

} // namespace heater
