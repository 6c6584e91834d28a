// How long the worker rests at the end of a pass: up to the first of its own
// events that falls due, on the stamps of an injected clock.
#include "link/linkstate.h"
#include "link/passrest.h"
#include "link/rdtsc.h"

#include <gtest/gtest.h>

#include <functional>

using namespace comlink;

namespace {

struct Rest : ::testing::Test {
    void SetUp() override
    {
        resetShared();
        rdtsc::TestClock::install(100000); // stamps in ns, 100 s after the start
    }
    void TearDown() override
    {
        rdtsc::TestClock::uninstall();
        resetShared();
    }
    static std::uint64_t ago(int ms) { return rdtsc::TestClock::now() - static_cast<std::uint64_t>(ms) * 1000000u; }
};

} // namespace

TEST_F(Rest, UntilTheFirstOfTheWorkersOwnEventsWithinOneAndTheCap)
{
    struct Case {
        const char *name;
        int pollAgo, controllerAgo; // ms since the last timer group and controller poll went out
        std::function<void(ControllerDialogue &)> setUp;
        int expected;
    };
    const std::function<void(ControllerDialogue &)> nothing = [](ControllerDialogue &) {};
    const Case cases[] = {
        {"both polls far off: the cap", 10, 10, nothing, 20},
        {"timer poll due after 251 ms", 245, 10, nothing, 6},
        {"timer poll overdue: 1 ms", 300, 10, nothing, 1},
        {"controller poll due after 501 ms", 10, 490, nothing, 11},
        {"echo awaited: its time-out, not the controller poll",
         10, 499,
         [](ControllerDialogue &d) {
             d.waitSetpoint = true;
             d.setpointStamp = ago(485);
         },
         16},
        {"unreported set-point of controller 2",
         10, 10,
         [](ControllerDialogue &d) {
             d.echoPending[2] = true;
             d.echoStamp[2] = ago(497);
         },
         4},
        {"armed repeat request due after its delay",
         10, 10, [](ControllerDialogue &) { zaprosshim[2].arm(10, 100, ago(95)); }, 6},
        {"spent repeat request is no event",
         10, 10,
         [](ControllerDialogue &) {
             zaprossound.arm(10, 100, ago(95));
             zaprossound.count.store(0);
         },
         20},
        {"request stamped by the UI after the worker's now",
         10, 10,
         [](ControllerDialogue &) { zaprostimewrite[4].arm(7, 100, rdtsc::TestClock::now() + 3000000u); },
         20},
    };
    for (const Case &c : cases) {
        resetShared();
        ControllerDialogue d;
        c.setUp(d);
        EXPECT_EQ(idleRestMs(rdtsc::TestClock::now(), ago(c.pollAgo), ago(c.controllerAgo), d, 20), c.expected)
            << c.name;
    }
}
