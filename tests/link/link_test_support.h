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

// One run of link_peer.exe (or another program); its standard output is collected. Killed if the test leaves it running.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& args, const std::string& program = PeerPath()) {
        std::string line = "\"" + program + "\"";
        for (const std::string& a : args) line += " \"" + a + "\"";
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE write = nullptr;
        CreatePipe(&output_, &write, &inherit, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = write;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION pi = {};
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        if (CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            process_ = pi.hProcess;
            pid_ = pi.dwProcessId;
            CloseHandle(pi.hThread);
        }
        CloseHandle(write);
    }
    ~Peer() {
        if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) Kill();
        if (process_) CloseHandle(process_);
        CloseHandle(output_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Started() const { return process_ != nullptr; }
    DWORD Pid() const { return pid_; }
    void Kill() {
        TerminateProcess(process_, 77);
        WaitForSingleObject(process_, kBoundMs);
    }
    // The exit code, or -1 when it did not end in time.
    int Wait(DWORD ms = kBoundMs) {
        if (!process_ || WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }
    std::string Output() {
        std::string text;
        char chunk[512];
        DWORD n = 0;
        while (ReadFile(output_, chunk, sizeof chunk, &n, nullptr) && n > 0) text.append(chunk, n);
        return text;
    }

private:
    HANDLE process_ = nullptr;
    HANDLE output_ = nullptr;
    DWORD pid_ = 0;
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
