#include "DebugTrace.h"

#include <windows.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include "LogFile.h"

static DebugTraceSink g_sink = nullptr;

void SetDebugTraceSink(DebugTraceSink sink) { g_sink = sink; }

namespace {

// How often the debug-output viewer's buffer is looked for.
const DWORD kListenerCheckMs = 1000;

// A line sent to the debugger output costs a raised exception and a look-up of the viewers' shared
// buffer (a server round trip under Wine): microseconds each, seconds over the lines of a big
// manifest's comparison. So lines go there only while something receives them: an attached
// debugger, or a debug-output viewer, whose buffer is looked for as the system looks for it but at
// most once a second (a viewer started during a run sees the lines from then on).
bool DebugOutputHasListener() {
    if (IsDebuggerPresent()) return true;
    static std::atomic<int> viewer{-1};  // -1 not yet looked for
    static std::atomic<DWORD> lookedAt{0};
    const DWORD now = GetTickCount();
    if (viewer.load() < 0 || now - lookedAt.load() >= kListenerCheckMs) {
        HANDLE buffer = OpenFileMappingW(FILE_MAP_WRITE, FALSE, L"DBWIN_BUFFER");
        if (buffer) CloseHandle(buffer);
        lookedAt = now;
        viewer = buffer != nullptr;
    }
    return viewer.load() == 1;
}

}  // namespace

void DebugTrace(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;  // an encoding error leaves nothing worth showing
    line[sizeof line - 1] = '\0';
    if (DebugOutputHasListener()) OutputDebugStringA(line);
    AppendLogLine(line);
    if (g_sink) g_sink(line);
}
