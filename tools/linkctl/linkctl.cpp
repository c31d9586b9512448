// Shows which cooperating programs keep a heartbeat in their link channels, and clears channels that a
// crashed program left behind.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Heartbeat.h"
#include "ProcessLink.h"

namespace {

// Indexed by role number; Show and Clear only print entries 1 to 4, so "None" is never shown.
const char* const kRoleNames[] = {"None", "LoginLoader", "Login", "Updater", "Game"};

// Exit code 2 marks a usage error, set apart from the 1 that Show and Clear return when a channel
// fails.
int Usage() {
    std::fprintf(stderr,
                 "usage: linkctl [--prefix P] [show]\n"
                 "       linkctl [--prefix P] clear [ROLE...]   (roles 1-4; all when none given)\n"
                 "Channels are named P + LoginLoader/Login/Korvane/Game; P is Global\\eO unless given.\n");
    return 2;
}

// Channel texts come from any program: control bytes are shown escaped so they cannot steer the terminal.
std::string Printable(const std::string& text) {
    // Bytes below 0x20 and the byte 0x7f become \xNN; for example ESC gives \x1b. Bytes from 0x80
    // up pass unchanged. Eight chars hold the four of an escape plus its NUL.
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Describe(const std::string& text) {
    // Classified against this process's id and the current heartbeat time. Live and Own print
    // alike, and a stale beat also says whether its pid still runs. The final return only covers a
    // state outside the enum.
    const HeartbeatInfo info = ClassifyHeartbeat(text, GetCurrentProcessId(), HeartbeatTime());
    char line[128];
    switch (info.state) {
        case HeartbeatState::Empty:
            return "empty";
        case HeartbeatState::Invalid:
            return "not a heartbeat: " + Printable(text);
        case HeartbeatState::Live:
        case HeartbeatState::Own:
            std::snprintf(line, sizeof line, "live, pid %u, %d s old", info.pid, static_cast<int>(info.age));
            return line;
        case HeartbeatState::Stale:
            std::snprintf(line, sizeof line, "stale, pid %u%s, %d s old", info.pid,
                          IsProcessRunning(info.pid) ? "" : " (ended)", static_cast<int>(info.age));
            return line;
    }
    return "";
}

int Show(ProcessLink& link, const ProcessLink::ChannelNames& names) {
    int failures = 0;
    // A role whose channel cannot be opened is reported and counted, but the other roles are still
    // shown; any such failure makes the exit code 1.
    for (int r = 1; r <= 4; ++r) {
        const LinkRole role = static_cast<LinkRole>(r);
        if (!link.HasChannel(role)) {
            std::printf("%d %-11s unavailable: %s cannot be opened\n", r, kRoleNames[r], names[r].c_str());
            ++failures;
            continue;
        }
        std::printf("%d %-11s %s\n", r, kRoleNames[r], Describe(link.Read(role)).c_str());
    }
    return failures ? 1 : 0;
}

int Clear(ProcessLink& link, const std::vector<int>& roles) {
    int failures = 0;
    for (int r : roles) {
        // Clearing writes an empty text over the role's channel. Each role is tried even after one
        // fails, and any failure makes the exit code 1.
        const bool ok = link.Write(static_cast<LinkRole>(r), "");
        std::printf("%d %-11s %s\n", r, kRoleNames[r], ok ? "cleared" : "cannot be cleared");
        failures += ok ? 0 : 1;
    }
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string prefix = "Global\\eO";
    int i = 1;
    // --prefix is recognised only as the first argument and only with a value after it; otherwise
    // it is taken as the command and ends in Usage.
    if (i + 1 < argc && std::strcmp(argv[i], "--prefix") == 0) {
        prefix = argv[i + 1];
        i += 2;
    }
    const std::string command = i < argc ? argv[i++] : "show";
    std::vector<int> roles;
    for (; i < argc; ++i) {
        const int r = std::atoi(argv[i]);
        // The length check rejects what atoi would still read as a role, such as "1x", "01" or
        // "+2".
        if (r < 1 || r > 4 || std::strlen(argv[i]) != 1) return Usage();
        roles.push_back(r);
    }
    const ProcessLink::ChannelNames names = ProcessLink::ChannelNamesFor(prefix);
    ProcessLink link(names, false);
    // show accepts no roles, while clear given no roles clears all four; any other command or
    // combination prints the usage.
    if (command == "show" && roles.empty()) return Show(link, names);
    if (command == "clear") {
        if (roles.empty()) roles = {1, 2, 3, 4};
        return Clear(link, roles);
    }
    return Usage();
}
