// Trace, output and sparse-file helpers for the update engine's tests; paths are UTF-8 like the engine's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "install_dir.h"
#include "temp_dir.h"
#include "test_files.h"

namespace updtest {

using testenv::InstallDirOverride;
using testenv::MakeFolders;
using testenv::PathExists;
using testenv::ReadFileBytes;
using testenv::WriteFileBytes;

// Sets the file's last-modification time (seconds since 1970).
void SetModifiedTime(const std::string& path, int64_t seconds);
// Grows (or creates) a file to size bytes without writing them; the file system keeps it sparse.
void MakeSizedFile(const std::string& path, int64_t size);

// Collects the DebugTrace lines written while it lives.
class TraceRecorder {
public:
    TraceRecorder();
    ~TraceRecorder();
    std::vector<std::string> Lines() const;
};

// Collects what the program writes to standard output (fd 1) or error (fd 2) while it lives.
class OutputCapture {
public:
    explicit OutputCapture(int fd);
    ~OutputCapture();
    std::string Text();  // ends the capture

private:
    int fd_;
    int saved_ = -1;
    testenv::TempDir dir_{"output"};
    std::string file_;
    bool done_ = false;
};

}  // namespace updtest
