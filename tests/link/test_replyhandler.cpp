// What each verified reply line does to the shared link state.
#include "link/linkstate.h"
#include "link/rdtsc.h"
#include "link/replyhandler.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <vector>

using namespace comlink;

namespace {

// Each test feeds reply lines to HandleReply with its own ControllerDialogue and records, in
// order, every SyncHandler the reply asks to run.
struct Replies : ::testing::Test {
    ControllerDialogue dialogue;
    std::vector<SyncHandler> ran;
    void SetUp() override
    {
        // Resetting before the clock goes in gives each test the shared defaults that the
        // short-line test checks: timeset 2460, timerleft -1, soundlevel 128, temperature -555.
        resetShared();
        rdtsc::TestClock::install(); // stamps in ns
    }
    void TearDown() override
    {
        rdtsc::TestClock::uninstall();
        resetShared();
    }
    // The line is passed by value; now defaults to 777 for tests that do not look at stamps.
    void reply(std::vector<std::uint8_t> b, std::uint64_t now = 777)
    {
        HandleReply(b, dialogue, now, [this](SyncHandler h) { ran.push_back(h); });
    }
};

} // namespace

TEST_F(Replies, LateDurationReadDoesNotUndoAPresetTheProgramMade)
{
    // A reply's index n answers request slot n + 1, so index 1 answers zaprostimeread[2].
    zaprostimeread[2].arm(100, 100, 1);
    timesetHeld[1].store(1);
    timeset[1].store(40 * 60); // a cell's preset, made while the start-up read was still out
    // Function 0x06 with index 1 carries the duration 0x099C = 2460, but timesetHeld[1] keeps the
    // preset of 2400.
    reply({0x04, 0x06, 0x01, 0x09, 0x9C});
    EXPECT_EQ(timeset[1].load(), 40 * 60);
    EXPECT_EQ(zaprostimeread[2].count.load(), 0); // the read is answered all the same
    // Index 0 is not held, so 0x012C = 300 lands in timeset[0].
    reply({0x04, 0x06, 0x00, 0x01, 0x2C});       // another column takes the unit's value
    EXPECT_EQ(timeset[0].load(), 300);
}

TEST_F(Replies, UnitRepliesSetValuesAnswerRequestsAndRunTheirHandler)
{
    zaprostimeread[3].arm(7, 100, 1);
    zaprostimewrite[2].arm(7, 100, 1);
    zaprossound.arm(10, 100, 1);
    zaprosvariant.arm(10, 100, 1);
    zaprosshim[2].arm(10, 100, 1);
    zaprosssid.arm(10, 100, 1);

    // A timer value is signed: 0xFFFA reads as -6.
    reply({0x04, 0x01, 0x02, 0xFF, 0xFA});
    EXPECT_EQ(timerleft[2].load(), -6);
    reply({0x04, 0x01, 0x00, 0x01, 0x2C});
    EXPECT_EQ(timerleft[0].load(), 300);
    reply({0x04, 0x06, 0x02, 0x09, 0x9C});
    EXPECT_EQ(timeset[2].load(), 2460);
    EXPECT_EQ(zaprostimeread[3].count.load(), 0);
    // Function 0x02 answers the duration write for index 1 (slot 2) and changes no value.
    reply({0x04, 0x02, 0x01});
    EXPECT_EQ(zaprostimewrite[2].count.load(), 0);
    reply({0x04, 0x07, 0xC8});
    EXPECT_EQ(soundlevel.load(), 200);
    EXPECT_EQ(zaprossound.count.load(), 0);
    reply({0x04, 0x12, 0x02});
    EXPECT_EQ(variant.load(), 2);
    EXPECT_EQ(zaprosvariant.count.load(), 0);
    // The name is the 16 bytes after function 0x08, zero-padded up to a line of 18 bytes.
    std::vector<std::uint8_t> name = {0x04, 0x08, 'L', 'a', 'b', '1'};
    name.resize(18, 0);
    reply(name);
    EXPECT_EQ(ssid(), QByteArray("Lab1").leftJustified(16, '\0'));
    EXPECT_EQ(zaprosssid.count.load(), 0);
    // Only four of these replies ask for a handler, and they run in the order the replies came.
    EXPECT_EQ(ran, (std::vector<SyncHandler>{SyncHandler::syncreadtime, SyncHandler::syncreadsoundlevel,
                                              SyncHandler::syncreadNvoren, SyncHandler::syncreadssid}));
    // No heater reply came, so that request keeps its count of 10.
    EXPECT_EQ(zaprosshim[2].count.load(), 10);
}

// Rows trace the rule: 100 and 250 both give 0, 4250 gives 4000, and 9000 stops at 8000.
TEST_F(Replies, HeaterPowerIsRawLessTwoHundredFiftyWithinZeroToEightThousand)
{
    const struct {
        int index;
        std::uint16_t raw;
        std::uint16_t shim;
    } rows[] = {{0, 100, 0}, {1, 250, 0}, {0, 4250, 4000}, {1, 8250, 8000}, {0, 9000, 8000}};
    for (const auto &r : rows) {
        zaprosshim[r.index + 1].arm(10, 100, 1);
        // Function 0x10 carries a heater index, then the raw value in high-byte-first order.
        reply({0x04, 0x10, static_cast<std::uint8_t>(r.index), static_cast<std::uint8_t>(r.raw >> 8),
               static_cast<std::uint8_t>(r.raw & 0xFF)});
        EXPECT_EQ(shim[r.index].load(), r.shim) << r.raw;
        EXPECT_EQ(zaprosshim[r.index + 1].count.load(), 0);
    }
}

TEST_F(Replies, ShortLinesBadIndexesAndOtherAddressesChangeNothing)
{
    const std::vector<std::vector<std::uint8_t>> rows = {
        {0x04, 0x01, 0x00, 0x01},          // value missing
        {0x04, 0x01, 0x04, 0x00, 0x10},    // timer index 4
        {0x04, 0x06, 0x07, 0x00, 0x10},    // timer index 7
        {0x04, 0x10, 0x02, 0x10, 0x00},    // heater index 2
        {0x04, 0x08, 'a', 'b'},            // name too short
        {0x04, 0x07},                      // volume missing
        {0x04, 0x55, 0x01},                // unknown function
        {0x05, 0x01, 0x00, 0x00, 0x10},    // other address
        {0x04},                            // no function
        {0x01, 0x03, 0x04, 0x01},          // controller reply too short
    };
    for (const auto &r : rows)
        reply(r);
    // Nothing in the rows reached any of the four timer columns, so they keep the reset values.
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(timerleft[d].load(), -1);
        EXPECT_EQ(timeset[d].load(), 2460);
    }
    EXPECT_EQ(shim[0].load(), 0);
    EXPECT_EQ(soundlevel.load(), 128);
    EXPECT_TRUE(ssid().isEmpty());
    EXPECT_EQ(temperature[1].load(), -555.0);
    EXPECT_TRUE(ran.empty());
}

TEST_F(Replies, PollReplySetsTemperatureAndPresence)
{
    online[1].store(0);
    dialogue.awaitedRegister = 0x4700;
    // Bytes 3 and 4 hold the temperature in tenths: 0x01F4 = 500 gives 50.0. The reply is stamped
    // with its now, 4242.
    reply({0x01, 0x03, 0x04, 0x01, 0xF4, 0x05, 0x14}, 4242);
    EXPECT_DOUBLE_EQ(temperature[1].load(), 50.0);
    EXPECT_EQ(online[1].load(), 1);
    EXPECT_EQ(dialogue.lastAnswer[1], 4242u);
    reply({0x02, 0x03, 0x04, 0xFF, 0xFF, 0x00, 0x00});
    // Controller 2 answers from address 0x02, and 0xFFFF reads as 65535 tenths, not as -1.
    EXPECT_DOUBLE_EQ(temperature[2].load(), 6553.5); // the value is unsigned
}

TEST_F(Replies, LatePollReplyWhileAnEchoIsAwaitedOnlyEndsTheWait)
{
    // After a set-point write, the next line from controller 1 counts as the echo, so a poll reply
    // arriving then only ends the wait.
    dialogue.setpointWritten(1, 777);
    reply({0x01, 0x03, 0x04, 0x01, 0xF4, 0x05, 0x14});
    EXPECT_FALSE(dialogue.waitSetpoint);
    // The poll reply is not taken as a reading: the temperature stays at its reset value.
    EXPECT_EQ(temperature[1].load(), -555.0);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(dialogue.echoPending[1]); // the set-point itself is still unconfirmed
}

// Each row: a set-point of 130 written to controller 1, then these replies;
// the wrong or missing echo is reported once, whatever came in between.
TEST_F(Replies, SetpointEchoIsCheckedOncePerSetpointWritten)
{
    using Line = std::vector<std::uint8_t>;
    // Register 0x4701 holds the set-point in tenths: 0x0514 = 1300 is 130.0, and otherValue's
    // 0x051E is 131.0.
    const Line good = {0x01, 0x06, 0x47, 0x01, 0x05, 0x14};
    const Line otherValue = {0x01, 0x06, 0x47, 0x01, 0x05, 0x1E};
    const Line otherRegister = {0x01, 0x06, 0x47, 0x00, 0x05, 0x14};
    const Line latePoll = {0x01, 0x03, 0x04, 0x01, 0xF4, 0x05, 0x14};
    const Line otherControllersEcho = {0x02, 0x06, 0x47, 0x01, 0x00, 0x00};
    const Line timeOut = {}; // 600 ms pass and the time-out is checked
    const struct {
        const char *name;
        std::vector<Line> replies;
        int errors;
    } rows[] = {
        {"same register and value", {good}, 0},
        {"other value", {otherValue}, 1},
        {"other register", {otherRegister}, 1},
        {"late poll reply, then a wrong echo", {latePoll, otherValue}, 1},
        {"late poll reply, then the right echo", {latePoll, good}, 0},
        {"late poll reply, then nothing", {latePoll, timeOut}, 1},
        {"no echo", {timeOut, timeOut}, 1},
        {"wrong echo after the time-out reported it", {timeOut, otherValue}, 1},
        {"two wrong echoes", {otherValue, otherValue}, 1},
        {"the other controller's echo is not this one's", {otherControllersEcho, good}, 0},
    };
    for (const auto &r : rows) {
        ran.clear();
        dialogue = ControllerDialogue{};
        setpoint[1].store(130);
        // Stamps are in ns: the clock starts at 1000 s, and each timeOut step adds 600 ms.
        std::uint64_t now = 1000ull * 1000000ull;
        dialogue.setpointWritten(1, now);
        for (const Line &l : r.replies) {
            if (l.empty()) {
                now += 600ull * 1000000ull;
                // ExpireSetpointWait runs only once the dialogue reports it is overdue, as the
                // worker's pass would call it.
                if (dialogue.overdue(now))
                    ExpireSetpointWait(dialogue, now, [this](SyncHandler h) { ran.push_back(h); });
            } else {
                reply(l, now);
            }
        }
        // Every row ends with the wait closed, whether by an echo, a poll reply or the time-out.
        EXPECT_FALSE(dialogue.waitSetpoint) << r.name;
        EXPECT_EQ(static_cast<int>(ran.size()), r.errors) << r.name;
        for (SyncHandler h : ran)
            EXPECT_EQ(h, SyncHandler::errpotoktemp) << r.name;
        // Whatever happened, nothing is reported later on.
        ran.clear();
        // An expiry 5 s later reports nothing, so each set-point yields at most one errpotoktemp.
        ExpireSetpointWait(dialogue, now + 5000ull * 1000000ull, [this](SyncHandler h) { ran.push_back(h); });
        EXPECT_TRUE(ran.empty()) << r.name;
    }
    // An echo with no set-point written is no echo at all.
    ran.clear();
    dialogue = ControllerDialogue{};
    // Controller 2's echo comes with no wait open, so it triggers no handler.
    reply({0x02, 0x06, 0x47, 0x01, 0x00, 0x00});
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(online[2].load(), 1);
}
