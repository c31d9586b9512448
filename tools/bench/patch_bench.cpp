// The patch benchmark's updater side (tools/bench/patch-bench.sh): one way of bringing a file up to date
// from the server, as the updater takes it, timed from the first request to the checked new file, and the
// process's peak memory. One way per run, so each peak is that way's own.
//   patch_bench patch KIND URL PATCH_LEN OLD NEW_LEN NEW_MD5 WORK   (KIND: records or zstd)
//   patch_bench zstd URL COPY_LEN NEW_LEN NEW_MD5 WORK              (the compressed copy)
//   patch_bench whole URL NEW_LEN NEW_MD5 WORK
// Prints "seconds S apply_seconds A ok 0|1 peak_working_set B peak_private B [reason]". Figures only.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DecompressedFile.h"
#include "DigestSink.h"
#include "Md5OfFile.h"
#include "PatchApply.h"
#include "Transfer.h"
#include "bench_clock.h"

namespace {

struct Result {
    bool ok = false;
    double applySeconds = 0;
    std::string reason;
};

bool Fetch(const std::string& url, int64_t len, const std::string& destination, BodySink* body,
           const std::vector<DigestSink*>& digests, std::string& reason) {
    TransferRequest request;
    request.url = url;
    request.destination = destination;
    request.limits = GameFileLimits(len);
    request.digests = digests;
    request.body = body;
    const TransferOutcome outcome = Transfer(request);
    if (!outcome.ok) reason = outcome.reason;
    return outcome.ok;
}

// The patch into scratch, checked, then applied beside the old copy and the result checked, as the
// updater does (both digests over both files).
Result ByPatch(char** argv) {
    Result r;
    const PatchKind kind = strcmp(argv[2], "zstd") == 0 ? PatchKind::kZstdPrefix : PatchKind::kRecords;
    const std::string work = argv[8], scratch = work + "\\patch.tmp", staging = work + "\\new.tmp";
    Md5Sink patchMd5, md5;
    Sha256Sink patchSha256, sha256;
    if (!Fetch(argv[3], _atoi64(argv[4]), scratch, nullptr, {&patchMd5, &patchSha256}, r.reason)) return r;
    const double start = Now();
    r.ok = ApplyPatchFiles(argv[5], scratch, _atoi64(argv[6]), staging, {&md5, &sha256}, r.reason, kind) &&
           md5.Hex() == argv[7];
    r.applySeconds = Now() - start;
    DeleteFileA(scratch.c_str());
    DeleteFileA(staging.c_str());
    return r;
}

Result ByCompressedCopy(char** argv) {
    Result r;
    const std::string staging = std::string(argv[6]) + "\\new.tmp";
    Md5Sink md5;
    Sha256Sink sha256, copyDigest;
    {
        DecompressedFile file(staging, _atoi64(argv[4]), {&md5, &sha256});
        r.ok = file.Open() && Fetch(argv[2], _atoi64(argv[3]), std::string(), &file, {&copyDigest}, r.reason) &&
               file.Produced() == _atoi64(argv[4]) && md5.Hex() == argv[5];
    }
    DeleteFileA(staging.c_str());
    return r;
}

Result ByWholeFile(char** argv) {
    Result r;
    const std::string staging = std::string(argv[5]) + "\\new.tmp";
    Md5Sink md5;
    Sha256Sink sha256;
    r.ok = Fetch(argv[2], _atoi64(argv[3]), staging, nullptr, {&md5, &sha256}, r.reason) && md5.Hex() == argv[4];
    DeleteFileA(staging.c_str());
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string way = argc > 1 ? argv[1] : "";
    if (!((way == "patch" && argc == 9) || (way == "zstd" && argc == 7) || (way == "whole" && argc == 6)) ||
        !LoadMd5Provider()) {
        fprintf(stderr, "usage: patch_bench patch KIND URL PATCH_LEN OLD NEW_LEN NEW_MD5 WORK\n"
                        "       patch_bench zstd URL COPY_LEN NEW_LEN NEW_MD5 WORK\n"
                        "       patch_bench whole URL NEW_LEN NEW_MD5 WORK\n");
        return 2;
    }
    const double start = Now();
    const Result r = way == "patch" ? ByPatch(argv) : way == "zstd" ? ByCompressedCopy(argv) : ByWholeFile(argv);
    const double seconds = Now() - start;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    printf("seconds %.3f apply_seconds %.3f ok %d peak_working_set %llu peak_private %llu %s\n", seconds,
           r.applySeconds, r.ok ? 1 : 0, static_cast<unsigned long long>(counters.PeakWorkingSetSize),
           static_cast<unsigned long long>(counters.PeakPagefileUsage), r.reason.c_str());
    return r.ok ? 0 : 1;
}
