// The process link manager: channels per role, the heartbeat and the start parameters of each role.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "Heartbeat.h"
#include "ProcessLink.h"
#include "link_test_support.h"

using namespace linktest;

namespace {

// The four roles that own channels; their values match the indexes 1 to 4 of ChannelNames, whose
// index 0 is the empty name.
constexpr LinkRole kRoles[] = {LinkRole::LoginLoader, LinkRole::Login, LinkRole::Updater, LinkRole::Game};

// A heartbeat text of this process stamped at the given time, for the cases the role must treat as
// its own.
std::string Own(int32_t time) { return HeartbeatText(GetCurrentProcessId(), time); }

// True when the text is the process's heartbeat written between `before` and now.
bool IsFreshHeartbeatOf(DWORD pid, const std::string& text, int32_t before) {
    // Every second from before to now is tried because the clock may tick between the write and
    // this check; with before 7300 and now 7301, a text stamped 7300 or 7301 passes.
    const int32_t after = HeartbeatTime();
    for (int32_t t = before; t <= after; ++t)
        if (text == HeartbeatText(pid, t)) return true;
    return false;
}
bool IsFreshOwnHeartbeat(const std::string& text, int32_t before) {
    return IsFreshHeartbeatOf(GetCurrentProcessId(), text, before);
}

}  // namespace

// The text keeps a space after the comma, prints the pid unsigned, so 0xFFFFFFFF shows as
// 4294967295, and allows a negative time.
TEST(ProcessLink, DefaultNamesAndHeartbeatText) {
    const ProcessLink::ChannelNames expected = {"", "Global\\eOLoginLoader", "Global\\eOLogin", "Global\\eOKorvane",
                                                "Global\\eOGame"};
    EXPECT_EQ(expected, ProcessLink::DefaultChannelNames());
    EXPECT_EQ("{\"pid\":4242, \"time\":7300}", HeartbeatText(4242, 7300));
    EXPECT_EQ("{\"pid\":4294967295, \"time\":-5}", HeartbeatText(0xFFFFFFFFu, -5));
    EXPECT_EQ(1123u, WM_LINK_EXIT);
}

// The sleeper supplies the pid of a running process; ended is waited for first, so its pid names a
// process that has already finished.
TEST(ProcessLink, HeartbeatOfTheOwnRole) {
    Peer sleeper({"sleep", "60000"});
    Peer ended({"sleep", "0"});
    ASSERT_TRUE(sleeper.Started());
    ASSERT_EQ(0, ended.Wait());
    const std::string live = std::to_string(sleeper.Pid());
    const int32_t now = HeartbeatTime();
    // Takes the pid as text and the time as 64 bits so cases can put numbers into the heartbeat
    // that HeartbeatText could not produce.
    auto beat = [](const std::string& pid, int64_t time) {
        return "{\"pid\":" + pid + ", \"time\":" + std::to_string(time) + "}";
    };
    struct Case {
        const char* name;
        std::string text;
        bool kept;  // else replaced by our heartbeat
    };
    // Only a running other process with a time at most a few seconds old is kept. This includes a
    // pid that matches the sleeper only in its low 32 bits. Stale, future, ended, own and
    // malformed texts are all overwritten.
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"own, old", Own(now - 100), false},
        {"other, live", beat(live, now), true},
        {"other, 3 s old", beat(live, now - 3), true},
        {"other, pid beyond 32 bits", beat(std::to_string(sleeper.Pid() + 0x100000000ll), now), true},
        {"other, 60 s old", beat(live, now - 60), false},
        {"other, from the future", beat(live, now + 60), false},
        {"other, ended", beat(std::to_string(ended.Pid()), now), false},
        {"not JSON", "hello", false},
        {"string pid", "{\"pid\":\"" + live + "\", \"time\":" + std::to_string(now) + "}", false},
        {"fractional pid", "{\"pid\":" + live + ".5, \"time\":" + std::to_string(now) + "}", false},
        {"no time", "{\"pid\":" + live + "}", false},
        {"pid 0", beat("0", now), false},
        {"array", "[" + live + "," + std::to_string(now) + "]", false},
        {"trailing text", beat(live, now) + " x", false},
        {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), false},
    };
    const std::string tag = UniqueTag();
    // false leaves out the refresh timer, so the only writes are the explicit OnHeartbeat calls
    // below.
    ProcessLink link(ProcessLink::ChannelNamesFor(tag), false);
    ExitCounter exits;
    link.SetNotifyWindow(exits.Window());
    link.SetRole(LinkRole::Updater);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case seeds the Updater channel and then runs one heartbeat, so the result reflects
        // this text alone.
        ASSERT_TRUE(link.Write(LinkRole::Updater, c.text));
        const int before = exits.Count();
        const int32_t start = HeartbeatTime();
        link.OnHeartbeat();
        const std::string after = link.Read(LinkRole::Updater);
        // No message loop runs here, so a kept case must have raised the count before OnHeartbeat
        // returned.
        if (c.kept) {
            EXPECT_EQ(c.text, after);
            EXPECT_EQ(before + 1, exits.Count());
        } else {
            EXPECT_TRUE(IsFreshOwnHeartbeat(after, start)) << after;
            EXPECT_EQ(before, exits.Count());
        }
        EXPECT_EQ("", link.Read(LinkRole::Game));  // other roles are not touched
    }
}

// A live Login or Game heartbeat makes the loader leave: it clears that channel and the Updater
// one, yet still writes its own heartbeat.
TEST(ProcessLink, LoginLoaderLeavesWhenAnotherRoleIsLive) {
    Peer sleeper({"sleep", "60000"});
    ASSERT_TRUE(sleeper.Started());
    const std::string live = HeartbeatText(sleeper.Pid(), HeartbeatTime());
    // 600 s old is far past the age at which a heartbeat counts as live, so this one must not make
    // the loader leave.
    const std::string stale = HeartbeatText(sleeper.Pid(), HeartbeatTime() - 600);
    struct Case {
        const char* name;
        LinkRole other;
        std::string text;
        bool leaves;
    };
    const Case cases[] = {
        {"live login", LinkRole::Login, live, true},
        {"live game", LinkRole::Game, live, true},
        {"stale game", LinkRole::Game, stale, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessLink link(ProcessLink::ChannelNamesFor(UniqueTag()), false);
        ExitCounter exits;
        link.SetNotifyWindow(exits.Window());
        link.SetRole(LinkRole::LoginLoader);
        ASSERT_TRUE(link.Write(c.other, c.text));
        // Seeded so a leave can be seen to clear a role other than the one that was live.
        ASSERT_TRUE(link.Write(LinkRole::Updater, "left alone unless leaving"));
        const int32_t start = HeartbeatTime();
        link.OnHeartbeat();
        EXPECT_EQ(c.leaves ? 1 : 0, exits.Count());
        EXPECT_EQ(c.leaves ? "" : c.text, link.Read(c.other));
        EXPECT_EQ(c.leaves ? "" : "left alone unless leaving", link.Read(LinkRole::Updater));
        EXPECT_TRUE(IsFreshOwnHeartbeat(link.Read(LinkRole::LoginLoader), start));
    }
}

// Without SetRole the manager has no channel of its own, so all four stay empty.
TEST(ProcessLink, NoRoleWritesNothing) {
    ProcessLink link(ProcessLink::ChannelNamesFor(UniqueTag()), false);
    link.OnHeartbeat();
    for (LinkRole role : kRoles) EXPECT_EQ("", link.Read(role));
}

// Two real managers of one role: the second sees the first's heartbeat on the machine-wide clock,
// leaves it alone while the first runs and takes the channel over once it has ended.
TEST(ProcessLink, SecondProcessOfTheSameRole) {
    const std::string tag = UniqueTag();
    ProcessLink link(ProcessLink::ChannelNamesFor(tag), false);
    ExitCounter exits;
    link.SetNotifyWindow(exits.Window());
    link.SetRole(LinkRole::Updater);

    Signal ready, release;
    const int32_t started = HeartbeatTime();
    // The peer keeps the Updater heartbeat of the same tag; it sets ready once written and holds
    // on until release.
    Peer first({"heartbeat", "3", tag, ready.Name(), release.Name()});
    ASSERT_TRUE(ready.WaitFor());
    const std::string theirs = link.Read(LinkRole::Updater);
    EXPECT_TRUE(IsFreshHeartbeatOf(first.Pid(), theirs, started)) << theirs;  // stamped on the shared clock
    EXPECT_EQ(HeartbeatState::Live, ClassifyHeartbeat(theirs, GetCurrentProcessId(), HeartbeatTime()).state);

    // While the first process runs, the heartbeat raises exactly one exit notice and leaves the
    // other pid in the channel.
    link.OnHeartbeat();
    EXPECT_EQ(1, exits.Count());
    EXPECT_EQ(first.Pid(), ClassifyHeartbeat(link.Read(LinkRole::Updater), 0, HeartbeatTime()).pid);

    // After the peer has exited with 0, its pid is dead, so the next heartbeat takes the channel
    // over without a second notice.
    release.Set();
    ASSERT_EQ(0, first.Wait());
    const int32_t start = HeartbeatTime();
    link.OnHeartbeat();
    EXPECT_EQ(1, exits.Count());
    EXPECT_TRUE(IsFreshOwnHeartbeat(link.Read(LinkRole::Updater), start));
}

TEST(ProcessLink, TimerRefreshesOwnHeartbeatEachSecond) {
    // true turns on the timer. The loop gathers three different non-empty Game texts, and the time
    // changes each second, so the texts change too.
    ProcessLink link(ProcessLink::ChannelNamesFor(UniqueTag()), true);
    link.SetRole(LinkRole::Game);
    const ULONGLONG deadline = GetTickCount64() + kBoundMs;
    std::vector<std::string> seen;
    while (seen.size() < 3 && GetTickCount64() < deadline) {
        const std::string text = link.Read(LinkRole::Game);
        if (!text.empty() && (seen.empty() || seen.back() != text)) seen.push_back(text);
        // The channel is emptied again on each pass while two texts are known, so the third can
        // only come from the timer writing into a cleared channel.
        if (seen.size() == 2) link.Write(LinkRole::Game, "");  // cleared: the next tick writes it again
        Sleep(50);
    }
    ASSERT_EQ(3u, seen.size());
    for (const std::string& text : seen)
        EXPECT_EQ(HeartbeatState::Own, ClassifyHeartbeat(text, GetCurrentProcessId(), HeartbeatTime()).state) << text;
    // The timer writes only the role that was set.
    EXPECT_EQ("", link.Read(LinkRole::Updater));
}

TEST(ProcessLink, ReadAndWriteFailCleanly) {
    ProcessLink::ChannelNames names = ProcessLink::ChannelNamesFor(UniqueTag());
    // An empty name leaves this channel unopenable, so Login behaves like a role with no channel.
    names[2] = "";  // the login channel cannot be opened
    ProcessLink link(names, false);
    ExitCounter exits;
    link.SetNotifyWindow(exits.Window());
    EXPECT_FALSE(link.HasChannel(LinkRole::Login));
    EXPECT_FALSE(link.HasChannel(LinkRole::None));
    EXPECT_EQ("", link.Read(LinkRole::Login));
    EXPECT_FALSE(link.Write(LinkRole::Login, "x"));
    EXPECT_EQ("", link.Read(static_cast<LinkRole>(5)));
    // The two HasChannel checks and the three failed accesses to Login and role 5 leave the count
    // at 3.
    EXPECT_EQ(3, exits.Count());

    // Every reader slot taken: the per-call copy cannot open.
    ASSERT_TRUE(link.Write(LinkRole::Game, "kept"));
    // Opens new readers on the Game channel until Open stops returning 1, which uses up every free
    // reader slot.
    std::vector<std::unique_ptr<LinkChannel>> squatters;
    for (;;) {
        auto c = std::make_unique<LinkChannel>();
        c->Init(names[4].c_str(), false, ProcessLink::kChannelDataSize, ProcessLink::kChannelSlots);
        if (c->Open() != 1) break;
        squatters.push_back(std::move(c));
    }
    EXPECT_EQ(99u, squatters.size());  // the manager holds the hundredth
    // Each Read and Write opens its own copy of the channel, which finds no slot and fails; the
    // count below shows this failure sends no notice.
    EXPECT_EQ("", link.Read(LinkRole::Game));
    EXPECT_FALSE(link.Write(LinkRole::Game, "lost"));
    // One freed slot is enough to read again, and "kept" proves the failed write changed nothing.
    squatters.pop_back();
    EXPECT_EQ("kept", link.Read(LinkRole::Game));
    EXPECT_EQ(3, exits.Count());
}

// Each role's start parameter, checked in a child process because some roles end it with exit code 0.
TEST(ProcessLink, ParseCommandLine) {
    // Kept means the channels still hold what was put in beforehand; Cleared means all four are
    // empty afterwards.
    enum Channels { Kept, Cleared };
    struct Case {
        int role;
        std::string commandLine;
        bool filled;  // the four channels hold a text beforehand
        bool ownHeartbeat;  // the child's own heartbeat is in its channel before it parses
        int exitCode;
        std::string launchParam;  // when the child returned
        Channels after;
    };
    const std::string q = "\"";
    // Role 3 returns the first balanced brace span after the program name, clearing the channels
    // when there is none. Role 4 exits with 0 unless it finds one. Role 2 returns the whole line
    // for two numbers joined by a dash and exits with 0 for a zero or a missing dash. Role 1 exits
    // with 0 when other channels are filled.
    const std::vector<Case> cases = {
        {3, "Korvane.exe", true, false, kPeerReturned, "", Cleared},
        {3, q + "C:\\Games\\Korvane.exe" + q + " {k:1} ", true, false, kPeerReturned, "{k:1}", Kept},
        {3, "Korvane.exe x{\"a\":{\"b\":\"c d\"}}y ", true, false, kPeerReturned, "{\"a\":{\"b\":\"c d\"}}", Kept},
        {3, "Korvane.exe {}", true, false, kPeerReturned, "{}", Kept},
        {3, "Korvane.exe {k:1", true, false, kPeerReturned, "", Cleared},
        {3, "Korvane.exe k:1}", true, false, kPeerReturned, "", Cleared},
        {3, "Korvane.exe }{", true, false, kPeerReturned, "", Cleared},
        {3, "{k:1} Korvane", true, false, kPeerReturned, "", Cleared},
        {3, "C:\\a.exe\\Korvane.exe {k}", true, false, kPeerReturned, "{k}", Kept},
        {4, "Game.exe {p}", true, false, kPeerReturned, "{p}", Kept},
        {4, "Game.exe", true, false, 0, "", Cleared},
        {4, "Game.exe {p", true, false, 0, "", Cleared},
        {2, "Login.exe 15-27", true, false, kPeerReturned, "Login.exe 15-27", Kept},
        {2, "Login.exe \"x12-7y\"", true, false, kPeerReturned, "Login.exe \"x12-7y\"", Kept},
        {2, "Login.exe 15--3", true, false, kPeerReturned, "Login.exe 15--3", Kept},
        {2, "Login.exe 99999999999999999999-1", true, false, kPeerReturned, "Login.exe 99999999999999999999-1", Kept},
        {2, "Login.exe 15-0", true, false, 0, "", Cleared},
        {2, "Login.exe 0-5", true, false, 0, "", Cleared},
        {2, "Login.exe 1527", true, false, 0, "", Cleared},
        {2, "Login.exe abc", true, false, 0, "", Cleared},
        {2, "Login.exe", true, false, 0, "", Cleared},
        {1, "Loader.exe", false, false, kPeerReturned, "Loader.exe", Cleared},
        {1, "Loader.exe", true, false, 0, "", Cleared},
        {1, "Loader.exe", false, true, kPeerReturned, "Loader.exe", Kept},
        {0, "Any.exe {a}", true, false, kPeerReturned, "Any.exe {a}", Kept},
        {5, "Any.exe", true, false, kPeerReturned, "Any.exe", Kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("role " + std::to_string(c.role) + ": " + c.commandLine);
        const std::string tag = UniqueTag();
        ProcessLink link(ProcessLink::ChannelNamesFor(tag), false);
        // Fills all four channels the same way before the child starts, so any later difference
        // can only come from its parse.
        for (LinkRole role : kRoles) ASSERT_TRUE(link.Write(role, c.filled ? "x" : ""));
        // The command line goes over hex so quotes, braces and spaces pass through the child's own
        // argument splitting unchanged.
        std::vector<std::string> args = {"parse", std::to_string(c.role), tag, ToHex(c.commandLine)};
        if (c.ownHeartbeat) args.push_back("own-heartbeat");
        Peer child(args);
        const int code = child.Wait();
        EXPECT_EQ(c.exitCode, code);
        // Only a child that returned prints anything; its first output line, hex-decoded, is the
        // launch parameter it reported.
        if (code == kPeerReturned) {
            const std::string out = child.Output();
            EXPECT_EQ(c.launchParam, FromHex(out.substr(0, out.find_first_of("\r\n"))));
        }
        for (LinkRole role : kRoles) {
            if (c.ownHeartbeat && role == LinkRole::LoginLoader) {
                EXPECT_NE("", link.Read(role));  // the loader's start left its own heartbeat alone
                continue;
            }
            // "x" remains only when the case keeps the channels and they were filled; every other
            // combination expects an empty channel.
            EXPECT_EQ(c.after == Kept && c.filled ? "x" : "", link.Read(role)) << static_cast<int>(role);
        }
    }
}
