#pragma once
// The worker thread's dialogue with the installation: the start steps and the
// pass that polls the unit's timers every 250 ms and the two controllers in
// turn every 500 ms, sends what the user interface asked for, repeats
// unanswered requests, and hands every received line to HandleReply.
//
// Every wait of the worker (the pauses of the pass and the spacing of the
// frames) is a blocking wait on the port: balance bytes reach the FIFO and
// replies the reply handler as they arrive, in their order, while the pass
// keeps its timing.
//
// The pause after a command is kept as a bound on whatever the worker waits
// for next rather than waited for at once: followed by a transmission it
// runs inside that frame's spacing (one wait, one wake-up), followed by a
// pause of the pass the two run one after the other. Nothing goes out
// earlier than with the pause waited for where it stands.
#include "link/framecodec.h"
#include "link/linkstate.h"
#include "link/replyhandler.h"
#include "link/seriallink.h"

#include <cstdint>
#include <functional>
#include <string>

class TFIFOStream;
namespace platform {
class Wakeup;
}

// What the worker needs from the thread that carries it.
struct LinkWorkerEnv {
    std::function<bool()> terminated;             // the thread is to end
    const platform::Wakeup *wakeup = nullptr;     // raised with terminated: ends the worker's waits
    std::function<void(comlink::SyncHandler)> sync; // run a UI handler and wait for it
    std::function<void()> portOpened;             // run the UI's port hook (may be empty)
    TFIFOStream *fifo = nullptr;                  // balance bytes go here
    std::function<void()> balanceArrived;         // after bytes went into fifo (may be empty)
};

class LinkWorker {
public:
    explicit LinkWorker(LinkWorkerEnv env);

    // Start steps, then passes until env.terminated(); closes the port at the end.
    void potokRun();

    std::uint64_t passes() const { return passes_; }

private:
    void startSteps();
    void pass();
    void Reconnect();
    void syncpotok();
    void ReceiveFrames();
    void SendUnitCommand(const std::string &text);
    void SendControllerCommand(const std::string &text);
    // A pause of the pass: a wait on the port that hands whatever arrives
    // to the frame reader at once and ends, after the pending pause and ms
    // more, or on termination.
    void sleep(int ms);
    // The pause after a command: the next wait of the worker (the next
    // frame's spacing or a sleep) runs at least until ms from now.
    void pauseAfterCommand(int ms);
    // Every transmission of the worker: after the spacing and the pending pause.
    void send(const QByteArray &frame);
    // The pause that ends a pass: at least 1 ms after any pause still
    // pending, and on until the worker's next own event falls due
    // (idleRestMs), at most kRestCapMs: a worker with nothing to send rests
    // instead of making a pass every millisecond.
    void endOfPassPause();
    bool due(Trepzapros &z, std::uint64_t now) const;
    // Requests z[1..members] read as one group of commands prefix + index.
    void readGroup(Trepzapros *z, int members, comlink::Flag &need, const char *prefix);

    LinkWorkerEnv env_;
    SerialLink link_;
    framecodec::UnitFrameReader reader_;
    comlink::ControllerDialogue dialogue_;
    int lastErrorCode_ = 0;
    std::uint64_t pollStamp_ = 0;  // the first timer poll of the last group went out
    std::uint64_t pauseEndNs_ = 0; // pending pause (platform::monotonicNs()); 0: none
    bool pollFlag_ = false;
    std::uint64_t controllerPollStamp_ = 0;
    bool ackSeen_ = false;
    std::uint64_t passes_ = 0;
};
