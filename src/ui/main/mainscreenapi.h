#pragma once
#include <optional>
// What the workflow screens (loading, processing, chooser, template wizard)
// need from the main screen. The main window implements it; tests may give a
// small fake. Cells are numbered 1..12; columns 0..3 hold cells 3d+1..3d+3.
#include <QList>
#include <QString>

class QWidget;
class TContainerCell;
class TTermoCell;
class TCoolCell;

class MainScreenApi {
public:
    virtual ~MainScreenApi() = default;

    // The main window (parent of cooling slots, anchor for dialogs).
    virtual QWidget *mainWindow() = 0;

    // Measuring cell n (1..12).
    virtual TTermoCell *cell(int n) = 0;

    // Cooling slots in creation order. The workflow creates a slot with
    // createCoolCell(), appends/removes it here and calls LayoutCoolCells().
    virtual QList<TCoolCell *> &lstCool() = 0;
    virtual TCoolCell *createCoolCell() = 0;

    // Narrows the cell grid while cooling slots exist, widens it again after.
    virtual void SetCellSizes() = 0;
    // Places the cooling slots along the left edge in list order.
    virtual void LayoutCoolCells() = 0;

    // The method list: index and text of the current entry (-1 / empty when none).
    virtual int methodIndex() const = 0;
    virtual QString methodText() const = 0;
    // Reloads the method list after the template wizard changed templates,
    // keeping the chosen name when it still exists.
    virtual void reloadTemplatesKeeping(const QString &name) = 0;

    // The chosen template pre-dries two bottles.
    virtual bool twoPreDryBottles() const = 0;
    // -1 while the main screen itself advances the cells of column d, else 0.
    virtual int unitDriven(int column) const = 0;

    // Presets the unit timer of the cell's column to the given minutes.
    virtual void writetimecell(TContainerCell *cell, int minutes) = 0;
    // Text of the chamber temperature list of measuring cell n ("105").
    virtual QString chamberTemperatureText(int n) const = 0;
    // What the controller of measuring cell n's chamber reads now, °C; none
    // while the controllers are not used, are silent or have not answered.
    virtual std::optional<double> chamberReading(int n) const
    {
        (void)n;
        return std::nullopt;
    }

    // Repaints the whole main window.
    virtual void repaintMain() = 0;
};
