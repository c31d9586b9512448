// File and trace helpers for the update engine's tests; paths are UTF-8 like the engine's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace updtest {

void WriteBytes(const std::string& path, const std::string& bytes);
void MakeFolder(const std::string& path);
// Sets the file's last-modification time (seconds since 1970).
void SetModifiedTime(const std::string& path, int64_t seconds);
// Grows (or creates) a file to size bytes without writing them; the file system keeps it sparse.
void MakeSizedFile(const std::string& path, int64_t size);
bool Exists(const std::string& path);  // file or folder
std::string ReadAll(const std::string& path);

// Points GetInstallDir at dir (through KORVANE_INSTALL_DIR) for the test's lifetime.
class InstallDirOverride {
public:
    explicit InstallDirOverride(const std::string& dir);
    ~InstallDirOverride();
};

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
    std::string file_;
    bool done_ = false;
};

}  // namespace updtest
