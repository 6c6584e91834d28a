#pragma once
// What an analysis and the cell widgets ask of the main screen. The main
// window installs itself with setAnalysisHost(); without a host (unit tests,
// start-up) the side effects are skipped. UI thread only.
#include <QDateTime>
#include <QString>
#include <optional>

#include "model/testrecord.h"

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

    // For the record of a test: the moment now, the chamber (1 upper, 2
    // lower; 0 none) of measuring cell n and its set-point (0 when not
    // known), and the method of that name as the templates hold it now.
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    virtual int chamberOf(int nocell) const
    {
        (void)nocell;
        return 0;
    }
    virtual int chamberSetpoint(int nocell) const
    {
        (void)nocell;
        return 0;
    }
    virtual std::optional<testrecord::Method> methodAsUsed(const QString &name) const
    {
        (void)name;
        return std::nullopt;
    }
};

namespace model {
void setAnalysisHost(AnalysisHost *host);
AnalysisHost *analysisHost();
} // namespace model
