/*
 * Helpers for the update tests: file times and sizes set through wide paths, DebugTrace lines
 * gathered into one shared list through a sink, and a C runtime descriptor sent to a temporary
 * file until Text() or the destructor puts it back.
 */
#include "update_test_util.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <stdexcept>

#include "DebugTrace.h"
#include "test_env.h"

namespace updtest {

using testenv::Wide;

static HANDLE OpenForWriting(const std::string& path, DWORD disposition) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    return h;
}

void SetModifiedTime(const std::string& path, int64_t seconds) {
    HANDLE h = OpenForWriting(path, OPEN_EXISTING);
    ULARGE_INTEGER t;
    // FILETIME counts 100 ns steps from 1601, 11644473600 seconds before 1970: seconds 0 gives
    // 116444736000000000.
    t.QuadPart = (static_cast<uint64_t>(seconds) + 11644473600ULL) * 10000000ULL;
    FILETIME ft = {t.LowPart, t.HighPart};
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

void MakeSizedFile(const std::string& path, int64_t size) {
    HANDLE h = OpenForWriting(path, OPEN_ALWAYS);
    LARGE_INTEGER at;
    at.QuadPart = size;
    // Moving the pointer and then setting the end fixes the size; a smaller size also cuts the
    // file.
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
}

static std::vector<std::string> g_trace;
static void Record(const char* line) { g_trace.push_back(line); }

TraceRecorder::TraceRecorder() {
    // Every recorder shares g_trace and clears it when it starts.
    g_trace.clear();
    SetDebugTraceSink(Record);
}
TraceRecorder::~TraceRecorder() { SetDebugTraceSink(nullptr); }
std::vector<std::string> TraceRecorder::Lines() const { return g_trace; }

OutputCapture::OutputCapture(int fd) : fd_(fd) {
    file_ = dir_.Sub("out.txt");
    // Flushing first keeps output buffered before the switch out of the capture.
    fflush(nullptr);
    saved_ = _dup(fd_);
    int file = _open(file_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    _dup2(file, fd_);
    _close(file);
}

std::string OutputCapture::Text() {
    // done_ restores the descriptor only once; later calls just read the file again.
    if (!done_) {
        fflush(nullptr);
        _dup2(saved_, fd_);
        _close(saved_);
        done_ = true;
    }
    return ReadFileBytes(file_);
}

OutputCapture::~OutputCapture() { Text(); }

}  // namespace updtest
