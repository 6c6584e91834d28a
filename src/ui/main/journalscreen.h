#pragma once
// The journal of analyses in progress as the main screen sees it: which of its
// cells and cooling slots hold analyses to record, and the rebuild at start-up
// of the journal's rows into those cells and slots.
#include "recovery/journal.h"

#include <QList>
#include <QStringList>

class MainScreenApi;

namespace journal {

// The twelve measuring cells and the cooling slots, in that order.
QList<TContainerCellBase *> entriesOf(MainScreenApi &main);

struct RestoreResult {
    int restored = 0;
    QList<Unrestorable> skipped; // rows kept but not rebuilt, each described by name
    QList<int> heatingColumns; // columns (0..3) with a restored cell in a heating stage
};

// Rebuilds the analyses of the journal into the main screen's cells and
// cooling slots; the time since each row was written counts (never negative).
// A row whose cell is taken stays in the journal and is named in skipped.
RestoreResult restore(MainScreenApi &main, Recorder &recorder, const QDateTime &now);

} // namespace journal
