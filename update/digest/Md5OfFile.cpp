#include <windows.h>

#include <cstdio>
#include <memory>
#include <new>

#include "FileUtils.h"
#include "Md5OfFile.h"
#include "ReadOnlyFile.h"

const char kMd5MissingText[] = "找不到cryptdll动态库";
const char kMd5MissingCaption[] = "提示";

// Large enough that the per-call cost vanishes, small enough to stay out of the way.
static const DWORD kMd5Chunk = 1 << 20;

Md5Provider& GetMd5Provider() {
    static Md5Provider provider = {};
    return provider;
}

bool LoadMd5Provider() {
    Md5Provider& p = GetMd5Provider();
    if (p.module) return true;
    // A full path of the system folder: a copy planted beside the program or in the current
    // folder must never run with the program's rights.
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH - 16) return false;
    std::wstring path = std::wstring(system, n) + L"\\cryptdll.dll";
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return false;
    MD5InitFn init = reinterpret_cast<MD5InitFn>(reinterpret_cast<void*>(GetProcAddress(module, "MD5Init")));
    MD5UpdateFn update = reinterpret_cast<MD5UpdateFn>(reinterpret_cast<void*>(GetProcAddress(module, "MD5Update")));
    MD5FinalFn final = reinterpret_cast<MD5FinalFn>(reinterpret_cast<void*>(GetProcAddress(module, "MD5Final")));
    if (!init || !update || !final) {
        FreeLibrary(module);
        return false;
    }
    p.module = module;
    p.md5Init = init;
    p.md5Update = update;
    p.md5Final = final;
    return true;
}

namespace {

// Digests one file with the given context and read buffer (kMd5Chunk bytes).
std::string DigestFile(const Md5Provider& p, MD5_CTX& ctx, unsigned char* chunk, const std::string& path) {
    if (!p.module || !chunk || !FileExists(path)) return std::string();
    // Others may be writing the file (a running game's own files); it is digested as it stands,
    // where refusing would count it as changed and have the update try to replace a file in use.
    ReadOnlyFile file(ReplaceAll(path, "/", "\\"), FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!file.IsOpen()) return std::string();

    p.md5Init(&ctx);
    for (;;) {
        DWORD got = 0;
        if (!file.Read(chunk, kMd5Chunk, got)) return std::string();
        if (got == 0) break;
        p.md5Update(&ctx, chunk, got);
    }
    p.md5Final(&ctx);
    return Md5Hex(ctx);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string Md5Hex(const MD5_CTX& finished) {
    char hex[33];
    for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", finished.digest[i]);
    return std::string(hex, 32);
}

bool SameHexDigest(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string Md5OfFile(const std::string& path) {
    Md5Provider& p = GetMd5Provider();
    // Kept for the process, like the context it feeds: a fresh buffer per file costs more than
    // digesting a small file.
    static std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kMd5Chunk]);
    return DigestFile(p, p.ctx, chunk.get(), path);
}

Md5Digester::Md5Digester() : ctx_(), chunk_(new (std::nothrow) unsigned char[kMd5Chunk]) {}

Md5Digester::~Md5Digester() = default;

std::string Md5Digester::OfFile(const std::string& path) {
    return DigestFile(GetMd5Provider(), ctx_, chunk_.get(), path);
}
