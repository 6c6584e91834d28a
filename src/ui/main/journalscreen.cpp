/*
 * Links the journal of analyses in progress to the main screen. entriesOf collects the existing
 * measuring cells 1..12, then every non-null cooling slot. restore places each journal row's
 * analysis into its free cell or a new cooling slot. It reports the count rebuilt, the rows
 * skipped and the columns in a heating stage.
 */
#include "ui/main/journalscreen.h"

#include "ui/cells/coolcell.h"
#include "ui/cells/termocell.h"
#include "ui/main/mainscreenapi.h"

namespace journal {

QList<TContainerCellBase *> entriesOf(MainScreenApi &main)
{
    QList<TContainerCellBase *> all;
    for (int n = 1; n <= 12; ++n)
        if (TTermoCell *c = main.cell(n))
            all.append(c);
    for (TCoolCell *s : main.lstCool())
        if (s)
            all.append(s);
    return all;
}

RestoreResult restore(MainScreenApi &main, Recorder &recorder, const QDateTime &now)
{
    RestoreResult result;
    std::vector<Readback> rows = readBack(now, &result.skipped);
    for (Readback &row : rows) {
        TAnalysis *a = row.analysis.get();
        TTermoCell *cell = nullptr;
        if (!row.slot) {
            cell = a->ncell >= 1 ? main.cell(a->ncell) : nullptr;
            // A cell number below 1, a cell the screen lacks, or a cell already holding an
            // analysis skips the row; it stays in the journal.
            if (!cell || cell->analysis) {
                result.skipped.append({row.id, describe(*a) + QStringLiteral(": ячейка %1 занята").arg(a->ncell),
                                       row.data});
                continue;
            }
        }
        recorder.adopt(row.id, row.state);

        TContainerCell *container = nullptr;
        if (row.slot) {
            TCoolCell *s = main.createCoolCell();
            s->analysis = a;
            s->elapsedTime = row.slotElapsed;
            main.lstCool().append(s);
            // Only the first slot narrows the grid; later slots just need placing.
            if (main.lstCool().size() == 1)
                main.SetCellSizes();
            main.LayoutCoolCells();
            s->show();
            container = s;
        } else {
            cell->analysis = a;
            container = cell;
            if (a->Status == 2 || a->Status == 6)
                result.heatingColumns.append((a->ncell - 1) / 3);
        }
        a->containerCell = container;
        // The row gives up ownership, so the analysis outlives the rows vector.
        row.analysis.release();
        container->repaintCell();
        ++result.restored;
    }
    main.repaintMain();
    return result;
}

} // namespace journal
