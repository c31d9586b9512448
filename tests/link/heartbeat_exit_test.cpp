// A process leaving the link: after it has cleared its channel (or taken its heartbeat out), no
// heartbeat of it may land there, not even from a tick that was already on its way.
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>
#include <thread>
#include "Heartbeat.h"
#include "ProcessLink.h"
#include "link_test_support.h"

using namespace linktest;

namespace {

// Runs `beforeWrite` inside a tick, after the tick has read the role and the channel and decided to
// write its heartbeat: the moment a process may clear its channel on the way out.
class HeldTickLink : public ProcessLink {
public:
    explicit HeldTickLink(const std::string& tag) : ProcessLink(ChannelNamesFor(tag), false) {}
    std::function<void()> beforeWrite;

protected:
    void BeforeHeartbeatWrite() override {
        if (beforeWrite) beforeWrite();
    }
};

using Leave = bool (ProcessLink::*)();

struct LeaveCase {
    const char* name;
    Leave leave;
};

const LeaveCase kLeaves[] = {
    {"clear", &ProcessLink::ClearOwnChannel},
    {"withdraw", &ProcessLink::WithdrawOwnHeartbeat},
};

}  // namespace

TEST(LeavingTheLink, TickOnItsWayDoesNotWriteAfterTheChannelWasLeft) {
    for (const LeaveCase& c : kLeaves) {
        SCOPED_TRACE(c.name);
        HeldTickLink link(UniqueTag());
        link.SetRole(LinkRole::Updater);
        link.OnHeartbeat();  // our heartbeat is there, as in a running updater
        ASSERT_EQ(HeartbeatState::Own,
                  ClassifyHeartbeat(link.Read(LinkRole::Updater), GetCurrentProcessId(), HeartbeatTime()).state);

        bool left = false;
        // The way out runs on another thread, as the window's exit does while the timer ticks.
        link.beforeWrite = [&] { std::thread([&] { left = (link.*c.leave)(); }).join(); };
        link.OnHeartbeat();
        EXPECT_TRUE(left);
        EXPECT_EQ("", link.Read(LinkRole::Updater));
        EXPECT_EQ(LinkRole::None, link.GetRole());

        link.beforeWrite = nullptr;
        link.OnHeartbeat();  // and no later tick writes one again
        EXPECT_EQ("", link.Read(LinkRole::Updater));
    }
}

// Clearing empties the channel whatever it holds (the order to leave it to another process of the
// role); withdrawing takes out only our own heartbeat.
TEST(LeavingTheLink, WhatEachWayOutLeavesInTheChannel) {
    Peer sleeper({"sleep", "60000"});
    ASSERT_TRUE(sleeper.Started());
    const std::string ours = HeartbeatText(GetCurrentProcessId(), HeartbeatTime());
    const std::string theirs = HeartbeatText(sleeper.Pid(), HeartbeatTime());
    struct Case {
        const char* name;
        std::string before;
        std::string afterClear, afterWithdraw;
    };
    const Case cases[] = {
        {"our heartbeat", ours, "", ""},
        {"another process's heartbeat", theirs, "", theirs},
        {"not a heartbeat", "hello", "", "hello"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        for (const LeaveCase& leave : kLeaves) {
            SCOPED_TRACE(std::string(c.name) + ", " + leave.name);
            ProcessLink link(ProcessLink::ChannelNamesFor(UniqueTag()), false);
            link.SetRole(LinkRole::Game);
            ASSERT_TRUE(link.Write(LinkRole::Game, c.before));
            ASSERT_TRUE(link.Write(LinkRole::Updater, "other roles stay"));
            const bool clearing = leave.leave == &ProcessLink::ClearOwnChannel;
            EXPECT_EQ(clearing || c.before == ours, (link.*leave.leave)());
            const std::string expected = clearing ? c.afterClear : c.afterWithdraw;
            EXPECT_EQ(expected, link.Read(LinkRole::Game));
            EXPECT_EQ("other roles stay", link.Read(LinkRole::Updater));
            EXPECT_EQ(LinkRole::None, link.GetRole());
            EXPECT_FALSE((link.*leave.leave)());  // the role is gone: a second call has nothing to do
        }
    }
}
