/*
 * Turns the replay script into a flat list of steps: each line becomes one tick carrying its
 * bytes, a show or hide step, or, for "wait", a run of empty ticks. hexValue feeds the byte
 * assembly, and the first bad line ends parsing with an error naming its 1-based number.
 */
#include "replayscript.h"

#include <QList>

namespace {

// Maps a hex digit of either case to 0–15 and anything else to -1, which the caller reports as an
// error.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool parseReplayScript(const QByteArray &text, std::vector<ScriptStep> *steps, QString *error)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        // A final newline does not make an extra tick.
        if (n == lines.size() - 1 && lines[n].isEmpty())
            break;
        // Trimming makes a blank or whitespace-only line an empty tick rather than an error.
        const QByteArray line = lines[n].trimmed();
        const auto bad = [&](const QString &why) {
            *error = QStringLiteral("Строка %1 сценария: %2").arg(n + 1).arg(why);
            return false;
        };
        if (line.startsWith('#'))
            continue;
        if (line == "show") {
            steps->push_back({ScriptStep::Show, {}});
            continue;
        }
        if (line == "hide") {
            steps->push_back({ScriptStep::Hide, {}});
            continue;
        }
        if (line.startsWith("wait")) {
            bool ok = false;
            const long long ms = line.mid(4).trimmed().toLongLong(&ok);
            if (!ok || ms < 0 || ms > 24LL * 3600 * 1000)
                return bad(QStringLiteral("после wait нужно число миллисекунд от 0 до 86400000"));
            // Integer division drops the remainder: "wait 25" gives 2 ticks, "wait 5" gives none.
            for (long long i = 0; i < ms / 10; ++i)
                steps->push_back({ScriptStep::Tick, {}});
            continue;
        }
        QByteArray bytes;
        int high = -1;
        // A pair may straddle separators, so "1 2" and "12" both give byte 0x12; high holds the
        // first digit until its partner arrives.
        for (char c : line) {
            if (c == ' ' || c == '\t' || c == ',')
                continue;
            const int v = hexValue(c);
            if (v < 0)
                return bad(QStringLiteral("«%1» не шестнадцатеричная цифра").arg(QString::fromLatin1(&c, 1)));
            if (high < 0) {
                high = v;
            } else {
                bytes.append(static_cast<char>(high * 16 + v));
                high = -1;
            }
        }
        if (high >= 0)
            return bad(QStringLiteral("нечётное число шестнадцатеричных цифр"));
        steps->push_back({ScriptStep::Tick, bytes});
    }
    return true;
}
