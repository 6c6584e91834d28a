#pragma once
// How long the worker rests at the end of a pass: until the first of its
// own events falls due (the next timer poll, the next controller poll
// or, while a set-point echo is awaited, its time-out, and the next send of
// an armed repeat request), at least 1 ms and at most capMs. Flags the user
// interface raises are not events of the worker: the cap bounds how late it
// sees them.
#include "link/replyhandler.h"

#include <cstdint>

namespace comlink {

// now, pollStamp, controllerPollStamp: ReadTimeStamp() stamps. Reads the
// shared repeat requests.
int idleRestMs(std::uint64_t now, std::uint64_t pollStamp, std::uint64_t controllerPollStamp,
               const ControllerDialogue &dialogue, int capMs);

} // namespace comlink
