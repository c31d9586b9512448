// The update procedure without its window: version check, planning, verified transfers and the
// progress display, against the loopback server.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <rapidjson/document.h>
#include "BandwidthBudget.h"
#include "BlockIndex.h"
#include "DebugTrace.h"
#include "ModuleManifest.h"
#include "UpdateText.h"
#include "UpdateWorkflow.h"
#include "Utf8Path.h"
#include "app_test_util.h"
#include "delta_files.h"
#include "patch_offer.h"
#include "patch_writer.h"
#include "zstd_frames.h"
#include "folder_link.h"
#include "install_dir.h"
#include "internet_settings.h"
#include "message_pump.h"
#include "recording_workflow.h"
#include "root_trust.h"
#include "scoped_environment.h"
#include "server_log.h"

using apptest::CountRequests;
using apptest::DeltaEntry;
using apptest::FileRequests;
using apptest::IndexBytes;
using apptest::PatchOfferMembers;
using apptest::RandomBytes;
using apptest::RequestsFor;
using apptest::RequestPaths;
using apptest::Serve;
using apptest::ServedFile;
using apptest::ServeMirror;
using apptest::RecordingWorkflow;

namespace {

const char kEmptyMd5[] = "d41d8cd98f00b204e9800998ecf8427e";

std::string Url(const std::string& path) { return testenv::ServerUrl() + path; }

class WorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadMd5Provider());
        ASSERT_FALSE(testenv::ServerUrl().empty());
        static int counter = 0;
        tag = "/t" + std::to_string(++counter);
        installDir = temp.Sub("QELO\\");
        ASSERT_TRUE(apptest::MakeFolders(installDir));
        install.Set(installDir);
        // Each test has its own server prefix, so its requests can be counted apart.
        SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", Url(tag).c_str());
        apptest::ServerGet("/__reset");
        activeDialog = &flow;
    }
    void TearDown() override {
        activeDialog = nullptr;
        SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", nullptr);
    }
    std::string VersionPath(const std::string& version) { return tag + "/qelo-pc-update/version/" + version + "/"; }
    std::string DefaultMirrorPath() { return tag + "/qelo-pc-update/files/default/"; }
    void SetTasks(const std::vector<DownloadTask>& list) {
        flow.tasks = list;
        flow.taskCount = static_cast<int>(list.size());
    }
    DownloadTask TaskFor(const ServedFile& f) {
        DownloadTask t;
        t.name = f.path;
        t.len = static_cast<int64_t>(f.bytes.size());
        t.md5 = testenv::Md5Hex(f.bytes);
        return t;
    }
    void UseMirror(const std::string& url) { ASSERT_TRUE(CopyBounded(flow.mirrorUrl, sizeof flow.mirrorUrl, url)); }
    // The same workflow planning and fetching once more, with nothing left of the run before.
    void StartOver() {
        flow.tasks.clear();
        flow.completedBytes = 0;
        flow.finishedCount = 0;
        flow.allSucceeded = true;
    }
    // What the version check leaves for the plan: the verified bytes, and the file they came in.
    void AcceptedManifest(const std::string& text) {
        apptest::WriteFileBytes(installDir + "gameFiles.dat", text);
        flow.manifestText = text;
    }

    testenv::TempDir temp{"wf"};
    testenv::InstallDirOverride install{temp.Path()};
    std::string tag;
    std::string installDir;
    RecordingWorkflow flow;
};

// The requests for a URL path (any query) the server has finished, in order. The server's JSON log
// waits for answers still being recorded, so an answer the client has read is among them.
struct FinishedRequest {
    long status;
    int64_t bytes;
    int conn;
    std::string range;
};

std::vector<FinishedRequest> FinishedFor(const std::string& urlPath) {
    std::vector<FinishedRequest> out;
    rapidjson::Document log;
    const std::string text = apptest::ServerGet("/__log?format=json");
    if (log.Parse(text.c_str()).HasParseError() || !log.IsArray()) {
        ADD_FAILURE() << "no request log: " << text;
        return out;
    }
    for (const auto& r : log.GetArray()) {
        const std::string p = r["path"].GetString();
        if (p.compare(0, urlPath.size(), urlPath) != 0 || (p.size() > urlPath.size() && p[urlPath.size()] != '?'))
            continue;
        out.push_back({r["status"].IsInt() ? r["status"].GetInt() : 0, r["bytes"].GetInt64(), r["conn"].GetInt(),
                       r["range"].GetString()});
    }
    return out;
}

// Of each finished request for a URL path: status and body bytes ("206 150000"), or with
// withConnection the connection it came on ("conn=3").
std::vector<std::string> Answers(const std::string& urlPath, bool withConnection = false) {
    std::vector<std::string> out;
    for (const FinishedRequest& r : FinishedFor(urlPath))
        out.push_back(withConnection ? "conn=" + std::to_string(r.conn)
                                     : std::to_string(r.status) + " " + std::to_string(r.bytes));
    return out;
}

std::string Pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) ^ (i >> 8));
    return bytes;
}

TEST_F(WorkflowTest, MirrorListComesFromTheVersionFolder) {
    const struct {
        const char* versionFile;  // null: no VERSION file
        std::string folder;       // version folder the list is served from
        std::string list;         // updates.txt; empty: not served
        std::vector<std::string> mirrors;
    } cases[] = {
        {nullptr, "1.0.0.9", Url("/a/") + "\nnot a mirror\r\n" + Url("/b/") + "\r\n", {Url("/a/"), Url("/b/")}},
        {" 1.2.3\r\n", "1.2.3", Url("/c/") + "\n", {Url("/c/")}},
        {"", "", "", {}},
        {nullptr, "1.0.0.9", "<html>error page</html>\n", {}},
        {nullptr, "1.0.0.9", "http://127.0.0.1/" + std::string(1100, 'x') + "\n" + Url("/d/") + "\n", {Url("/d/")}},
        // The whole list counts: a zero byte spoils its own line and hides none after it.
        {nullptr, "1.0.0.9", Url("/e/") + std::string("\0junk\n", 6) + Url("/f/") + "\n", {Url("/f/")}},
    };
    for (const auto& c : cases) {
        apptest::ClearServed();
        if (c.versionFile)
            apptest::WriteFileBytes(installDir + "VERSION", c.versionFile);
        else
            DeleteFileA((installDir + "VERSION").c_str());
        if (!c.list.empty()) Serve(VersionPath(c.folder) + "updates.txt", c.list);
        for (const std::string& m : c.mirrors) Serve(m.substr(testenv::ServerUrl().size()) + "gameFiles.txt", "{}");
        Serve(DefaultMirrorPath() + "gameFiles.txt", "{}");
        const size_t before = RequestPaths().size();

        ASSERT_EQ(0, flow.CheckVersion()) << c.folder;
        const std::vector<std::string> expected =
            c.mirrors.empty() ? std::vector<std::string>{Url(DefaultMirrorPath())} : c.mirrors;
        EXPECT_EQ(expected, flow.mirrors) << c.folder;
        std::vector<std::string> requests = RequestPaths();
        requests.erase(requests.begin(), requests.begin() + before);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(0u, requests[0].rfind(VersionPath(c.folder) + "updates.txt?", 0)) << requests[0];
        if (c.mirrors.empty()) {
            EXPECT_EQ(Url(DefaultMirrorPath()) + "\n", apptest::ReadFileBytes(installDir + "updates.dat"));
        }
        EXPECT_TRUE(FileExists(installDir + "gameFiles.dat"));
    }
}

std::vector<std::string> g_traced;

// How many of the logged lines hold text.
int CountTraced(const std::string& text) {
    return static_cast<int>(std::count_if(g_traced.begin(), g_traced.end(),
                                          [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

TEST_F(WorkflowTest, OnlyWebMirrorsAreTakenAndOthersAreLogged) {
    const std::vector<std::string> refused = {"file:///C:/mirror/", "ftp://127.0.0.1/m/", "FILE://server/share/"};
    std::string list;
    for (const std::string& line : refused) list += line + "\n";
    const std::string upper = "HTTP" + Url(tag + "/up/").substr(4);  // schemes ignore case
    Serve(VersionPath("1.0.0.9") + "updates.txt", list + upper + "\n");
    Serve(tag + "/up/gameFiles.txt", "{}");
    g_traced.clear();
    SetDebugTraceSink([](const char* line) { g_traced.push_back(line); });
    const int result = flow.CheckVersion();
    SetDebugTraceSink(nullptr);
    ASSERT_EQ(0, result);
    EXPECT_EQ(std::vector<std::string>{upper}, flow.mirrors);
    for (const std::string& line : refused) {
        EXPECT_EQ(1, std::count_if(g_traced.begin(), g_traced.end(), [&](const std::string& traced) {
                      return traced.find("mirror refused") != std::string::npos &&
                             traced.find(line) != std::string::npos;
                  })) << line;
    }
}

// A mirror whose server's certificate the system would not trust (self-made and not trusted, expired,
// made for another host) is a failed fetch: the next mirror serves the manifest, and the log says why.
// A mirror list from such a server is refused too, and the built-in mirror on it then fails as well.
TEST_F(WorkflowTest, MirrorWhoseCertificateIsRefusedGivesWayToTheNext) {
    struct Refused {
        const char* server;
        const char* why;
    };
    const Refused refused[] = {
        {"HTTPS", "not issued by a root this system trusts"},
        {"HTTPS_EXPIRED", "expired or not yet valid"},
        {"HTTPS_OTHER_HOST", "made for another host name"},
    };
    // Trusted, so that each of the two is refused for its own fault alone.
    testenv::ScopedRootTrust expired(testenv::Env("KORVANE_TEST_HTTPS_EXPIRED_CERT"));
    testenv::ScopedRootTrust otherHost(testenv::Env("KORVANE_TEST_HTTPS_OTHER_HOST_CERT"));
    ASSERT_TRUE(expired.Trusted() && otherHost.Trusted());
    auto base = [](const Refused& r) { return testenv::Env(("KORVANE_TEST_" + std::string(r.server) + "_URL").c_str()); };
    // A version check, with the number of its trace lines that hold both texts.
    auto check = [this](int& result) {
        g_traced.clear();
        SetDebugTraceSink([](const char* line) { g_traced.push_back(line); });
        result = flow.CheckVersion();
        SetDebugTraceSink(nullptr);
    };
    auto traced = [](const std::string& one, const std::string& other) {
        return std::count_if(g_traced.begin(), g_traced.end(), [&](const std::string& line) {
            return line.find(one) != std::string::npos && line.find(other) != std::string::npos;
        });
    };
    std::string list;
    for (const Refused& r : refused) {
        ASSERT_FALSE(base(r).empty()) << r.server;
        list += base(r) + tag + "/m/\n";
    }
    Serve(VersionPath("1.0.0.9") + "updates.txt", list + Url(tag + "/good/") + "\n");
    Serve(tag + "/m/gameFiles.txt", "{}");  // every server serves it: only the check passes over them
    Serve(tag + "/good/gameFiles.txt", "{}");
    int result = -1;
    check(result);
    ASSERT_EQ(0, result);
    EXPECT_STREQ(Url(tag + "/good/").c_str(), flow.mirrorUrl);
    for (const Refused& r : refused)
        EXPECT_LE(1, traced(base(r) + tag + "/m/gameFiles.txt", std::string("server certificate refused: ") + r.why))
            << r.server;

    SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", (base(refused[1]) + tag).c_str());
    check(result);
    EXPECT_NE(0, result);
    EXPECT_EQ(std::vector<std::string>{base(refused[1]) + DefaultMirrorPath()}, flow.mirrors);
    EXPECT_LE(1, traced("updates.txt", "server certificate refused: expired"));
}

TEST_F(WorkflowTest, TooLongVersionOrMirrorIsSkippedCleanly) {
    apptest::WriteFileBytes(installDir + "VERSION", std::string(300, '7'));
    Serve(DefaultMirrorPath() + "gameFiles.txt", "{}");
    ASSERT_EQ(0, flow.CheckVersion());
    EXPECT_EQ(std::vector<std::string>{Url(DefaultMirrorPath())}, flow.mirrors);
    EXPECT_EQ(0, CountRequests(RequestPaths(), VersionPath(std::string(300, '7')) + "updates.txt"));

    DeleteFileA((installDir + "VERSION").c_str());
    const std::string longMirror = Url(tag + "/" + std::string(270, 'm') + "/");
    Serve(VersionPath("1.0.0.9") + "updates.txt", longMirror + "\n" + Url(tag + "/ok/") + "\n");
    Serve(tag + "/ok/gameFiles.txt", "{}");
    ASSERT_EQ(0, flow.CheckVersion());
    EXPECT_EQ(2u, flow.mirrors.size());
    EXPECT_STREQ(Url(tag + "/ok/").c_str(), flow.mirrorUrl);
}

// The player's cap holds from the first request; the game team's comes with the accepted manifest
// and the lower one wins; a manifest without the member leaves the player's setting alone.
TEST_F(WorkflowTest, TeamCapComesWithTheManifestAndTheLowerCapWins) {
    const std::string ini = installDir + "userdata.ini";
    // The cap is the process's: lifted again whatever the case ends with.
    struct Lifted {
        ~Lifted() { BandwidthBudget::Shared().SetCap(0); }
    } lifted;
    const struct {
        const char* ini;  // nullptr: no file
        const char* manifest;
        int64_t cap;
    } cases[] = {
        {nullptr, R"({"assets":{}})", 0},
        {nullptr, R"({"assets":{},"downloadLimit":2048})", 2048 * 1024},
        {"[qarvel]\r\nlimit=512\r\n", R"({"assets":{},"downloadLimit":2048})", 512 * 1024},
        {"[qarvel]\r\nlimit=4096\r\n", R"({"assets":{},"downloadLimit":2048})", 2048 * 1024},
        {"[qarvel]\r\nlimit=512\r\n", R"({"assets":{}})", 512 * 1024},
    };
    Serve(VersionPath("1.0.0.9") + "updates.txt", Url(tag + "/m/") + "\n");
    for (const auto& c : cases) {
        DeleteFileA(ini.c_str());
        if (c.ini) ASSERT_TRUE(testenv::WriteFileBytes(ini, c.ini));
        Serve(tag + "/m/gameFiles.txt", c.manifest);
        ASSERT_EQ(0, flow.CheckVersion()) << c.manifest;
        EXPECT_EQ(c.cap, BandwidthBudget::Shared().Cap()) << (c.ini ? c.ini : "") << c.manifest;
    }
    DeleteFileA(ini.c_str());
}

// A mirror behind a proxy that cannot be reached fails as any failed mirror and the next one, on the
// bypass list, serves; the log names the route each server took and the proxy the failure met.
TEST_F(WorkflowTest, MirrorBehindADeadProxyGivesWayToTheNext) {
    testenv::ScopedEnvironment environment;
    for (const char* variable : testenv::ProxyVariables()) environment.Set(variable, nullptr);
    testenv::InternetSettings settings;
    ASSERT_TRUE(settings.Write(testenv::InternetSettings::kProxy, "127.0.0.1:9", "localhost", ""));
    std::string direct = testenv::ServerUrl();
    direct.replace(direct.find("127.0.0.1"), 9, "localhost");
    SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", (direct + tag).c_str());
    Serve(VersionPath("1.0.0.9") + "updates.txt", Url(tag + "/behind/") + "\n" + direct + tag + "/beside/\n");
    Serve(tag + "/behind/gameFiles.txt", "{\"assets\":{}}");
    Serve(tag + "/beside/gameFiles.txt", "{\"assets\":{}}");
    g_traced.clear();
    SetDebugTraceSink([](const char* line) { g_traced.push_back(line); });
    const int checked = flow.CheckVersion();
    SetDebugTraceSink(nullptr);
    ASSERT_EQ(0, checked);
    EXPECT_STREQ((direct + tag + "/beside/").c_str(), flow.mirrorUrl);
    EXPECT_EQ(0, CountRequests(RequestPaths(), tag + "/behind/gameFiles.txt"));
    std::string log;
    for (const std::string& line : g_traced) log += line;
    EXPECT_NE(std::string::npos, log.find("Proxy for " + Url(tag + "/behind/gameFiles.txt"))) << log;
    EXPECT_NE(std::string::npos, log.find(": http://127.0.0.1:9 (Internet settings)\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Proxy for " + direct + tag + "/qelo-pc-update/version/")) << log;
    EXPECT_NE(std::string::npos, log.find(": direct (Internet settings)\n")) << log;
    EXPECT_NE(std::string::npos, log.find("(through proxy http://127.0.0.1:9)")) << log;
}

TEST_F(WorkflowTest, FirstServingMirrorWinsAndAllFailingGivesUp) {
    // Down (nothing listens), an unparsable manifest, then a good one.
    Serve(VersionPath("1.0.0.9") + "updates.txt",
          "http://127.0.0.1:9/x/\n" + Url(tag + "/bad/") + "\n" + Url(tag + "/good/") + "\n");
    Serve(tag + "/bad/gameFiles.txt", "{\"assets\":");
    Serve(tag + "/good/gameFiles.txt", "{\"assets\":{}}");
    ASSERT_EQ(0, flow.CheckVersion());
    EXPECT_STREQ(Url(tag + "/good/").c_str(), flow.mirrorUrl);
    EXPECT_EQ(1, CountRequests(RequestPaths(), tag + "/bad/gameFiles.txt"));

    // Nothing serves a manifest: five rounds over every mirror, then failure.
    DeleteFileA(apptest::ServedPath(tag + "/good/gameFiles.txt").c_str());
    EXPECT_NE(0, flow.CheckVersion());
    const auto requests = RequestPaths();
    EXPECT_EQ(1 + kMirrorRounds, CountRequests(requests, tag + "/bad/gameFiles.txt"));
    EXPECT_EQ(1 + kMirrorRounds, CountRequests(requests, tag + "/good/gameFiles.txt"));
    EXPECT_FALSE(apptest::PathExists(installDir + "gameFiles.dat"));  // the last, broken answer
}

TEST_F(WorkflowTest, PlanChoosesFilesOrInstallerBySize) {
    const struct {
        std::vector<int64_t> lens;  // of missing files listed in the manifest
        int tasks;
        int64_t totalBytes;
        bool installer;
    } cases[] = {
        {{52428800}, 1, 52428800, false},
        {{52428801}, 1, -1, true},
        {{30000000, 22428800}, 2, 52428800, false},
        {{30000000, 22428801}, 1, -1, true},
        {{0}, 1, 0, false},          // a missing empty file still has to appear
        {{-5, 10}, 2, 10, false},    // a negative length counts as nothing
        {{INT64_MAX, INT64_MAX}, 1, -1, true},  // the sum must not wrap round to a small one
    };
    for (const auto& c : cases) {
        std::string json = "{\"assets\":{";
        for (size_t i = 0; i < c.lens.size(); ++i)
            json += (i ? "," : "") + std::string("\"f") + std::to_string(i) + ".dat\":{\"len\":" +
                    std::to_string(c.lens[i]) + ",\"md5\":\"" + kEmptyMd5 + "\"}";
        AcceptedManifest( json + "}}");
        flow.tasks.clear();
        flow.totalBytes = 0;
        ASSERT_EQ(c.tasks, flow.PlanFileUpdate()) << json;
        EXPECT_EQ(c.totalBytes, flow.totalBytes) << json;
        EXPECT_EQ(c.tasks, flow.taskCount);
        EXPECT_EQ(c.installer, flow.tasks[0].name == "vostInstall.exe") << json;
        EXPECT_FALSE(FileExists(installDir + "gameFiles.dat"));
    }
}

TEST_F(WorkflowTest, PlanOfUpToDateOrUnloadableManifest) {
    apptest::WriteFileBytes(installDir + "data\\same.dat", "");
    AcceptedManifest(
                            std::string("{\"assets\":{\"data/same.dat\":{\"len\":0,\"md5\":\"") + kEmptyMd5 + "\"}}}");
    EXPECT_EQ(0, flow.PlanFileUpdate());
    EXPECT_TRUE(flow.tasks.empty());
    // A manifest that does not load is not left behind either.
    AcceptedManifest( "[1,2]");
    EXPECT_EQ(-1, flow.PlanFileUpdate());
    EXPECT_FALSE(apptest::PathExists(installDir + "gameFiles.dat"));
    AcceptedManifest( "{\"assets\":{\"x\":{\"path\":\"../x\",\"len\":1}}}");
    EXPECT_EQ(-1, flow.PlanFileUpdate());
    EXPECT_FALSE(apptest::PathExists(installDir + "gameFiles.dat"));
}

// The installation folder may be writable by other users: the plan must come from the bytes whose
// signature was checked, not from the file, which can be swapped after the check.
TEST_F(WorkflowTest, PlanIsMadeFromTheCheckedManifestNotTheFileAgain) {
    ServeMirror(DefaultMirrorPath(), {{"data\\listed.dat", "listed"}});
    ASSERT_EQ(0, flow.CheckVersion());
    ASSERT_TRUE(FileExists(installDir + "gameFiles.dat"));
    apptest::WriteFileBytes(installDir + "gameFiles.dat",
                            std::string("{\"assets\":{\"swapped.dat\":{\"len\":1,\"md5\":\"") + kEmptyMd5 + "\"}}}");
    ASSERT_EQ(1, flow.PlanFileUpdate());
    EXPECT_EQ("data/listed.dat", ReplaceAll(flow.tasks[0].name, "\\", "/"));
    EXPECT_FALSE(FileExists(installDir + "gameFiles.dat"));
}

TEST_F(WorkflowTest, DownloadsIntoFoldersUnderEncodedNames) {
    const std::string mirror = tag + "/m/";
    const std::vector<ServedFile> files = {
        {"data\\maps\\a b.pak", std::string(3000, 'a')},
        {"new/sub/x.dat", "x"},
        {u8"名#1.txt", "name"},
        {"empty.dat", ""},
    };
    ServeMirror(mirror, files);
    apptest::WriteFileBytes(installDir + "new\\sub\\x.dat", "old");
    std::vector<DownloadTask> list;
    for (const auto& f : files) list.push_back(TaskFor(f));
    // A manifest may write its digests in capitals.
    for (char& ch : list[0].md5) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    SetTasks(list);
    UseMirror(Url(tag + "\\m\\"));

    flow.RunDownloads();
    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, flow.Handovers());
    EXPECT_TRUE(flow.Endings().empty());
    for (const auto& f : files) EXPECT_EQ(f.bytes, apptest::ReadFileBytes(installDir + f.path)) << f.path;
    for (const auto& t : flow.tasks) EXPECT_EQ(Done, t.state);
    EXPECT_EQ(3005, flow.completedBytes);
    const auto requests = RequestPaths();
    EXPECT_EQ(1, CountRequests(requests, mirror + "data/maps/a%20b.pak"));
    EXPECT_EQ(1, CountRequests(requests, mirror + "%E5%90%8D%231.txt"));
    EXPECT_FALSE(apptest::PathExists(installDir + "new\\sub\\x.dat.korvane-new"));
}

TEST_F(WorkflowTest, BadTransferIsRetriedAndEndsTheRunWithVerifiedFilesKept) {
    const std::string mirror = tag + "/m/";
    const std::vector<ServedFile> files = {{"b.dat", std::string(500, 'b')}, {"a.dat", std::string(3000, 'a')},
                                           {"c.dat", std::string(3000, 'c')},  {"d.dat", std::string(3000, 'd')},
                                           {"e.dat", "fifth"},                 {"f.dat", "sixth"}};
    ServeMirror(mirror, files);
    apptest::WriteFileBytes(installDir + "b.dat", "old b");
    std::vector<DownloadTask> list;
    for (const auto& f : files) list.push_back(TaskFor(f));
    SetTasks(list);
    UseMirror(Url(mirror));
    apptest::ServerGet("/__fault?path=" + mirror + "b.dat&kind=corrupt");
    // Still in flight when b.dat has failed five times: held until the run has given up on b.dat (the
    // first file to finish), so none of them can finish first and take another.
    const char* const inFlight[] = {"a.dat", "c.dat", "d.dat"};
    for (const char* name : inFlight) apptest::HoldServed(mirror + name, 100);

    std::thread run([&] { flow.RunDownloads(); });
    for (const char* name : inFlight) EXPECT_TRUE(apptest::WaitUntilHeld(mirror + name)) << name;
    const DWORD start = GetTickCount();
    while (flow.finishedCount == 0 && GetTickCount() - start < 60000) Sleep(20);
    EXPECT_EQ(1, flow.finishedCount.load());
    for (const char* name : inFlight) apptest::ReleaseServed(mirror + name);
    run.join();
    EXPECT_EQ(std::vector<std::string>{std::string("系统错误|") + "下载遇到问题，请检查网络后重试！"}, flow.Endings());
    EXPECT_TRUE(flow.Handovers().empty());
    const auto requests = RequestPaths();
    EXPECT_EQ(kDownloadAttempts, CountRequests(requests, mirror + "b.dat"));
    EXPECT_EQ("old b", apptest::ReadFileBytes(installDir + "b.dat"));
    EXPECT_FALSE(apptest::PathExists(installDir + "b.dat.korvane-new"));
    EXPECT_EQ(Failed, flow.tasks[0].state);
    // The files in flight finish and stay; none is taken after the failure.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(Done, flow.tasks[i].state) << files[i].path;
        EXPECT_EQ(files[i].bytes, apptest::ReadFileBytes(installDir + files[i].path));
    }
    for (size_t i = 4; i < files.size(); ++i) {
        EXPECT_EQ(Pending, flow.tasks[i].state) << files[i].path;
        EXPECT_EQ(0, CountRequests(requests, mirror + files[i].path)) << files[i].path;
    }
    EXPECT_FALSE(flow.allSucceeded);
}

TEST_F(WorkflowTest, ParallelTransfersShowOneProgressThatNeverGoesBack) {
    const std::string mirror = tag + "/m/";
    std::vector<ServedFile> files;
    for (int i = 0; i < 8; ++i) files.push_back({"p" + std::to_string(i) + ".dat", std::string(20000 + i, 'a' + i)});
    ServeMirror(mirror, files);
    std::vector<DownloadTask> list;
    for (const auto& f : files) list.push_back(TaskFor(f));
    SetTasks(list);
    flow.totalBytes = 0;
    for (const auto& t : list) flow.totalBytes += t.len;
    UseMirror(Url(mirror));
    apptest::ServerGet("/__fault?path=" + mirror + "*&kind=drip&arg=40000");
    // One file arrives damaged once and starts over from its first byte on the retry.
    apptest::ServerGet("/__fault?path=" + mirror + "p3.dat&kind=corrupt&times=1");
    DeleteFileA((installDir + "p3.dat.korvane-new").c_str());

    std::vector<int64_t> told;
    {
        apptest::ShownProgress shown;
        flow.RunDownloads();
        told = shown.Figures();
    }
    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, flow.Handovers());
    EXPECT_EQ(flow.totalBytes, flow.completedBytes);
    for (const auto& f : files) EXPECT_EQ(f.bytes, apptest::ReadFileBytes(installDir + f.path)) << f.path;
    ASSERT_FALSE(told.empty());
    for (size_t i = 1; i < told.size(); ++i) ASSERT_LE(told[i - 1], told[i]) << i;
    EXPECT_LE(told.back(), flow.totalBytes);
    // Several files were in flight at once: more than one connection served them.
    std::set<std::string> connections;
    for (const auto& f : files)
        for (const std::string& answer : Answers(mirror + f.path, true)) connections.insert(answer);
    EXPECT_GT(connections.size(), 1u);
    EXPECT_LE(connections.size(), static_cast<size_t>(kParallelTransfers));
}

TEST_F(WorkflowTest, FifthAttemptMaySucceed) {
    const std::string mirror = tag + "/m/";
    const std::vector<ServedFile> files = {{"f.dat", std::string(1000, 'f')}};
    ServeMirror(mirror, files);
    SetTasks({TaskFor(files[0])});
    UseMirror(Url(mirror));
    apptest::ServerGet("/__fault?path=" + mirror + "f.dat&kind=close&times=4");

    flow.RunDownloads();
    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, flow.Handovers());
    EXPECT_EQ(5, CountRequests(RequestPaths(), mirror + "f.dat"));
    EXPECT_EQ(1000, flow.completedBytes);
}

TEST_F(WorkflowTest, BrokenOrKilledTransfersResumeWithoutMixingVersions) {
    const std::string mirror = tag + "/m/";
    const std::vector<ServedFile> files = {
        {"broken.dat", Pattern(200000, 1)},   // the line breaks once in the middle
        {"killed.dat", Pattern(200000, 2)},   // a killed run left its first bytes
        {"stale.dat", Pattern(200000, 3)},    // a killed run left bytes of another version
        {"unchecked.dat", Pattern(200000, 4)},  // the same, for a file of no known size and digest
    };
    ServeMirror(mirror, files);
    apptest::ServerGet("/__fault?path=" + mirror + "broken.dat&kind=close&arg=120000&times=1");
    apptest::WriteFileBytes(installDir + "killed.dat.korvane-new", files[1].bytes.substr(0, 50000));
    apptest::WriteFileBytes(installDir + "stale.dat.korvane-new", Pattern(50000, 9));
    apptest::WriteFileBytes(installDir + "unchecked.dat.korvane-new", Pattern(50000, 10));
    DownloadTask unchecked;
    unchecked.name = files[3].path;
    unchecked.len = -1;
    SetTasks({TaskFor(files[0]), TaskFor(files[1]), TaskFor(files[2]), unchecked});
    UseMirror(Url(mirror));

    flow.RunDownloads();
    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, flow.Handovers());
    for (const auto& f : files) {
        EXPECT_TRUE(f.bytes == apptest::ReadFileBytes(installDir + f.path)) << f.path;
        EXPECT_FALSE(apptest::PathExists(installDir + f.path + ".korvane-new")) << f.path;
    }
    EXPECT_EQ((std::vector<std::string>{"200 120000", "206 80000"}), Answers(mirror + "broken.dat"));
    EXPECT_EQ((std::vector<std::string>{"206 150000"}), Answers(mirror + "killed.dat"));
    // The mixed file fails its digest and is fetched whole.
    EXPECT_EQ((std::vector<std::string>{"206 150000", "200 200000"}), Answers(mirror + "stale.dat"));
    // Nothing at the end could tell a mixed file: its leftover bytes are not continued at all.
    EXPECT_EQ((std::vector<std::string>{"200 200000"}), Answers(mirror + "unchecked.dat"));
    EXPECT_EQ(800000, flow.completedBytes);
}

TEST_F(WorkflowTest, AttemptsRotateOverTheMirrorsAndAFailingMirrorGoesBack) {
    const struct {
        const char* fault;  // of the first mirror's copy of a.dat
        bool firstStays;    // the first mirror keeps its place for the rest of the run
    } cases[] = {{"corrupt", true}, {"404", false}, {"500", false}, {"close", false}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string m1 = tag + "/c" + std::to_string(++n) + "m1/", m2 = tag + "/c" + std::to_string(n) + "m2/";
        const std::vector<ServedFile> files = {{"a.dat", Pattern(5000, 4)}, {"b.dat", Pattern(5000, 5)}};
        ServeMirror(m1, files);
        ServeMirror(m2, files);
        apptest::ServerGet("/__fault?path=" + m1 + "a.dat&kind=" + c.fault);
        RecordingWorkflow run;
        activeDialog = &run;
        run.tasks = {TaskFor(files[0]), TaskFor(files[1])};
        run.taskCount = 2;
        // The manifest came from the second mirror of the list: it leads.
        run.mirrors = {Url(m2), Url(m1)};
        ASSERT_TRUE(CopyBounded(run.mirrorUrl, sizeof run.mirrorUrl, Url(m1)));

        run.RunDownloads();
        activeDialog = &flow;
        EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, run.Handovers()) << c.fault;
        const auto requests = RequestPaths();
        EXPECT_EQ(1, CountRequests(requests, m1 + "a.dat")) << c.fault;
        EXPECT_EQ(1, CountRequests(requests, m2 + "a.dat")) << c.fault;
        EXPECT_EQ(1, CountRequests(requests, m1 + "b.dat") + CountRequests(requests, m2 + "b.dat")) << c.fault;
        const std::vector<std::string> order =
            c.firstStays ? std::vector<std::string>{Url(m1), Url(m2)} : std::vector<std::string>{Url(m2), Url(m1)};
        EXPECT_EQ(order, run.mirrorOrder.Order()) << c.fault;
        for (const auto& f : files) EXPECT_TRUE(f.bytes == apptest::ReadFileBytes(installDir + f.path)) << c.fault;
    }
}

TEST_F(WorkflowTest, WrongSizeUnsafeOrTooLongNamesFail) {
    const std::string mirror = tag + "/m/";
    // Fits the 260-byte buffer, but its folder is one character longer than CreateDirectory makes.
    DownloadTask deepFolder;
    deepFolder.name = std::string(kMaxPlainFolderChars + 1 - installDir.size(), 'd') + "\\f.dat";
    deepFolder.len = 1;
    ServeMirror(mirror, {{"s.dat", "12345"}, {deepFolder.name, "f"}});
    DownloadTask wrongSize;
    wrongSize.name = "s.dat";
    wrongSize.len = 6;
    DownloadTask unsafe;
    unsafe.name = "..\\escape.txt";
    DownloadTask tooLong;
    tooLong.name = std::string(260, 'n');
    for (const DownloadTask& task : {wrongSize, unsafe, tooLong, deepFolder}) {
        RecordingWorkflow fresh;
        fresh.tasks = {task};
        fresh.taskCount = 1;
        ASSERT_TRUE(CopyBounded(fresh.mirrorUrl, sizeof fresh.mirrorUrl, Url(mirror)));
        fresh.RunDownloads();
        EXPECT_EQ(1u, fresh.Endings().size()) << task.name;
        EXPECT_EQ(Failed, fresh.tasks[0].state);
    }
    EXPECT_FALSE(apptest::PathExists(installDir + "s.dat"));
    EXPECT_FALSE(apptest::PathExists(installDir + "..\\escape.txt"));
    EXPECT_FALSE(apptest::PathExists(installDir + deepFolder.name));
}

TEST_F(WorkflowTest, InstallerAloneRunsTheInstaller) {
    const std::string mirror = tag + "/m/";
    Serve(mirror + "vostInstall.exe", "MZ");
    Serve(mirror + "other.dat", "o");
    UseMirror(Url(mirror));
    DownloadTask installer, other;
    installer.name = "vostInstall.exe";
    other.name = "other.dat";
    SetTasks({installer});
    flow.RunDownloads();
    RecordingWorkflow both;
    both.tasks = {installer, other};
    both.taskCount = 2;
    ASSERT_TRUE(CopyBounded(both.mirrorUrl, sizeof both.mirrorUrl, Url(mirror)));
    both.RunDownloads();
    EXPECT_EQ(std::vector<UINT>{WM_RUN_INSTALLER}, flow.Handovers());
    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, both.Handovers());
}

TEST_F(WorkflowTest, CheckThreadTakesInstallerOrFinishesAtThirtyFiles) {
    const std::string mirror = DefaultMirrorPath();
    Serve(mirror + "vostInstall.exe", "MZ installer");
    std::vector<ServedFile> files;
    for (int i = 0; i < 30; ++i) files.push_back({"data\\f" + std::to_string(i) + ".dat", "file " + std::to_string(i)});
    ServeMirror(mirror, files);
    const struct {
        int localFiles;
        UINT handover;
        bool installer;
    } cases[] = {{29, WM_RUN_INSTALLER, true}, {30, WM_UPDATE_COMPLETE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.localFiles) + " files");
        // A folder of its own: what one case downloads must not count in the next.
        testenv::TempDir caseDir("count");
        const std::string folder = caseDir.Sub("QELO\\");
        install.Set(folder);
        for (int i = 0; i < c.localFiles; ++i) ASSERT_TRUE(apptest::WriteFileBytes(folder + files[i].path, files[i].bytes));
        // The updater's own records are no game files.
        for (const char* record : {"korvane.log", "korvane.log.1", "korvane-digests.dat"})
            ASSERT_TRUE(apptest::WriteFileBytes(folder + record, "x"));
        RecordingWorkflow check;
        activeDialog = &check;
        check.RunCheck();
        ASSERT_TRUE(check.WaitForOutcome(20000));
        EXPECT_EQ(std::vector<UINT>{c.handover}, check.Handovers());
        EXPECT_EQ(c.installer, *check.downloadThread != nullptr);
        if (*check.downloadThread) WaitForSingleObject(*check.downloadThread, 20000);
        EXPECT_EQ(c.installer, apptest::PathExists(folder + "vostInstall.exe"));
        if (c.installer) {
            EXPECT_EQ("MZ installer", apptest::ReadFileBytes(folder + "vostInstall.exe"));
        }
        activeDialog = &flow;
        install.Set(installDir);
    }
}

TEST(ProgressDisplayTest, DownloadReportsShowBytesPercentAndSpeed) {
    RecordingWorkflow flow;
    activeDialog = &flow;
    const struct {
        int64_t totalBytes, completed, current, totalLen;
        const char *length, *percent;
        int progress;
    } cases[] = {
        {2097152, 0, 524288, 2097152, "512.0 KB / 2.0 MB", "25 %", 25},
        {2097152, 1048576, 524288, 0, "1.5 MB / 2.0 MB", "75 %", 75},
        {0, 0, 250, 1000, "250.0 B / 1000.0 B", "25 %", 25},
        {-1, 0, 0, 0, "0.0 B / -1.0 B", "0 %", 0},
        {100, 0, 150, 0, "100.0 B / 100.0 B", "100 %", 100},  // more than planned shows as all of it
    };
    for (const auto& c : cases) {
        flow.display.SetProgress(0);
        flow.totalBytes = c.totalBytes;
        flow.completedBytes = c.completed;
        MyDownloadCallback("", c.current, c.totalLen, 0);
        const ProgressDisplay::Values v = flow.display.Take();
        EXPECT_EQ(c.length, v.length);
        EXPECT_EQ(c.percent, v.percent);
        EXPECT_EQ(c.progress, v.progress);
    }

    // The first report only starts the clock; one more than 500 ms later shows the speed.
    flow.lastSpeedTick = 0;
    flow.lastSpeedBytes = 0;
    flow.display.SetSpeed("0 B/s");
    flow.totalBytes = 4194304;
    flow.completedBytes = 0;
    flow.fixedTick = 100000;
    MyDownloadCallback("", 1000, 0, 0);
    EXPECT_EQ("0 B/s", flow.display.Take().speed);
    EXPECT_EQ(100000, flow.lastSpeedTick);
    flow.fixedTick += 500;  // not more than 500 ms: no sample yet
    MyDownloadCallback("", 2000, 0, 0);
    EXPECT_EQ("0 B/s", flow.display.Take().speed);
    flow.fixedTick += 500;
    MyDownloadCallback("", 1572864, 0, 0);
    EXPECT_EQ("1.5 MB/s", flow.display.Take().speed);

    // A retry starts the file again: fewer bytes than at the last sample restart the measurement.
    flow.fixedTick += 1000;
    MyDownloadCallback("", 1000, 0, 0);
    EXPECT_EQ("1.5 MB/s", flow.display.Take().speed);
    EXPECT_EQ(1000, flow.lastSpeedBytes);
    flow.fixedTick += 1000;
    MyDownloadCallback("", 1000 + 524288, 0, 0);
    EXPECT_EQ("512.0 KB/s", flow.display.Take().speed);
    activeDialog = nullptr;
}

TEST(ProgressDisplayTest, CheckingAnimationCyclesDots) {
    RecordingWorkflow flow;
    const std::string base = "正在检测版本 ";
    for (const char* dots : {"", ".", "..", "...", "", "."}) {
        flow.OnCheckVersionTick();
        EXPECT_EQ(base + dots, flow.display.Take().length);
    }
    // The timer goes on from where the ticks above left off: two of its ticks in turn, then the stop.
    flow.StartCheckVersionTimer();
    for (const char* dots : {"..", "..."}) {
        EXPECT_TRUE(testenv::PumpUntil([&] { return flow.display.Take().length == base + dots; }, 10000)) << dots;
    }
    flow.StopCheckVersionTimer();
    EXPECT_EQ("正在检测版本 ...", flow.display.Take().length);
    EXPECT_EQ(nullptr, flow.checkTimerQueue);
}

TEST(ProgressDisplayTest, FinalSweepStepsToTheEndAndLaunchesTheGameOnce) {
    const struct {
        int start;
        std::vector<int> shown;  // the bar after each tick before the launch
    } cases[] = {
        {0, {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}},
        {40, {45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}},
        {97, {97}},  // 102 is beyond the bar: it keeps 97, and the next tick launches
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        RecordingWorkflow flow;
        flow.display.SetProgress(c.start);
        std::vector<int> shown;
        for (int tick = 0; tick < 50 && flow.Handovers().empty(); ++tick) {
            flow.OnProgressTick();
            if (flow.Handovers().empty()) shown.push_back(flow.display.GetProgress());
        }
        EXPECT_EQ(c.shown, shown);
        flow.OnProgressTick();  // a tick that was already due when the launch went out
        EXPECT_EQ(std::vector<UINT>{WM_LAUNCH_GAME}, flow.Handovers());
    }
    // On its timer, the sweep launches once and takes its timer down.
    RecordingWorkflow flow;
    flow.display.SetProgress(90);
    flow.StartFinalSweep();
    ASSERT_TRUE(flow.WaitForOutcome(5000));
    EXPECT_EQ(std::vector<UINT>{WM_LAUNCH_GAME}, flow.Handovers());
    EXPECT_EQ(100, flow.display.GetProgress());
    EXPECT_EQ(nullptr, flow.progressTimerQueue);
}

TEST(ProgressDisplayTest, ChangesArePostedOnceUntilTaken) {
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    ProgressDisplay display;
    display.SetReceiver(window, WM_SHOW_PROGRESS);
    display.SetLength("a");
    display.SetSpeed("b");
    display.SetProgress(30);
    display.SetProgress(101);  // outside the range: kept at 30
    MSG msg;
    int posted = 0;
    while (PeekMessageA(&msg, window, WM_SHOW_PROGRESS, WM_SHOW_PROGRESS, PM_REMOVE)) ++posted;
    EXPECT_EQ(1, posted);
    const ProgressDisplay::Values v = display.Take();
    EXPECT_EQ("a", v.length);
    EXPECT_EQ("b", v.speed);
    EXPECT_EQ(30, v.progress);
    display.SetPercent("c");
    EXPECT_TRUE(PeekMessageA(&msg, window, WM_SHOW_PROGRESS, WM_SHOW_PROGRESS, PM_REMOVE));
    DestroyWindow(window);
}

// Sets an environment variable for its lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) { SetEnvironmentVariableA(name, value); }
    ~ScopedVariable() { SetEnvironmentVariableA(name_, nullptr); }

private:
    const char* name_;
};

TEST_F(WorkflowTest, UnknownSizeIsFetchedAndCheckedByItsDigestAlone) {
    const std::string mirror = tag + "/m/";
    ServeMirror(mirror, {{"u.dat", "unknown size"}, {"w.dat", "wrong digest"}});
    const std::string digest = testenv::Md5Hex("unknown size");
    AcceptedManifest(
                            "{\"assets\":{\"u.dat\":{\"len\":-100,\"md5\":\"" + digest + "\"}}}");
    ASSERT_EQ(1, flow.PlanFileUpdate());
    EXPECT_EQ(0, flow.totalBytes);
    EXPECT_LT(flow.tasks[0].len, 0);
    UseMirror(Url(mirror));
    flow.RunDownloads();
    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, flow.Handovers());
    EXPECT_EQ("unknown size", apptest::ReadFileBytes(installDir + "u.dat"));
    EXPECT_EQ(1, CountRequests(RequestPaths(), mirror + "u.dat"));

    // The digest is still checked.
    RecordingWorkflow wrong;
    DownloadTask task;
    task.name = "w.dat";
    task.len = -1;
    task.md5 = digest;
    wrong.tasks = {task};
    wrong.taskCount = 1;
    ASSERT_TRUE(CopyBounded(wrong.mirrorUrl, sizeof wrong.mirrorUrl, Url(mirror)));
    wrong.RunDownloads();
    EXPECT_EQ(Failed, wrong.tasks[0].state);
    EXPECT_FALSE(apptest::PathExists(installDir + "w.dat"));
}

TEST_F(WorkflowTest, FileHeldOpenIsReplacedWhereRenamingIsAllowed) {
    const std::string mirror = tag + "/m/";
    const std::vector<ServedFile> files = {{"helper.dll", "new helper"}, {"locked.dat", "new locked"}};
    ServeMirror(mirror, files);
    UseMirror(Url(mirror));
    for (const ServedFile& f : files) apptest::WriteFileBytes(installDir + f.path, "old");
    // A loaded library allows renaming; a file opened without delete sharing does not.
    HANDLE helper = CreateFileA((installDir + "helper.dll").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE locked = CreateFileA((installDir + "locked.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, helper);
    ASSERT_NE(INVALID_HANDLE_VALUE, locked);
    SetTasks({TaskFor(files[0]), TaskFor(files[1])});
    flow.RunDownloads();
    CloseHandle(helper);
    CloseHandle(locked);

    EXPECT_EQ(Done, flow.tasks[0].state);
    EXPECT_EQ(Failed, flow.tasks[1].state);
    EXPECT_EQ(1u, flow.Endings().size());
    EXPECT_EQ("new helper", apptest::ReadFileBytes(installDir + "helper.dll"));
    EXPECT_EQ("old", apptest::ReadFileBytes(installDir + "locked.dat"));
    std::vector<std::string> left = ListFilesRecursive(installDir);
    EXPECT_EQ(2u, left.size());  // no staging file, no old copy
}

TEST_F(WorkflowTest, SuccessfulRunClearsStagingLeftoversAndOldCopies) {
    const std::string mirror = DefaultMirrorPath();
    std::vector<ServedFile> files;
    for (int i = 0; i < 30; ++i) files.push_back({"data\\f" + std::to_string(i) + ".dat", "file " + std::to_string(i)});
    ServeMirror(mirror, files);
    for (const ServedFile& f : files) apptest::WriteFileBytes(installDir + f.path, f.bytes);
    const char* const removed[] = {"data\\f1.dat.korvane-new", "data\\f1.dat.korvane-new.part",
                                   "data\\f5.dat.korvane-delta", "data\\f6.dat.korvane-index",
                                   "gameFiles.dat.part", "data\\f3.dat.9-1.korvane-old"};
    // The game's own partial download of a listed file is not the updater's.
    const char* const kept[] = {"notes.part", "readme.txt", "data\\f2.dat.part"};
    for (const char* name : removed) apptest::WriteFileBytes(installDir + name, "x");
    for (const char* name : kept) apptest::WriteFileBytes(installDir + name, "x");

    flow.RunCheck();
    ASSERT_TRUE(flow.WaitForOutcome(20000));
    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, flow.Handovers());
    for (const char* name : removed) EXPECT_FALSE(apptest::PathExists(installDir + name)) << name;
    for (const char* name : kept) EXPECT_TRUE(apptest::PathExists(installDir + name)) << name;
    for (const ServedFile& f : files) EXPECT_TRUE(apptest::PathExists(installDir + f.path)) << f.path;
}

// The game's data moved to another disk and linked back: the files behind the link are still
// compared through it, the installation counts as there, and the clean-up stays out of it.
TEST_F(WorkflowTest, LinkedGameFolderIsUpdatedThroughButNeverCleared) {
    const testenv::TempDir moved("moved");
    std::vector<ServedFile> files;
    for (int i = 0; i < 30; ++i) files.push_back({"data\\f" + std::to_string(i) + ".dat", "file " + std::to_string(i)});
    files[4].bytes = "changed";
    ServeMirror(DefaultMirrorPath(), files);
    for (int i = 0; i < 30; ++i) apptest::WriteFileBytes(moved.Sub("f" + std::to_string(i) + ".dat"), "file " + std::to_string(i));
    apptest::WriteFileBytes(moved.Sub("f9.dat.korvane-new"), "the player's");
    const testenv::FolderLink link(installDir + "data", moved.Path());
    ASSERT_TRUE(link.Made());

    flow.RunCheck();
    ASSERT_TRUE(flow.WaitForOutcome(20000));
    if (*flow.downloadThread) WaitForSingleObject(*flow.downloadThread, 20000);
    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, flow.Handovers());
    EXPECT_EQ(std::vector<std::string>{"data\\f4.dat"}, [&] {
        std::vector<std::string> names;
        for (const DownloadTask& t : flow.tasks) names.push_back(t.name);
        return names;
    }());
    EXPECT_EQ("changed", apptest::ReadFileBytes(moved.Sub("f4.dat")));
    EXPECT_EQ("the player's", apptest::ReadFileBytes(moved.Sub("f9.dat.korvane-new")));
}

TEST_F(WorkflowTest, DigestCacheIsTrustedUntilARepairIsAsked) {
    const std::string mirror = tag + "/m/";
    ServeMirror(mirror, {{"a.dat", "hello"}});
    const std::string manifest = apptest::ReadFileBytes(apptest::ServedPath(mirror + "gameFiles.txt"));
    apptest::WriteFileBytes(installDir + "a.dat", "hello");
    // An old time stamp: a file written just now is not remembered.
    HANDLE h = CreateFileA((installDir + "a.dat").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME old = {0x12345678, 0x01d00000};
    SetFileTime(h, nullptr, nullptr, &old);
    CloseHandle(h);
    AcceptedManifest( manifest);
    EXPECT_EQ(0, flow.PlanFileUpdate());
    EXPECT_TRUE(apptest::PathExists(installDir + "korvane-digests.dat"));

    // Changed with size and time put back: trusted (the documented limit)...
    apptest::WriteFileBytes(installDir + "a.dat", "jello");
    h = CreateFileA((installDir + "a.dat").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(h, nullptr, nullptr, &old);
    CloseHandle(h);
    AcceptedManifest( manifest);
    EXPECT_EQ(0, flow.PlanFileUpdate());
    // ...until the repair check reads every file.
    ScopedVariable repair("KORVANE_REPAIR", "1");
    AcceptedManifest( manifest);
    EXPECT_EQ(1, flow.PlanFileUpdate());
}

}  // namespace

// ---- Changed files fetched as the parts their old copy lacks ----

namespace {

// The manifest members naming a grouped index's head: its first headLen bytes.
std::string HeadMembers(const std::string& index, size_t headLen, bool rightDigest) {
    const std::string md5 = rightDigest ? testenv::Md5Hex(index.substr(0, headLen)) : kEmptyMd5;
    return ",\"blockIndexHeadLen\":" + std::to_string(headLen) + ",\"blockIndexHeadMd5\":\"" + md5 + "\"";
}

}  // namespace

TEST_F(WorkflowTest, ChangedFileWithIndexFetchesOnlyWhatTheOldCopyLacks) {
    const std::string oldBytes = RandomBytes(300 * 1024 + 77, 1);
    std::string newBytes = oldBytes;
    for (size_t at : {1000, 150000, 290000}) newBytes.replace(at, 100, RandomBytes(100, static_cast<unsigned>(at)));
    newBytes.insert(60000, RandomBytes(3000, 9));
    const std::string newMd5 = testenv::Md5Hex(newBytes);
    const std::string index = IndexBytes(newBytes, 4096);
    const std::string otherIndex = IndexBytes(RandomBytes(newBytes.size(), 3), 4096);
    // Groups of four blocks: the head, then the entries of the changed groups only.
    const std::string grouped = IndexBytes(newBytes, 4096, 4);
    BlockIndex groupedIndex;
    std::string parseError;
    ASSERT_TRUE(ParseBlockIndex(grouped, groupedIndex, parseError)) << parseError;
    const size_t headLen = static_cast<size_t>(HeadSize(groupedIndex));
    std::string tamperedEntries = grouped;
    for (size_t i = headLen; i < tamperedEntries.size(); i += 12) tamperedEntries[i] ^= 1;
    enum Head { kNoHead, kHead, kHeadOfOtherDigest };
    // The new file's digests in the manifest: its MD5 alone, with its SHA-256, or one of other bytes.
    enum Digests { kMd5, kMd5AndSha256, kMd5OfOtherBytes, kSha256OfOtherBytes };
    const struct Case {
        const char* what;
        const char* fault;         // on the new file at the mirror
        const std::string* index;  // served as the index
        bool manifestKnowsIndex;   // the manifest names the served index's digest (else another)
        Head head;                 // what the manifest says of a head
        Digests digests;
        bool deltaPlanned;
        int wholeRequests;         // of the new file
        bool updated;
    } cases[] = {
        {"ranges only", "", &index, true, kNoHead, kMd5, true, 0, true},
        {"ranges only, SHA-256 checked", "", &index, true, kNoHead, kMd5AndSha256, true, 0, true},
        {"server ignores ranges", "kind=norange", &index, true, kNoHead, kMd5, true, 1, true},
        {"index digest differs from the manifest", "", &index, false, kNoHead, kMd5, false, 1, true},
        {"index of another file (no old block found: whole file)", "", &otherIndex, true, kNoHead, kMd5, false, 1, true},
        // Assembled as the index says, yet not the file the manifest names: never put in place.
        {"assembled file of another MD5", "", &index, true, kNoHead, kMd5OfOtherBytes, true, kDownloadAttempts, false},
        {"assembled file of another SHA-256", "", &index, true, kNoHead, kSha256OfOtherBytes, true, kDownloadAttempts,
         false},
        {"tampered range, then the whole file", "kind=corrupt&arg=1000&times=1", &index, true, kNoHead, kMd5, true, 1,
         true},
        {"tampered every time", "kind=corrupt&arg=1000", &index, true, kNoHead, kMd5, true, kDownloadAttempts, false},
        {"grouped index fetched whole", "", &grouped, true, kNoHead, kMd5, true, 0, true},
        {"grouped index: head and changed groups only", "", &grouped, true, kHead, kMd5, true, 0, true},
        {"head digest differs from the manifest", "", &grouped, true, kHeadOfOtherDigest, kMd5, false, 1, true},
        {"block entries differ from the head", "", &tamperedEntries, true, kHead, kMd5, false, 1, true},
    };
    const std::string otherBytes = newBytes + "!";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mirror = tag + "/d" + std::to_string(++n) + "/";
        apptest::ServerGet("/__reset");
        Serve(mirror + "data/big.pak", newBytes);
        Serve(mirror + "data/big.pak.blockindex", *c.index);
        apptest::WriteFileBytes(installDir + "data\\big.pak", oldBytes);
        const std::string indexMd5 = c.manifestKnowsIndex ? testenv::Md5Hex(*c.index) : kEmptyMd5;
        std::string members = c.head == kNoHead ? "" : HeadMembers(*c.index, headLen, c.head == kHead);
        if (c.digests == kMd5AndSha256 || c.digests == kSha256OfOtherBytes)
            members += ",\"sha256\":\"" + testenv::Sha256Hex(c.digests == kMd5AndSha256 ? newBytes : otherBytes) + "\"";
        const std::string md5 = c.digests == kMd5OfOtherBytes ? testenv::Md5Hex(otherBytes) : newMd5;
        AcceptedManifest(
                                "{\"assets\":{" + DeltaEntry("data/big.pak", newBytes.size(), md5,
                                                             "data/big.pak.blockindex", c.index->size(), indexMd5,
                                                             members) +
                                    "}}");
        if (*c.fault) apptest::ServerGet("/__fault?path=" + mirror + "data/big.pak&" + c.fault);
        UseMirror(Url(mirror));
        StartOver();
        ASSERT_EQ(1, flow.PlanFileUpdate());
        EXPECT_EQ(c.deltaPlanned, flow.tasks[0].delta != nullptr);
        if (c.deltaPlanned) {
            EXPECT_LT(flow.totalBytes, 40000);  // a few blocks, not 300 KiB
        }
        const FileRequests indexRequests = RequestsFor(mirror + "data/big.pak.blockindex");
        if (c.head == kHead && c.deltaPlanned) {
            // The head and a few groups' entries, by range, never the whole index.
            EXPECT_EQ(0, indexRequests.whole);
            EXPECT_GE(indexRequests.ranged, 2);
            EXPECT_LT(indexRequests.bytes, static_cast<int64_t>(c.index->size()) / 2);
        }

        const size_t handedOver = flow.Handovers().size();
        flow.RunDownloads();
        const FileRequests requests = RequestsFor(mirror + "data/big.pak");
        EXPECT_EQ(c.wholeRequests, requests.whole);
        EXPECT_EQ(c.deltaPlanned ? 1 : 0, std::min(requests.ranged, 1));
        EXPECT_EQ(c.updated ? newBytes : oldBytes, apptest::ReadFileBytes(installDir + "data\\big.pak"));
        EXPECT_FALSE(apptest::PathExists(installDir + "data\\big.pak.korvane-new"));
        EXPECT_FALSE(apptest::PathExists(installDir + "data\\big.pak.korvane-index"));
        if (c.wholeRequests == 0) {
            EXPECT_LT(requests.bytes, 40000);
            EXPECT_EQ(requests.bytes, flow.completedBytes);
        }
        EXPECT_EQ(c.updated ? 1u : 0u, flow.Handovers().size() - handedOver);
    }
}

// An index that no longer describes the published file (a block of it changed since) assembles a file
// whose final check fails: the log says why the whole file is fetched after all.
TEST_F(WorkflowTest, AssembledFileFailingItsCheckIsLoggedWithTheReason) {
    const std::string oldBytes = RandomBytes(100 * 4096, 5);
    std::string indexed = oldBytes;
    indexed.replace(10 * 4096, 100, RandomBytes(100, 6));  // fetched: the index and the file agree here
    std::string newBytes = indexed;
    newBytes.replace(50 * 4096, 100, RandomBytes(100, 7));  // taken from the old copy, as the index says
    const std::string index = IndexBytes(indexed, 4096);
    const std::string mirror = tag + "/stale/";
    Serve(mirror + "big.pak", newBytes);
    Serve(mirror + "big.pak.blockindex", index);
    apptest::WriteFileBytes(installDir + "big.pak", oldBytes);
    const std::string newMd5 = testenv::Md5Hex(newBytes);
    AcceptedManifest("{\"assets\":{" + DeltaEntry("big.pak", newBytes.size(), newMd5, "big.pak.blockindex",
                                                   index.size(), testenv::Md5Hex(index)) +
                     "}}");
    UseMirror(Url(mirror));
    flow.tasks.clear();
    ASSERT_EQ(1, flow.PlanFileUpdate());
    ASSERT_NE(nullptr, flow.tasks[0].delta);
    g_traced.clear();
    SetDebugTraceSink([](const char* line) { g_traced.push_back(line); });
    flow.RunDownloads();
    SetDebugTraceSink(nullptr);
    EXPECT_EQ(newBytes, apptest::ReadFileBytes(installDir + "big.pak"));
    const std::string expected = "big.pak: whole file after all (assembled file fails its check: digest differs from " + newMd5 + ")";
    EXPECT_EQ(1, std::count_if(g_traced.begin(), g_traced.end(), [&](const std::string& line) {
                  return line.find(expected) != std::string::npos;
              }));
}

// The 52,428,800-byte choice weighs what would really be fetched: a 200 MB file whose delta is
// 2 MiB is a file update; one whose delta alone passes the limit sends the player to the installer.
TEST_F(WorkflowTest, PlanWeighsTheBytesToFetchWhenFilesCarryIndexes) {
    const uint32_t kBlockSize = 1 << 20;
    const int64_t kFileSize = 200000000;
    const std::string mirror = tag + "/plan/";
    const std::string oldPath = installDir + "big.pak";
    struct RemoveOnExit {
        std::string path;
        ~RemoveOnExit() { DeleteFileA(path.c_str()); }
    } removeOld{oldPath};
    {
        std::wstring wide;
        ASSERT_TRUE(Utf8ToWidePath(oldPath, wide));
        FILE* f = _wfopen(wide.c_str(), L"wb");
        ASSERT_NE(nullptr, f);
        for (int64_t at = 0; at < kFileSize; at += kBlockSize) {
            const std::string block = RandomBytes(static_cast<size_t>(std::min<int64_t>(kBlockSize, kFileSize - at)),
                                                  static_cast<unsigned>(at / kBlockSize + 1));
            fwrite(block.data(), 1, block.size(), f);
        }
        fclose(f);
    }
    const struct {
        int changedBlocks;
        bool installer;
    } cases[] = {{2, false}, {60, true}};
    for (const auto& c : cases) {
        BlockIndexBuilder builder(kBlockSize);
        for (int64_t at = 0, b = 0; at < kFileSize; at += kBlockSize, ++b) {
            const unsigned seed = static_cast<unsigned>(b < c.changedBlocks ? 100000 + b : b + 1);
            const std::string block = RandomBytes(static_cast<size_t>(std::min<int64_t>(kBlockSize, kFileSize - at)), seed);
            builder.Add(reinterpret_cast<const uint8_t*>(block.data()), block.size());
        }
        const std::string index = SerializeBlockIndex(builder.Finish());
        Serve(mirror + "big.pak.blockindex", index);
        AcceptedManifest(
                                "{\"assets\":{" + DeltaEntry("big.pak", kFileSize, kEmptyMd5, "big.pak.blockindex",
                                                             index.size(), testenv::Md5Hex(index)) +
                                    "}}");
        UseMirror(Url(mirror));
        flow.tasks.clear();
        ASSERT_EQ(1, flow.PlanFileUpdate());
        EXPECT_EQ(c.installer, flow.tasks[0].name == "vostInstall.exe") << c.changedBlocks;
        if (!c.installer) {
            EXPECT_EQ(2 * kBlockSize, flow.totalBytes);
        }
    }
}

namespace {

// An old copy, the release after it (an edit and an insert), and the patch between them.
struct PatchedRelease {
    std::string oldBytes = RandomBytes(300 * 1024, 21);
    std::string newBytes;
    std::string patch;
    PatchedRelease() {
        std::string front = oldBytes.substr(0, 100000);
        front[5000] ^= 0x5a;
        newBytes = front + RandomBytes(3000, 22) + oldBytes.substr(100000);
        patch = MakePatch(oldBytes, newBytes, {{100000, 3000, 0}, {static_cast<int64_t>(oldBytes.size()) - 100000, 0, 0}});
    }
};

}  // namespace

// The patch made from the player's version is fetched and applied; any other offer is passed over,
// and a patch that cannot be fetched, checked or applied leaves the old copy for the delta or the
// whole file. A manifest without offers is fetched as it always was.
TEST_F(WorkflowTest, PatchFromTheLocalVersionOrFallBack) {
    const PatchedRelease r;
    const std::string newMd5 = testenv::Md5Hex(r.newBytes);
    const std::string oldMd5 = testenv::Md5Hex(r.oldBytes);
    const int64_t oldLen = static_cast<int64_t>(r.oldBytes.size());
    std::string damaged = r.patch;
    damaged[damaged.size() / 2] ^= 0x10;
    const std::string index = IndexBytes(r.newBytes, 4096);
    enum Offer { kNone, kRight, kOtherVersion, kOtherSize, kDamaged, kDigestDiffers, kMissing };
    const struct Case {
        const char* what;
        Offer offer;
        bool withIndex;
        const char* fileFault;  // on the new file at the mirror
        bool patchPlanned;
        int patchRequests;
        int wholeRequests;  // of the new file
        bool ranged;        // the delta fetched parts of the new file
        bool updated;
    } cases[] = {
        {"patch from the local version", kRight, false, "", true, 1, 0, false, true},
        {"patch from the local version beside an index", kRight, true, "", true, 1, 0, false, true},
        {"offer from another version of the same size", kOtherVersion, false, "", false, 0, 1, false, true},
        {"offer from a version of another size", kOtherSize, true, "", false, 0, 0, true, true},
        {"damaged patch, then the whole file", kDamaged, false, "", true, 1, 1, false, true},
        {"damaged patch, then the delta", kDamaged, true, "", true, 1, 0, true, true},
        {"patch of another digest, then the whole file", kDigestDiffers, false, "", true, 1, 1, false, true},
        {"patch missing on the mirror", kMissing, false, "", true, 1, 1, false, true},
        {"damaged patch and no whole file: old copy kept", kDamaged, false, "kind=500", true, 1,
         kDownloadAttempts, false, false},
        {"manifest without offers", kNone, false, "", false, 0, 1, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mirror = tag + "/p" + std::to_string(++n) + "/";
        apptest::ServerGet("/__reset");
        Serve(mirror + "data/big.pak", r.newBytes);
        Serve(mirror + "data/big.pak.blockindex", index);
        const std::string patchPath = "data/big.pak.from.kpatch";
        const std::string& served = c.offer == kDamaged ? damaged : r.patch;
        if (c.offer != kMissing) Serve(mirror + patchPath, served);
        apptest::WriteFileBytes(installDir + "data\\big.pak", r.oldBytes);
        std::string offer;
        switch (c.offer) {
            case kNone: break;
            case kRight: case kMissing: offer = PatchOfferMembers(oldLen, oldMd5, patchPath, r.patch, testenv::Md5Hex(r.patch)); break;
            case kOtherVersion: offer = PatchOfferMembers(oldLen, newMd5, patchPath, r.patch, testenv::Md5Hex(r.patch)); break;
            case kOtherSize: offer = PatchOfferMembers(oldLen + 1, oldMd5, patchPath, r.patch, testenv::Md5Hex(r.patch)); break;
            case kDamaged: offer = PatchOfferMembers(oldLen, oldMd5, patchPath, damaged, testenv::Md5Hex(damaged)); break;
            case kDigestDiffers: offer = PatchOfferMembers(oldLen, oldMd5, patchPath, r.patch, kEmptyMd5); break;
        }
        const std::string members = std::string(",\"sha256\":\"") + testenv::Sha256Hex(r.newBytes) + "\"" +
                                    (offer.empty() ? "" : ",\"patches\":[" + offer + "]");
        const std::string entry =
            c.withIndex ? DeltaEntry("data/big.pak", r.newBytes.size(), newMd5, "data/big.pak.blockindex", index.size(),
                                     testenv::Md5Hex(index), members)
                        : "\"data/big.pak\":{\"len\":" + std::to_string(r.newBytes.size()) + ",\"md5\":\"" + newMd5 + "\"" +
                              members + "}";
        AcceptedManifest("{\"assets\":{" + entry + "}}");
        if (*c.fileFault) apptest::ServerGet("/__fault?path=" + mirror + "data/big.pak&" + c.fileFault);
        UseMirror(Url(mirror));
        StartOver();
        g_traced.clear();
        SetDebugTraceSink([](const char* line) { g_traced.push_back(line); });
        ASSERT_EQ(1, flow.PlanFileUpdate());
        EXPECT_EQ(c.patchPlanned, flow.tasks[0].patch != nullptr);
        if (c.patchPlanned) {
            EXPECT_EQ(nullptr, flow.tasks[0].delta);  // prepared only should the patch fail
            EXPECT_EQ(static_cast<int64_t>(served.size()), flow.totalBytes);
            EXPECT_EQ(1, CountTraced("data/big.pak: patch 0."));  // the quickest way, with the others' times
        }
        flow.RunDownloads();
        SetDebugTraceSink(nullptr);
        // A patch that failed: the log names the way that comes next.
        const std::string next = std::string("data/big.pak: ") + (c.ranged ? "delta" : "whole file") + " after all (patch";
        EXPECT_EQ(c.patchPlanned && c.offer != kRight ? 1 : 0, CountTraced(next));
        EXPECT_EQ(c.patchRequests, RequestsFor(mirror + patchPath).whole);
        const FileRequests file = RequestsFor(mirror + "data/big.pak");
        EXPECT_EQ(c.wholeRequests, file.whole);
        EXPECT_EQ(c.ranged, file.ranged > 0);
        EXPECT_EQ(c.updated ? r.newBytes : r.oldBytes, apptest::ReadFileBytes(installDir + "data\\big.pak"));
        if (c.updated && c.offer == kRight) {
            EXPECT_EQ(static_cast<int64_t>(r.patch.size()), flow.completedBytes);
        }
        for (const char* scratch : {".korvane-patch", ".korvane-delta", ".korvane-new"})
            EXPECT_FALSE(apptest::PathExists(installDir + "data\\big.pak" + scratch)) << scratch;
    }
}

// A patch that fails leaves the file to the next way: here the compressed copy the plan also chose.
TEST_F(WorkflowTest, FailedPatchFallsBackToTheCompressedCopy) {
    // Compresses to about a fifth: the copy is quicker than the file, and the patch of a few bytes
    // quicker than the copy even with its applying.
    std::string oldBytes;
    for (unsigned i = 0; i < 75; ++i) oldBytes += RandomBytes(896, i) + std::string(3200, static_cast<char>(i));
    std::string newBytes = oldBytes;
    newBytes.replace(100000, 50, RandomBytes(50, 99));
    std::string patch = MakePatch(oldBytes, newBytes, {{static_cast<int64_t>(newBytes.size()), 0, 0}});
    patch[patch.size() / 2] ^= 0x10;
    const std::string copy = testenv::ZstdFrames(newBytes, 256 * 1024);
    ASSERT_LT(copy.size(), newBytes.size() / 4);
    const std::string mirror = tag + "/pz/";
    Serve(mirror + "data/big.pak", newBytes);
    Serve(mirror + "data/big.pak.zst", copy);
    Serve(mirror + "data/big.pak.kpatch", patch);
    apptest::WriteFileBytes(installDir + "data\\big.pak", oldBytes);
    AcceptedManifest("{\"assets\":{\"data/big.pak\":{\"len\":" + std::to_string(newBytes.size()) + ",\"md5\":\"" +
                     testenv::Md5Hex(newBytes) + "\",\"sha256\":\"" + testenv::Sha256Hex(newBytes) +
                     "\",\"zstd\":\"data/big.pak.zst\",\"zstdLen\":" + std::to_string(copy.size()) +
                     ",\"zstdSha256\":\"" + testenv::Sha256Hex(copy) + "\",\"patches\":[" +
                     PatchOfferMembers(static_cast<int64_t>(oldBytes.size()), testenv::Md5Hex(oldBytes),
                                       "data/big.pak.kpatch", patch, testenv::Md5Hex(patch)) +
                     "]}}}");
    UseMirror(Url(mirror));
    StartOver();
    ASSERT_EQ(1, flow.PlanFileUpdate());
    ASSERT_NE(nullptr, flow.tasks[0].patch);
    g_traced.clear();
    SetDebugTraceSink([](const char* line) { g_traced.push_back(line); });
    flow.RunDownloads();
    SetDebugTraceSink(nullptr);
    EXPECT_EQ(1, CountTraced("data/big.pak: compressed copy after all (patch"));
    EXPECT_EQ(1, RequestsFor(mirror + "data/big.pak.kpatch").whole);
    EXPECT_EQ(1, RequestsFor(mirror + "data/big.pak.zst").whole);
    EXPECT_EQ(0, RequestsFor(mirror + "data/big.pak").whole);
    EXPECT_EQ(newBytes, apptest::ReadFileBytes(installDir + "data\\big.pak"));
    EXPECT_EQ(static_cast<int64_t>(copy.size()), flow.completedBytes);
}
