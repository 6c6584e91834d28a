/*
 * A sample's weight is the bottle-with-sample weight minus the empty bottle, rounded to 4 decimals
 * in extended precision. A zero in either weight gives 0.
 */
#include "model/buksa.h"

#include "model/rounding.h"

namespace {
double sampleWeight(float full, float empty)
{
    if (full == 0 || empty == 0)
        return 0;
    return model::roundTo(static_cast<long double>(full) - static_cast<long double>(empty), 4);
}
} // namespace

double TBuksa::CalcVesDo() const { return sampleWeight(vesFullDo, ves); }

double TBuksa::CalcVesPosle() const { return sampleWeight(vesFullPosle, ves); }
