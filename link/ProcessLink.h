// The process link: one channel per cooperating program (login loader, login, updater, game), in which
// each running program keeps a heartbeat so that a second copy of it notices the first.
#pragma once
#include <windows.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include "LinkChannel.h"

enum class LinkRole : int64_t { None = 0, LoginLoader = 1, Login = 2, Updater = 3, Game = 4 };

// Sent (wParam 0, lParam 0) to the notify window: the receiver writes the empty text to its own role's
// channel and ends its process with exit code 0. Guard the handler against re-entry.
constexpr UINT WM_LINK_EXIT = WM_USER + 99;

class ProcessLink {
public:
    static constexpr uint64_t kChannelDataSize = 10240;
    static constexpr int64_t kChannelSlots = 100;
    // Base names indexed by role; role 0 has no channel.
    using ChannelNames = std::array<std::string, 5>;

    // The process-wide manager on the "Global\eO..." names, created on the first call with its heartbeat
    // running; never destroyed.
    static ProcessLink& Instance();
    static const ChannelNames& DefaultChannelNames();
    // prefix + "LoginLoader", "Login", "Korvane", "Game"; the programs' own names use "Global\eO".
    static ChannelNames ChannelNamesFor(const std::string& prefix);

    // A manager on other names (tools, tests); withHeartbeat starts the 1000 ms timer.
    ProcessLink(const ChannelNames& names, bool withHeartbeat);
    virtual ~ProcessLink();
    ProcessLink(const ProcessLink&) = delete;
    ProcessLink& operator=(const ProcessLink&) = delete;

    void SetRole(LinkRole role) { role_ = static_cast<int64_t>(role); }
    LinkRole GetRole() const { return static_cast<LinkRole>(role_.load()); }

    // Takes the role's start parameter from the whole command line; may clear all channels and may
    // end the process with exit code 0 (login loader, login, game).
    void ParseCommandLine(const char* commandLine);
    const std::string& GetLaunchParam() const { return launchParam; }

    void SetNotifyWindow(HWND window) { notifyWindow = window; }
    HWND GetNotifyWindow() const { return notifyWindow; }

    // The role's message, or the empty text (also when the channel cannot be opened).
    std::string Read(LinkRole role);
    // True when stored; the empty text clears the channel.
    bool Write(LinkRole role, const std::string& text);
    bool HasChannel(LinkRole role) const { return channels.count(static_cast<int64_t>(role)) != 0; }

    // One heartbeat tick; the timer calls it every second.
    void OnHeartbeat();

    // For a process on its way out: drops the role, so no tick writes a heartbeat again, and clears the
    // role's channel. A tick already past its checks cannot land its heartbeat after the clear, as each
    // tick looks at the role again under the channel's lock. False when the channel was not written.
    bool ClearOwnChannel();
    // The same for a process that leaves the channel to another one of its role: only our own
    // heartbeat is taken out, anybody else's text stays.
    bool WithdrawOwnHeartbeat();

protected:
    // Called by a tick between reading the channel and writing its heartbeat (tests hold it there).
    virtual void BeforeHeartbeatWrite() {}

private:
    static VOID CALLBACK HeartbeatTimerProc(PVOID link, BOOLEAN);
    void SendLinkExit();
    void ClearAllChannels();
    bool AnotherRoleIsLive();
    const LinkChannel* ChannelFor(LinkRole role);
    bool WriteIf(LinkRole role, const std::string& text, const LinkChannel::WriteCondition& wanted);
    LinkRole DropRole() { return static_cast<LinkRole>(role_.exchange(0)); }

    std::string launchParam;
    std::atomic<HWND> notifyWindow{nullptr};
    std::map<int64_t, std::unique_ptr<LinkChannel>> channels;
    std::atomic<int64_t> role_{0};
    HANDLE timerQueue = nullptr;
    HANDLE heartbeatTimer = nullptr;
};
