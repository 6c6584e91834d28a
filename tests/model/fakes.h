#pragma once
// A cell without a widget and a host that records what the model asked for.
#include "model/analysishost.h"
#include "model/cellbase.h"

#include <QList>
#include <utility>

struct FakeCell : TContainerCellBase {
    int repaints = 0;
    int chamberIndex = 0;
    bool cool = false;
    void repaintCell() override { ++repaints; }
    int chamberTemperatureIndex() const override { return cool ? -1 : chamberIndex; }
    bool isCoolSlot() const override { return cool; }
};

struct FakeHost : AnalysisHost {
    QList<std::pair<TContainerCellBase *, int>> presets;
    int rings = 0;
    int stepButtons = 0;
    void writetimecell(TContainerCellBase *cell, int minutes) override { presets.append({cell, minutes}); }
    void Ring() override { ++rings; }
    void showProcessingStepButton() override { ++stepButtons; }
    QString gettimefromcell(int) const override { return QStringLiteral("01:02:03"); }
};

// Installs a host for the length of a scope.
struct HostScope {
    explicit HostScope(AnalysisHost *h) { model::setAnalysisHost(h); }
    ~HostScope() { model::setAnalysisHost(nullptr); }
};
