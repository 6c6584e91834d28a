/*
 * Works out the rest at the end of a pass. It takes the least number of milliseconds left until
 * any of the worker's own tests first comes out true, then clamps that to at least 1 ms and at
 * most capMs.
 */
#include "link/passrest.h"

#include "link/linkstate.h"
#include "link/rdtsc.h"

#include <algorithm>

namespace comlink {

int idleRestMs(std::uint64_t now, std::uint64_t pollStamp, std::uint64_t controllerPollStamp,
               const ControllerDialogue &dialogue, int capMs)
{
    // The pass tests "more than N ms since the stamp": true from N + 1 ms on.
    std::int64_t ms = capMs;
    const auto until = [&](std::uint64_t stamp, std::int64_t intervalMs) {
        // Because the pass tests for more than N ms, the time left is N + 1 - elapsed. A 250 ms
        // poll stamped 100 ms ago leaves 151 ms. An overdue event gives zero or less, which the
        // final clamp raises to 1.
        ms = std::min(ms, intervalMs + 1 - ElapsedMs(now, stamp));
    };
    until(pollStamp, 250);
    // While a set-point echo is awaited the controller polls are held back, so the echo time-out
    // takes the place of the 500 ms poll.
    if (dialogue.waitSetpoint)
        until(dialogue.setpointStamp, ControllerDialogue::kEchoTimeoutMs);
    else
        until(controllerPollStamp, 500);
    for (int a = 1; a <= 2; ++a)
        if (dialogue.echoPending[a])
            until(dialogue.echoStamp[a], ControllerDialogue::kEchoTimeoutMs);
    const auto request = [&](const Trepzapros &z) {
        // Only armed requests count (count above zero). Each falls due its own delay after its
        // last send.
        if (z.count.load() > 0)
            until(z.time.load(), z.delay.load());
    };
    request(zaprossound);
    request(zaprosssid);
    request(zaprosvariant);
    for (int d = 1; d <= 4; ++d) {
        request(zaprostimeread[d]);
        request(zaprostimewrite[d]);
    }
    for (int d = 1; d <= 2; ++d)
        request(zaprosshim[d]);
    return static_cast<int>(std::max<std::int64_t>(ms, 1));
}

} // namespace comlink
