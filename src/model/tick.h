#pragma once
// The once-a-second tick of the analysis in a cell (the main screen's clock).
class TContainerCellBase;

namespace model {
// Counts the analysis' countdown down by a second; once it has run out in a
// heating or cooling stage, blinks the cell, sounds one of the remaining beep
// sequences and lets the operator end the stage; counts the time in stage 7
// up. Nothing happens for a free cell; errors inside are swallowed.
void containerTimerCheck(TContainerCellBase *cell);
} // namespace model
