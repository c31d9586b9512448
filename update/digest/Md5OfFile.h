// MD5 of files through the system's own library, and comparison of hex digests.
#pragma once
#include <memory>
#include <string>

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
