// One diagnostic line to the debugger output (OutputDebugStringA) and the support log (LogFile.h),
// printf-style. The debugger output gets lines only while a debugger is attached or a debug-output
// viewer runs (looked for once a second): sending them to no one costs more than the rest together.
#pragma once

// Formats into a 1024-byte buffer; a longer line is cut (and still ends in a zero byte).
void DebugTrace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Tests watch the lines through a sink that receives each formatted line after it went to the
// debugger output; null (the default) means none. Set it while no other thread traces.
typedef void (*DebugTraceSink)(const char* line);
void SetDebugTraceSink(DebugTraceSink sink);
