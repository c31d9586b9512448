// File, folder and user-data helpers shared by the manifest and the updater.
// Every path is UTF-8 bytes (opened through the wide system calls); too long paths simply fail.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The running executable's folder, without a trailing backslash.
std::string GetModuleDir();

// The 32-bit programs folder followed by "\QELO\", or empty. The environment variable
// KORVANE_INSTALL_DIR, when set, names the folder instead (tests and staging); a missing final
// backslash is added.
std::string GetInstallDir();

// Longer than two bytes, an ASCII letter, then ':'.
bool IsAbsolutePath(const std::string& path);

// An existing file that is not a folder; a relative path is taken below GetModuleDir().
bool FileExists(const std::string& path);

// The content up to its first zero byte; empty for a missing, unreadable or too large file, or one
// that changed its size while it was read.
std::string ReadFileText(const std::string& path);
// Every byte of the content, zero bytes too; empty as ReadFileText. For files whose every byte counts
// (a signature covers them all), where a zero byte must not hide what follows it.
std::string ReadWholeFile(const std::string& path);
constexpr int64_t kMaxTextFileSize = 64 * 1024 * 1024;

// Every byte of the file, zero bytes included; false for a missing or unreadable file, one larger
// than limit, or one that changed its size while it was read.
bool ReadBoundedFile(const std::string& path, int64_t limit, std::string& bytes);

int64_t FileSize64(const std::string& path);        // 0 when missing
int64_t FileModifiedTime(const std::string& path);  // seconds since 1970, 0 when missing

// Appends folder + "\" + name of every file (recursing into folders when asked) whose extension
// equals filter (empty filter: every file). Names starting with '.' are skipped. A folder that is a
// junction or symbolic link is never entered, since its files live elsewhere (a game folder moved
// to another disk, or a loop back up the tree); when linked is given, such folders are appended
// there. Returns 0 or the system's error code.
unsigned long ListFiles(const std::string& folder, const std::string& filter, bool recursive,
                        std::vector<std::string>& out, std::vector<std::string>* linked = nullptr);
std::vector<std::string> ListFilesRecursive(const std::string& folder, std::vector<std::string>* linked = nullptr);

// Every occurrence of from replaced by to (an empty from changes nothing).
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);

// Stores key=value in section [qarvel] of GetInstallDir() + "userdata.ini".
void WriteUserData(const std::string& key, const std::string& value);
