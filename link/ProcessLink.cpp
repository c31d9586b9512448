#include "ProcessLink.h"

#include "DebugTrace.h"
#include "Heartbeat.h"
#include "LinkCommandLine.h"

namespace {

constexpr LinkRole kChannelRoles[] = {LinkRole::LoginLoader, LinkRole::Login, LinkRole::Updater, LinkRole::Game};

}  // namespace

ProcessLink::ChannelNames ProcessLink::ChannelNamesFor(const std::string& prefix) {
    return {"", prefix + "LoginLoader", prefix + "Login", prefix + "Korvane", prefix + "Game"};
}

const ProcessLink::ChannelNames& ProcessLink::DefaultChannelNames() {
    static const ChannelNames names = ChannelNamesFor("Global\\eO");
    return names;
}

ProcessLink& ProcessLink::Instance() {
    // Deliberately never destroyed: the heartbeat runs until the process ends.
    static ProcessLink* link = new ProcessLink(DefaultChannelNames(), true);
    return *link;
}

ProcessLink::ProcessLink(const ChannelNames& names, bool withHeartbeat) {
    for (LinkRole role : kChannelRoles) {
        const int64_t r = static_cast<int64_t>(role);
        // This long-lived reader keeps the role's kernel objects alive; reads and writes go through
        // per-call copies, so it is never used from two threads.
        auto channel = std::make_unique<LinkChannel>();
        channel->Init(names[r].c_str(), false, kChannelDataSize, kChannelSlots);
        if (channel->Open() == 1)
            channels.emplace(r, std::move(channel));
        else
            SendLinkExit();
    }
    if (!withHeartbeat) return;
    timerQueue = CreateTimerQueue();
    if (!timerQueue) {
        DebugTrace("CreateTimerQueue failed (%d)\n", static_cast<int>(GetLastError()));
        return;
    }
    if (!CreateTimerQueueTimer(&heartbeatTimer, timerQueue, HeartbeatTimerProc, this, 0, 1000, WT_EXECUTEDEFAULT)) {
        heartbeatTimer = nullptr;
        DebugTrace("CreateTimerQueueTimer failed (%d)\n", static_cast<int>(GetLastError()));
    }
}

ProcessLink::~ProcessLink() {
    notifyWindow = nullptr;
    // Waits for a running tick, so no callback outlives the object.
    if (timerQueue) DeleteTimerQueueEx(timerQueue, INVALID_HANDLE_VALUE);
}

VOID CALLBACK ProcessLink::HeartbeatTimerProc(PVOID link, BOOLEAN) { static_cast<ProcessLink*>(link)->OnHeartbeat(); }

void ProcessLink::SendLinkExit() {
    HWND window = notifyWindow;
    if (window) SendMessageA(window, WM_LINK_EXIT, 0, 0);
}

const LinkChannel* ProcessLink::ChannelFor(LinkRole role) {
    auto it = channels.find(static_cast<int64_t>(role));
    if (it != channels.end()) return it->second.get();
    SendLinkExit();
    return nullptr;
}

std::string ProcessLink::Read(LinkRole role) {
    const LinkChannel* channel = ChannelFor(role);
    if (!channel) return std::string();
    // A copy of our own on this thread: the heartbeat and the main thread never share one. Opening it
    // fails cleanly (all slots taken, a peer holding the lock) and then reads as the empty text.
    LinkChannel copy;
    copy.Init(channel->BaseName().c_str(), false, channel->DataSize(), channel->SlotCount());
    if (copy.Open() != 1) return std::string();
    return copy.ReadMessage();
}

bool ProcessLink::Write(LinkRole role, const std::string& text) {
    return WriteIf(role, text, [](const std::string&) { return true; });
}

bool ProcessLink::WriteIf(LinkRole role, const std::string& text, const LinkChannel::WriteCondition& wanted) {
    const LinkChannel* channel = ChannelFor(role);
    if (!channel) return false;
    LinkChannel copy;
    copy.Init(channel->BaseName().c_str(), false, channel->DataSize(), channel->SlotCount());
    return copy.Open() == 1 && copy.WriteMessageIf(text, wanted);
}

bool ProcessLink::ClearOwnChannel() {
    const LinkRole role = DropRole();
    return role != LinkRole::None && HasChannel(role) && Write(role, std::string());
}

bool ProcessLink::WithdrawOwnHeartbeat() {
    const LinkRole role = DropRole();
    if (role == LinkRole::None || !HasChannel(role)) return false;
    const uint32_t self = GetCurrentProcessId();
    return WriteIf(role, std::string(), [self](const std::string& current) {
        return ClassifyHeartbeat(current, self, HeartbeatTime()).state == HeartbeatState::Own;
    });
}

void ProcessLink::ClearAllChannels() {
    for (LinkRole role : kChannelRoles) Write(role, std::string());
}

void ProcessLink::ParseCommandLine(const char* commandLine) {
    launchParam = commandLine ? commandLine : "";
    const std::string tail = CommandTail(launchParam);
    switch (GetRole()) {
        case LinkRole::LoginLoader: {
            // Our own heartbeat may already be there when the timer ran before this call; it is no
            // sign of another program.
            const uint32_t self = GetCurrentProcessId();
            for (LinkRole role : kChannelRoles) {
                const std::string text = Read(role);
                if (text.empty() || ClassifyHeartbeat(text, self, HeartbeatTime()).state == HeartbeatState::Own)
                    continue;
                ClearAllChannels();
                ExitProcess(0);
            }
            break;
        }
        case LinkRole::Login:
            if (!IsLoginParameter(tail)) {
                ClearAllChannels();
                ExitProcess(0);
            }
            break;
        case LinkRole::Updater:
        case LinkRole::Game:
            launchParam = BraceParameter(tail);
            if (launchParam.empty()) {
                ClearAllChannels();
                if (GetRole() == LinkRole::Game) ExitProcess(0);
            }
            break;
        default:
            break;
    }
}

bool ProcessLink::AnotherRoleIsLive() {
    const uint32_t self = GetCurrentProcessId();
    for (LinkRole role : {LinkRole::Login, LinkRole::Updater, LinkRole::Game}) {
        if (ClassifyHeartbeat(Read(role), self, HeartbeatTime()).state == HeartbeatState::Live) return true;
    }
    return false;
}

void ProcessLink::OnHeartbeat() {
    const uint32_t self = GetCurrentProcessId();
    const int32_t now = HeartbeatTime();
    const std::string heartbeat = HeartbeatText(self, now);
    const LinkRole role = GetRole();
    if (role == LinkRole::None) return;
    if (role == LinkRole::LoginLoader && AnotherRoleIsLive()) {
        ClearAllChannels();
        SendLinkExit();
    }
    // Only another running process's fresh heartbeat is left in place; anything else, including one
    // left by a program that ended without clearing, gives way to ours.
    if (ClassifyHeartbeat(Read(role), self, now).state == HeartbeatState::Live) {
        SendLinkExit();
        return;
    }
    BeforeHeartbeatWrite();
    // The process may have cleared its channel on the way out since the role was read above.
    WriteIf(role, heartbeat, [this, role](const std::string&) { return GetRole() == role; });
}
