#include "balancelines.h"

#include <cmath>

namespace balancelines {

namespace {

QByteArray number(double v, int width, int decimals)
{
    return QByteArray::number(v, 'f', decimals).rightJustified(width, ' ');
}

} // namespace

bool supported(int model)
{
    switch (model) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 7:
        return true;
    default:
        return false;
    }
}

QString supportedList()
{
    return QStringLiteral("0 CAS, 1 ViBRA, 2 Масса-К, 3 Sartorius, 4 Mettler, 5 OHAUS, 7 A&D");
}

QByteArray line(int model, const BalanceReading &r)
{
    const char steady = r.steady ? 'S' : 'U';
    switch (model) {
    case 0: // CAS: a header, then number(8) " g " status ' ' CR LF (20 characters)
    case 4: // Mettler: the same window
        return QByteArray("ST,GS") + number(r.grams, 8, 3) + " g " + steady + " \r\n";
    case 1: // ViBRA: only the 15-character window
        return number(r.grams, 8, 3) + " g " + steady + " \r\n";
    case 2: // Масса-К: status, 4 characters, number(8), 4 characters, CR LF
        return QByteArray(1, steady) + "  W " + number(r.grams, 8, 3) + " g  " + "\r\n";
    case 3: { // Sartorius: sign, blank, 5 characters of number starting with a digit, 10 more
        QByteArray digits;
        for (int decimals = 3; decimals >= 0; --decimals) {
            digits = QByteArray::number(std::fabs(r.grams), 'f', decimals);
            if (digits.size() <= 5)
                break;
        }
        return QByteArray("N     ") + (r.grams < 0 ? '-' : '+') + ' ' + digits.leftJustified(5, ' ', true) +
               " g      \r\n";
    }
    case 5: // OHAUS: CR LF first; the line ends with 'g'
        return QByteArray("\r\n") + number(r.grams, 9, 4) + " g";
    case 7: // A&D: status pair, comma, sign and 8 digits, unit field, CR LF (17 characters)
        return QByteArray(r.overload ? "OL" : (r.steady ? "ST" : "US")) + "," + (r.grams < 0 ? '-' : '+') +
               number(std::fabs(r.grams), 8, 3).replace(' ', '0') + " g \r\n";
    default:
        return {};
    }
}

} // namespace balancelines
