#pragma once
// One analysis: two parallel portions of a sample (and, with pre-drying, two
// more bottles), its stage machine, countdown, data checks and moisture.
#include "model/buksa.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <stdexcept>

class TContainerCellBase;

struct TRgb {
    std::uint8_t r = 0xFF, g = 0xFF, b = 0xFF;
    friend bool operator==(const TRgb &, const TRgb &) = default;
};

// A stage duration that cannot become a countdown (negative or a day or more).
class StageDurationError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

class TAnalysis {
public:
    static constexpr qint64 kMinuteMs = 60 * 1000;

    TAnalysis();

    std::array<TBuksa, 5> buksa{}; // [1..4]; index 0 unused
    std::int32_t idProduct = 0;
    std::int32_t idOper = 0;
    std::int32_t vl17 = 0;  // 0 without pre-drying, 1 with
    std::int32_t metod = 0; // see metodika()
    QString strProduct, strNp, strOper;
    std::int32_t preDryTime = 0, CoolTime = 0, DryTime = 0; // minutes
    std::int32_t Status = 0;   // stage 0..7
    QString strStatus;
    qint64 remainTime = 0;     // ms left on the stage countdown; 0 = none
    std::int32_t longBeep = 0; // beep sequences still to sound once the countdown ran out
    bool letStopProcess = false;
    // The step button was pressed in stage 1 or 5: the stage waits for the
    // column's timer button on the unit (the cell says so). Not kept across
    // a restart; any change of stage clears it.
    bool armed = false;
    double W1 = 0, W2 = 0, dW = 0;
    std::int32_t t105 = -1; // temperature index needed while heating; -1 = none
    QString strError;
    QString strMetod;
    QString strNBuks;
    TRgb curColor{};
    TContainerCellBase *containerCell = nullptr;
    std::int32_t gost = 0;
    std::int32_t ncell = 0; // 1..12; 0 = not yet known
    qint64 journalId = 0;   // row of the journal of analyses in progress; 0 = not written yet
    // The method as used, the stages' times and the chamber's temperature
    // so far; archived with the result.
    testrecord::Record record;

    // Whole hours and the remaining minutes of a duration in minutes.
    static int h_min(int min) { return min / 60; }
    static int m_min(int min) { return min % 60; }

    // Method variant 1..4: 1/2 without pre-drying, 3 two bottles pre-dried,
    // 4 one bottle pre-dried. Any vl17 other than 0 counts as pre-drying.
    int metodika() const;
    bool withPreDrying() const { return vl17 != 0; }
    // The two bottles of the final drying: 1 and 2, or 3 and 4 after pre-drying.
    int firstDryingBottle() const { return metodika() >= 3 ? 3 : 1; }

    // Enters a stage with its entry actions. A duration of the stage that is
    // negative or 1440 minutes or more throws StageDurationError and leaves the
    // analysis unchanged.
    void changeStatus(int newStatus);

    // Checks the data needed to leave the current stage; false with strError set.
    bool checkData();

    // Moisture in percent (mean of both portions, 2 decimals); sets W1, W2, dW.
    double Wlaznost();
};

// Stage texts and colours.
namespace stage {
QString text(int status);
TRgb colour(int status);
inline constexpr TRgb kWhite{0xFF, 0xFF, 0xFF};
inline constexpr TRgb kPrepare{0x88, 0xC4, 0xFF};
inline constexpr TRgb kYellow{0xFF, 0xFF, 0x00};
inline constexpr TRgb kCooling{0x96, 0xC8, 0xFF};
inline constexpr TRgb kOrange{0xFF, 0x78, 0x00};
inline constexpr TRgb kRed{0xFF, 0x00, 0x00};
inline const char *const kNoBottleNumber = "Не указан номер бюксы";
inline const char *const kNoWeights = "Не заполнены поля измерений";
} // namespace stage
