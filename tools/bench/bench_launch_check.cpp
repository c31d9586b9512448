// The launch check as the updater runs it (manifest, digest cache, genDiff, cache written, lines to
// the support log), timed inside the process so Wine's start-up is not counted:
//   bench_launch_check FOLDER MANIFEST cold|warm|repair
// cold removes the digest cache first, warm uses the one the last run left, repair ignores it.
// Prints "check_<mode> seconds bytes_present differing digests_from_cache".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "DigestCache.h"
#include "FileUtils.h"
#include "LogFile.h"
#include "ModuleManifest.h"
#include "Utf8Path.h"
#include "bench_clock.h"

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[3], "cold") && strcmp(argv[3], "warm") && strcmp(argv[3], "repair"))) {
        fprintf(stderr, "usage: bench_launch_check FOLDER MANIFEST cold|warm|repair\n");
        return 1;
    }
    if (!LoadMd5Provider()) return 2;
    const std::string folder = std::string(argv[1]) + "\\";
    const std::string mode = argv[3];
    SetEnvironmentVariableA("KORVANE_INSTALL_DIR", folder.c_str());
    std::wstring wideFolder;
    if (Utf8ToWidePath(folder, wideFolder)) OpenLogFile(wideFolder);
    const std::string cachePath = folder + kDigestCacheName;
    if (mode == "cold") DeleteFileA(cachePath.c_str());

    double phase[6];
    phase[0] = Now();
    ModuleManifest manifest(argv[2]);
    if (!manifest.loaded) return 3;
    phase[1] = Now();
    DigestCache cache(cachePath);
    if (mode == "warm") cache.Load();
    manifest.useDigestCache(&cache);
    phase[2] = Now();
    const DiffMap diff = manifest.genDiff();
    phase[3] = Now();
    cache.Save();
    phase[4] = Now();
    FlushLogFile();
    phase[5] = Now();
    const double seconds = phase[5] - phase[0];

    int64_t bytes = 0;
    for (const auto& item : manifest.assets) bytes += FileSize64(folder + item.second.path);
    printf("check_%s %.3f %lld %u %u %.3f %.3f %.3f %.3f %.3f\n", mode.c_str(), seconds, static_cast<long long>(bytes),
           static_cast<unsigned>(diff.size()), static_cast<unsigned>(cache.Hits()), phase[1] - phase[0],
           phase[2] - phase[1], phase[3] - phase[2], phase[4] - phase[3], phase[5] - phase[4]);
    return 0;
}
