/*
 * Defines the storage of the shared link values with their start values, plus the two
 * mutex-guarded texts. resetShared puts everything back to those start values. Values without an
 * initializer, such as the need-flags, the setpoints and shim, start at zero because they have
 * static storage.
 */
#include "link/linkstate.h"

namespace comlink {

Flag needtimeread{0}, needtimewrite{0}, needshimread{0}, needshimwrite{0}, needssidread{0}, needssidwrite{0},
    needsoundread{0}, needsoundwrite{0}, needvariantread{0}, needvariantwrite{0};
Flag needsettemp[3];
Flag needreconnect{0};
Flag serialtrace{0};

std::atomic<std::int32_t> setpoint[3];
std::atomic<double> temperature[3] = {-555.0, -555.0, -555.0};
Flag online[3] = {1, 1, 1};
std::atomic<std::uint16_t> timeset[4] = {2460, 2460, 2460, 2460};
std::atomic<std::int16_t> timerleft[4] = {-1, -1, -1, -1};
Flag timesetHeld[4];
Flag timerread[4];
std::atomic<std::uint16_t> shim[2];
std::atomic<std::uint8_t> soundlevel{128};
std::atomic<std::uint8_t> variant{0};
std::atomic<std::uint32_t> timesetReads[4];
std::atomic<std::uint32_t> shimReads[2];

Trepzapros zaprossound, zaprosssid, zaprosvariant;
Trepzapros zaprostimewrite[5];
Trepzapros zaprostimeread[5];
Trepzapros zaprosshim[3];

namespace {
QMutex g_textMutex; // protects g_ssid and g_serialerror
QByteArray g_ssid;
QString g_serialerror;
} // namespace

// The texts cross threads only as deep copies: no implicitly shared buffer
// is ever released by one thread while the other holds it.
QByteArray ssid()
{
    QMutexLocker l(&g_textMutex);
    return QByteArray(g_ssid.constData(), g_ssid.size());
}

void setSsid(const QByteArray &value)
{
    // The copy is made before locking. Because it is destroyed after the locker, the old buffer
    // swapped into it is freed outside the lock.
    QByteArray copy(value.constData(), value.size());
    QMutexLocker l(&g_textMutex);
    g_ssid.swap(copy);
}

QString serialerror()
{
    QMutexLocker l(&g_textMutex);
    return QString(g_serialerror.constData(), g_serialerror.size());
}

void setSerialerror(const QString &value)
{
    QString copy(value.constData(), value.size());
    QMutexLocker l(&g_textMutex);
    g_serialerror.swap(copy);
}

void resetShared()
{
    // Clearing every need-flag, needreconnect included, leaves no command pending after a reset.
    for (Flag *f : {&needtimeread, &needtimewrite, &needshimread, &needshimwrite, &needssidread, &needssidwrite,
                    &needsoundread, &needsoundwrite, &needvariantread, &needvariantwrite, &needreconnect})
        f->store(0);
    for (int n = 0; n < 3; ++n) {
        needsettemp[n].store(0);
        setpoint[n].store(0);
        temperature[n].store(-555.0);
        online[n].store(1);
    }
    for (int d = 0; d < 4; ++d) {
        timeset[d].store(2460);
        timesetHeld[d].store(0);
        timerleft[d].store(-1);
        timerread[d].store(0);
    }
    shim[0].store(0);
    shim[1].store(0);
    soundlevel.store(128);
    variant.store(0);
    // Arming with count 0 means the request is never due, so it stays silent until it is armed
    // again. Element 0 of each array is not touched.
    for (Trepzapros *z : {&zaprossound, &zaprosssid, &zaprosvariant, &zaprostimewrite[1], &zaprostimewrite[2],
                          &zaprostimewrite[3], &zaprostimewrite[4], &zaprostimeread[1], &zaprostimeread[2],
                          &zaprostimeread[3], &zaprostimeread[4], &zaprosshim[1], &zaprosshim[2]})
        z->arm(0, 0, 0);
    setSsid({});
    setSerialerror({});
}

} // namespace comlink
