/*
 * Reads the four balance-port settings from the settings store and checks each against its
 * control's number of items.
 */
#include "link/portsettings.h"

#include "db/settings.h"
#include "link/framecodec.h"

namespace comlink {

namespace {

// An item index stored as decimal text; def for anything else.
int storedIndex(const char *key, int count, int def)
{
    bool ok = false;
    const int v = settings::getsettings(QString::fromLatin1(key), QString::number(def)).trimmed().toInt(&ok);
    // Text that is not a whole number gives def, and so does an index outside 0..count-1. For
    // example, "11" for speed (11 items, 0..10) gives the default speed.
    return ok && v >= 0 && v < count ? v : def;
}

} // namespace

BalancePortSettings storedBalancePort()
{
    BalancePortSettings s;
    s.speed = storedIndex("speed", kSpeedCount, framecodec::kDefaultSpeedIndex);
    s.wordLength = storedIndex("WordLength", kWordLengthCount, 0);
    s.stopBits = storedIndex("StopBits", kStopBitsCount, 0);
    s.parity = storedIndex("Parity", kParityCount, 0);
    return s;
}

} // namespace comlink
