/*
 * Helpers for the update engine's tests, widening UTF-8 paths for C runtime and Win32 file calls.
 * Three scoped classes hold state for a test's lifetime: an environment variable, a DebugTrace
 * sink into a shared list, and a descriptor redirected to a temporary file.
 */
#include "update_test_util.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <stdexcept>

#include "DebugTrace.h"
#include "Utf8Path.h"
#include "test_env.h"

namespace updtest {

// Throws on a path Utf8ToWidePath refuses, so a bad test path fails the test instead of naming
// some other file.
static std::wstring Wide(const std::string& path) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide)) throw std::runtime_error("bad test path: " + path);
    return wide;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = _wfopen(Wide(path).c_str(), L"wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    size_t written = fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    if (written != bytes.size()) throw std::runtime_error("short write " + path);
}

void MakeFolder(const std::string& path) { CreateDirectoryW(Wide(path).c_str(), nullptr); }

// Share mode 0 takes the file exclusively while it is open; FILE_WRITE_ATTRIBUTES is what
// SetFileTime needs.
static HANDLE OpenForWriting(const std::string& path, DWORD disposition) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    return h;
}

void SetModifiedTime(const std::string& path, int64_t seconds) {
    HANDLE h = OpenForWriting(path, OPEN_EXISTING);
    ULARGE_INTEGER t;
    // FILETIME counts 100 ns steps from 1601, 11644473600 seconds before 1970, so seconds 0
    // becomes 116444736000000000.
    t.QuadPart = (static_cast<uint64_t>(seconds) + 11644473600ULL) * 10000000ULL;
    FILETIME ft = {t.LowPart, t.HighPart};
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

void MakeSizedFile(const std::string& path, int64_t size) {
    HANDLE h = OpenForWriting(path, OPEN_ALWAYS);
    LARGE_INTEGER at;
    at.QuadPart = size;
    // Setting end of file at offset size makes the file exactly size bytes, growing or cutting it.
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
}

bool Exists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadAll(const std::string& path) {
    FILE* f = _wfopen(Wide(path).c_str(), L"rb");
    if (!f) return "<missing>";
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

InstallDirOverride::InstallDirOverride(const std::string& dir) {
    SetEnvironmentVariableW(L"KORVANE_INSTALL_DIR", Wide(dir).c_str());
}
InstallDirOverride::~InstallDirOverride() { SetEnvironmentVariableW(L"KORVANE_INSTALL_DIR", nullptr); }

// One list serves every recorder, since the sink is a plain function; a new recorder clears it.
static std::vector<std::string> g_trace;
static void Record(const char* line) { g_trace.push_back(line); }

TraceRecorder::TraceRecorder() {
    g_trace.clear();
    SetDebugTraceSink(Record);
}
TraceRecorder::~TraceRecorder() { SetDebugTraceSink(nullptr); }
std::vector<std::string> TraceRecorder::Lines() const { return g_trace; }

OutputCapture::OutputCapture(int fd) : fd_(fd) {
    file_ = testenv::MakeTempDir("output") + "\\out.txt";
    // Flushing first sends output buffered before the capture to the real stream rather than the
    // file.
    fflush(nullptr);
    saved_ = _dup(fd_);
    int file = _open(file_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    _dup2(file, fd_);
    _close(file);
}

std::string OutputCapture::Text() {
    // done_ restores the descriptor only once, so the destructor's call after an explicit Text
    // just rereads the file.
    if (!done_) {
        fflush(nullptr);
        _dup2(saved_, fd_);
        _close(saved_);
        done_ = true;
    }
    return ReadAll(file_);
}

OutputCapture::~OutputCapture() { Text(); }

}  // namespace updtest
