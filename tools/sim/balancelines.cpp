#include "balancelines.h"

#include <cmath>

namespace balancelines {

namespace {

QByteArray number(double v, int width, int decimals)
{
    return QByteArray::number(v, 'f', decimals).rightJustified(width, ' ');
}

// What a balance without an overload flag puts where the number goes: the
// dialog cannot convert it.
QByteArray overflowField(int width)
{
    return QByteArray("-OL-").rightJustified(width, ' ');
}

char sign(double v) { return v < 0 ? '-' : '+'; }

} // namespace

bool supported(int model)
{
    return model >= 0 && model <= 12;
}

QString supportedList()
{
    return QStringLiteral("0 CAS, 1 ViBRA, 2 Масса-К, 3 Sartorius, 4 Mettler, 5 OHAUS, 6 ADAM, 7 A&D, "
                          "8 Сартогосм, 9 RADWAG 1, 10 CAS MWP-300, 11 RADWAG 2, 12 OHAUS 5202");
}

QByteArray line(int model, const BalanceReading &r, const QByteArray &statusField)
{
    const char steady = r.steady ? 'S' : 'U';
    const bool ol = r.overload;
    switch (model) {
    case 0: // CAS: a header, then number(8) " g " status ' ' CR LF (20 characters)
    case 4: // Mettler: the same window
        return QByteArray("ST,GS") + (ol ? overflowField(8) : number(r.grams, 8, 3)) + " g " + steady + " \r\n";
    case 1: // ViBRA: only the 15-character window
        return (ol ? overflowField(8) : number(r.grams, 8, 3)) + " g " + steady + " \r\n";
    case 2: // Масса-К: status, 4 characters, number(8), 4 characters, CR LF
        return QByteArray(1, steady) + "  W " + (ol ? overflowField(8) : number(r.grams, 8, 3)) + " g  " + "\r\n";
    case 3: { // Sartorius: sign, blank, 5 characters of number starting with a digit, 10 more
        if (ol) // 'H' closes the seven-character window
            return QByteArray("N     + ----H g      \r\n");
        QByteArray digits;
        for (int decimals = 3; decimals >= 0; --decimals) {
            digits = QByteArray::number(std::fabs(r.grams), 'f', decimals);
            if (digits.size() <= 5)
                break;
        }
        return QByteArray("N     ") + sign(r.grams) + ' ' + digits.leftJustified(5, ' ', true) + " g      \r\n";
    }
    case 5: // OHAUS: CR LF first; the line ends with 'g'
        return QByteArray("\r\n") + (ol ? overflowField(9) : number(r.grams, 9, 4)) + " g";
    case 6: // ADAM: status pair, ",GS,", number(11), unit field, CR LF (26 characters)
        return QByteArray(r.steady ? "ST" : "US") + ",GS," + (ol ? overflowField(11) : number(r.grams, 11, 4)) +
               " g     \r\n";
    case 7: // A&D: status pair, comma, sign and 8 digits, unit field, CR LF (17 characters)
        return QByteArray(ol ? "OL" : (r.steady ? "ST" : "US")) + "," + sign(r.grams) +
               number(std::fabs(r.grams), 8, 3).replace(' ', '0') + " g \r\n";
    case 8: // Сартогосм: a letter, number(9), unit field, CR LF (16 characters)
        return QByteArray("N") + (ol ? overflowField(9) : number(r.grams, 9, 3)) + " g  \r\n";
    case 9: // RADWAG 1: steadiness (blank or '?'), blank, sign, number(9), unit field, CR LF
        return QByteArray(1, r.steady ? ' ' : '?') + ' ' + (r.grams < 0 ? '-' : ' ') +
               (ol ? overflowField(9) : number(std::fabs(r.grams), 9, 3)) + " g  \r\n";
    case 10: // CAS MWP-300: status field (two letters), comma, sign, number(8), unit, CR LF
        return (statusField.isEmpty() ? QByteArray(r.steady ? "ST" : "US") : statusField) + "," + sign(r.grams) +
               (ol ? overflowField(8) : number(std::fabs(r.grams), 8, 3)) + " g\r\n";
    case 11: // RADWAG 2: 'S', two blanks, steadiness (blank or '?'), number(12), unit, CR LF
        return QByteArray("S  ") + (r.steady ? ' ' : '?') + (ol ? overflowField(12) : number(r.grams, 12, 4)) +
               " g\r\n";
    case 12: // OHAUS 5202: number(14), " g ", steadiness (blank or '?'), CR LF
        return (ol ? overflowField(14) : number(r.grams, 14, 2)) + " g " + (r.steady ? ' ' : '?') + "\r\n";
    default:
        return {};
    }
}

} // namespace balancelines
