#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "DebugTrace.h"
#include "update_test_util.h"

namespace {

TEST(DebugTrace, FormatsAndCutsLongLines) {
    updtest::TraceRecorder trace;
    DebugTrace("path: %s len: %lld\n", "a/b", 1LL << 40);
    std::string longPath(5000, 'p');
    DebugTrace("path: %s\n", longPath.c_str());
    std::vector<std::string> lines = trace.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "path: a/b len: 1099511627776\n");
    EXPECT_EQ(lines[1], "path: " + std::string(1023 - 6, 'p'));
}

// A debug-output viewer by the system's protocol: a shared buffer it offers by one event and finds
// filled by the other.
class DebugOutputViewer {
public:
    DebugOutputViewer()
        : ready_(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY")),
          filled_(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY")),
          buffer_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, L"DBWIN_BUFFER")),
          mine_(buffer_ && GetLastError() != ERROR_ALREADY_EXISTS),
          view_(buffer_ ? static_cast<const char*>(MapViewOfFile(buffer_, FILE_MAP_READ, 0, 0, kSize)) : nullptr) {}
    ~DebugOutputViewer() {
        if (view_) UnmapViewOfFile(view_);
        for (HANDLE h : {buffer_, filled_, ready_})
            if (h) CloseHandle(h);
    }
    bool Usable() const { return ready_ && filled_ && mine_ && view_; }
    void Offer() { SetEvent(ready_); }
    // What this process sent since the last offer; empty when nothing came.
    std::string Taken() {
        if (WaitForSingleObject(filled_, 0) != WAIT_OBJECT_0) return std::string();
        DWORD pid = 0;
        memcpy(&pid, view_, sizeof pid);
        return pid == GetCurrentProcessId() ? std::string(view_ + 4, strnlen(view_ + 4, kSize - 4)) : std::string();
    }

private:
    static const DWORD kSize = 4096;
    HANDLE ready_, filled_, buffer_;
    bool mine_;
    const char* view_;
};

TEST(DebugTrace, LinesReachADebugOutputViewer) {
    DebugOutputViewer viewer;
    ASSERT_TRUE(viewer.Usable());
    // The viewer is looked for once a second, so it sees the lines from within a second on; the
    // count of tries only keeps a broken build from waiting for ever.
    std::string received;
    for (int i = 0; i < 200 && received.empty(); ++i) {
        viewer.Offer();
        DebugTrace("for the viewer %d\n", i);
        received = viewer.Taken();
        if (received.empty()) Sleep(50);
    }
    EXPECT_EQ(received.rfind("for the viewer ", 0), 0u) << received;
    EXPECT_EQ(received.back(), '\n');
}

}  // namespace
