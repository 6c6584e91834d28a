#pragma once
// Arming a repeat request from the user interface: the worker sends it every
// delayMs until it is answered or countrepeat sends are used up.
#include "link/linkstate.h"
#include "link/rdtsc.h"

namespace comlink {

inline void setzapros(Trepzapros &request, std::int32_t countrepeat, std::int32_t delayMs)
{
    request.arm(countrepeat, delayMs, ReadTimeStamp());
}

} // namespace comlink
