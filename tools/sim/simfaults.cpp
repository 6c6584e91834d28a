// voren-sim's faults on the line: late replies, late poll replies before a
// set-point echo, frames whose tail comes late, balance lines cut over frames
// or packed two in a frame, stray bytes with 0xFC among them and frames the
// program does not know.
#include "simulator.h"

namespace {

bool number(const QStringList &w, int i, int lo, int hi, int *value)
{
    if (i >= w.size())
        return false;
    bool ok = false;
    const int v = w[i].toInt(&ok);
    if (!ok || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

const QString kOk = QStringLiteral("ok");

} // namespace

QByteArray Simulator::garbageBytes(int n, bool withFc)
{
    QByteArray g;
    for (int i = 0; i < n; ++i) {
        const int b = std::uniform_int_distribution<int>(0, 255)(rng_);
        if (withFc && i % 16 == 0)
            g.append(char(0xFC)); // a start byte followed by whatever comes
        else
            g.append(char(b == 0xFC ? 0x00 : b));
    }
    return g;
}

QByteArray Simulator::oddFrames(int n)
{
    // Each is a whole frame by its length byte, so the line stays in step.
    const QByteArray kinds[] = {
        QByteArray("\xFC\x00", 2),                 // L = 0
        QByteArray("\xFC\x01", 2),                 // L = 1: no kind byte
        QByteArray("\xFC\x05\x07" "ABCD", 7),      // unknown kind 7
        QByteArray("\xFC\x03\x09\x00", 4),         // acknowledgement with another value
        QByteArray("\xFC\x06\x55\x01\x02\x03\x04\x05", 8), // unknown kind 0x55
        QByteArray("\xFC\x02\x03", 3),             // kind 3 without text
    };
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += kinds[i % 6];
    return out;
}

bool Simulator::executeFault(const QStringList &w, QString *answer)
{
    const QString cmd = w[0].toLower();
    int v = 0;
    answer->clear(); // empty: the command is known but its arguments are not
    if (cmd == QLatin1String("garbage")) {
        const bool withFc = w.size() == 3 && w[2] == QLatin1String("fc");
        if (number(w, 1, 1, 100000, &v) && (w.size() == 2 || withFc)) {
            queueParts({{0, garbageBytes(v, withFc)}}, 0);
            *answer = kOk;
        }
        return true;
    }
    if (cmd == QLatin1String("oddframes")) {
        if (number(w, 1, 1, 10000, &v) && w.size() == 2) {
            queueParts({{0, oddFrames(v)}}, 0);
            *answer = kOk;
        }
        return true;
    }
    if (cmd == QLatin1String("delay")) {
        const int device = w.size() > 1 && w[1] == QLatin1String("unit") ? 0 : (w.size() > 1 ? w[1].toInt() : -1);
        if ((device == 0 || device == 1 || device == 2) && number(w, 2, 0, 60000, &v)) {
            delayMs_[device] = v;
            *answer = kOk;
        }
        return true;
    }
    if (cmd == QLatin1String("latepoll")) {
        int a = 0;
        if (number(w, 1, 1, 2, &a) && number(w, 2, 0, 1000000, &v)) {
            model_.controllers[a].latePolls = v;
            *answer = kOk;
        }
        return true;
    }
    if (cmd == QLatin1String("tail")) {
        if (number(w, 1, 0, 60000, &v)) {
            tailMs_ = v;
            *answer = kOk;
        }
        return true;
    }
    if (cmd == QLatin1String("ackline")) {
        if (w.size() == 2 && w[1] == QLatin1String("off")) {
            ackLineMs_ = -1;
            *answer = kOk;
        } else if (number(w, 1, 0, 60000, &v)) {
            ackLineMs_ = v;
            *answer = kOk;
        }
        return true;
    }
    if (cmd == QLatin1String("balanceframes") && w.size() == 2) {
        const QString m = w[1].toLower();
        if (m == QLatin1String("normal") || m == QLatin1String("split") || m == QLatin1String("double")) {
            balanceFrames_ = m == QLatin1String("split")    ? BalanceFrames::Split
                             : m == QLatin1String("double") ? BalanceFrames::Double
                                                            : BalanceFrames::Normal;
            heldLine_.clear();
            *answer = kOk;
        }
        return true;
    }
    if (cmd == QLatin1String("count") && w.size() == 2) {
        *answer = QString::number(model_.commandsStartingWith(w[1].toLatin1()));
        return true;
    }
    return false;
}
