// What the link tests share: unique names, the peer program, named signals, a raw view of a channel's
// shared memory and a window that counts WM_LINK_EXIT.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>
#include "LinkChannel.h"
#include "ProcessLink.h"
#include "child_process.h"
#include "hex_text.h"

namespace linktest {

constexpr DWORD kBoundMs = 20000;  // no test waits longer for anything
constexpr int kPeerReturned = 42;
constexpr int kPeerOpenFailed = 91;

// Names private to one test run, so runs never meet each other or a real updater on the machine.
inline std::string UniqueTag() {
    static int counter = 0;
    return "Global\\kvlinktest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + "-";
}

inline std::string PeerPath() {
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n);
    return path.substr(0, path.find_last_of("\\/") + 1) + "link_peer.exe";
}

// A manual-reset event under a fresh name, for a peer to open by that name.
class Signal {
public:
    Signal() : name_(UniqueTag() + "signal"), event_(CreateEventA(nullptr, TRUE, FALSE, name_.c_str())) {}
    ~Signal() { CloseHandle(event_); }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    const std::string& Name() const { return name_; }
    void Set() { SetEvent(event_); }
    bool IsSet() const { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }
    bool WaitFor(DWORD ms = kBoundMs) const { return WaitForSingleObject(event_, ms) == WAIT_OBJECT_0; }

private:
    std::string name_;
    HANDLE event_;
};

// One run of link_peer.exe (or another program) with its standard output collected; killed if the test
// leaves it running.
class Peer : public testenv::ChildProcess {
public:
    explicit Peer(const std::vector<std::string>& args, const std::string& program = PeerPath())
        : ChildProcess(CommandLine(program, args), std::string(), CaptureOutput) {}

    DWORD Pid() const { return Id(); }
    void Kill() { ChildProcess::Kill(77); }
    int Wait(DWORD ms = kBoundMs) { return ChildProcess::Wait(ms); }

private:
    static std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
        std::string line = "\"" + program + "\"";
        for (const std::string& a : args) line += " \"" + a + "\"";
        return line;
    }
};

// The channel's shared memory as other programs see it, opened by name beside any LinkChannel.
class RawChannel {
public:
    static constexpr size_t kSize = 11841;
    static constexpr size_t kDataOffset = 1601;

    explicit RawChannel(const std::string& base) {
        mapping_ = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, (base + "_fmn").c_str());
        if (mapping_) view_ = static_cast<unsigned char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, kSize));
    }
    ~RawChannel() {
        if (view_) UnmapViewOfFile(view_);
        if (mapping_) CloseHandle(mapping_);
    }
    RawChannel(const RawChannel&) = delete;
    RawChannel& operator=(const RawChannel&) = delete;

    bool Ok() const { return view_ != nullptr; }
    ReaderSlot Slot(int k) const {
        ReaderSlot slot;
        std::memcpy(&slot, view_ + 1 + 16 * k, sizeof slot);
        return slot;
    }
    void SetSlot(int k, const ReaderSlot& slot) { std::memcpy(view_ + 1 + 16 * k, &slot, sizeof slot); }
    char* Data() { return reinterpret_cast<char*>(view_ + kDataOffset); }

private:
    HANDLE mapping_ = nullptr;
    unsigned char* view_ = nullptr;
};

// A message-only window on the test's thread that counts WM_LINK_EXIT.
class ExitCounter {
public:
    ExitCounter() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "LinkExitCounter";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ExitCounter() { DestroyWindow(window_); }
    ExitCounter(const ExitCounter&) = delete;
    ExitCounter& operator=(const ExitCounter&) = delete;

    HWND Window() const { return window_; }
    int Count() const { return count_; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_LINK_EXIT && wp == 0 && lp == 0) {
            auto* self = reinterpret_cast<ExitCounter*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
            if (self) ++self->count_;
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    HWND window_ = nullptr;
    int count_ = 0;
};

}  // namespace linktest
