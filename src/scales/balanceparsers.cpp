#include "scales/balanceparsers.h"

#include "scales/balancemodels.h"
#include "scales/weightconvert.h"

namespace scales {

const char *const kWaitText = "Ожидайте";
const char *const kConvertError = "Ошибка преобразования";
const char *const kOverloadText = "Перегрузка";
const char *const kNegativeText = "Отр. вес";
const char *const kTeachingText = "Установите груз и запишите его вес";

namespace {

// Character i (1-based) of s; 0 past either end, so a test at a position the
// text does not have is simply false and nothing is read out of bounds.
char at(const QByteArray &s, qsizetype i)
{
    return (i >= 1 && i <= s.size()) ? s[i - 1] : '\0';
}

// s[i..j], 1-based, with a start below 1 counting as 1 and an end beyond the
// length as the length; empty when the end is before the start.
QByteArray sub(const QByteArray &s, qsizetype i, qsizetype j)
{
    if (i < 1)
        i = 1;
    if (j > s.size())
        j = s.size();
    if (j < i)
        return {};
    return s.mid(i - 1, j - i + 1);
}

QByteArray withoutSlash(QByteArray s)
{
    s.replace('/', QByteArray());
    return s;
}

QByteArray trimmed(const QByteArray &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= 32)
        ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32)
        --b;
    return s.mid(a, b - a);
}

bool lineComplete(const QByteArray &b)
{
    return b.size() >= 2 && b.endsWith("\r\n");
}

QChar separatorOf(const ParseEnv &env)
{
    const QString p = env.locale.decimalPoint();
    return p.isEmpty() ? QLatin1Char('.') : p.at(0);
}

QString tr8(const char *s) { return QString::fromUtf8(s); }

void failConversion(ParserState &st)
{
    st.curWeight = 0.0;
    st.view.currw = tr8(kConvertError);
    st.view.teachingText = false;
    st.shownWeight.reset();
}

void reportNegative(ParserState &st)
{
    st.curWeight = 0.0;
    st.view.currw = tr8(kNegativeText);
    st.view.teachingText = false;
    st.shownWeight.reset();
}

// The reading was not taken (error letters, overload, a dropped line): what
// the screen still shows is no longer the balance's reading.
void withdrawReading(ParserState &st) { st.shownWeight.reset(); }

// ShowWeight: curWeight on currw with `decimals` decimals and, for the rows
// of a bottle with its sample, the net weight on labeldiff.
void showWeight(ParserState &st, const ParseEnv &env, int decimals, bool isOhaus5202)
{
    const QChar sep = separatorOf(env);
    const auto q = toTenThousandths(st.curWeight);
    if (!q) { // cannot happen after ConvertWeight; kept as a failure, not a crash
        failConversion(st);
        return;
    }
    st.view.currw = formatFixed(*q, decimals, sep);
    st.view.teachingText = false;
    st.shownWeight = fixedValue(*q, decimals);
    st.shownAtMs = env.nowMs;
    if (!env.labeldiffVisible)
        return;
    bool ok = false;
    const double bottle = env.locale.toDouble(env.bottleText.trimmed(), &ok);
    const auto diff = ok ? toTenThousandths(st.curWeight - bottle) : std::nullopt;
    if (diff) {
        st.view.labeldiff = formatFixed(*diff, decimals, sep);
    } else if (!isOhaus5202 || env.nowMs - st.ohaus.lastReadingMs > st.ohaus.errorDelayMs) {
        st.view.labeldiff = tr8(kConvertError);
    }
}

// The standard completion; true when the tick ends.
bool complete(ParserState &st, const ParseEnv &env, const QByteArray &number, bool negativeIsError)
{
    const auto v = ConvertWeight(number, separatorOf(env));
    if (!v) {
        failConversion(st);
        return true;
    }
    st.curWeight = *v;
    if (negativeIsError && st.curWeight < 0) {
        reportNegative(st);
        return true;
    }
    showWeight(st, env, 4, false);
    return false;
}

bool parseCasLike(int model, ParserState &st, const ParseEnv &env)
{
    const QByteArray &B = st.B;
    if (B.size() < (model == 1 ? 15 : 20) || !lineComplete(B))
        return false;
    const QByteArray S = withoutSlash(sub(B, B.size() - 14, B.size()));
    st.B.clear();
    st.view.stable = at(S, 12) == 'S';
    return complete(st, env, sub(S, 1, 8), false);
}

bool parseMassaK(ParserState &st, const ParseEnv &env)
{
    const qsizetype L = st.B.size();
    if (L < 18 || !lineComplete(st.B))
        return false;
    const QByteArray S = sub(st.B, L - 18, L - 2);
    st.B.clear();
    st.view.stable = at(S, 1) == 'S';
    return complete(st, env, sub(S, 6, 13), true);
}

bool parseSartorius(ParserState &st, const ParseEnv &env)
{
    const qsizetype L = st.B.size();
    if (L < 16 || !lineComplete(st.B))
        return false;
    st.B = sub(st.B, L - 16, L - 10); // seven characters, kept after parsing
    st.view.stable = true;
    if (at(st.B, 7) == 'H' || at(st.B, 7) == 'L' || at(st.B, 4) == 'E') {
        st.view.labeldiff = tr8(kConvertError);
        withdrawReading(st);
        return false;
    }
    // The sign stands one blank away from the digits: move it next to them.
    st.B[1] = st.B[0];
    st.B[0] = ' ';
    return complete(st, env, st.B, false);
}

bool parseOhaus(ParserState &st, const ParseEnv &env)
{
    const qsizetype L = st.B.size();
    if (L < 11 || at(st.B, L) != 'g')
        return false;
    const QByteArray S = sub(st.B, L - 10, L - 1);
    st.B.clear();
    st.view.stable = true;
    return complete(st, env, S, false);
}

bool parseAdam(ParserState &st, const ParseEnv &env)
{
    const qsizetype L = st.B.size();
    if (L < 26 || !lineComplete(st.B))
        return false;
    const QByteArray S = trimmed(withoutSlash(sub(st.B, L - 25, L - 1)));
    st.B.clear();
    st.view.stable = at(S, 1) == 'S' && at(S, 2) == 'T';
    return complete(st, env, sub(S, 7, 17), false);
}

bool parseAnd(ParserState &st, const ParseEnv &env)
{
    const qsizetype L = st.B.size();
    if (L < 17 || !lineComplete(st.B))
        return false;
    const QByteArray S = withoutSlash(sub(st.B, L - 16, L));
    st.B.clear();
    st.view.stable = at(S, 1) == 'S';
    if (at(S, 1) == 'O') {
        st.view.labeldiff = tr8(kOverloadText);
        withdrawReading(st);
        return false;
    }
    return complete(st, env, sub(S, 4, 12), false);
}

bool parseSartogosm(ParserState &st, const ParseEnv &env)
{
    const qsizetype L = st.B.size();
    if (L < 16 || !lineComplete(st.B))
        return false;
    st.B = trimmed(sub(st.B, L - 14, L - 6)); // the number, kept after parsing
    st.view.stable = true;
    return complete(st, env, st.B, false);
}

bool parseRadwag1(ParserState &st, const ParseEnv &env)
{
    const qsizetype L = st.B.size();
    if (L < 18 || !lineComplete(st.B))
        return false;
    const QByteArray S = sub(st.B, L - 17, L - 2);
    st.B.clear();
    st.view.stable = at(S, 1) == ' ';
    if (at(S, 3) == '-') {
        reportNegative(st);
        return true;
    }
    return complete(st, env, sub(S, 4, 12), false);
}

// CAS MWP-300: "ST,+  12.345 g": the status field, a comma, the number
// field (sign, blanks, the number) and the unit. Only the last line counts,
// so a partial line left over in the buffer cannot glue digits onto the
// reading. Steady only when the line starts with 'S' ("ST", "S"; not "US",
// "GS"). The weight is the number field alone: a letter among its digits
// makes it unreadable, and what follows it (the unit, stray characters) is
// not part of it; the sign is the number's, so a negative reading is
// reported as negative.
QByteArray casMwpNumber(const QByteArray &line)
{
    const qsizetype comma = line.indexOf(',');
    if (comma < 0)
        return {};
    qsizetype i = comma + 1;
    const auto blanks = [&] {
        while (i < line.size() && line[i] == ' ')
            ++i;
    };
    QByteArray number;
    blanks();
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        number += line[i++];
        blanks();
    }
    while (i < line.size() && line[i] != ' ')
        number += line[i++];
    return number;
}

bool parseCasMwp(ParserState &st, const ParseEnv &env)
{
    const qsizetype L = st.B.size();
    if (L < 10 || !lineComplete(st.B))
        return false;
    QByteArray line = st.B.left(L - 2);
    const qsizetype lf = line.lastIndexOf('\n');
    if (lf >= 0)
        line = line.mid(lf + 1);
    st.B.clear();
    st.view.stable = at(line, 1) == 'S';
    return complete(st, env, casMwpNumber(line), true);
}

bool parseRadwag2(ParserState &st, const ParseEnv &env)
{
    const qsizetype L = st.B.size();
    if (L < 19 || !lineComplete(st.B))
        return false;
    const QByteArray S = sub(st.B, L - 19, L - 2);
    st.B.clear();
    if (at(S, 1) != 'S') { // not a weight line: dropped
        withdrawReading(st);
        return true;
    }
    st.view.stable = at(S, 4) == ' ';
    return complete(st, env, sub(S, 5, 16), true);
}

bool parseOhaus5202(ParserState &st, const ParseEnv &env)
{
    const qsizetype L = st.B.size();
    if (L < 19 || (at(st.B, L - 2) != 'g' && at(st.B, L - 4) != 'g'))
        return false;
    st.view.stable = at(st.B, L - 2) != '?';
    const QByteArray S = trimmed(sub(st.B, L - 18, L - 5));
    const QChar sep = separatorOf(env);
    OhausFilter &f = st.ohaus;
    if (const auto v = ConvertWeight(S, sep)) {
        st.curWeight = *v;
        if (f.prevWeight == 0.0) {
            f.readingAccepted = true;
        } else {
            const double r = std::abs(st.curWeight / f.prevWeight);
            f.readingAccepted = r > 0.15 && r < 8.0;
        }
        f.lastReadingMs = env.nowMs;
    }
    f.prevWeight = st.curWeight;
    st.B.clear();
    if (!env.visible || !f.readingAccepted)
        return false;
    if (!ConvertWeight(S, sep)) {
        if (env.nowMs - f.lastReadingMs > f.errorDelayMs)
            failConversion(st);
        return true;
    }
    showWeight(st, env, 2, true);
    return false;
}

bool teach(ParserState &st, const ParseEnv &env)
{
    if (!env.visible)
        return false;
    st.view.currw = tr8(kTeachingText);
    st.view.teachingText = true;
    st.view.labeldiff.clear();
    st.shownWeight.reset();
    st.teachingCapture += st.B;
    st.B.clear();
    return false;
}

} // namespace

bool hasParser(int model)
{
    return (model >= 0 && model <= 12) || model == kTeachingModeId;
}

bool parseLine(int model, ParserState &st, const ParseEnv &env)
{
    if (model == kOhaus5202Id)
        return parseOhaus5202(st, env);
    if (model == kTeachingModeId)
        return teach(st, env);
    if (!env.visible)
        return false;
    switch (model) {
    case 0: case 1: case 4: return parseCasLike(model, st, env);
    case 2: return parseMassaK(st, env);
    case 3: return parseSartorius(st, env);
    case 5: return parseOhaus(st, env);
    case 6: return parseAdam(st, env);
    case 7: return parseAnd(st, env);
    case 8: return parseSartogosm(st, env);
    case 9: return parseRadwag1(st, env);
    case 10: return parseCasMwp(st, env);
    case 11: return parseRadwag2(st, env);
    default: return false;
    }
}

} // namespace scales
