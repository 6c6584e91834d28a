#pragma once
// The record of one test, kept with its archived result: the method as it
// was used, how each weight got into the table (typed, or taken from which
// balance, and when), each stage's start and end with its cell and chamber,
// the chamber's temperature through each heating stage, the moisture as
// computed, and whether the test met its method's conditions.
//
// While the analysis runs the record grows inside it (and goes into the
// journal of analyses in progress with it); on archiving it becomes one
// JSON document (Archived) stored beside the result, locally and on the
// shared server alike.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <optional>

class TAnalysis;

namespace testrecord {

// How a weight got into the weighing table.
enum class Origin : std::uint8_t { None = 0, Typed = 1, Balance = 2 };

struct Mark {
    Origin origin = Origin::None;
    QString balance; // the balance model, when taken from the balance
    QDateTime when;  // when it was entered
    friend bool operator==(const Mark &, const Mark &) = default;
};

// A mark as a JSON object and back (an empty object for none).
QJsonObject markToJson(const Mark &m);
Mark markFromJson(const QJsonObject &o);

// One kept chamber reading: seconds from the stage's start, °C.
struct Reading {
    qint32 sec = 0;
    double t = 0;
    friend bool operator==(const Reading &, const Reading &) = default;
};

// A reading is kept when this many seconds passed since the last kept one,
// or when the temperature moved by at least kKeepDelta from it.
inline constexpr qint32 kKeepEverySec = 10;
inline constexpr double kKeepDelta = 0.1;

struct Stage {
    int status = 0;        // 2 pre-drying, 4 cooling after it, 6 drying, 7 cooling after it
    QDateTime start, end;  // end invalid while the stage runs
    int cell = 0;          // measuring cell 1..12; 0 in a cooling slot
    int chamber = 0;       // 1 upper, 2 lower; 0 none
    QVector<int> setpoints; // the chamber's set-points seen, in order, each once; empty when not read
    QVector<Reading> readings;

    bool heating() const { return status == 2 || status == 6; }
    // Over the kept readings; the mean weighs each by the time it held
    // (to the next reading, the last to the stage's end). 0 without readings.
    double tMin() const;
    double tMax() const;
    double tMean() const;
    // One observation of the chamber: its temperature (none when not read)
    // and its set-point (0 when not known).
    void observe(const QDateTime &when, std::optional<double> t, int setpoint);
    friend bool operator==(const Stage &, const Stage &) = default;
};

// The method as it was used: the template's values when the first stage began.
struct Method {
    QString name;
    int tempPreDry = 0, tempDry = 0;            // °C
    int timePreDry = 0, timeCool = 0, timeDry = 0; // minutes
    double tolerance = 2;                       // ± °C
    bool known = false;                         // a template of that name was found
    friend bool operator==(const Method &, const Method &) = default;
};

struct Record {
    Method method;
    QVector<Stage> stages;

    // Ends the running stage (if any) at `now`, then begins the given one
    // when it is a timed stage (2, 4, 6, 7).
    void changeStage(int status, const QDateTime &now, int cell, int chamber, int setpoint);
    // The stage that runs; null when none.
    Stage *running();
    const Stage *running() const;

    QJsonObject toJson() const;
    static Record fromJson(const QJsonObject &o);
    friend bool operator==(const Record &, const Record &) = default;
};

// Whether the test met its method's conditions.
struct Verdict {
    enum State { Met = 1, Broken = 0, Unchecked = 2 };
    QStringList reasons;   // why broken, one sentence each
    QStringList unchecked; // what could not be checked (no readings)
    State state() const { return !reasons.isEmpty() ? Broken : !unchecked.isEmpty() ? Unchecked : Met; }
    // "условия соблюдены", "условия нарушены: …", "условия не проверены: …"
    QString text() const;
    // The reasons and what was not checked, one per line; empty when met.
    QString lines() const { return (reasons + unchecked).join(QLatin1Char('\n')); }
};

// The first part of a heating stage in which the chamber may still be
// warming up after the door was opened: 10 minutes, but never more than a
// quarter of the stage's time by the method.
qint64 warmUpSeconds(int stageMinutes);
// A chamber outside set-point ± tolerance for longer than this (after the
// warm-up) breaks the conditions.
inline constexpr qint64 kOutsideLimitSec = 60;
// A stage may end this many seconds before its time and still count as whole:
// the unit's timer and the program's clock tick apart.
inline constexpr qint64 kShortSlackSec = 5;

Verdict check(const Record &r);

// The temperature a heating stage is held to (the band is it ± the method's
// tolerance): the chamber's first set-point seen, else the method's
// temperature for that stage.
double bandCentre(const Method &m, const Stage &s);

// One bottle of an archived test.
struct Bottle {
    int no = 0;            // 1..4
    QString number;        // as typed
    double empty = 0, before = 0, after = 0; // grams; 0 = not entered
    Mark mEmpty, mBefore, mAfter;
    int stage = 0;         // the heating stage it went through: 2 or 6
};

// What is archived with a result.
struct Archived {
    Record record;
    QVector<Bottle> bottles;
    double W1 = 0, W2 = 0, W = 0, dW = 0; // per cent, as computed (W and dW unrounded)
    QString installation, osUser;
    Verdict verdict;

    QJsonObject toJson() const;
    // None when the document is not a record.
    static std::optional<Archived> fromJson(const QJsonObject &o);
    QByteArray toText() const;
    static std::optional<Archived> fromText(const QByteArray &text);
};

// The document as the local file keeps it: compressed (zlib, as a blob); a
// record reads about a fifth of its JSON text. storedText gives the JSON
// back from either form (a text as it stands).
QByteArray toStored(const QByteArray &jsonText);
QByteArray storedText(const QByteArray &stored);

// The record of a finished analysis as it is archived at `now` (W1, W2
// from the analysis' last computation; a stage still running ends at now;
// the verdict worked out).
Archived archived(const TAnalysis &a, const QString &installation, const QString &osUser, const QDateTime &now);

// The texts the archive, the protocol and the export show.
QString stageName(int status);       // "Подсушка", "Охлаждение после подсушки", …
QString originText(const Mark &m);   // "вручную", "весы CAS", ""
QString stateText(int state);        // for Verdict::State; "" for none (-1)

} // namespace testrecord
