// The launch check as the updater runs it (manifest, digest cache, genDiff, cache written, lines to
// the support log), timed inside the process so Wine's start-up is not counted:
//   bench_launch_check FOLDER MANIFEST cold|warm|repair
// cold removes the digest cache first, warm uses the one the last run left, repair ignores it.
// Prints "check_<mode> seconds bytes_present differing digests_from_cache" and then where the time
// went: manifest read and parsed, cache loaded, genDiff, cache saved, log flushed; and the digest
// threads used.
//   bench_launch_check md5rate THREADS
// The system library's MD5 over a buffer in memory on THREADS threads at once, each with its own
// context, as the cold check digests: "md5rate_THREADS MB/s", the most any file check can reach.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DigestCache.h"
#include "FileUtils.h"
#include "Md5OfFile.h"
#include "LogFile.h"
#include "ModuleManifest.h"
#include "ParallelDigest.h"
#include "Utf8Path.h"
#include "bench_clock.h"

namespace {

int Md5Rate(unsigned threads) {
    const Md5Provider& p = GetMd5Provider();
    const size_t chunk = 1 << 20;
    const int chunks = 512;  // per thread
    std::vector<unsigned char> data(chunk, 0x5a);
    auto work = [&] {
        MD5_CTX ctx;
        p.md5Init(&ctx);
        for (int i = 0; i < chunks; ++i) p.md5Update(&ctx, data.data(), static_cast<unsigned>(chunk));
        p.md5Final(&ctx);
    };
    const double start = Now();
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    const double seconds = Now() - start;
    printf("md5rate_%u %.1f\n", threads, threads * static_cast<double>(chunk) * chunks / 1e6 / seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!LoadMd5Provider()) return 2;
    if (argc == 3 && strcmp(argv[1], "md5rate") == 0) return Md5Rate(static_cast<unsigned>(std::max(1, atoi(argv[2]))));
    if (argc != 4 || (strcmp(argv[3], "cold") && strcmp(argv[3], "warm") && strcmp(argv[3], "repair"))) {
        fprintf(stderr, "usage: bench_launch_check FOLDER MANIFEST cold|warm|repair, or md5rate THREADS\n");
        return 1;
    }
    const std::string folder = std::string(argv[1]) + "\\";
    const std::string mode = argv[3];
    SetEnvironmentVariableA("KORVANE_INSTALL_DIR", folder.c_str());
    std::wstring wideFolder;
    if (Utf8ToWidePath(folder, wideFolder)) OpenLogFile(wideFolder);
    const std::string cachePath = folder + kDigestCacheName;
    if (mode == "cold") DeleteFileA(cachePath.c_str());

    double at[6];
    at[0] = Now();
    ModuleManifest manifest(argv[2]);
    if (!manifest.loaded) return 3;
    at[1] = Now();
    DigestCache cache(cachePath);
    if (mode == "warm") cache.Load();
    manifest.useDigestCache(&cache);
    at[2] = Now();
    const DiffMap diff = manifest.genDiff();
    at[3] = Now();
    cache.Save();
    at[4] = Now();
    FlushLogFile();
    at[5] = Now();

    int64_t bytes = 0;
    for (const auto& item : manifest.assets) bytes += FileSize64(folder + item.second.path);
    printf("check_%s %.3f %lld %u %u", mode.c_str(), at[5] - at[0], static_cast<long long>(bytes),
           static_cast<unsigned>(diff.size()), static_cast<unsigned>(cache.Hits()));
    for (int i = 1; i < 6; ++i) printf(" %.3f", at[i] - at[i - 1]);
    printf(" %u\n", DigestThreadCount());
    return 0;
}
