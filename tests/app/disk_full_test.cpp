// An installation on a small volume (tests/app/small-volume.sh makes it and maps it as a drive):
// an update that cannot fit is refused before anything is fetched, and one that runs out of room on
// the way ends saying so, with every old file intact and the staging room given back.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "DebugTrace.h"
#include "DiskRoom.h"
#include "FileUtils.h"
#include "LogFile.h"
#include "Utf8Path.h"
#include "app_test_util.h"
#include "install_dir.h"
#include "recording_workflow.h"

using apptest::RecordingWorkflow;
using apptest::ServedFile;

namespace {

// Each install holds this many game files, data\f0.dat to data\f29.dat, each holding "file " and
// its number.
const int kGameFiles = 30;
// Filled by the trace sink that SetUp installs and cleared at the start of each test and each plan
// case, so Traced only sees lines from the current run.
std::vector<std::string> g_traced;

// When this is empty, SetUp skips the test. The value is used as a prefix with no separator added,
// so it must already end in one.
std::string SmallVolume() { return testenv::Env("KORVANE_SMALL_VOLUME"); }

// Matches a substring of any trace line, so "no room: 5 bytes of files" also matches a longer line
// that carries more detail after it.
bool Traced(const std::string& text) {
    return std::any_of(g_traced.begin(), g_traced.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Beside the log's own handle, as a support tool might.
bool AppendBytes(const std::string& path, const std::string& bytes) {
    // FILE_APPEND_DATA alone makes every write land at the end of the file. The three share flags
    // let the open succeed while the log keeps its own handle. OPEN_EXISTING makes a missing log
    // fail instead of creating it.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD put = 0;
    // A short write counts as failure, as it would when the volume runs out partway through.
    const bool ok = file != INVALID_HANDLE_VALUE &&
                    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return ok;
}

// What another program does to the volume: takes every byte that is left, until it is removed.
class Filler {
public:
    // Writes 4 KiB chunks until a write fails or comes up short, so less than one chunk of free
    // room can remain. Share mode 0 keeps other handles off the file while it fills.
    explicit Filler(const std::string& path) : path_(path) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        const std::string chunk(4096, 'f');
        DWORD put = 0;
        while (file != INVALID_HANDLE_VALUE && WriteFile(file, chunk.data(), 4096, &put, nullptr) && put == 4096) {
        }
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    // Deleting the file gives the room back, so the Filler's scope marks exactly how long the disk
    // stays full.
    ~Filler() { DeleteFileA(path_.c_str()); }

private:
    std::string path_;
};

class DiskFullTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (SmallVolume().empty()) GTEST_SKIP() << "no small volume given (run through small-volume.sh)";
        ASSERT_TRUE(LoadMd5Provider());
        // Each test gets a new server tag and install folder, so mirrors and folders from earlier
        // tests in the same process never collide.
        static int counter = 0;
        tag = "/full" + std::to_string(++counter);
        installDir = SmallVolume() + "QELO" + std::to_string(counter) + "\\";
        ASSERT_TRUE(apptest::MakeFolders(installDir));
        install.Set(installDir);
        SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", (testenv::ServerUrl() + tag).c_str());
        // Clears the server's state so the request log starts empty for this test.
        apptest::ServerGet("/__reset");
        for (int i = 0; i < kGameFiles; ++i)
            files.push_back({"data\\f" + std::to_string(i) + ".dat", "file " + std::to_string(i)});
        for (const ServedFile& f : files) ASSERT_TRUE(apptest::WriteFileBytes(installDir + f.path, f.bytes));
        // Points dialog outcomes at this fixture's workflow; the plan test swaps in its own
        // workflow per case and restores this one afterwards.
        activeDialog = &flow;
        g_traced.clear();
        SetDebugTraceSink([](const char* line) { g_traced.push_back(line); });
    }
    void TearDown() override {
        SetDebugTraceSink(nullptr);
        activeDialog = nullptr;
        SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", nullptr);
        // Drops the trailing backslash before removing the tree.
        testenv::RemoveTree(installDir.substr(0, installDir.size() - 1));
    }
    std::string Mirror() { return tag + "/qelo-pc-update/files/default/"; }
    // The release: the game files as installed but for those given.
    void Publish(const std::vector<ServedFile>& changed) {
        // Starts from the installed files and replaces only matching paths, so a changed entry
        // whose path is not installed is ignored.
        std::vector<ServedFile> release = files;
        for (const ServedFile& c : changed)
            for (ServedFile& f : release)
                if (f.path == c.path) f.bytes = c.bytes;
        apptest::ServeMirror(Mirror(), release);
    }
    // Files below the installation folder with one of the updater's scratch endings.
    std::vector<std::string> ScratchNames() {
        static const char* const kEndings[] = {".korvane-new", ".korvane-delta", ".korvane-index", ".korvane-old", ".part"};
        std::vector<std::string> names;
        for (const std::string& path : ListFilesRecursive(installDir))
            for (const char* ending : kEndings)
                if (path.size() > strlen(ending) && path.compare(path.size() - strlen(ending), std::string::npos, ending) == 0)
                    names.push_back(path);
        return names;
    }

    testenv::TempDir temp{"full"};
    testenv::InstallDirOverride install;
    std::string tag, installDir;
    std::vector<ServedFile> files;
    RecordingWorkflow flow;
};

TEST_F(DiskFullTest, PlanRefusesFilesThatDoNotFitBesideTheOldOnesBeforeFetchingAny) {
    // Measured once, before any case runs; every case size is derived from this value.
    const int64_t free = FreeBytesAt(installDir);
    ASSERT_GT(free, StagingMargin(0) + (1 << 20)) << "the volume is too small for these cases";
    const struct {
        const char* what;
        int64_t size;
        bool refused;
    } cases[] = {
        {"fits with its margin", free - StagingMargin(free) - (512 << 10), false},
        {"fits alone, but not with its margin", free - (256 << 10), true},
        {"larger than the volume's room", free + (1 << 20), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingWorkflow check;
        activeDialog = &check;
        g_traced.clear();
        const ServedFile changed{"data\\f0.dat", std::string(static_cast<size_t>(c.size), 'n')};
        Publish({changed});
        // Earlier cases' requests are cut from the list, so the counts below cover only this run.
        const size_t requestsBefore = apptest::RequestPaths().size();
        check.RunCheck();
        ASSERT_TRUE(check.WaitForOutcome(60000));
        // The download thread can outlive the outcome; waiting for it lets its files and requests
        // settle before the checks.
        if (*check.downloadThread) WaitForSingleObject(*check.downloadThread, 60000);
        std::vector<std::string> requests = apptest::RequestPaths();
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(requestsBefore));
        if (c.refused) {
            EXPECT_EQ(std::vector<std::string>{std::string("提示|") + LackOfRoom(c.size, free)}, check.Endings());
            EXPECT_TRUE(check.Handovers().empty());
            // Refusal happens at planning, so f0 is never requested from the mirror.
            EXPECT_EQ(0, apptest::CountRequests(requests, Mirror() + "data/f0.dat"));
            EXPECT_EQ("file 0", apptest::ReadFileBytes(installDir + "data\\f0.dat"));
            EXPECT_TRUE(Traced("no room: " + std::to_string(c.size) + " bytes of files")) << c.size;
        } else {
            EXPECT_TRUE(check.Endings().empty());
            EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, check.Handovers());
            EXPECT_TRUE(changed.bytes == apptest::ReadFileBytes(installDir + "data\\f0.dat"));
        }
        EXPECT_EQ(std::vector<std::string>{}, ScratchNames());
        // The next case starts from the old file again.
        ASSERT_TRUE(apptest::WriteFileBytes(installDir + "data\\f0.dat", "file 0"));
        // The per-case workflow is destroyed at the end of the iteration, so the fixture's
        // workflow must take its place first.
        activeDialog = &flow;
    }
}

TEST_F(DiskFullTest, RoomRunningOutMidTransferEndsTheRunWithOldFilesIntactAndStagingGone) {
    // Two large files in flight, held part way by the server until another program has taken the room.
    const std::vector<ServedFile> changed = {{"data\\f0.dat", std::string(1536 << 10, 'a')},
                                             {"data\\f1.dat", std::string(1024 << 10, 'b')}};
    Publish(changed);
    // The server stops each file after 200 KiB until it is released. Waiting until both are held
    // means room runs out during the transfer, after the up-front room check has passed.
    for (const ServedFile& f : changed) apptest::HoldServed(Mirror() + apptest::Slashes(f.path, '/'), 200 << 10);
    // RunCheck runs on its own thread so this thread can fill the volume while the transfers are
    // stalled.
    std::thread run([this] { flow.RunCheck(); });
    for (const ServedFile& f : changed) EXPECT_TRUE(apptest::WaitUntilHeld(Mirror() + apptest::Slashes(f.path, '/')));
    {
        const Filler filler(SmallVolume() + "filler.bin");
        EXPECT_LT(FreeBytesAt(installDir), 64 << 10);
        for (const ServedFile& f : changed) apptest::ReleaseServed(Mirror() + apptest::Slashes(f.path, '/'));
        const bool ended = flow.WaitForOutcome(60000);
        if (*flow.downloadThread) WaitForSingleObject(*flow.downloadThread, 60000);
        // The join comes before ASSERT_TRUE, because a failing assertion returns early, and
        // destroying a joinable std::thread terminates the process.
        run.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(std::vector<std::string>{std::string("提示|") + kDiskFullText}, flow.Endings());
        EXPECT_TRUE(flow.Handovers().empty());
        // Every old file as it was, nothing partial under a real name, no staging file kept for a resume.
        for (const ServedFile& f : files) EXPECT_EQ(f.bytes, apptest::ReadFileBytes(installDir + f.path)) << f.path;
        EXPECT_EQ(std::vector<std::string>{}, ScratchNames());
        EXPECT_TRUE(Traced("cannot write the file: the disk is full"));
        EXPECT_TRUE(Traced("the disk is full: the update stops, its staging files removed"));
    }
}

TEST_F(DiskFullTest, LogLinesOfAFullDiskArriveOnceThereIsRoomAgain) {
    std::wstring folder;
    ASSERT_TRUE(Utf8ToWide(installDir, folder));
    ASSERT_TRUE(OpenLogFile(folder));
    // Flushing first makes FileSize64 include every line written so far.
    FlushLogFile();
    // The file ends where the volume's last block ends, so its next line needs room the volume lacks.
    const std::string log = installDir + kLogFileName;
    const int64_t size = FileSize64(log);
    ASSERT_GE(size, 0);
    // Pads the log to the next 8192-byte boundary. For example, size 3000 gets 5192 dots and
    // becomes 8192; a size that is already a multiple gets a whole 8192 more.
    ASSERT_TRUE(AppendBytes(log, std::string(static_cast<size_t>(8192 - size % 8192), '.')));
    {
        const Filler filler(SmallVolume() + "filler.bin");
        AppendLogLine("said while the disk was full");
        FlushLogFile();
        // A size still on the boundary shows that the flush could not write the line while the
        // filler held the room.
        ASSERT_EQ(0, FileSize64(log) % 8192) << "the line found room after all";
    }
    // With the filler gone, this flush writes the line kept from the full-disk attempt, so that
    // line was held back rather than dropped.
    FlushLogFile();
    CloseLogFile();
    EXPECT_NE(std::string::npos, apptest::ReadFileBytes(log).find("said while the disk was full"));
}

}  // namespace
