// The operator tool against channels of a private prefix.
#include <gtest/gtest.h>
#include <string>
#include "Heartbeat.h"
#include "ProcessLink.h"
#include "link_test_support.h"

using namespace linktest;

namespace {

// Adjacent literals join "Z:" and LINKCTL_EXE at compile time; each forward slash then becomes a
// backslash so the result is a normal Windows path for CreateProcess.
std::string LinkctlPath() {
    std::string path = "Z:" LINKCTL_EXE;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

struct ToolRun {
    int code;
    std::string output;
};

// Runs the tool as a Peer with its own program path, waits at most kBoundMs and hands back the
// exit code together with everything it printed.
ToolRun Linkctl(const std::vector<std::string>& args) {
    Peer tool(args, LinkctlPath());
    const int code = tool.Wait();
    return {code, tool.Output()};
}

}  // namespace

// The sleeper only lends a running pid, so the heartbeats below count as live or stale by their
// time alone.
TEST(Linkctl, ShowsAndClearsChannels) {
    Peer sleeper({"sleep", "60000"});
    ASSERT_TRUE(sleeper.Started());
    const std::string tag = UniqueTag();
    ProcessLink link(ProcessLink::ChannelNamesFor(tag), false);
    const std::string pid = std::to_string(sleeper.Pid());
    ASSERT_TRUE(link.Write(LinkRole::LoginLoader, HeartbeatText(sleeper.Pid(), HeartbeatTime())));
    // The escape byte must come back shown as \x1b in the output, never sent raw to the terminal.
    ASSERT_TRUE(link.Write(LinkRole::Login, "bad\x1b[2Jtext"));
    // Stamped 100 s back so the tool reports it stale; the expected text stops at "10" and so
    // matches the start of that age.
    ASSERT_TRUE(link.Write(LinkRole::Updater, HeartbeatText(sleeper.Pid(), HeartbeatTime() - 100)));

    ToolRun show = Linkctl({"--prefix", tag, "show"});
    EXPECT_EQ(0, show.code);
    EXPECT_NE(std::string::npos, show.output.find("1 LoginLoader live, pid " + pid + ", ")) << show.output;
    EXPECT_NE(std::string::npos, show.output.find("2 Login       not a heartbeat: bad\\x1b[2Jtext")) << show.output;
    EXPECT_NE(std::string::npos, show.output.find("3 Updater     stale, pid " + pid + ", 10")) << show.output;
    EXPECT_NE(std::string::npos, show.output.find("4 Game        empty")) << show.output;

    // Slots are numbered 1 to 4; clearing 2 and 3 must leave slot 1 filled.
    ToolRun clear = Linkctl({"--prefix", tag, "clear", "2", "3"});
    EXPECT_EQ(0, clear.code);
    EXPECT_NE(std::string::npos, clear.output.find("3 Updater     cleared")) << clear.output;
    EXPECT_NE("", link.Read(LinkRole::LoginLoader));
    EXPECT_EQ("", link.Read(LinkRole::Login));
    EXPECT_EQ("", link.Read(LinkRole::Updater));

    // 5 is outside 1 to 4, which the tool reports by exit code 2; clear with no numbers then
    // empties every slot.
    EXPECT_EQ(2, Linkctl({"--prefix", tag, "clear", "5"}).code);
    EXPECT_EQ(0, Linkctl({"--prefix", tag, "clear"}).code);
    EXPECT_EQ("", link.Read(LinkRole::LoginLoader));
}
