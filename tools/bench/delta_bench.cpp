// One changed file brought up to date by the updater's delta path and, for comparison, by a whole-file
// download, timed from the start of the file's update to the verified file in place.
//   delta_bench URL_OF_FILE URL_OF_INDEX INDEX_LEN INDEX_MD5 HEAD_LEN HEAD_MD5 FILE_LEN FILE_MD5 OLD_COPY WORK_FOLDER
//               [URL_OF_COPY COPY_LEN TABLE_LEN]
// (HEAD_LEN 0: the whole index is fetched; with the compressed copy, led by its frame table, groups the
// old copy lacks come as its frames where shorter)
// Prints "delta_seconds S fetch_bytes B" and "whole_seconds S". Figures only: it asserts nothing.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "DeltaUpdate.h"
#include "FileUtils.h"
#include "Md5OfFile.h"
#include "Transfer.h"

namespace {

double Seconds(LARGE_INTEGER from) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The whole file, verified while it arrives, then put in place.
bool FetchWhole(const std::string& url, int64_t len, const std::string& md5, const std::string& staging,
                const std::string& target) {
    Md5Sink sink;
    TransferRequest request;
    request.url = url;
    request.destination = staging;
    request.limits = GameFileLimits(len);
    request.digests = {&sink};
    return Transfer(request).ok && sink.Hex() == md5 &&
           MoveFileExA(staging.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool CopyOld(const std::string& from, const std::string& to) { return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0; }

}  // namespace

int main(int argc, char** argv) {
    if ((argc != 11 && argc != 14) || !LoadMd5Provider()) {
        fprintf(stderr, "usage: delta_bench FILE_URL INDEX_URL INDEX_LEN INDEX_MD5 HEAD_LEN HEAD_MD5 FILE_LEN FILE_MD5 OLD WORK "
                        "[COPY_URL COPY_LEN TABLE_LEN]\n");
        return 2;
    }
    const std::string fileUrl = argv[1], work = argv[10];
    DeltaSource source;
    source.indexUrl = argv[2];
    source.indexLen = _atoi64(argv[3]);
    source.indexMd5 = argv[4];
    source.headLen = _atoi64(argv[5]);
    source.headMd5 = argv[6];
    source.fileLen = _atoi64(argv[7]);
    if (argc == 14) {
        source.copyUrl = argv[11];
        source.copyLen = _atoi64(argv[12]);
        source.copyTableLen = _atoi64(argv[13]);
    }
    const std::string md5 = argv[8];
    const std::string target = work + "\\target.bin", staging = work + "\\target.bin.new";

    // Delta: index, search of the old copy, ranges, digest of the whole file, replace.
    if (!CopyOld(argv[9], target)) return fprintf(stderr, "cannot copy the old file\n"), 1;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    std::string error;
    bool ok = false;
    uint64_t fetched = 0;
    std::unique_ptr<PreparedDelta> delta = PrepareDelta(source, target, work + "\\index.tmp", error);
    const double prepared = Seconds(start);
    if (delta && delta->FetchBytes() < static_cast<uint64_t>(source.fileLen)) {
        Md5Sink sink;
        if (!delta->framesNote.empty()) fprintf(stderr, "no frames: %s\n", delta->framesNote.c_str());
        ok = AssembleFromMirror(*delta, fileUrl, target, staging, nullptr, {&sink}, error, source.copyUrl) &&
             sink.Hex() == md5 &&
             MoveFileExA(staging.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
        fetched = delta->FetchBytes();
    } else {
        // As the updater does: nothing in common, so the whole file.
        ok = FetchWhole(fileUrl, source.fileLen, md5, staging, target);
        fetched = (delta ? delta->indexBytes : 0) + static_cast<uint64_t>(source.fileLen);
    }
    printf("delta_seconds %.2f fetch_bytes %llu ok %d prepare_seconds %.2f %s\n", Seconds(start),
           static_cast<unsigned long long>(fetched), ok ? 1 : 0, prepared, error.c_str());

    QueryPerformanceCounter(&start);
    ok = FetchWhole(fileUrl, source.fileLen, md5, staging, target);
    printf("whole_seconds %.2f ok %d\n", Seconds(start), ok ? 1 : 0);
    DeleteFileA(target.c_str());
    DeleteFileA(staging.c_str());
    return 0;
}
