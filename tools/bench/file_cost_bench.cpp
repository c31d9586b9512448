// Where the time of one small file goes once its bytes are here: each step a fetched file takes on
// its way into place, timed over many files under Wine, and the cheaper ways some steps can be done.
// Prints figures, asserts nothing. Usage: file_cost_bench.exe FOLDER [FILES] [SIZE]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DebugTrace.h"
#include "DestinationFile.h"
#include "DigestSink.h"
#include "FileUtils.h"
#include "FolderStamps.h"
#include "LogFile.h"
#include "LocalFiles.h"
#include "TransferTally.h"
#include "Utf8Path.h"
#include "bench_clock.h"

namespace {

struct Step {
    const char* name;
    double seconds = 0;
};

std::wstring Wide(const std::string& path) {
    std::wstring wide;
    Utf8ToWidePath(path, wide);
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: file_cost_bench FOLDER [FILES] [SIZE]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int files = argc > 2 ? std::atoi(argv[2]) : 2000;
    const size_t size = argc > 3 ? static_cast<size_t>(std::atoi(argv[3])) : 50 * 1024;
    if (!LoadMd5Provider()) return 1;
    std::string bytes(size, 'x');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 9));
    MakeDirectory(folder);
    // The log goes to a file, as on a player's machine.
    OpenLogFile(Wide(folder + "\\"));

    enum { kCreate, kWrite, kClose, kDigest, kFlushReopen, kRename, kLog, kProgress, kFlushHandle, kRenameHandle, kSteps };
    Step steps[kSteps] = {{"create the staging file"}, {"write the bytes"}, {"close"}, {"MD5 of the bytes"},
                          {"flush, reopening by name (today)"}, {"rename over the target, written through"},
                          {"one log line"}, {"one progress report"}, {"flush through the open handle"},
                          {"rename through the open handle"}};
    TransferTally tally(1);
    for (int round = 0; round < 2; ++round) {  // the second finds every target there, as an update does
        for (int i = 0; i < files; ++i) {
            const std::string target = folder + "\\f" + std::to_string(i) + ".bin";
            const std::string staging = target + ".korvane-new";
            double t = Now();
            auto lap = [&](int step) {
                const double now = Now();
                steps[step].seconds += now - t;
                t = now;
            };
            if (i % 2 == 0) {
                // Today's path: the transfer's file, closed, flushed by name, renamed by name.
                DestinationFile file(512 * 1024);
                file.Create(Wide(staging));
                lap(kCreate);
                file.Append(bytes.data(), bytes.size());
                Md5Sink md5;
                lap(kWrite);
                md5.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
                md5.Hex();
                lap(kDigest);
                file.Close();
                lap(kClose);
                FlushToDisk(staging);
                lap(kFlushReopen);
                MoveFileExW(Wide(staging).c_str(), Wide(target).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
                lap(kRename);
                DebugTrace("file_cost_bench %s: in place\n", target.c_str());
                lap(kLog);
                tally.Finish(0, static_cast<int64_t>(size), [](int64_t) {});
                tally.Tell(0, 0, 0, static_cast<int64_t>(Now() * 1000), [](int64_t, int64_t, int64_t) {});
                lap(kProgress);
            } else {
                // Through the one handle: flushed and renamed before it is closed.
                HANDLE h = CreateFileW(Wide(staging).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
                DWORD put = 0;
                WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
                t = Now();
                FlushFileBuffers(h);
                lap(kFlushHandle);
                const std::wstring to = Wide(target);
                std::vector<char> info(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
                FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
                rename->ReplaceIfExists = TRUE;
                rename->RootDirectory = nullptr;
                rename->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
                memcpy(rename->FileName, to.data(), to.size() * sizeof(wchar_t));
                if (!SetFileInformationByHandle(h, FileRenameInfo, rename, static_cast<DWORD>(info.size())))
                    std::fprintf(stderr, "rename through the handle refused (%lu)\n", GetLastError());
                lap(kRenameHandle);
                CloseHandle(h);
            }
        }
    }
    const double per = 1e6 / files;  // half the files took each way, twice
    std::printf("%d files of %u bytes, microseconds per file and step (Wine)\n", files, static_cast<unsigned>(size));
    for (const Step& s : steps) std::printf("  %-42s %9.1f\n", s.name, s.seconds * per);
    // Every new name a file takes (its staging file, a target not there before) is looked for first
    // without regard to case: a name the folder lacks costs a read of the whole folder under Wine.
    const int looks = files < 500 ? files : 500;
    double absent = Now();
    for (int i = 0; i < looks; ++i) FileExists(folder + "\\f" + std::to_string(i) + ".bin.korvane-new");
    double present = Now();
    absent = present - absent;
    for (int i = 0; i < looks; ++i) FileExists(folder + "\\f" + std::to_string(i) + ".bin");
    double listing = Now();
    present = listing - present;
    FolderStamps folders;
    FileStamp stamp;
    folders.Look(folder + "\\f0.bin.korvane-new", stamp);
    listing = Now() - listing;
    std::printf("in that folder of %d files, microseconds\n", files);
    std::printf("  %-42s %9.1f\n  %-42s %9.1f\n  %-42s %9.1f\n", "one look for a name the folder lacks", absent * 1e6 / looks,
                "one look for a name it holds", present * 1e6 / looks, "read the folder's listing once", listing * 1e6);
    for (int i = 0; i < files; ++i) RemoveFile(folder + "\\f" + std::to_string(i) + ".bin");
    return 0;
}
