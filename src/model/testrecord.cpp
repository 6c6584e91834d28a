/*
 * Builds, checks and stores the record of a test. While an analysis runs, a Record gathers Stage
 * entries through changeStage and observe. archived() copies that record together with the
 * bottles' weights and their marks from a TAnalysis, closes the open stage and runs check() to
 * reach a Verdict. The Archived document becomes compact JSON through toJson and toText, and
 * toStored compresses it. storedText accepts either plain JSON or the compressed form. fromText
 * and fromJson read it back, refusing an object whose version is below 1 or that has no bottles
 * array.
 */
#include "model/testrecord.h"

#include "model/analysis.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace testrecord {

namespace {

// Written under "v". fromJson accepts any value of 1 or more.
constexpr int kDocVersion = 1;

// To the second, with the offset from UTC, so that a moment reads the same
// anywhere and across a change of summer time.
QString stamp(const QDateTime &t)
{
    // An invalid moment becomes an empty string, which fromStamp reads back as an invalid
    // QDateTime.
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate) : QString();
}
QDateTime fromStamp(const QJsonValue &v) { return QDateTime::fromString(v.toString(), Qt::ISODate); }

// Temperatures and percentages kept to what the instruments and the
// computation give, without the binary noise of a double.
double keep(double v, int decimals) { return std::round(v * std::pow(10.0, decimals)) / std::pow(10.0, decimals); }

// Origin::None, and any other value, has no code. markToJson then leaves "src" out, and
// originFromCode maps a missing or unknown code back to None.
QString originCode(Origin o)
{
    switch (o) {
    case Origin::Typed: return QStringLiteral("typed");
    case Origin::Balance: return QStringLiteral("balance");
    default: return QString();
    }
}
Origin originFromCode(const QString &s)
{
    if (s == QLatin1String("typed"))
        return Origin::Typed;
    if (s == QLatin1String("balance"))
        return Origin::Balance;
    return Origin::None;
}

} // namespace

QJsonObject markToJson(const Mark &m)
{
    // Only what is set gets written, so a mark with no origin, no balance and no time becomes an
    // empty object.
    QJsonObject o;
    if (m.origin != Origin::None)
        o.insert(QStringLiteral("src"), originCode(m.origin));
    if (!m.balance.isEmpty())
        o.insert(QStringLiteral("balance"), m.balance);
    if (m.when.isValid())
        o.insert(QStringLiteral("at"), stamp(m.when));
    return o;
}

Mark markFromJson(const QJsonObject &o)
{
    Mark m;
    // Missing keys give Origin::None, an empty balance and an invalid time.
    m.origin = originFromCode(o.value(QStringLiteral("src")).toString());
    m.balance = o.value(QStringLiteral("balance")).toString();
    m.when = fromStamp(o.value(QStringLiteral("at")));
    return m;
}

namespace {

QJsonObject markJson(double grams, const Mark &m)
{
    QJsonObject o = markToJson(m);
    // markFrom reverses this; a missing "g" reads as 0 grams.
    o.insert(QStringLiteral("g"), keep(grams, 4));
    return o;
}
Mark markFrom(const QJsonObject &o, double *grams)
{
    *grams = o.value(QStringLiteral("g")).toDouble();
    return markFromJson(o);
}

QJsonObject methodJson(const Method &m)
{
    return {{QStringLiteral("name"), m.name},
            {QStringLiteral("tempPreDry"), m.tempPreDry},
            {QStringLiteral("tempDry"), m.tempDry},
            {QStringLiteral("timePreDry"), m.timePreDry},
            {QStringLiteral("timeCool"), m.timeCool},
            {QStringLiteral("timeDry"), m.timeDry},
            {QStringLiteral("tolerance"), m.tolerance},
            {QStringLiteral("known"), m.known}};
}
Method methodFrom(const QJsonObject &o)
{
    Method m;
    m.name = o.value(QStringLiteral("name")).toString();
    m.tempPreDry = o.value(QStringLiteral("tempPreDry")).toInt();
    m.tempDry = o.value(QStringLiteral("tempDry")).toInt();
    m.timePreDry = o.value(QStringLiteral("timePreDry")).toInt();
    m.timeCool = o.value(QStringLiteral("timeCool")).toInt();
    m.timeDry = o.value(QStringLiteral("timeDry")).toInt();
    // A document without "tolerance" reads as 2. Missing times and temperatures read as 0, and a
    // missing "known" as false, so the check of such a record is reported as unchecked.
    m.tolerance = o.value(QStringLiteral("tolerance")).toDouble(2);
    m.known = o.value(QStringLiteral("known")).toBool();
    return m;
}

QJsonObject stageJson(const Stage &s)
{
    QJsonArray setpoints;
    for (int sp : s.setpoints)
        setpoints.append(sp);
    // Whole numbers in pairs, the first absolute and each next one the
    // change from the one before: seconds from the stage's start and
    // hundredths of a degree ([0, 12950, 10, 3, 10, -1, …]). A reading
    // costs about five characters, not twelve.
    QJsonArray readings;
    qint64 lastSec = 0, lastT = 0;
    for (const Reading &r : s.readings) {
        // Temperatures are stored in whole hundredths, so anything finer than 0.01 °C is rounded
        // to the nearest hundredth and does not come back.
        const qint64 t = std::llround(r.t * 100);
        readings.append(r.sec - lastSec);
        readings.append(t - lastT);
        lastSec = r.sec;
        lastT = t;
    }
    QJsonObject o{{QStringLiteral("status"), s.status},
                  {QStringLiteral("start"), stamp(s.start)},
                  {QStringLiteral("end"), stamp(s.end)},
                  {QStringLiteral("cell"), s.cell},
                  {QStringLiteral("chamber"), s.chamber},
                  {QStringLiteral("setpoints"), setpoints},
                  {QStringLiteral("readings"), readings}};
    // For readers of the document alone; worked out again from the readings.
    if (!s.readings.isEmpty()) {
        o.insert(QStringLiteral("min"), keep(s.tMin(), 2));
        o.insert(QStringLiteral("max"), keep(s.tMax(), 2));
        o.insert(QStringLiteral("mean"), keep(s.tMean(), 2));
    }
    return o;
}
Stage stageFrom(const QJsonObject &o)
{
    Stage s;
    s.status = o.value(QStringLiteral("status")).toInt();
    s.start = fromStamp(o.value(QStringLiteral("start")));
    s.end = fromStamp(o.value(QStringLiteral("end")));
    s.cell = o.value(QStringLiteral("cell")).toInt();
    s.chamber = o.value(QStringLiteral("chamber")).toInt();
    for (const QJsonValue &v : o.value(QStringLiteral("setpoints")).toArray())
        s.setpoints.append(v.toInt());
    const QJsonArray readings = o.value(QStringLiteral("readings")).toArray();
    qint64 sec = 0, t = 0;
    // Pairs are summed back into absolute seconds and hundredths. An odd trailing element is
    // ignored, and a missing array gives no readings.
    for (qsizetype i = 0; i + 1 < readings.size(); i += 2) {
        sec += readings.at(i).toInteger();
        t += readings.at(i + 1).toInteger();
        s.readings.append({qint32(sec), double(t) / 100});
    }
    return s;
}

QString degrees(double t) { return QLocale().toString(t, 'f', 1); }
QString whole(double v) { return QLocale().toString(v, 'g', 4); }

} // namespace

void Stage::observe(const QDateTime &when, std::optional<double> t, int setpoint)
{
    // Every positive set-point seen is listed once, in order of first sight. This happens even
    // when the temperature is missing or the stage has no start.
    if (setpoint > 0 && !setpoints.contains(setpoint))
        setpoints.append(setpoint);
    if (!t || !std::isfinite(*t) || !start.isValid())
        return;
    // Seconds from the stage's start, clamped to 0 if the moment lies before it.
    const qint64 sec = std::max<qint64>(0, start.secsTo(when));
    // A reading is kept when it is the first, when kKeepEverySec seconds have passed since the
    // last kept one, or when it differs from that one by kKeepDelta or more. The 1e-9 lets a
    // change of exactly kKeepDelta count despite binary rounding.
    if (readings.isEmpty() || sec - readings.last().sec >= kKeepEverySec ||
        std::abs(*t - readings.last().t) >= kKeepDelta - 1e-9)
        readings.append({qint32(sec), *t});
}

double Stage::tMin() const
{
    // Starting from the first reading gives 0 for a stage with no readings rather than an
    // infinity.
    double m = readings.isEmpty() ? 0 : readings.first().t;
    for (const Reading &r : readings)
        m = std::min(m, r.t);
    return m;
}

double Stage::tMax() const
{
    double m = readings.isEmpty() ? 0 : readings.first().t;
    for (const Reading &r : readings)
        m = std::max(m, r.t);
    return m;
}

double Stage::tMean() const
{
    if (readings.isEmpty())
        return 0;
    // When both ends are known, the last reading holds until the stage's end, but never before its
    // own second. Otherwise it holds until its own second, which gives it no weight.
    const qint64 last = end.isValid() && start.isValid() ? std::max<qint64>(start.secsTo(end), readings.last().sec)
                                                         : readings.last().sec;
    double weighted = 0;
    qint64 total = 0;
    // Example: readings (0 s, 100) and (60 s, 104) in a stage that ended at 180 s. 100 is held 60
    // s and 104 is held 120 s, so the mean is (6000 + 12480)/180 = 102.67.
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const qint64 until = i + 1 < readings.size() ? readings[i + 1].sec : last;
        const qint64 held = std::max<qint64>(0, until - readings[i].sec);
        weighted += readings[i].t * double(held);
        total += held;
    }
    // If no time is held at all, for example one reading at the stage's end, the first reading is
    // the mean.
    return total > 0 ? weighted / double(total) : readings.first().t;
}

void Record::changeStage(int status, const QDateTime &now, int cell, int chamber, int setpoint)
{
    // Any stage still open ends at this moment, whatever the new status is.
    if (Stage *s = running())
        s->end = now;
    // Only the timed stages 2, 4, 6 and 7 open an entry. Any other status just closes the running
    // one.
    if (status != 2 && status != 4 && status != 6 && status != 7)
        return;
    Stage s;
    s.status = status;
    s.start = now;
    s.cell = cell;
    s.chamber = chamber;
    if (setpoint > 0)
        s.setpoints.append(setpoint);
    stages.append(s);
}

Stage *Record::running()
{
    // The running stage is the last one, and only while it has no end. A last stage that has ended
    // means none is running.
    return !stages.isEmpty() && !stages.last().end.isValid() ? &stages.last() : nullptr;
}
const Stage *Record::running() const
{
    return !stages.isEmpty() && !stages.last().end.isValid() ? &stages.last() : nullptr;
}

QJsonObject Record::toJson() const
{
    QJsonArray st;
    for (const Stage &s : stages)
        st.append(stageJson(s));
    return {{QStringLiteral("method"), methodJson(method)}, {QStringLiteral("stages"), st}};
}

Record Record::fromJson(const QJsonObject &o)
{
    Record r;
    r.method = methodFrom(o.value(QStringLiteral("method")).toObject());
    for (const QJsonValue &v : o.value(QStringLiteral("stages")).toArray())
        r.stages.append(stageFrom(v.toObject()));
    return r;
}

qint64 warmUpSeconds(int stageMinutes)
{
    // The warm-up left out of the band check is a quarter of the stage, capped at 10 minutes. 20
    // min gives 300 s, 60 min gives 600 s, and a negative time gives 0.
    return std::min<qint64>(10 * 60, qint64(std::max(0, stageMinutes)) * 60 / 4);
}

QString Verdict::text() const
{
    switch (state()) {
    case Met: return QStringLiteral("условия соблюдены");
    case Broken: return QStringLiteral("условия нарушены: ") + reasons.join(QStringLiteral("; "));
    case Unchecked: return QStringLiteral("условия не проверены: ") + unchecked.join(QStringLiteral("; "));
    }
    return {};
}

double bandCentre(const Method &m, const Stage &s)
{
    // The band's centre is the first set-point read during the stage. Failing that, it is the
    // method's temperature for stages 2 and 6, and 0 otherwise.
    if (!s.setpoints.isEmpty())
        return s.setpoints.first();
    return s.status == 2 ? m.tempPreDry : s.status == 6 ? m.tempDry : 0;
}

Verdict check(const Record &r)
{
    Verdict v;
    // Without the method as the templates hold it, no stage is compared at all.
    if (!r.method.known) {
        v.unchecked << QStringLiteral("метод «%1» не найден среди шаблонов").arg(r.method.name);
        return v;
    }
    for (const Stage &s : r.stages) {
        const QString name = stageName(s.status).toLower();
        int minutes = 0, wanted = 0;
        // Stage 4 gets only the length check. The set-point and temperature checks apply only when
        // s.heating() holds.
        switch (s.status) {
        case 2: minutes = r.method.timePreDry; wanted = r.method.tempPreDry; break;
        case 4: minutes = r.method.timeCool; break;
        case 6: minutes = r.method.timeDry; wanted = r.method.tempDry; break;
        default: continue; // the final cooling has no time of the method's
        }
        if (s.start.isValid() && s.end.isValid()) {
            const qint64 ran = s.start.secsTo(s.end);
            // A stage passes if it lasted at least the method's time less kShortSlackSec. A stage
            // with no start or no end is not measured.
            if (ran < qint64(minutes) * 60 - kShortSlackSec)
                v.reasons << QStringLiteral("%1 длилась %2 мин %3 с, метод требует %4 мин")
                                 .arg(stageName(s.status), QString::number(ran / 60), QString::number(ran % 60),
                                      QString::number(minutes));
        }
        if (!s.heating())
            continue;
        // Each listed set-point that differs from the method's temperature adds its own reason.
        for (int sp : s.setpoints)
            if (sp != wanted)
                v.reasons << QStringLiteral("уставка камеры при этапе «%1» %2 °C, метод требует %3 °C")
                                 .arg(name, QString::number(sp), QString::number(wanted));
        if (s.readings.isEmpty()) {
            v.unchecked << QStringLiteral("температура камеры при этапе «%1» не записана").arg(name);
            continue;
        }
        // The reference: the chamber's set-point when it was read, else the
        // method's temperature.
        const double ref = bandCentre(r.method, s);
        const qint64 allowance = warmUpSeconds(minutes);
        // The 1e-9 keeps a reading exactly at the tolerance inside the band.
        const auto outside = [&](double t) { return std::abs(t - ref) > r.method.tolerance + 1e-9; };
        // A stretch outside the band runs from its first reading outside to
        // the first reading back inside (or the stage's end); only the part
        // after the warm-up counts.
        const qint64 endSec = s.end.isValid() ? s.start.secsTo(s.end) : s.readings.last().sec;
        qint64 worstLen = 0;
        double worstT = ref;
        for (qsizetype i = 0; i < s.readings.size(); ++i) {
            if (!outside(s.readings[i].t))
                continue;
            qsizetype j = i;
            double extreme = s.readings[i].t;
            while (j < s.readings.size() && outside(s.readings[j].t)) {
                if (std::abs(s.readings[j].t - ref) > std::abs(extreme - ref))
                    extreme = s.readings[j].t;
                ++j;
            }
            // Example: with a 600 s warm-up, readings outside from 300 s and back inside at 900 s
            // count 900 - 600 = 300 s. A stretch wholly within the warm-up gives 0 or less and
            // never becomes the worst.
            const qint64 from = std::max<qint64>(s.readings[i].sec, allowance);
            // A stretch still outside at the last reading runs to the stage's end. If the stage
            // has not ended, it runs to the last reading.
            const qint64 to = j < s.readings.size() ? s.readings[j].sec : std::max<qint64>(endSec, s.readings.last().sec);
            if (to - from > worstLen) {
                worstLen = to - from;
                worstT = extreme;
            }
            // After ++i, the scan resumes at j, the first reading back inside.
            i = j - 1;
        }
        // Only the longest stretch is reported, with the reading farthest from the centre inside
        // it. Among equal lengths, the earlier stretch is kept.
        if (worstLen > kOutsideLimitSec)
            v.reasons << QStringLiteral("температура камеры при этапе «%1» была вне %2\u00A0±\u00A0%3\u00A0°C %4 мин %5 с"
                                        " подряд (до %6\u00A0°C)")
                             .arg(name, whole(ref), whole(r.method.tolerance), QString::number(worstLen / 60),
                                  QString::number(worstLen % 60), degrees(worstT));
    }
    // A record without a stage 6 is unchecked for drying, even when its other stages passed.
    bool dried = false;
    for (const Stage &s : r.stages)
        dried = dried || s.status == 6;
    if (!dried)
        v.unchecked << QStringLiteral("этап сушки не записан");
    return v;
}

QJsonObject Archived::toJson() const
{
    QJsonArray b;
    for (const Bottle &x : bottles)
        b.append(QJsonObject{{QStringLiteral("no"), x.no},
                             {QStringLiteral("number"), x.number},
                             {QStringLiteral("empty"), markJson(x.empty, x.mEmpty)},
                             {QStringLiteral("before"), markJson(x.before, x.mBefore)},
                             {QStringLiteral("after"), markJson(x.after, x.mAfter)},
                             {QStringLiteral("stage"), x.stage}});
    // The method and stages share the top level with the bottles and results, so Record::fromJson
    // can read them from the same object.
    QJsonObject o = record.toJson();
    o.insert(QStringLiteral("v"), kDocVersion);
    o.insert(QStringLiteral("bottles"), b);
    o.insert(QStringLiteral("W1"), W1);
    o.insert(QStringLiteral("W2"), W2);
    o.insert(QStringLiteral("W"), W);
    o.insert(QStringLiteral("dW"), dW);
    o.insert(QStringLiteral("installation"), installation);
    o.insert(QStringLiteral("user"), osUser);
    // The state is stored for readers of the document alone. fromJson rebuilds the verdict from
    // the two lists only.
    o.insert(QStringLiteral("verdict"),
             QJsonObject{{QStringLiteral("state"), int(verdict.state())},
                         {QStringLiteral("reasons"), QJsonArray::fromStringList(verdict.reasons)},
                         {QStringLiteral("unchecked"), QJsonArray::fromStringList(verdict.unchecked)}});
    return o;
}

std::optional<Archived> Archived::fromJson(const QJsonObject &o)
{
    // A missing "v" reads as 0, so an object without it, or without a bottles array, is refused.
    if (o.value(QStringLiteral("v")).toInt() < 1 || !o.value(QStringLiteral("bottles")).isArray())
        return std::nullopt;
    Archived a;
    a.record = Record::fromJson(o);
    for (const QJsonValue &v : o.value(QStringLiteral("bottles")).toArray()) {
        const QJsonObject x = v.toObject();
        Bottle b;
        b.no = x.value(QStringLiteral("no")).toInt();
        b.number = x.value(QStringLiteral("number")).toString();
        b.mEmpty = markFrom(x.value(QStringLiteral("empty")).toObject(), &b.empty);
        b.mBefore = markFrom(x.value(QStringLiteral("before")).toObject(), &b.before);
        b.mAfter = markFrom(x.value(QStringLiteral("after")).toObject(), &b.after);
        b.stage = x.value(QStringLiteral("stage")).toInt();
        a.bottles.append(b);
    }
    a.W1 = o.value(QStringLiteral("W1")).toDouble();
    a.W2 = o.value(QStringLiteral("W2")).toDouble();
    a.W = o.value(QStringLiteral("W")).toDouble();
    a.dW = o.value(QStringLiteral("dW")).toDouble();
    a.installation = o.value(QStringLiteral("installation")).toString();
    a.osUser = o.value(QStringLiteral("user")).toString();
    const QJsonObject v = o.value(QStringLiteral("verdict")).toObject();
    for (const QJsonValue &s : v.value(QStringLiteral("reasons")).toArray())
        a.verdict.reasons << s.toString();
    for (const QJsonValue &s : v.value(QStringLiteral("unchecked")).toArray())
        a.verdict.unchecked << s.toString();
    return a;
}

QByteArray toStored(const QByteArray &jsonText) { return qCompress(jsonText, 9); }

QByteArray storedText(const QByteArray &stored)
{
    // A JSON document starts with "{" (after blanks); qCompress's blob with
    // the text's length, which a record never has as its first byte.
    for (const char ch : stored) {
        // Plain JSON is returned untouched. Any other first non-blank byte sends the data to
        // qUncompress.
        if (ch == '{')
            return stored;
        if (ch != ' ' && ch != '\n' && ch != '\r' && ch != '\t')
            break;
    }
    // An empty value stays empty rather than going through qUncompress.
    return stored.isEmpty() ? stored : qUncompress(stored);
}

QByteArray Archived::toText() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<Archived> Archived::fromText(const QByteArray &text)
{
    QJsonParseError e{};
    const QJsonDocument d = QJsonDocument::fromJson(text, &e);
    // Malformed JSON, or a document whose top level is not an object, gives no record.
    if (e.error != QJsonParseError::NoError || !d.isObject())
        return std::nullopt;
    return fromJson(d.object());
}

Archived archived(const TAnalysis &a, const QString &installation, const QString &osUser, const QDateTime &now)
{
    Archived out;
    out.record = a.record;
    // The stage still open when the result is archived (the final cooling)
    // ends with the archiving.
    if (Stage *s = out.record.running())
        s->end = now;
    const int variant = a.metodika();
    for (int k = 1; k <= 4; ++k) {
        const TBuksa &b = a.buksa[std::size_t(k)];
        // Variant 3 pre-dries bottles 1 and 2 and dries 3 and 4. Variant 4 pre-dries only 1 and
        // dries 3 and 4. Variants 1 and 2 dry 1 and 2 with nothing pre-dried. Each bottle keeps
        // the stage it served, 2 or 6.
        const bool preDried = variant >= 3 && (k == 1 || (k == 2 && variant == 3));
        const bool dried = variant >= 3 ? (k == 3 || k == 4) : (k == 1 || k == 2);
        if (!preDried && !dried)
            continue;
        Bottle x;
        x.no = k;
        x.number = b.strNB;
        x.empty = b.ves;
        x.before = b.vesFullDo;
        x.after = b.vesFullPosle;
        // marks is indexed by weighing row: 2 empty, 3 before, 4 after.
        x.mEmpty = b.marks[2];
        x.mBefore = b.marks[3];
        x.mAfter = b.marks[4];
        x.stage = preDried ? 2 : 6;
        out.bottles.append(x);
    }
    out.W1 = a.W1;
    out.W2 = a.W2;
    // W and dW are recomputed from W1 and W2 without the 2-decimal rounding that Wlaznost applies.
    out.W = (a.W1 + a.W2) / 2;
    out.dW = std::abs(a.W1 - a.W2);
    out.installation = installation;
    out.osUser = osUser;
    // check() runs on the copy whose running stage was closed at now, so that stage has an end to
    // measure.
    out.verdict = check(out.record);
    return out;
}

QString stageName(int status)
{
    // Only the four recorded stages have a name here; any other status gives an empty string.
    switch (status) {
    case 2: return QStringLiteral("Подсушка");
    case 4: return QStringLiteral("Охлаждение после подсушки");
    case 6: return QStringLiteral("Сушка");
    case 7: return QStringLiteral("Охлаждение после сушки");
    default: return QString();
    }
}

QString originText(const Mark &m)
{
    switch (m.origin) {
    case Origin::Typed: return QStringLiteral("вручную");
    case Origin::Balance:
        // A balance mark without a balance name shows the word alone.
        return m.balance.isEmpty() ? QStringLiteral("весы") : QStringLiteral("весы ") + m.balance;
    default: return QString();
    }
}

QString stateText(int state)
{
    switch (state) {
    case Verdict::Met: return QStringLiteral("соблюдены");
    case Verdict::Broken: return QStringLiteral("нарушены");
    case Verdict::Unchecked: return QStringLiteral("не проверены");
    default: return QString();
    }
}

} // namespace testrecord
