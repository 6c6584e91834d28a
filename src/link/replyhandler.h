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
//
// Two things are tracked after a set-point write. The wait flag holds back the
// controller polls until an answer comes (any answer of the controller ends
// it, also a late poll reply). Apart from it, each controller's set-point
// stays unconfirmed until its own echo arrives or its time-out passes, so a
// wrong or missing echo is reported exactly once per set-point written,
// whatever arrived in between.
struct ControllerDialogue {
    static constexpr int kEchoTimeoutMs = 500;

    std::uint64_t lastAnswer[3] = {0, 0, 0}; // [1..2] stamp of the last valid answer
    bool waitSetpoint = false;                 // an echo of a set-point write is awaited
    std::uint16_t awaitedRegister = 0x4700;    // 0x4700 after a poll, 0x4701 after a write
    std::uint64_t setpointStamp = 0;
    int lastController = 1;
    bool echoPending[3] = {false, false, false}; // [1..2] set-point written, outcome not yet reported
    std::uint64_t echoStamp[3] = {0, 0, 0};      // [1..2] when it was written

    // A set-point was sent to controller a at now.
    void setpointWritten(int a, std::uint64_t now)
    {
        setpointStamp = now;
        waitSetpoint = true;
        awaitedRegister = 0x4701;
        echoPending[a] = true;
        echoStamp[a] = now;
    }
    // Something is overdue at now: the wait or an unconfirmed set-point.
    bool overdue(std::uint64_t now) const;
};

// bytes: address, function, data (the LRC already checked and removed).
// now: ReadTimeStamp() of the reception. sync runs a UI handler and waits.
void HandleReply(const std::vector<std::uint8_t> &bytes, ControllerDialogue &dialogue, std::uint64_t now,
                 const std::function<void(SyncHandler)> &sync);

// Ends what is overdue at now: a set-point still unconfirmed after
// kEchoTimeoutMs is reported (errpotoktemp) and forgotten; an overdue wait ends.
void ExpireSetpointWait(ControllerDialogue &dialogue, std::uint64_t now, const std::function<void(SyncHandler)> &sync);

} // namespace comlink
