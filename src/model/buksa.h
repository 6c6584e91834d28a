#pragma once
// One weighing bottle of an analysis.
#include "model/testrecord.h"

#include <QString>
#include <array>
#include <initializer_list>

class TBuksa {
public:
    QString strNB;          // bottle number as typed; empty = not given
    float ves = 0;          // empty bottle, g; 0 = not given
    float vesFullDo = 0;    // bottle with sample before (pre-)drying, g
    float vesFullPosle = 0; // bottle with sample after (pre-)drying, g
    // Rows of the weighing table that may be edited for this bottle, [1..6]:
    // 1 number, 2 empty weight, 3 weight before, 4 weight after,
    // 5 sample before, 6 sample after. Index 0 is unused.
    std::array<bool, 7> enabledEdits{};
    // How the weights of rows 2..4 (empty, before, after) got into the
    // table; index 0 and 1 unused.
    std::array<testrecord::Mark, 5> marks{};

    // Sample weight before drying, rounded to 4 decimals; 0 when a weight is missing.
    double CalcVesDo() const;
    // Sample weight after drying, rounded to 4 decimals; 0 when a weight is missing.
    double CalcVesPosle() const;

    // Turns the given rows of enabledEdits on or off.
    void setRows(std::initializer_list<int> rows, bool on)
    {
        for (int r : rows)
            enabledEdits[static_cast<std::size_t>(r)] = on;
    }
};
