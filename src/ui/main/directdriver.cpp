/*
 * Steps an analysis through its stages without the processing screen, one stage per step, up to
 * the given count or until a step is refused. Entering stage 4 or 7 moves the analysis out of its
 * cell into a new cooling slot, and later steps continue on that slot.
 */
#include "ui/main/directdriver.h"

#include "model/analysis.h"
#include "ui/cells/coolcell.h"
#include "ui/main/mainscreenapi.h"

void DirectDriver::drive(TContainerCell *cell, int steps)
{
    for (int i = 0; i < steps && cell; ++i)
        if (!step(cell))
            return;
}

bool DirectDriver::step(TContainerCell *&cell)
{
    TAnalysis *a = cell->analysis;
    // Stage 0 belongs to loading, 4 -> 5 needs a chosen cell, 7 ends in the archive.
    if (!a || a->Status == 0 || a->Status == 4 || a->Status >= 7 || !a->checkData())
        return false;
    const int next = a->Status + 1;
    a->changeStatus(next);
    if (next == 4 || next == 7) {
        TCoolCell *slot = main_.createCoolCell();
        slot->analysis = a;
        a->containerCell = slot;
        cell->analysis = nullptr;
        cell->update();
        main_.lstCool().append(slot);
        // The first slot sets the cell sizes, and every new slot relays them all.
        if (main_.lstCool().size() == 1)
            main_.SetCellSizes();
        main_.LayoutCoolCells();
        main_.repaintMain();
        // cell is passed by reference so drive's next step works on the slot.
        cell = slot;
    }
    return true;
}
