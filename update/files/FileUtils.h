// File, folder, digest and user-data helpers shared by the manifest and the updater.
// Every path is UTF-8 bytes (opened through the wide system calls); too long paths simply fail.
#pragma once
#include <cstdint>
#include <memory>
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

// The content up to its first zero byte; empty for a missing, unreadable or too large file.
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

// MD5 comes from the system's Cryptdll.dll; one context serves the whole process, so only one
// digest may be computed at a time.
struct MD5_CTX {
    unsigned long i[2];
    unsigned long buf[4];
    unsigned char in[64];
    unsigned char digest[16];
};
typedef void(__stdcall* MD5InitFn)(MD5_CTX* ctx);
typedef void(__stdcall* MD5UpdateFn)(MD5_CTX* ctx, const unsigned char* data, unsigned int count);
typedef void(__stdcall* MD5FinalFn)(MD5_CTX* ctx);

struct Md5Provider {
    void* module;  // HMODULE of Cryptdll.dll
    MD5InitFn md5Init;
    MD5UpdateFn md5Update;
    MD5FinalFn md5Final;
    MD5_CTX ctx;
};
Md5Provider& GetMd5Provider();

// Loads Cryptdll.dll from the system folder only (the program runs elevated, so never from its own
// or the current folder). False when it or one of its three entry points is missing; the caller
// then tells the user (kMd5MissingText, caption kMd5MissingCaption) and ends the process.
bool LoadMd5Provider();
extern const char kMd5MissingText[];
extern const char kMd5MissingCaption[];

// 32 lower-case hex digits of a context that md5Final has finished.
std::string Md5Hex(const MD5_CTX& finished);

// Whether two hex digests name the same bytes: digits in capitals are the same digest.
bool SameHexDigest(const std::string& a, const std::string& b);

// 32 lower-case hex digits of the file's MD5, or empty when the file is missing or unreadable
// (or the provider is not loaded). The file is read in chunks, so size does not matter.
std::string Md5OfFile(const std::string& path);

// A digest context of its own over the same library (loaded by LoadMd5Provider): one per thread
// lets several files be digested at once, with the results Md5OfFile would give.
class Md5Digester {
public:
    Md5Digester();
    ~Md5Digester();
    Md5Digester(const Md5Digester&) = delete;
    Md5Digester& operator=(const Md5Digester&) = delete;
    std::string OfFile(const std::string& path);

private:
    MD5_CTX ctx_;
    std::unique_ptr<unsigned char[]> chunk_;
};
