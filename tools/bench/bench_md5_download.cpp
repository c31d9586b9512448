// Measures the update engine from inside the process, so Wine's start-up is not counted:
//   bench_md5_download md5 FOLDER BIGFILE MANIFEST   digests every file below FOLDER, runs genDiff over
//                                                    MANIFEST (installed in FOLDER), digests BIGFILE
//   bench_md5_download download BASEURL RELPATH DEST one HttpDownload
// Each measurement is printed as "name seconds bytes"; the last line is "peak_bytes N".
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FileUtils.h"
#include "Md5OfFile.h"
#include "HttpDownload.h"
#include "ModuleManifest.h"
#include "bench_clock.h"

namespace {

void Print(const char* name, double seconds, int64_t bytes) {
    printf("%s %.3f %lld\n", name, seconds, static_cast<long long>(bytes));
}

int RunMd5(const std::string& folder, const std::string& bigFile, const std::string& manifestPath) {
    if (!LoadMd5Provider()) return 2;
    std::vector<std::string> files = ListFilesRecursive(folder);
    int64_t bytes = 0;
    for (const std::string& file : files) bytes += FileSize64(file);
    double start = Now();
    for (const std::string& file : files)
        if (Md5OfFile(file).empty()) return 3;
    Print("md5_files", Now() - start, bytes);

    SetEnvironmentVariableA("KORVANE_INSTALL_DIR", folder.c_str());
    ModuleManifest manifest(manifestPath);
    if (!manifest.loaded) return 4;
    start = Now();
    DiffMap diff = manifest.genDiff();
    Print("gendiff", Now() - start, bytes);
    if (!diff.empty()) return 5;

    start = Now();
    if (Md5OfFile(bigFile).empty()) return 6;
    Print("md5_big", Now() - start, FileSize64(bigFile));
    return 0;
}

int RunDownload(const std::string& base, const std::string& relative, const std::string& dest) {
    int64_t length = 0;
    double start = Now();
    if (HttpDownload(base, relative, dest, nullptr, &length) != 0) return 7;
    Print("download", Now() - start, length);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int result = 1;
    if (argc == 5 && strcmp(argv[1], "md5") == 0) result = RunMd5(argv[2], argv[3], argv[4]);
    if (argc == 5 && strcmp(argv[1], "download") == 0) result = RunDownload(argv[2], argv[3], argv[4]);
    if (result == 1) fprintf(stderr, "usage: bench_md5_download md5 FOLDER BIGFILE MANIFEST | download BASE REL DEST\n");
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    printf("peak_bytes %llu\n", static_cast<unsigned long long>(counters.PeakWorkingSetSize));
    return result;
}
