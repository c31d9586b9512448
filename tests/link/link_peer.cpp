// The second process of the link tests: opens, reads, writes or holds a channel, or runs a manager,
// as its first argument says. Waits are bounded so a lost test never leaves it running for long.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Heartbeat.h"
#include "LinkChannel.h"
#include "ProcessLink.h"
#include "hex_text.h"

namespace {

constexpr DWORD kPeerWaitMs = 30000;

// Exit codes the tests look for besides the ones a command returns.
constexpr int kUsage = 90;
constexpr int kOpenFailed = 91;
constexpr int kReturned = 42;

struct Signals {
    HANDLE ready;
    HANDLE release;
};

Signals OpenSignals(const char* ready, const char* release) {
    return {OpenEventA(EVENT_MODIFY_STATE, FALSE, ready), OpenEventA(SYNCHRONIZE, FALSE, release)};
}

void ReadyThenWait(const Signals& s) {
    SetEvent(s.ready);
    WaitForSingleObject(s.release, kPeerWaitMs);
}

LinkChannel* OpenChannel(const char* base) {
    auto* channel = new LinkChannel;
    channel->Init(base, false, ProcessLink::kChannelDataSize, ProcessLink::kChannelSlots);
    if (channel->Open() != 1) std::exit(kOpenFailed);
    return channel;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return kUsage;
    const std::string command = argv[1];
    if (command == "open" && argc == 5) {  // open BASE READY RELEASE -> reader number
        LinkChannel* channel = OpenChannel(argv[2]);
        ReadyThenWait(OpenSignals(argv[3], argv[4]));
        int number = channel->ReaderNumber();
        delete channel;
        return number;
    }
    if (command == "hold-read" && argc == 6) {  // hold-read BASE READY RELEASE ENDING
        LinkChannel* channel = OpenChannel(argv[2]);
        HANDLE ending = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[5]);
        if (!channel->BeginRead()) return 1;
        ReadyThenWait(OpenSignals(argv[3], argv[4]));
        SetEvent(ending);
        channel->EndRead();
        delete channel;
        return 0;
    }
    if (command == "hold-write" && argc == 5) {  // hold-write BASE READY RELEASE
        LinkChannel* channel = OpenChannel(argv[2]);
        if (!channel->BeginWrite()) return 1;
        ReadyThenWait(OpenSignals(argv[3], argv[4]));
        channel->EndWrite();
        delete channel;
        return 0;
    }
    if (command == "write" && argc == 4) {  // write BASE HEXTEXT -> 0 stored, 1 refused
        LinkChannel* channel = OpenChannel(argv[2]);
        bool ok = channel->WriteMessage(FromHex(argv[3]));
        delete channel;
        return ok ? 0 : 1;
    }
    if (command == "sleep" && argc == 3) {  // sleep MS: a live process id for heartbeats
        Sleep(static_cast<DWORD>(std::atoi(argv[2])));
        return 0;
    }
    // parse ROLE TAG HEXCOMMANDLINE [own-heartbeat] -> prints hex launch parameter
    if (command == "parse" && (argc == 5 || (argc == 6 && std::strcmp(argv[5], "own-heartbeat") == 0))) {
        ProcessLink link(ProcessLink::ChannelNamesFor(argv[3]), false);
        const LinkRole role = static_cast<LinkRole>(std::atoi(argv[2]));
        link.SetRole(role);
        // As when the heartbeat timer ticked between SetRole and ParseCommandLine.
        if (argc == 6) link.Write(role, HeartbeatText(GetCurrentProcessId(), HeartbeatTime()));
        link.ParseCommandLine(FromHex(argv[4]).c_str());
        std::printf("%s\n", ToHex(link.GetLaunchParam()).c_str());
        std::fflush(stdout);
        return kReturned;
    }
    if (command == "heartbeat" && argc == 6) {  // heartbeat ROLE TAG READY RELEASE
        ProcessLink link(ProcessLink::ChannelNamesFor(argv[3]), true);
        const LinkRole role = static_cast<LinkRole>(std::atoi(argv[2]));
        link.SetRole(role);
        const std::string self = "{\"pid\":" + std::to_string(GetCurrentProcessId()) + ",";
        for (int i = 0; i < 100 && link.Read(role).rfind(self, 0) != 0; ++i) Sleep(50);
        ReadyThenWait(OpenSignals(argv[4], argv[5]));
        return 0;
    }
    return kUsage;
}
