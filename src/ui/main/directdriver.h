#pragma once
// A processing driver without the processing screen: each step checks the
// data and enters the next stage; a cooling stage moves the analysis into a
// new cooling slot. Steps that need the operator (choosing a cell for drying,
// archiving) are not taken.
#include "ui/main/processingdriver.h"

class MainScreenApi;

class DirectDriver : public ProcessingDriver {
public:
    explicit DirectDriver(MainScreenApi &main) : main_(main) {}
    void drive(TContainerCell *cell, int steps) override;

private:
    // One step; false when it could not be taken.
    bool step(TContainerCell *&cell);
    MainScreenApi &main_;
};
