/*
 * Advances one cell's analysis by one second per call: counts its countdown down, and once that is
 * spent in stage 2, 4 or 6, blinks the cell, rings while rings remain and shows the step button;
 * in stage 7 it counts elapsed time up.
 */
#include "model/tick.h"

#include "model/analysis.h"
#include "model/analysishost.h"
#include "model/cellbase.h"

#include <QtDebug>
#include <algorithm>
#include <exception>

void model::containerTimerCheck(TContainerCellBase *cell)
{
    if (!cell || !cell->analysis)
        return;
    TAnalysis *a = cell->analysis;
    try {
        AnalysisHost *host = analysisHost();
        if (a->remainTime > 0) {
            // Times are in milliseconds; the clamp makes a countdown below one second end at 0
            // rather than going negative.
            a->remainTime = std::max<qint64>(0, a->remainTime - 1000);
            cell->repaintCell();
        } else if (a->Status == 2 || a->Status == 4 || a->Status == 6) {
            cell->sparkling = true;
            // Toggled on each tick, so the cell flips its look once a second.
            cell->sparklingStatus = !cell->sparklingStatus;
            cell->repaintCell();
            if (a->longBeep > 0) {
                if (host)
                    host->Ring();
                // One ring per tick, so longBeep is the number of rings still due.
                --a->longBeep;
            }
            a->letStopProcess = true;
            if (host)
                host->showProcessingStepButton();
        }
        // A separate if rather than else: stage 7 counts up whether or not a countdown remains.
        if (a->Status == 7) {
            cell->elapsedTime += 1000;
            cell->repaintCell();
        }
    } catch (const std::exception &e) {
        // A tick must never stop the clock; the next one tries again.
        qWarning("containerTimerCheck: %s", e.what());
    } catch (...) {
        qWarning("containerTimerCheck: unknown error");
    }
}
