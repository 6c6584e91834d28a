#pragma once
// A method variant (1..4, what TAnalysis::metodika() returns) as a template
// records it on the analysis: pre-drying (vl17) and the kind of bottles
// (metod). 1 and 2 dry only; 3 and 4 pre-dry; 2 and 4 have metod 1.
#include "model/analysis.h"

inline void setVariant(TAnalysis &a, int variant)
{
    a.vl17 = variant >= 3 ? 1 : 0;
    a.metod = (variant == 2 || variant == 4) ? 1 : 0;
}
