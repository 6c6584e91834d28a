/*
 * Stands in for the main screen in workflow tests: a hidden window owns two temperature combos,
 * the twelve TTermoCell objects and any cool cells made, while the public fields let a test set
 * the method, bottle mode and driven units and read back what was asked.
 */
#pragma once
// A small main screen for the workflow tests: twelve real measuring cells,
// the cooling slot list and a method list, recording what the screens ask.
#include "ui/cells/coolcell.h"
#include "ui/cells/termocell.h"
#include "ui/cells/thermosection.h"

#include <QComboBox>
#include <QLabel>
#include "ui/main/mainscreenapi.h"

#include <QWidget>
#include <array>
#include <memory>

class FakeMainScreen : public MainScreenApi {
public:
    FakeMainScreen()
    {
        // Both chambers at their first temperature, so the data checks apply.
        for (int c = 0; c < 2; ++c) {
            temps_[c] = new QComboBox(&window_);
            temps_[c]->addItems({QStringLiteral("105"), QStringLiteral("130")});
            temps_[c]->setCurrentIndex(0);
            // Chambers are numbered 1 and 2; each section reads its own combo, which shows 105.
            sections_[c] = std::make_unique<TThermosection>(c + 1, temps_[c], new QLabel(&window_));
        }
        // Cells 1 to 6 belong to the first chamber's section and 7 to 12 to the second.
        for (int n = 1; n <= 12; ++n)
            cells_[n - 1] = new TTermoCell(n, sections_[n <= 6 ? 0 : 1].get(), &window_);
    }

    QWidget *mainWindow() override { return &window_; }
    TTermoCell *cell(int n) override { return (n >= 1 && n <= 12) ? cells_[n - 1] : nullptr; }
    QList<TCoolCell *> &lstCool() override { return cool_; }
    // New cool cells get window_ as parent but are not added to cool_.
    TCoolCell *createCoolCell() override { return new TCoolCell(&window_); }
    void SetCellSizes() override { ++setCellSizesCalls; }
    void LayoutCoolCells() override { ++layoutCalls; }
    // An empty method text gives -1 whatever methodIdx holds.
    int methodIndex() const override { return method.isEmpty() ? -1 : methodIdx; }
    QString methodText() const override { return method; }
    void reloadTemplatesKeeping(const QString &name) override { reloadedKeeping << name; }
    bool twoPreDryBottles() const override { return twoBottles; }
    // driven has four entries, so column must be 0 to 3; it is not checked.
    int unitDriven(int column) const override { return driven[static_cast<std::size_t>(column)]; }
    void writetimecell(TContainerCell *, int minutes) override { timesWritten << minutes; }
    QString chamberTemperatureText(int) const override { return QStringLiteral("105"); }
    void repaintMain() override {}

    QString method;
    int methodIdx = 0;
    bool twoBottles = true;
    std::array<int, 4> driven{};
    QStringList reloadedKeeping;
    QList<int> timesWritten;
    int setCellSizesCalls = 0;
    int layoutCalls = 0;

private:
    QWidget window_;
    std::array<QComboBox *, 2> temps_{};
    std::array<std::unique_ptr<TThermosection>, 2> sections_;
    std::array<TTermoCell *, 12> cells_{};
    QList<TCoolCell *> cool_;
};
