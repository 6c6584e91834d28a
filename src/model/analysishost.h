#pragma once
// What an analysis and the cell widgets ask of the main screen. The main
// window installs itself with setAnalysisHost(); without a host (unit tests,
// start-up) the side effects are skipped. UI thread only.
#include <QString>

class TContainerCellBase;

class AnalysisHost {
public:
    virtual ~AnalysisHost() = default;
    // Presets the unit timer of the cell's column to the given minutes.
    virtual void writetimecell(TContainerCellBase *cell, int minutes) = 0;
    // One beep sequence.
    virtual void Ring() = 0;
    // Shows the processing screen's step button when that screen is visible.
    virtual void showProcessingStepButton() = 0;
    // The unit timer of the column of measuring cell n as "hh:mm:ss",
    // "00:00:00" when finished silently, empty when idle.
    virtual QString gettimefromcell(int nocell) const = 0;
};

namespace model {
void setAnalysisHost(AnalysisHost *host);
AnalysisHost *analysisHost();
} // namespace model
