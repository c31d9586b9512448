// "Korvane.exe" end to end: real processes under Wine against the loopback server, with the
// stand-in game and installer, message boxes read and answered like a player would.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "FileUtils.h"
#include "Md5OfFile.h"
#include "Heartbeat.h"
#include "ProcessLink.h"
#include "Utf8Path.h"
#include "app_test_util.h"
#include "delta_files.h"
#include "install_dir.h"
#include "updater_process.h"
#include "window_capture.h"

using apptest::Capture;
using apptest::CountRequests;
using apptest::MessageBoxText;
using apptest::ReadFileBytes;
using apptest::RequestPaths;
using apptest::Serve;
using apptest::ServedFile;
using apptest::ServeMirror;
using apptest::UpdaterOutcome;

namespace {

const DWORD kRunLimitMs = 60000;
const char kPrompt[] = u8"提示";
const char kSystemError[] = u8"系统错误";

std::string Built(const char* path) { return apptest::Slashes(path, '\\'); }
std::string UpdaterExe() { return Built(KORVANE_APP_EXE); }
std::string GameStandIn() { return Built(KORVANE_GAME_STANDIN); }
std::string Installer(const char* kind) { return Built(KORVANE_INSTALLERS_DIR) + "\\" + kind + "\\vostInstall.exe"; }

std::vector<ServedFile> SampleGame(int count) {
    std::vector<ServedFile> files;
    for (int i = 0; i < count; ++i)
        files.push_back({"data\\f" + std::to_string(i) + ".dat", "sample file " + std::to_string(i) + "\n"});
    return files;
}

// The key=value lines a stand-in left.
std::string RecordValue(const std::string& record, const std::string& key) {
    size_t at = record.find(key + "=");
    if (at == std::string::npos) return std::string();
    size_t end = record.find('\n', at);
    return record.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
}

std::string WithoutTrailingSlash(std::string path) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

// Waits for a file that another process writes.
bool WaitForFile(const std::string& path, DWORD ms) {
    for (DWORD waited = 0; waited <= ms; waited += 50) {
        if (apptest::PathExists(path)) return true;
        Sleep(50);
    }
    return false;
}

// What a shortcut points at, or empty.
std::string ShortcutTarget(const std::string& lnk) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return std::string();
    IPersistFile* file = nullptr;
    std::string target;
    std::wstring wide;
    Utf8ToWidePath(lnk, wide);
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t path[MAX_PATH] = L"";
        if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ)) && SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0)))
            target = WideToUtf8(path);
        file->Release();
    }
    link->Release();
    return target;
}

std::string DesktopShortcutPath() {
    wchar_t desktop[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_DESKTOP, nullptr, 0, desktop);
    return WideToUtf8(desktop) + "\\Velmora.lnk";
}

class UpdaterEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitialize(nullptr);
        // Holding the channels keeps them alive between runs, so what an updater leaves can be read.
        link = new ProcessLink(ProcessLink::DefaultChannelNames(), false);
    }
    static void TearDownTestSuite() {
        delete link;
        link = nullptr;
        CoUninitialize();
    }

    void SetUp() override {
        ASSERT_TRUE(LoadMd5Provider());
        static int counter = 0;
        tag = "/e" + std::to_string(++counter);
        UseFreshFolders();
        SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", (testenv::ServerUrl() + tag).c_str());
        apptest::ServerGet("/__reset");
        link->Write(LinkRole::Updater, std::string());
        DeleteFileA(DesktopShortcutPath().c_str());
    }

    void TearDown() override {
        // Nothing may ever start the program an unquoted "...\Program Files\..." path would find.
        EXPECT_FALSE(apptest::PathExists(base + "\\Program.exe.run.txt"));
        // A crashed updater leaves a dump in the installation folder (never in its current folder).
        std::vector<std::string> dumps;
        ListFiles(workDir, "dmp", false, dumps);
        ListFiles(installDir, "dmp", false, dumps);
        EXPECT_TRUE(dumps.empty());
        DeleteFileA(DesktopShortcutPath().c_str());
    }

    // A new installation folder with a blank in its path, and a program where an unquoted
    // "...\Program Files\..." path would find one.
    void UseFreshFolders() {
        temps.push_back(std::make_unique<testenv::TempDir>("e2e"));
        base = temps.back()->Path();
        installDir = base + "\\Program Files\\QELO\\";
        ASSERT_TRUE(apptest::MakeFolders(base + "\\Program Files"));
        ASSERT_TRUE(CopyFileA(GameStandIn().c_str(), (base + "\\Program.exe").c_str(), FALSE));
        workDir = base + "\\cwd";
        ASSERT_TRUE(apptest::MakeFolders(workDir));
        install.Set(installDir);
    }

    std::string MirrorPath() { return tag + "/qelo-pc-update/files/default/"; }
    std::string VersionListPath() { return tag + "/qelo-pc-update/version/1.0.0.9/updates.txt"; }

    void Install(const std::vector<ServedFile>& files) {
        for (const ServedFile& f : files) ASSERT_TRUE(apptest::WriteFileBytes(installDir + f.path, f.bytes));
        ASSERT_TRUE(CopyFileA(GameStandIn().c_str(), (installDir + "Game.exe").c_str(), FALSE));
    }

    UpdaterOutcome Run(const std::string& arguments = "{k:1}") {
        return apptest::RunUpdater(UpdaterExe(), arguments, workDir, kRunLimitMs);
    }

    // The game may still be writing its record when the updater has already ended: its last line tells.
    std::string GameRecord() {
        std::string record;
        for (int i = 0; i < 200; ++i, Sleep(50)) {
            record = ReadFileBytes(installDir + "Game.exe.run.txt");
            if (record.find("\nmodule=") != std::string::npos && record.back() == '\n') break;
        }
        return record;
    }

    // The programs an ended updater started, as its support log (written through before it ended) tells.
    std::vector<std::string> StartedPrograms() {
        std::vector<std::string> programs;
        for (const std::string& line : testenv::LogLines(ReadFileBytes(installDir + "korvane.log"))) {
            const size_t at = line.find("CreateProcess "), end = line.find(": process ");
            if (at != std::string::npos && end != std::string::npos && end > at && line.find(" started", end) != std::string::npos)
                programs.push_back(line.substr(at + 14, end - at - 14));
        }
        return programs;
    }

    void ExpectGameStarted(const std::string& launchParam) {
        const std::vector<std::string> started = StartedPrograms();
        EXPECT_EQ(installDir + "Game.exe", started.empty() ? std::string() : started.back());
        const std::string record = GameRecord();
        EXPECT_EQ("\"" + installDir + "Game.exe\" " + launchParam, RecordValue(record, "cmdline"));
        EXPECT_EQ(workDir, RecordValue(record, "cwd"));
    }

    void ExpectBox(const UpdaterOutcome& outcome, const std::string& caption, const std::string& text) {
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(0u, outcome.exitCode);
        ASSERT_EQ(1u, outcome.boxes.size());
        EXPECT_EQ(caption, outcome.boxes[0].caption);
        EXPECT_EQ(text, outcome.boxes[0].text);
    }

    static ProcessLink* link;
    // Every folder a case made, removed after the processes it started have ended.
    std::vector<std::unique_ptr<testenv::TempDir>> temps;
    testenv::InstallDirOverride install;
    std::string tag, base, installDir, workDir;
};

ProcessLink* UpdaterEndToEnd::link = nullptr;

TEST_F(UpdaterEndToEnd, FreshMachineRunsTheSignedInstaller) {
    Serve(MirrorPath() + "gameFiles.txt", "{}");
    Serve(MirrorPath() + "vostInstall.exe", ReadFileBytes(Installer("signed")));
    const UpdaterOutcome outcome = Run("{fresh:1}");
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(0u, outcome.exitCode);
    EXPECT_TRUE(outcome.boxes.empty());

    const std::string recordPath = installDir + "vostInstall.exe.run.txt";
    ASSERT_TRUE(WaitForFile(installDir + "VERSION", 20000));
    const std::string record = ReadFileBytes(recordPath);
    EXPECT_EQ("\"" + installDir + "vostInstall.exe\" /SILENT /DIR=\"" + installDir + "\"", RecordValue(record, "cmdline"));
    EXPECT_EQ(WithoutTrailingSlash(installDir), WithoutTrailingSlash(RecordValue(record, "cwd")));
    EXPECT_EQ(30u + 0, ListFilesRecursive(installDir + "data").size());
    // Its last heartbeat is gone: the updater cleared its channel on the way out.
    EXPECT_EQ("", link->Read(LinkRole::Updater));
    EXPECT_FALSE(apptest::PathExists(installDir + "Game.exe.run.txt"));
}

TEST_F(UpdaterEndToEnd, UnsignedOrTamperedInstallerIsRefused) {
    Serve(MirrorPath() + "gameFiles.txt", "{}");
    for (const char* kind : {"unsigned", "tampered"}) {
        Serve(MirrorPath() + "vostInstall.exe", ReadFileBytes(Installer(kind)));
        const UpdaterOutcome outcome = Run();
        ExpectBox(outcome, kPrompt, u8"游戏安装器损坏！无法启动！");
        EXPECT_FALSE(apptest::PathExists(installDir + "vostInstall.exe.run.txt")) << kind;
        // Refused, it is not left where someone might start it by hand.
        EXPECT_FALSE(apptest::PathExists(installDir + "vostInstall.exe")) << kind;
        EXPECT_EQ("", link->Read(LinkRole::Updater));
    }
}

TEST_F(UpdaterEndToEnd, UpToDateInstallationStartsTheGame) {
    const std::vector<ServedFile> game = SampleGame(30);
    ServeMirror(MirrorPath(), game);
    Install(game);
    const UpdaterOutcome outcome = Run("\" {k:1} ");
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(0u, outcome.exitCode);
    EXPECT_TRUE(outcome.boxes.empty());
    ExpectGameStarted("{k:1}");
    const auto requests = RequestPaths();
    EXPECT_EQ(1, CountRequests(requests, VersionListPath()));
    EXPECT_EQ(1, CountRequests(requests, MirrorPath() + "gameFiles.txt"));
    EXPECT_EQ(0, CountRequests(requests, MirrorPath() + "data/f0.dat"));
    EXPECT_EQ(installDir + "Korvane.exe", ShortcutTarget(DesktopShortcutPath()));
    // The player's origin page, written at start for the game to read.
    wchar_t spread[128] = L"";
    GetPrivateProfileStringW(L"qarvel", L"spreadid", L"", spread, 128, testenv::Wide(installDir + "userdata.ini").c_str());
    EXPECT_EQ("https://www.velmora.example/", WideToUtf8(spread));
}

TEST_F(UpdaterEndToEnd, ChangedFilesAreFetchedVerifiedAndTheGameStarts) {
    std::vector<ServedFile> game = SampleGame(30);
    Install(game);
    game[3].bytes = "changed content";
    game.push_back({"new\\sub\\fresh.dat", "a file in a new folder"});
    game.push_back({"maps\\a b.pak", std::string(70000, 'p')});
    ServeMirror(MirrorPath(), game);
    const UpdaterOutcome outcome = Run();
    EXPECT_EQ(0u, outcome.exitCode);
    EXPECT_TRUE(outcome.boxes.empty());
    for (const ServedFile& f : game) EXPECT_EQ(f.bytes, ReadFileBytes(installDir + f.path)) << f.path;
    const auto requests = RequestPaths();
    EXPECT_EQ(1, CountRequests(requests, MirrorPath() + "data/f3.dat"));
    EXPECT_EQ(1, CountRequests(requests, MirrorPath() + "new/sub/fresh.dat"));
    EXPECT_EQ(1, CountRequests(requests, MirrorPath() + "maps/a%20b.pak"));
    EXPECT_EQ(0, CountRequests(requests, MirrorPath() + "data/f4.dat"));
    ExpectGameStarted("{k:1}");
}

TEST_F(UpdaterEndToEnd, FileCountAndSizeThresholdsChooseTheWay) {
    Serve(MirrorPath() + "vostInstall.exe", ReadFileBytes(Installer("signed")));
    const std::string big = MirrorPath() + "big.pak";
    // The file count is of everything in the folder when the check runs: sample files, Game.exe, and
    // the userdata.ini the updater itself writes at start (27 + 2 = 29, 28 + 2 = 30).
    const struct {
        int sampleFiles;    // of the 30 the manifest lists, on disk
        int64_t bigLength;  // length the manifest gives big.pak (0: not listed)
        bool installer;
    } cases[] = {{27, 0, true}, {28, 0, false}, {30, 52428801, true}, {30, 52428800, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sampleFiles) + " files, big.pak " + std::to_string(c.bigLength));
        apptest::ClearServed();
        Serve(MirrorPath() + "vostInstall.exe", ReadFileBytes(Installer("signed")));
        UseFreshFolders();
        const std::vector<ServedFile> game = SampleGame(30);
        std::string manifest = ServeMirror(MirrorPath(), game);
        if (c.bigLength) {
            // A file of exactly the planned length, so the per-file way downloads and verifies it.
            Serve(big, std::string(static_cast<size_t>(c.bigLength == 52428800 ? c.bigLength : 1), 'b'));
            const std::string md5 = c.bigLength == 52428800 ? testenv::Md5Hex(apptest::ReadFileBytes(apptest::ServedPath(big))) : "";
            manifest.insert(manifest.size() - 2, ",\"big.pak\":{\"len\":" + std::to_string(c.bigLength) +
                                                     ",\"md5\":\"" + md5 + "\"}");
            Serve(MirrorPath() + "gameFiles.txt", manifest);
        }
        Install(std::vector<ServedFile>(game.begin(), game.begin() + c.sampleFiles));
        const UpdaterOutcome outcome = Run();
        EXPECT_EQ(0u, outcome.exitCode);
        EXPECT_TRUE(outcome.boxes.empty());
        if (c.installer) {
            EXPECT_TRUE(WaitForFile(installDir + "VERSION", 20000));  // the installer's last file
            EXPECT_FALSE(apptest::PathExists(installDir + "Game.exe.run.txt"));
        } else {
            ExpectGameStarted("{k:1}");
            EXPECT_FALSE(apptest::PathExists(installDir + "vostInstall.exe.run.txt"));
            if (c.bigLength) {
                EXPECT_EQ(c.bigLength, FileSize64(installDir + "big.pak"));
            }
        }
        EXPECT_FALSE(apptest::PathExists(base + "\\Program.exe.run.txt"));
    }
}

TEST_F(UpdaterEndToEnd, FirstMirrorDownSecondServes) {
    const std::string second = tag + "/second/";
    Serve(VersionListPath(), "http://127.0.0.1:9/down/\n" + testenv::ServerUrl() + second + "\n");
    std::vector<ServedFile> game = SampleGame(30);
    Install(game);
    game[0].bytes = "from the second mirror";
    ServeMirror(second, game);
    const UpdaterOutcome outcome = Run();
    EXPECT_EQ(0u, outcome.exitCode);
    EXPECT_TRUE(outcome.boxes.empty());
    EXPECT_EQ("from the second mirror", ReadFileBytes(installDir + "data\\f0.dat"));
    ExpectGameStarted("{k:1}");
}

TEST_F(UpdaterEndToEnd, FailuresShowTheirMessageAndEndWithZero) {
    std::vector<ServedFile> game = SampleGame(30);
    Install(game);

    // No mirror serves a manifest: five rounds, then the message.
    ExpectBox(Run(), kPrompt, u8"获取升级配置文件失败！请检查网络后重试！");
    EXPECT_EQ(5, CountRequests(RequestPaths(), MirrorPath() + "gameFiles.txt"));

    // A manifest that points outside the installation folder is no manifest.
    Serve(MirrorPath() + "escape.dat", "outside");
    Serve(MirrorPath() + "gameFiles.txt", "{\"assets\":{\"e\":{\"path\":\"../escape.dat\",\"len\":7}}}");
    ExpectBox(Run(), kPrompt, u8"获取升级配置文件失败！请检查网络后重试！");
    EXPECT_FALSE(apptest::PathExists(base + "\\Program Files\\escape.dat"));

    // A file that keeps arriving damaged: five attempts, the message, the old copy untouched.
    game[2].bytes = std::string(5000, 'c');
    ServeMirror(MirrorPath(), game);
    apptest::ServerGet("/__fault?path=" + MirrorPath() + "data/f2.dat&kind=corrupt");
    ExpectBox(Run(), kSystemError, u8"下载遇到问题，请检查网络后重试！");
    EXPECT_EQ(5, CountRequests(RequestPaths(), MirrorPath() + "data/f2.dat"));
    EXPECT_EQ("sample file 2\n", ReadFileBytes(installDir + "data\\f2.dat"));
    EXPECT_FALSE(apptest::PathExists(installDir + "Game.exe.run.txt"));

    // The support log beside the game tells each run's story, down to the message it ended with.
    const std::string log = ReadFileBytes(installDir + "korvane.log");
    size_t endings = 0;
    for (size_t at = log.find("run ends with the message"); at != std::string::npos;
         at = log.find("run ends with the message", at + 1))
        ++endings;
    EXPECT_EQ(3u, endings) << log;
    EXPECT_NE(std::string::npos, log.find("genDiff path: data\\f2.dat len: 14 bit.second.len: 5000\r\n")) << log;
    EXPECT_EQ(':', log.size() > 16 ? log[16] : ' ');  // "2026-12-13 04:30:00.123 pid ..."
}

TEST_F(UpdaterEndToEnd, RunningUpdaterListedInTheManifestIsReplaced) {
    std::vector<ServedFile> game = SampleGame(30);
    Install(game);
    // The player starts the updater in the installation folder, and the release brings a new one
    // (bytes appended: still a program that runs).
    const std::string updater = ReadFileBytes(UpdaterExe());
    ASSERT_TRUE(apptest::WriteFileBytes(installDir + "Korvane.exe", updater));
    const std::string newer = updater + std::string("\0release 2", 10);
    game.push_back({"Korvane.exe", newer});
    ServeMirror(MirrorPath(), game);
    UpdaterOutcome outcome = apptest::RunUpdater(installDir + "Korvane.exe", "{k:1}", workDir, kRunLimitMs);
    EXPECT_EQ(0u, outcome.exitCode);
    EXPECT_TRUE(outcome.boxes.empty());
    ExpectGameStarted("{k:1}");
    EXPECT_EQ(newer, ReadFileBytes(installDir + "Korvane.exe"));

    // The next start (the new updater) finds everything up to date and clears the old copy away.
    DeleteFileA((installDir + "Game.exe.run.txt").c_str());
    outcome = apptest::RunUpdater(installDir + "Korvane.exe", "{k:2}", workDir, kRunLimitMs);
    EXPECT_TRUE(outcome.boxes.empty());
    ExpectGameStarted("{k:2}");
    for (const std::string& file : ListFilesRecursive(installDir))
        EXPECT_EQ(std::string::npos, file.find(".korvane-old")) << file;
}

TEST_F(UpdaterEndToEnd, EndlessOrOverlongBodiesEndWithinTheirBounds) {
    std::vector<ServedFile> game = SampleGame(30);
    Install(game);
    game[2].bytes = std::string(1000, 'c');
    ServeMirror(MirrorPath(), game);
    const std::string file = MirrorPath() + "data/f2.dat";
    const struct {
        const char *kind, *arg;
    } endless[] = {{"endless", ""}, {"endless", "1073741824"}};
    int requests = 0;
    for (const auto& fault : endless) {
        apptest::ServerGet("/__fault?path=" + file + "&kind=" + fault.kind + "&arg=" + fault.arg);
        ExpectBox(Run(), kSystemError, u8"下载遇到问题，请检查网络后重试！");
        EXPECT_EQ(requests += 5, CountRequests(RequestPaths(), file)) << fault.arg;
        EXPECT_EQ("sample file 2\n", ReadFileBytes(installDir + "data\\f2.dat")) << fault.arg;
        std::vector<std::string> left;
        ListFiles(installDir + "data", "", false, left);
        EXPECT_EQ(30u, left.size()) << fault.arg;  // no staging file left behind
    }

    // Longer than announced: the announced bytes are the file; an endless mirror list means the
    // default mirror.
    apptest::ServerGet("/__fault?path=" + file + "&kind=long");
    apptest::ServerGet("/__fault?path=" + VersionListPath() + "&kind=endless");
    const UpdaterOutcome outcome = Run();
    EXPECT_TRUE(outcome.boxes.empty());
    EXPECT_EQ(game[2].bytes, ReadFileBytes(installDir + "data\\f2.dat"));
    ExpectGameStarted("{k:1}");
    DeleteFileA((installDir + "Game.exe.run.txt").c_str());

    // A manifest announced far beyond its cap is refused before its body.
    apptest::ServerGet("/__fault?path=" + MirrorPath() + "gameFiles.txt&kind=endless&arg=1073741824");
    ExpectBox(Run(), kPrompt, u8"获取升级配置文件失败！请检查网络后重试！");
    EXPECT_FALSE(apptest::PathExists(installDir + "gameFiles.dat"));
    EXPECT_FALSE(apptest::PathExists(installDir + "gameFiles.dat.part"));
}

TEST_F(UpdaterEndToEnd, CrashLeavesADumpInTheInstallationFolderAndExitsZero) {
    ASSERT_TRUE(apptest::MakeFolders(installDir));
    SYSTEMTIME before;
    GetLocalTime(&before);
    const UpdaterOutcome outcome = apptest::RunUpdater(Built(KORVANE_CRASH_STANDIN), "", workDir, kRunLimitMs);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(0u, outcome.exitCode);
    std::vector<std::string> dumps;
    ListFiles(workDir, "dmp", false, dumps);
    EXPECT_TRUE(dumps.empty());  // the current folder may belong to anyone
    ListFiles(installDir, "dmp", false, dumps);
    ASSERT_EQ(1u, dumps.size());
    const std::string name = dumps[0].substr(dumps[0].rfind('\\') + 1);
    char year[8];
    snprintf(year, sizeof year, "%04d", before.wYear);
    EXPECT_EQ(0u, name.rfind(std::string("Dump-") + year + "-", 0)) << name;
    EXPECT_GT(FileSize64(dumps[0]), 0);
    DeleteFileA(dumps[0].c_str());  // the check after every test looks for unexpected dumps
}

int Red(uint32_t p) { return (p >> 16) & 255; }
int Green(uint32_t p) { return (p >> 8) & 255; }
int Blue(uint32_t p) { return p & 255; }
bool IsBarFill(uint32_t p) { return Red(p) > 200 && Green(p) > 110 && Blue(p) < 150; }
bool IsDark(uint32_t p) { return Red(p) < 70 && Green(p) < 70 && Blue(p) < 90; }
bool IsWhite(uint32_t p) { return Red(p) > 190 && Green(p) > 190 && Blue(p) > 190; }

int WhitePixels(const Capture& shot, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += IsWhite(shot.At(x, y));
    return n;
}

uint32_t HeartbeatPid(const std::string& text) {
    return ClassifyHeartbeat(text, 0, HeartbeatTime()).pid;
}

TEST_F(UpdaterEndToEnd, UnusableLinkChannelDoesNotStopTheUpdate) {
    const std::vector<ServedFile> game = SampleGame(30);
    ServeMirror(MirrorPath(), game);
    Install(game);
    // An object of another kind under the channel's memory name: the updater cannot open its own
    // channel, and every heartbeat asks its window to end. The server holds the version list meanwhile,
    // for a few heartbeats.
    delete link;
    HANDLE blocker = CreateMutexA(nullptr, FALSE, "Global\\eOKorvane_fmn");
    ASSERT_NE(nullptr, blocker);
    Serve(VersionListPath(), testenv::ServerUrl() + MirrorPath() + "\n");
    apptest::HoldServed(VersionListPath(), 0);
    apptest::UpdaterProcess updater(UpdaterExe(), "{k:1}", workDir);
    EXPECT_TRUE(apptest::WaitUntilHeld(VersionListPath()));
    // Three heartbeats, each asking the window to end, as the updater's log tells them passed over.
    const auto ignored = [&] {
        const std::string log = ReadFileBytes(installDir + "korvane.log");
        size_t n = 0;
        for (size_t at = log.find("link exit request ignored"); at != std::string::npos;
             at = log.find("link exit request ignored", at + 1))
            ++n;
        return n;
    };
    for (int i = 0; i < 200 && ignored() < 3; ++i) Sleep(50);
    EXPECT_GE(ignored(), 3u);
    EXPECT_NE(nullptr, updater.FindWindowOf(0));
    apptest::ReleaseServed(VersionListPath());
    const UpdaterOutcome outcome = updater.Wait(kRunLimitMs);
    CloseHandle(blocker);
    link = new ProcessLink(ProcessLink::DefaultChannelNames(), false);
    EXPECT_EQ(0u, outcome.exitCode);
    EXPECT_TRUE(outcome.boxes.empty());
    ExpectGameStarted("{k:1}");
}

TEST_F(UpdaterEndToEnd, CheckingLineIsShownWhileTheServerIsSlow) {
    const std::vector<ServedFile> game = SampleGame(30);
    ServeMirror(MirrorPath(), game);
    Install(game);
    Serve(VersionListPath(), testenv::ServerUrl() + MirrorPath() + "\n");
    apptest::HoldServed(VersionListPath(), 0);
    apptest::UpdaterProcess updater(UpdaterExe(), "{k:1}", workDir);
    HWND window = updater.FindWindowOf(20000);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(apptest::WaitUntilHeld(VersionListPath()));
    // The check waits for the server now: watch until the checking line has been drawn.
    RECT frame;
    Capture shot;
    for (int i = 0; i < 100; ++i, Sleep(100)) {
        ASSERT_TRUE(GetWindowRect(window, &frame));
        shot = apptest::CaptureScreen(frame);
        if (shot.width == 565 && WhitePixels(shot, 200, 230, 365, 250) > 60) break;
    }
    ASSERT_EQ(565, shot.width);
    EXPECT_TRUE(apptest::SaveBitmap(shot, Built(KORVANE_ARTIFACTS_DIR) + "\\updater-checking.bmp"));
    // "正在检测版本" and its dots in white, centred above the bar; no bytes or speed yet.
    EXPECT_GT(WhitePixels(shot, 200, 230, 365, 250), 60);
    EXPECT_EQ(0, WhitePixels(shot, 440, 230, 521, 250));
    EXPECT_TRUE(IsDark(shot.At(30, 260)));
    // Once the list arrives, the check goes on and the game starts.
    apptest::ReleaseServed(VersionListPath());
    const UpdaterOutcome outcome = updater.Wait(kRunLimitMs);
    EXPECT_EQ(0u, outcome.exitCode);
    ExpectGameStarted("{k:1}");
}

// A system library that Wine refuses to load into the updater while this lives (an override of the
// prefix's registry for "Korvane.exe" alone; the environment of a process started from inside Wine
// does not reach the loader).
class DisabledLibrary {
public:
    explicit DisabledLibrary(const char* name) : name_(name ? name : "") {
        if (name_.empty()) return;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr) != ERROR_SUCCESS)
            key_ = nullptr;
        if (key_) RegSetValueExA(key_, name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    }
    ~DisabledLibrary() {
        if (!key_) return;
        RegDeleteValueA(key_, name_.c_str());
        RegCloseKey(key_);
        for (const char* key : {kKey, kProgramKey, kDefaultsKey}) DeleteIfEmpty(key);
    }
    DisabledLibrary(const DisabledLibrary&) = delete;
    DisabledLibrary& operator=(const DisabledLibrary&) = delete;

private:
    // The keys may have been there before, with settings of their own.
    static void DeleteIfEmpty(const char* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
        DWORD subkeys = 1, values = 1;
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(key);
        if (subkeys == 0 && values == 0) RegDeleteKeyA(HKEY_CURRENT_USER, path);
    }

    static constexpr const char* kDefaultsKey = "Software\\Wine\\AppDefaults";
    static constexpr const char* kProgramKey = "Software\\Wine\\AppDefaults\\Korvane.exe";
    static constexpr const char* kKey = "Software\\Wine\\AppDefaults\\Korvane.exe\\DllOverrides";
    std::string name_;
    HKEY key_ = nullptr;
};

// Every way out of a running updater takes its heartbeat out of its link channel: the login programs
// must never take an updater that is gone for a running one. Each run first waits for the heartbeat
// to be there (a box is answered only then), so a way out that leaves it behind is seen.
TEST_F(UpdaterEndToEnd, EveryWayOutClearsTheLinkChannel) {
    const std::vector<ServedFile> game = SampleGame(30);
    std::vector<ServedFile> changed = game;
    changed[2].bytes = std::string(5000, 'c');
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* caption;  // null: no box, the window is closed
        const char* text;
        const char* disabledLibrary = nullptr;
    };
    const std::vector<Case> cases = {
        {"no mirror serves a manifest", [&] { Install(game); }, kPrompt, u8"获取升级配置文件失败！请检查网络后重试！"},
        {"a file keeps arriving damaged",
         [&] {
             Install(game);
             ServeMirror(MirrorPath(), changed);
             apptest::ServerGet("/__fault?path=" + MirrorPath() + "data/f2.dat&kind=corrupt");
         },
         kSystemError, u8"下载遇到问题，请检查网络后重试！"},
        {"the game is missing",
         [&] {
             for (const ServedFile& f : game) ASSERT_TRUE(apptest::WriteFileBytes(installDir + f.path, f.bytes));
             ServeMirror(MirrorPath(), game);
         },
         kPrompt, u8"游戏损坏！无法启动！"},
        {"the game is no program",
         [&] {
             Install(game);
             ASSERT_TRUE(apptest::WriteFileBytes(installDir + "Game.exe", "MZ but not a program"));
             ServeMirror(MirrorPath(), game);
         },
         kPrompt, u8"游戏损坏！无法启动！"},
        {"no MD5 library", [] {}, kPrompt, u8"找不到cryptdll动态库", "cryptdll"},
        {"the window is closed",
         [&] {
             Install(game);
             ServeMirror(MirrorPath(), game);
             Serve(VersionListPath(), testenv::ServerUrl() + MirrorPath() + "\n");
             // Every request of this run hangs, so only the close can end it.
             apptest::ServerGet("/__fault?path=" + tag + "/*&kind=stall&arg=60");
         },
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::ClearServed();
        apptest::ServerGet("/__reset");
        UseFreshFolders();
        ASSERT_TRUE(link->Write(LinkRole::Updater, std::string()));
        c.setUp();
        const DisabledLibrary disabled(c.disabledLibrary);
        apptest::UpdaterProcess updater(UpdaterExe(), "{k:1}", workDir);
        ASSERT_TRUE(updater.Started());
        for (int i = 0; i < 400 && HeartbeatPid(link->Read(LinkRole::Updater)) != updater.Id(); ++i) Sleep(50);
        ASSERT_EQ(updater.Id(), HeartbeatPid(link->Read(LinkRole::Updater)));
        if (!c.caption) {
            HWND window = updater.FindWindowOf(20000);
            ASSERT_NE(nullptr, window);
            PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        const UpdaterOutcome outcome = updater.Wait(kRunLimitMs);
        if (c.caption) {
            ExpectBox(outcome, c.caption, c.text);
        } else {
            EXPECT_TRUE(outcome.exited);
            EXPECT_EQ(0u, outcome.exitCode);
            EXPECT_TRUE(outcome.boxes.empty());
        }
        EXPECT_EQ("", link->Read(LinkRole::Updater));
    }
    apptest::ServerGet("/__reset");
}

TEST_F(UpdaterEndToEnd, SlowDownloadShowsProgressKeepsOthersOutAndClosesCleanly) {
    std::vector<ServedFile> game = SampleGame(30);
    Install(game);
    std::string big(3000000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
    game.push_back({"big.pak", big});
    ServeMirror(MirrorPath(), game);
    // A quarter of it at once, then the transfer is held open until the window is closed.
    apptest::HoldServed(MirrorPath() + "big.pak", big.size() / 4);

    apptest::UpdaterProcess first(UpdaterExe(), "{k:1}", workDir);
    ASSERT_TRUE(first.Started());
    HWND window = first.FindWindowOf(20000);
    ASSERT_NE(nullptr, window);

    // Shown at the skin's size, in the middle of the work area. The window is visible from its
    // creation on, a moment before it is centred, so its place is read once it has moved.
    RECT frame, work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    for (int i = 0; i < 100; ++i, Sleep(50)) {
        ASSERT_TRUE(GetWindowRect(window, &frame));
        if (frame.left != 0 || frame.top != 0) break;
    }
    EXPECT_EQ(565, frame.right - frame.left);
    EXPECT_EQ(298, frame.bottom - frame.top);
    EXPECT_NEAR((work.left + work.right) / 2, (frame.left + frame.right) / 2, 1);
    EXPECT_NEAR((work.top + work.bottom) / 2, (frame.top + frame.bottom) / 2, 1);

    // Watch the window until a fifth of the bar is filled and the speed has been measured.
    const int row = 260;
    Capture shot;
    int edge = 22;
    for (int i = 0; i < 100; ++i, Sleep(200)) {
        shot = apptest::CaptureScreen(frame);
        edge = 22;
        while (edge < 542 && IsBarFill(shot.At(edge + 1, row))) ++edge;
        if (edge > 22 + 520 / 5 && WhitePixels(shot, 420, 230, 521, 250) > 40) break;
    }
    EXPECT_TRUE(apptest::SaveBitmap(shot, Built(KORVANE_ARTIFACTS_DIR) + "\\updater-downloading.bmp"));

    // The bar is part-filled: bright from its left end, dark trough before its right end.
    EXPECT_TRUE(IsBarFill(shot.At(30, row)));
    EXPECT_TRUE(IsDark(shot.At(535, row)));
    EXPECT_GT(edge, 22 + 520 / 5);
    EXPECT_LT(edge, 22 + 520 * 95 / 100);
    // White text: bytes done of total in the middle of the line above the bar, the speed at its right.
    EXPECT_GT(WhitePixels(shot, 180, 230, 390, 250), 40);
    EXPECT_GT(WhitePixels(shot, 420, 230, 521, 250), 40);
    EXPECT_EQ(0, WhitePixels(shot, 0, 0, 565, 40));
    EXPECT_FALSE(apptest::PathExists(installDir + "big.pak"));

    // A second updater finds the first one's heartbeat and leaves before touching the server.
    for (int i = 0; i < 100 && HeartbeatPid(link->Read(LinkRole::Updater)) != first.Id(); ++i) Sleep(50);
    ASSERT_EQ(first.Id(), HeartbeatPid(link->Read(LinkRole::Updater)));
    // Started without a launch parameter it clears every channel, the first one's heartbeat too,
    // and still has to leave.
    const int listRequests = CountRequests(RequestPaths(), VersionListPath());
    for (const char* arguments : {"{k:2}", ""}) {
        const UpdaterOutcome second = Run(arguments);
        EXPECT_TRUE(second.exited) << arguments;
        EXPECT_EQ(0u, second.exitCode) << arguments;
        EXPECT_TRUE(second.boxes.empty()) << arguments;
        EXPECT_EQ(listRequests, CountRequests(RequestPaths(), VersionListPath())) << arguments;
    }

    // Closing the window mid-transfer ends the first one with 0, and leaves the old files alone.
    ASSERT_TRUE(IsWindow(window));
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    const UpdaterOutcome closed = first.Wait(20000);
    EXPECT_TRUE(closed.exited);
    EXPECT_EQ(0u, closed.exitCode);
    EXPECT_TRUE(closed.boxes.empty());
    EXPECT_FALSE(apptest::PathExists(installDir + "big.pak"));
    EXPECT_FALSE(apptest::PathExists(installDir + "Game.exe.run.txt"));
}

// The updater's own files beside the game's, with their scratch endings.
std::vector<std::string> ScratchFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& file : ListFilesRecursive(folder))
        if (file.find(".korvane-") != std::string::npos) found.push_back(file);
    return found;
}

// A run killed, or a machine switched off, while files were put in place leaves each of them in one
// of these states. The next start finishes the job from what is on the disk and fetches none of them.
TEST_F(UpdaterEndToEnd, ReplacementsCutOffByAKillAreFinishedAtTheNextStart) {
    enum Bytes { kNone, kCurrent, kOlder };
    const struct {
        const char* what;
        const char* file;
        Bytes target, aside;
        bool staging;  // the new file arrived whole and checked beside it
    } cases[] = {
        {"the running updater between its two renames", "Korvane.exe", kNone, kCurrent, false},
        {"a game file between its two renames", "data\\f0.dat", kNone, kCurrent, false},
        {"an old copy that was still in use", "data\\f1.dat", kCurrent, kOlder, false},
        {"checked but not yet renamed", "data\\f2.dat", kOlder, kNone, true},
        {"checked, and cut off between the renames", "data\\f3.dat", kNone, kOlder, true},
    };
    std::vector<ServedFile> game = SampleGame(40);
    game.push_back({"Korvane.exe", "MZ the updater, release 2"});
    ServeMirror(MirrorPath(), game);
    Install(game);
    for (const auto& c : cases) {
        const std::string current = ReadFileBytes(installDir + c.file), older = "release 1 of " + std::string(c.file);
        const std::string path = installDir + c.file;
        ASSERT_TRUE(DeleteFileA(path.c_str())) << c.what;
        if (c.target != kNone) ASSERT_TRUE(apptest::WriteFileBytes(path, c.target == kCurrent ? current : older));
        if (c.aside != kNone)
            ASSERT_TRUE(apptest::WriteFileBytes(path + ".3a-1.korvane-old", c.aside == kCurrent ? current : older));
        if (c.staging) ASSERT_TRUE(apptest::WriteFileBytes(path + ".korvane-new", current));
    }

    const UpdaterOutcome outcome = Run();
    EXPECT_TRUE(outcome.boxes.empty());
    ExpectGameStarted("{k:1}");
    const auto requests = RequestPaths();
    for (const auto& c : cases)
        EXPECT_EQ(0, CountRequests(requests, MirrorPath() + apptest::Slashes(c.file, '/'))) << c.what;
    for (const ServedFile& f : game) EXPECT_EQ(f.bytes, ReadFileBytes(installDir + f.path)) << f.path;
    EXPECT_EQ(std::vector<std::string>{}, ScratchFilesIn(installDir));
}

// A delta assembly writes fetched blocks where they belong while it still waits for earlier ones:
// killed, it leaves a file with holes, which a whole-file transfer must start afresh rather than
// continue (the mixed file would fail its digest and cost an attempt).
TEST_F(UpdaterEndToEnd, KilledDeltaAssemblyIsNeverContinuedAsAWholeFile) {
    const std::vector<ServedFile> game = SampleGame(30);
    Install(game);
    const size_t kBlock = 4096, kLater = 50 * kBlock;
    const std::string oldBytes = apptest::RandomBytes(100 * kBlock, 5);
    std::string newBytes = oldBytes;
    // Two changed runs of two blocks: at the start, and further on.
    newBytes.replace(0, 2 * kBlock, apptest::RandomBytes(2 * kBlock, 6));
    newBytes.replace(kLater, 2 * kBlock, apptest::RandomBytes(2 * kBlock, 7));
    const std::string big = MirrorPath() + "data/big.pak", index = apptest::IndexBytes(newBytes, kBlock);
    ASSERT_TRUE(apptest::WriteFileBytes(installDir + "data\\big.pak", oldBytes));
    Serve(big, newBytes);
    Serve(big + ".blockindex", index);
    const std::string manifest = ServeMirror(MirrorPath(), game);
    const auto withBig = [&](const std::string& entry) {
        return manifest.substr(0, manifest.size() - 2) + "," + entry + "}}";
    };
    const std::string md5 = testenv::Md5Hex(newBytes);
    Serve(MirrorPath() + "gameFiles.txt", withBig(apptest::DeltaEntry("data/big.pak", newBytes.size(), md5,
                                                                      "data/big.pak.blockindex", index.size(),
                                                                      testenv::Md5Hex(index))));

    // Each range sends its first block and is then held: the later block is written before the
    // first run is complete, so the file reaches past a hole. Then the run is killed.
    apptest::HoldServed(big, kBlock);
    apptest::UpdaterProcess killed(UpdaterExe(), "{k:1}", workDir);
    bool holed = false;
    for (const DWORD start = GetTickCount(); !holed && GetTickCount() - start < 20000; Sleep(50)) {
        for (const std::string& file : ScratchFilesIn(installDir + "data"))
            holed = holed || FileSize64(file) >= static_cast<int64_t>(kLater + kBlock);
    }
    ASSERT_TRUE(holed);
    EXPECT_FALSE(killed.Wait(0).exited);
    apptest::ReleaseServed(big);
    EXPECT_EQ(oldBytes, ReadFileBytes(installDir + "data\\big.pak"));
    const apptest::FileRequests before = apptest::RequestsFor(big);

    // The next release has no index for it: the whole file, from its first byte, in one attempt.
    Serve(MirrorPath() + "gameFiles.txt",
          withBig("\"data/big.pak\":{\"len\":" + std::to_string(newBytes.size()) + ",\"md5\":\"" + md5 + "\"}"));
    const UpdaterOutcome outcome = Run();
    EXPECT_TRUE(outcome.boxes.empty());
    ExpectGameStarted("{k:1}");
    EXPECT_TRUE(newBytes == ReadFileBytes(installDir + "data\\big.pak"));
    const apptest::FileRequests after = apptest::RequestsFor(big);
    EXPECT_EQ(0, after.ranged - before.ranged);
    EXPECT_EQ(1, after.whole - before.whole);
    EXPECT_EQ(std::vector<std::string>{}, ScratchFilesIn(installDir));
}

}  // namespace

#ifdef KORVANE_LAUNCHER_EXE
// The "launcher" sample skin: its spinner turns while the version is checked and is gone once the
// download runs; its check box, buttons and bar show; its minimise and close buttons work.
bool IsSpinnerDot(uint32_t p) {
    return (Red(p) > 200 && Green(p) > 160 && Blue(p) < 80) || (Red(p) > 40 && Red(p) < 80 && Blue(p) > 90 && Blue(p) < 130);
}
bool IsLauncherFill(uint32_t p) { return Red(p) < 60 && Green(p) > 100 && Blue(p) > 170; }
bool IsTickGreen(uint32_t p) { return Red(p) < 100 && Green(p) > 150 && Blue(p) > 80 && Blue(p) < 140; }

int CountPixels(const Capture& shot, RECT area, bool (*pred)(uint32_t)) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) n += pred(shot.At(x, y));
    return n;
}

void Click(HWND window, int x, int y) {
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

TEST_F(UpdaterEndToEnd, LauncherSkinShowsItsSpinnerWhileCheckingThenTheDownloadAndItsButtonsWork) {
    std::vector<ServedFile> game = SampleGame(30);
    Install(game);
    game.push_back({"big.pak", std::string(3000000, 'x')});
    ServeMirror(MirrorPath(), game);
    Serve(VersionListPath(), testenv::ServerUrl() + MirrorPath() + "\n");
    apptest::HoldServed(VersionListPath(), 0);
    apptest::ServerGet("/__fault?path=" + MirrorPath() + "big.pak&kind=slow&arg=300000");

    apptest::UpdaterProcess updater(Built(KORVANE_LAUNCHER_EXE), "{k:1}", workDir);
    ASSERT_TRUE(updater.Started());
    HWND window = updater.FindWindowOf(20000);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(apptest::WaitUntilHeld(VersionListPath()));
    // The check waits for the server now: watch until the spinner has been drawn.
    RECT frame;
    const RECT spinner = {262, 150, 302, 190};
    Capture shot;
    for (int i = 0; i < 100; ++i, Sleep(100)) {
        ASSERT_TRUE(GetWindowRect(window, &frame));
        shot = apptest::CaptureScreen(frame);
        if (shot.width == 565 && CountPixels(shot, spinner, IsSpinnerDot) > 100) break;
    }
    ASSERT_EQ(565, shot.width);
    EXPECT_TRUE(apptest::SaveBitmap(shot, Built(KORVANE_ARTIFACTS_DIR) + "\\launcher-checking.bmp"));
    EXPECT_GT(CountPixels(shot, spinner, IsSpinnerDot), 100);
    EXPECT_TRUE(IsDark(shot.At(30, 260)));
    apptest::ReleaseServed(VersionListPath());

    // Downloading: the bar fills, the spinner is gone.
    int edge = 22;
    for (int i = 0; i < 100; ++i, Sleep(200)) {
        shot = apptest::CaptureScreen(frame);
        for (edge = 22; edge < 542 && IsLauncherFill(shot.At(edge + 1, 260));) ++edge;
        if (edge > 22 + 520 / 10) break;
    }
    EXPECT_TRUE(apptest::SaveBitmap(shot, Built(KORVANE_ARTIFACTS_DIR) + "\\launcher-downloading.bmp"));
    EXPECT_GT(edge, 22 + 520 / 10);
    EXPECT_LT(edge, 22 + 520 * 95 / 100);
    EXPECT_EQ(0, CountPixels(shot, spinner, IsSpinnerDot));
    // The ticked check box, and the white glyphs of the minimise and close buttons in the title row.
    EXPECT_TRUE(IsTickGreen(shot.At(25, 212)));
    EXPECT_TRUE(IsWhite(shot.At(517, 16)));
    EXPECT_TRUE(IsWhite(shot.At(549, 16)));
    EXPECT_GT(WhitePixels(shot, 180, 230, 390, 250), 40);

    Click(window, 517, 16);
    for (int i = 0; i < 100 && !IsIconic(window); ++i) Sleep(50);
    EXPECT_TRUE(IsIconic(window));
    ShowWindow(window, SW_RESTORE);
    Click(window, 549, 16);
    const UpdaterOutcome closed = updater.Wait(20000);
    EXPECT_TRUE(closed.exited);
    EXPECT_EQ(0u, closed.exitCode);
    EXPECT_TRUE(closed.boxes.empty());
    EXPECT_FALSE(apptest::PathExists(installDir + "big.pak"));
    EXPECT_EQ("", link->Read(LinkRole::Updater));
}
#endif

#ifdef KORVANE_LAUNCHER_EXE
TEST_F(UpdaterEndToEnd, LauncherSkinWithItsCheckBoxClearedUpdatesWithoutStartingTheGame) {
    const std::vector<ServedFile> game = SampleGame(30);
    ServeMirror(MirrorPath(), game);
    Install(game);
    Serve(VersionListPath(), testenv::ServerUrl() + MirrorPath() + "\n");
    apptest::HoldServed(VersionListPath(), 0);
    apptest::UpdaterProcess updater(Built(KORVANE_LAUNCHER_EXE), "{k:1}", workDir);
    HWND window = updater.FindWindowOf(20000);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(apptest::WaitUntilHeld(VersionListPath()));
    // While the version is still checked: once the ticked box is drawn, click it until it shows cleared.
    RECT frame;
    const auto tick = [&] {
        Capture shot;
        if (!GetWindowRect(window, &frame) || (shot = apptest::CaptureScreen(frame)).width != 565) return -1;
        return IsTickGreen(shot.At(25, 212)) ? 1 : 0;
    };
    int shown = -1;
    for (int i = 0; i < 100 && (shown = tick()) != 1; ++i) Sleep(100);
    ASSERT_EQ(1, shown);
    Click(window, 25, 212);
    for (int i = 0; i < 100 && (shown = tick()) != 0; ++i) Sleep(100);
    ASSERT_EQ(0, shown);
    apptest::ReleaseServed(VersionListPath());
    const UpdaterOutcome outcome = updater.Wait(kRunLimitMs);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(0u, outcome.exitCode);
    EXPECT_TRUE(outcome.boxes.empty());
    // The updater has ended: its log names every program it started, and the game is not among them.
    EXPECT_FALSE(ReadFileBytes(installDir + "korvane.log").empty());
    EXPECT_TRUE(StartedPrograms().empty());
    EXPECT_FALSE(apptest::PathExists(installDir + "Game.exe.run.txt"));
    EXPECT_EQ("", link->Read(LinkRole::Updater));
}
#endif

// A staged rollout as the program follows it (built without release keys: the share as published).
// The installation's id is set, so its place in the release's queue is known: 41.71 %.
TEST_F(UpdaterEndToEnd, StagedRolloutUpdatesInsideTheShareAndKeepsTheFallbackOutside) {
    const char kId[] = "00000000000000000000000000000000\n";
    const struct {
        int share;
        const char* installed;  // file 3 before the run
        const char* after;
        const char* from;  // the release whose files were fetched, or none
    } cases[] = {
        {42, "old world", "new world", "1.0.1"},
        {41, "old world", "old world", nullptr},
        {41, "broken", "old world", "1.0.0"},
    };
    for (const auto& c : cases) {
        UseFreshFolders();
        std::vector<ServedFile> game = SampleGame(30);
        game[3].bytes = c.installed;
        Install(game);
        ASSERT_TRUE(apptest::WriteFileBytes(installDir + "installId.dat", kId));
        const std::string files = tag + "/qelo-pc-update/files/";
        game[3].bytes = "old world";
        ServeMirror(files + "1.0.0/", game);
        game[3].bytes = "new world";
        ServeMirror(files + "1.0.1/", game);
        Serve(VersionListPath(), testenv::ServerUrl() + files + "1.0.1/\nrollout share:" + std::to_string(c.share) +
                                     " release:1.0.1 fallback:1.0.0\n");
        const auto before = RequestPaths();
        const UpdaterOutcome outcome = Run();
        EXPECT_EQ(0u, outcome.exitCode) << c.share;
        EXPECT_TRUE(outcome.boxes.empty()) << c.share;
        EXPECT_EQ(c.after, ReadFileBytes(installDir + game[3].path)) << c.share;
        const auto after = RequestPaths();
        for (const char* release : {"1.0.0", "1.0.1"}) {
            const std::string path = files + release + "/data/f3.dat";
            const bool fetched = c.from && std::string(c.from) == release;
            EXPECT_EQ(fetched ? 1 : 0, CountRequests(after, path) - CountRequests(before, path)) << c.share << release;
        }
        EXPECT_EQ(kId, ReadFileBytes(installDir + "installId.dat"));
        ExpectGameStarted("{k:1}");
    }
}

#ifdef KORVANE_LAUNCHER_EXE
// The launcher skin shows the time left while files arrive; its repair button ends the updater and
// starts it again with the repair switch, which finishes the update and starts the game.
TEST_F(UpdaterEndToEnd, LauncherSkinShowsTheTimeLeftAndItsRepairButtonStartsItAgainWithRepair) {
    std::vector<ServedFile> game = SampleGame(30);
    Install(game);
    game.push_back({"big.pak", std::string(3000000, 'r')});
    ServeMirror(MirrorPath(), game);
    Serve(VersionListPath(), testenv::ServerUrl() + MirrorPath() + "\n");
    apptest::ServerGet("/__fault?path=" + MirrorPath() + "big.pak&kind=slow&arg=300000");

    apptest::UpdaterProcess updater(Built(KORVANE_LAUNCHER_EXE), "{k:1}", workDir);
    ASSERT_TRUE(updater.Started());
    HWND window = updater.FindWindowOf(20000);
    ASSERT_NE(nullptr, window);
    // While the file arrives: the bytes left, left of the bytes done, in the skin's light text, and once
    // a rate is measured the time after them.
    RECT frame;
    Capture shot;
    const RECT bytesLeft = {22, 230, 100, 250}, timeLeft = {110, 230, 212, 250};
    for (int i = 0; i < 100; ++i, Sleep(200)) {
        ASSERT_TRUE(GetWindowRect(window, &frame));
        shot = apptest::CaptureScreen(frame);
        if (shot.width == 565 && CountPixels(shot, timeLeft, IsWhite) > 40) break;
    }
    EXPECT_TRUE(apptest::SaveBitmap(shot, Built(KORVANE_ARTIFACTS_DIR) + "\\launcher-time-left.bmp"));
    EXPECT_GT(CountPixels(shot, bytesLeft, IsWhite), 40);
    EXPECT_GT(CountPixels(shot, timeLeft, IsWhite), 40);
    EXPECT_FALSE(apptest::PathExists(installDir + "big.pak"));

    const RECT repair = {446, 202, 542, 228};
    EXPECT_GT(CountPixels(shot, repair, IsWhite), 20);  // its caption
    Click(window, 494, 215);
    const UpdaterOutcome first = updater.Wait(20000);
    EXPECT_TRUE(first.exited);
    EXPECT_EQ(0u, first.exitCode);
    EXPECT_TRUE(first.boxes.empty());

    // The new updater digests every file afresh, fetches the rest and starts the game as asked.
    ASSERT_TRUE(WaitForFile(installDir + "Game.exe.run.txt", kRunLimitMs));
    ExpectGameStarted("{k:1}");
    EXPECT_EQ(game.back().bytes, ReadFileBytes(installDir + "big.pak"));
    const std::string log = ReadFileBytes(installDir + "korvane.log");
    EXPECT_NE(std::string::npos, log.find("repair asked for"));
    EXPECT_NE(std::string::npos, log.find("repair: every file is digested afresh"));
    // It ends by itself once the game is started; none is left behind.
    HWND left = nullptr;
    for (int i = 0; i < 200 && (left = FindWindowA("GameUpdate", nullptr)) != nullptr; ++i) Sleep(50);
    if (left) PostMessageA(left, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(nullptr, left);
}
#endif
