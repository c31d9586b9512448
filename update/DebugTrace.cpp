/*
 * Formats one trace line and hands it to the debugger output, the log file and any sink set
 * through SetDebugTraceSink.
 */
#include "DebugTrace.h"

#include <windows.h>
#include <cstdarg>
#include <cstdio>
#include "LogFile.h"

static DebugTraceSink g_sink = nullptr;

void SetDebugTraceSink(DebugTraceSink sink) { g_sink = sink; }

void DebugTrace(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // Output past 1023 characters is cut, not refused.
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;  // an encoding error leaves nothing worth showing
    line[sizeof line - 1] = '\0';
    OutputDebugStringA(line);
    AppendLogLine(line);
    if (g_sink) g_sink(line);
}
