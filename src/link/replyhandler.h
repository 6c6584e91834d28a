#pragma once
// Turns a checked reply line of the unit or of a controller into the shared
// link state (comlink), and names the UI handler to run for it.
#include <cstdint>
#include <functional>
#include <vector>

namespace comlink {

// Handlers that run on the user-interface thread, the worker waiting for each.
enum class SyncHandler { syncreadtime, syncreadsoundlevel, syncreadshim, syncreadssid, syncreadNvoren, errpotoktemp };

// The worker's own view of the controller dialogue; reset at each thread start.
struct ControllerDialogue {
    std::uint64_t lastAnswer[3] = {0, 0, 0}; // [1..2] stamp of the last valid answer
    bool waitSetpoint = false;                 // an echo of a set-point write is awaited
    std::uint16_t awaitedRegister = 0x4700;    // 0x4700 after a poll, 0x4701 after a write
    std::uint64_t setpointStamp = 0;
    int lastController = 1;
};

// bytes: address, function, data (the LRC already checked and removed).
// now: ReadTimeStamp() of the reception. sync runs a UI handler and waits.
void HandleReply(const std::vector<std::uint8_t> &bytes, ControllerDialogue &dialogue, std::uint64_t now,
                 const std::function<void(SyncHandler)> &sync);

} // namespace comlink
