/*
 * Drives one analysis through stages 0 to 7. changeStatus works out the new stage's countdown
 * first, then sets status, text, colour and each bottle's editable rows. It also records the stage
 * change through the optional host and repaints the cell. checkData guards leaving a stage by the
 * bottle numbers and weights that stage needs, reporting the first gap in strError. Wlaznost turns
 * the bottles' weights into moisture per portion, and their mean, by the formula of the variant
 * from metodika(). Without a host, the record and the unit timer are left untouched.
 */
#include "model/analysis.h"

#include "model/analysishost.h"
#include "model/cellbase.h"
#include "model/rounding.h"

#include <cmath>

namespace {

// The final cooling has no duration setting of its own, so stage 7 always counts down this fixed
// time.
constexpr int kStage7CoolMinutes = 20;

// The countdown for a stage of the given minutes; refuses what cannot be a
// time of day (negative, or a day and more).
qint64 durationMs(int minutes)
{
    if (minutes < 0 || minutes >= 24 * 60)
        throw StageDurationError(
            QStringLiteral("Недопустимая длительность этапа: %1 мин. (должна быть от 0 до 1439)")
                .arg(minutes)
                .toStdString());
    // Worked example: 1439 minutes gives h_min 23 and m_min 59, so 23*60*60000 + 59*60000 = 86 340
    // 000 ms. 90 minutes gives 1 h 30 min, which is 5 400 000 ms.
    return qint64(TAnalysis::h_min(minutes)) * 60 * TAnalysis::kMinuteMs
        + qint64(TAnalysis::m_min(minutes)) * TAnalysis::kMinuteMs;
}

} // namespace

// Stage 0, and any value outside 1..7, has no text.
QString stage::text(int status)
{
    switch (status) {
    case 1: return QStringLiteral("Подготовка к подсушке");
    case 2: return QStringLiteral("Подсушка");
    case 3: return QStringLiteral("Подготовка к охлаждению");
    case 4: return QStringLiteral("Охлаждение после подсушки");
    case 5: return QStringLiteral("Подготовка к сушке");
    case 6: return QStringLiteral("Сушка");
    case 7: return QStringLiteral("Охлаждение после сушки");
    default: return QString();
    }
}

TRgb stage::colour(int status)
{
    // Stages 0, 3, 7 and any unlisted value are white.
    switch (status) {
    case 1: case 5: return kPrepare;
    case 2: return kYellow;
    case 4: return kCooling;
    case 6: return kOrange;
    default: return kWhite;
    }
}

TAnalysis::TAnalysis() = default;

int TAnalysis::metodika() const
{
    // Without pre-drying, metod 0 gives 1 and any other metod gives 2. With pre-drying, metod 0
    // gives 3 and any other gives 4.
    if (!withPreDrying())
        return metod == 0 ? 1 : 2;
    return metod == 0 ? 3 : 4;
}

void TAnalysis::changeStatus(int newStatus)
{
    // The stage's countdown is worked out first so that a refused duration
    // leaves the analysis as it was.
    qint64 newRemain = remainTime;
    // Stages 3 and 5 keep the remaining time as it stood. Stages 0 and 1 clear it.
    switch (newStatus) {
    case 0: case 1: newRemain = 0; break;
    case 2: newRemain = durationMs(preDryTime); break;
    case 4: newRemain = durationMs(CoolTime); break;
    case 6: newRemain = durationMs(DryTime); break;
    case 7: newRemain = durationMs(kStage7CoolMinutes); break;
    default: break;
    }

    Status = newStatus;
    // Every stage change clears the stop permission, the armed flag and the cell's blink phase, so
    // a new stage starts without the alarm colour.
    letStopProcess = false;
    armed = false;
    if (containerCell)
        containerCell->sparklingStatus = false;

    strStatus = stage::text(newStatus);
    curColor = stage::colour(newStatus);
    remainTime = newRemain;
    // Both are read once before the switch. dry is 3 for variants 3 and 4, and 1 otherwise.
    const int variant = metodika();
    const int dry = firstDryingBottle();
    AnalysisHost *host = model::analysisHost();
    if (host) {
        // The record: the running stage ends, a timed one begins; the method
        // as it stands when the first stage begins is the one used.
        const bool inCell = newStatus == 2 || newStatus == 6;
        // Only stages 2 and 6 run in a measuring cell, so only they carry the cell, its chamber
        // and its set-point into the record. Every other stage passes 0 for all three.
        const int cell = inCell ? ncell : 0;
        record.changeStage(newStatus, host->now(), cell, inCell ? host->chamberOf(cell) : 0,
                           inCell ? host->chamberSetpoint(cell) : 0);
        // The method is fixed at the first heating stage. If the host cannot find it, only its
        // name is kept and known stays false, which check() later reports as unchecked.
        if (!record.method.known && (newStatus == 2 || newStatus == 6)) {
            if (const auto m = host->methodAsUsed(strMetod))
                record.method = *m;
            else
                record.method.name = strMetod;
        }
    }

    switch (newStatus) {
    case 0:
        t105 = -1;
        longBeep = 0;
        for (TBuksa &b : buksa)
            b.enabledEdits.fill(false);
        break;
    case 1:
        t105 = -1;
        // Preparing for pre-drying: bottles 1 and 2 open the number, empty weight, weight before
        // and sample-before rows, and close the after rows.
        for (int k : {1, 2}) {
            buksa[k].setRows({1, 2, 3, 5}, true);
            buksa[k].setRows({4, 6}, false);
        }
        if (host)
            host->writetimecell(containerCell, preDryTime);
        break;
    case 2:
        // Pre-drying needs temperature index 1 only in variant 4. The final drying in stage 6
        // always needs index 0.
        t105 = variant == 4 ? 1 : 0;
        longBeep = 60;
        buksa[1].enabledEdits.fill(false);
        buksa[2].enabledEdits.fill(false);
        break;
    case 3:
        t105 = -1;
        break;
    case 4:
        t105 = -1;
        longBeep = 5;
        buksa[1].enabledEdits.fill(false);
        buksa[2].enabledEdits.fill(false);
        // Variant 4 pre-dries a single bottle, so only bottle 1's number is shown. Otherwise both
        // numbers are joined.
        strNBuks = variant == 4 ? buksa[1].strNB : buksa[1].strNB + QStringLiteral(" и ") + buksa[2].strNB;
        break;
    case 5:
        t105 = -1;
        // With pre-drying, bottles 1 and 2 reopen row 4 for their weight after pre-drying. The
        // drying bottles (3 and 4 in those variants) then open their before rows. Without
        // pre-drying dry is 1, so the loop opens bottles 1 and 2.
        if (variant >= 3) {
            buksa[1].setRows({4}, true);
            buksa[2].setRows({4}, true);
        }
        for (int k : {dry, dry + 1}) {
            buksa[k].setRows({1, 2, 3, 5}, true);
            buksa[k].setRows({4, 6}, false);
        }
        if (host)
            host->writetimecell(containerCell, DryTime);
        break;
    case 6:
        t105 = 0;
        longBeep = 5;
        for (TBuksa &b : buksa)
            b.enabledEdits.fill(false);
        break;
    case 7:
        t105 = -1;
        // Final cooling opens only the after rows of the two drying bottles.
        for (int k : {dry, dry + 1}) {
            buksa[k].setRows({4, 6}, true);
            buksa[k].setRows({1, 2, 3, 5}, false);
        }
        strNBuks = buksa[dry].strNB + QStringLiteral(" и ") + buksa[dry + 1].strNB;
        break;
    default:
        break;
    }

    // Repainting comes last so the cell draws the new text, colour and countdown.
    if (containerCell)
        containerCell->repaintCell();
}

bool TAnalysis::checkData()
{
    // fail stores the message and returns false, so each check ends in a single return.
    const auto fail = [this](const char *message) {
        strError = QString::fromUtf8(message);
        return false;
    };
    const auto noNumber = [this](int k) { return buksa[k].strNB.isEmpty(); };
    // A zero empty weight or before weight counts as missing. The weight after is checked only
    // where a stage needs it.
    const auto noWeights = [this](int k) { return buksa[k].ves == 0 || buksa[k].vesFullDo == 0; };
    // Every chamber, whatever its temperature, gets the full check: a sample
    // never starts a heating stage unweighed.
    switch (Status) {
    case 0:
        if (strNp.isEmpty())
            return fail("Не указан номер пробы");
        return true;
    case 1:
        // Variant 4 pre-dries one bottle, so only bottle 1 is checked. Every other variant needs
        // bottles 1 and 2.
        if (metodika() == 4) {
            if (noNumber(1))
                return fail(stage::kNoBottleNumber);
            if (noWeights(1))
                return fail(stage::kNoWeights);
            return true;
        }
        if (noNumber(1) || noNumber(2))
            return fail(stage::kNoBottleNumber);
        if (noWeights(1) || noWeights(2))
            return fail(stage::kNoWeights);
        return true;
    case 5: {
        const int d = firstDryingBottle();
        if (noNumber(d) || noNumber(d + 1))
            return fail(stage::kNoBottleNumber);
        if (noWeights(d) || noWeights(d + 1))
            return fail(stage::kNoWeights);
        // Before the final drying of variants 3 and 4, the pre-dried bottles must also have their
        // weight after pre-drying.
        const int variant = metodika();
        if (variant == 4 && buksa[1].vesFullPosle == 0)
            return fail(stage::kNoWeights);
        if (variant == 3 && (buksa[1].vesFullPosle == 0 || buksa[2].vesFullPosle == 0))
            return fail(stage::kNoWeights);
        return true;
    }
    case 7: {
        const int d = firstDryingBottle();
        for (int k : {d, d + 1}) {
            const TBuksa &b = buksa[k];
            // Leaving the final cooling needs all three weights of both drying bottles.
            if (b.ves == 0 || b.vesFullDo == 0 || b.vesFullPosle == 0)
                return fail(stage::kNoWeights);
        }
        return true;
    }
    // Stages 2, 3, 4 and 6, and any other value, have nothing to check.
    default:
        return true;
    }
}

double TAnalysis::Wlaznost()
{
    // The arrays have 5 slots so bottles are indexed 1..4 as in buksa; index 0 stays 0.
    double D[5] = {}, P[5] = {};
    for (int k = 1; k <= 4; ++k) {
        D[k] = buksa[k].CalcVesDo();
        P[k] = buksa[k].CalcVesPosle();
    }
    const int variant = metodika();
    // A weight not entered (0) makes no moisture at all rather than a fake
    // 100 %, and so does a sample mass of 0 before drying (a division by
    // zero). A mass of 0 after drying with every weight entered is a sample
    // that dried completely: a real 100 %.
    bool missing = false;
    const auto use = [&](std::initializer_list<int> ks) {
        for (int k : ks) {
            const TBuksa &b = buksa[k];
            missing = missing || b.ves == 0 || b.vesFullDo == 0 || b.vesFullPosle == 0 || D[k] == 0;
        }
    };
    if (variant <= 2) {
        use({1, 2});
        // Variants 1 and 2 dry each portion once. Example: D 5.0000 g and P 4.5000 g give (5 -
        // 4.5)*100/5 = 10 %.
        W1 = (D[1] - P[1]) * 100 / D[1];
        W2 = (D[2] - P[2]) * 100 / D[2];
    } else if (variant == 3) {
        use({1, 2, 3, 4});
        // Variant 3 pre-dries each portion in bottle 1 or 2, then dries it in bottle 3 or 4, so
        // the two dry fractions multiply. Example: P1/D1 = 0.9 and P3/D3 = 0.95 give (1 -
        // 0.855)*100 = 14.5 %.
        W1 = (1 - P[3] * P[1] / (D[3] * D[1])) * 100;
        W2 = (1 - P[4] * P[2] / (D[4] * D[2])) * 100;
    } else {
        // Variant 4 has one pre-dried bottle (1), whose fraction enters both W1 and W2. Bottle 2
        // is not used.
        use({1, 3, 4});
        W1 = (1 - P[3] * P[1] / (D[3] * D[1])) * 100;
        W2 = (1 - P[4] * P[1] / (D[4] * D[1])) * 100;
    }
    // A missing weight or a non-finite result zeroes both portions, so the returned mean and dW
    // are 0 too.
    if (missing || !std::isfinite(W1) || !std::isfinite(W2)) {
        W1 = 0;
        W2 = 0;
    }
    // Difference and mean are taken in long double and rounded to 2 decimals. Example: W1 10.004
    // and W2 9.996 give dW 0.008, rounded to 0.01, and a mean of 10.00.
    dW = model::roundTo(std::fabs(static_cast<long double>(W1) - W2), 2);
    return model::roundTo((static_cast<long double>(W1) + W2) / 2, 2);
}
