#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <vector>

#include "FileUtils.h"
#include "HttpDownload.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

TEST(BuildDownloadUrl, AddsOneSlashAndTheSeconds) {
    const struct {
        const char *base, *relative;
        int32_t seconds;
        const char* url;
    } cases[] = {
        {"http://h/files/default", "f.txt", 1700000000, "http://h/files/default/f.txt?1700000000"},
        {"http://h/files/default/", "f.txt", 1700000000, "http://h/files/default/f.txt?1700000000"},
        {"http://h/files", "a/b c.txt?x=1", 5, "http://h/files/a/b c.txt?x=1?5"},
        {"", "f.txt", 5, "f.txt?5"},
        {"host", "f", -2, "host/f?-2"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildDownloadUrl(c.base, c.relative, c.seconds), c.url) << c.base;
}

struct Report {
    std::string name;
    int64_t current, total;
    int status;
};
std::vector<Report> g_reports;
void Record(const char* name, int64_t current, int64_t total, int status) {
    g_reports.push_back({name, current, total, status});
}

struct DownloadTest : ::testing::Test {
    std::string base = testenv::ServerUrl();
    testenv::TempDir dir{"dl"};
    std::string dest = dir.Sub("dest.bin");
    std::string body = std::string(300000, 'k') + "end";
    OutputCapture quiet{2};  // the transfer library's own chatter

    void SetUp() override {
        ASSERT_FALSE(base.empty()) << "needs the loopback server";
        MakeFolders(testenv::ServedDir() + "\\files");
        WriteFileBytes(testenv::ServedDir() + "\\files\\body.bin", body);
        g_reports.clear();
    }
    // A control request to the server (/__release?path=...); the engine's seconds ride along as "x".
    void ServerControl(const std::string& request) { HttpDownload(base, request + "&x=", dir.Sub("control"), nullptr, nullptr); }
    std::string ServerLog() {
        std::string log = dest + ".log";
        HttpDownload(base, "__log", log, nullptr, nullptr);
        return ReadFileBytes(log);
    }
};

TEST_F(DownloadTest, FetchesTheBodyAndReportsProgress) {
    int64_t length = -1;
    ASSERT_EQ(HttpDownload(base + "/files", "body.bin", dest, Record, &length), 0);
    EXPECT_EQ(ReadFileBytes(dest), body);
    EXPECT_EQ(length, static_cast<int64_t>(body.size()));
    EXPECT_FALSE(PathExists(dest + ".part"));
    ASSERT_FALSE(g_reports.empty());
    int64_t previous = 0;
    for (const Report& r : g_reports) {
        EXPECT_EQ(r.name, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_GE(r.current, previous);
        previous = r.current;
    }
    EXPECT_EQ(g_reports.back().current, length);
    EXPECT_EQ(g_reports.back().total, length);

    // Without a callback or a length pointer, and over an existing file.
    WriteFileBytes(dest, "old");
    EXPECT_EQ(HttpDownload(base + "/files/", "body.bin", dest, nullptr, nullptr), 0);
    EXPECT_EQ(ReadFileBytes(dest), body);
}

TEST_F(DownloadTest, LargeBodyArrivesWholeAndInOrder) {
    // Several file buffers' worth and an odd tail; a lost, doubled or swapped piece shows.
    std::string large(10 * 1024 * 1024 + 7, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i >> 12) ^ i);
    WriteFileBytes(testenv::ServedDir() + "\\files\\large.bin", large);
    int64_t length = 0;
    ASSERT_EQ(HttpDownload(base + "/files", "large.bin", dest, nullptr, &length), 0);
    EXPECT_EQ(length, static_cast<int64_t>(large.size()));
    EXPECT_TRUE(ReadFileBytes(dest) == large);
}

TEST_F(DownloadTest, FollowsRedirectsAndCountsUnannouncedBodies) {
    const char* paths[] = {"__f/redirect:5/files/body.bin", "__f/nolength/files/body.bin"};
    for (const char* path : paths) {
        int64_t length = -1;
        DeleteFileA(dest.c_str());
        EXPECT_EQ(HttpDownload(base, path, dest, nullptr, &length), 0) << path;
        EXPECT_EQ(ReadFileBytes(dest), body) << path;
        EXPECT_EQ(length, static_cast<int64_t>(body.size())) << path;
    }
}

TEST_F(DownloadTest, FailuresKeepTheOldFile) {
    const char* paths[] = {
        "files/missing.bin",                   // 404 with a page
        "__f/500/files/body.bin",              // server error with a page
        "__f/close/files/body.bin",            // connection dropped mid-body
        "__f/badlength/files/body.bin",        // fewer bytes than announced
        "__f/loop/files/body.bin",             // endless redirects
        "__f/redirect:40/files/body.bin",      // more redirects than allowed
        "__f/scheme/files/body.bin",           // redirect to a file: URL
    };
    for (const char* path : paths) {
        WriteFileBytes(dest, "good old copy");
        int64_t length = -7;
        EXPECT_EQ(HttpDownload(base, path, dest, nullptr, &length), 1) << path;
        EXPECT_EQ(ReadFileBytes(dest), "good old copy") << path;
        EXPECT_EQ(length, -7) << path;
        EXPECT_FALSE(PathExists(dest + ".part")) << path;
    }
    // Nothing there before: nothing there after.
    DeleteFileA(dest.c_str());
    EXPECT_EQ(HttpDownload(base, "files/missing.bin", dest, nullptr, nullptr), 1);
    EXPECT_FALSE(PathExists(dest));
}

// A loopback port that only listens, so a test can tell whether anything tried to connect to it.
class SilentListener {
public:
    SilentListener() {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        if (socket_ == INVALID_SOCKET || bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(socket_, 4) != 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        for (SOCKET filler : fillers_) closesocket(filler);
        Close();
        if (started_) WSACleanup();
    }
    int Port() const { return port_; }
    // Connections nobody accepts, until the queue is full: after them no handshake completes.
    void FillQueue() {
        for (int i = 0; i < 8; ++i) {
            const SOCKET filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            u_long nonBlocking = 1;
            ioctlsocket(filler, FIONBIO, &nonBlocking);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<u_short>(port_));
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(filler);
        }
    }
    // Refuses whatever still waits to connect.
    void Close() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    // A connection waiting to be accepted; asks without waiting.
    bool WasCalled() const {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(socket_, &ready);
        timeval now = {0, 0};
        return select(0, &ready, nullptr, nullptr, &now) == 1;
    }

private:
    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    std::vector<SOCKET> fillers_;
    int port_ = 0;
};

// A mirror line or a server's answer must never make the downloader read the player's disk or shares,
// or speak anything but the web.
TEST_F(DownloadTest, BasesOtherThanTheWebAreRefused) {
    SilentListener ftpServer;
    ASSERT_NE(ftpServer.Port(), 0);
    const std::string served = ReplaceAll(testenv::ServedDir(), "\\", "/");
    const std::string bases[] = {
        "file:///" + served + "/files",
        "FILE:///" + served + "/files",
        "ftp://127.0.0.1:" + std::to_string(ftpServer.Port()) + "/files",
    };
    for (const std::string& b : bases) {
        WriteFileBytes(dest, "good old copy");
        EXPECT_EQ(HttpDownload(b, "body.bin", dest, nullptr, nullptr), 1) << b;
        EXPECT_TRUE(ReadFileBytes(dest) == "good old copy") << b;  // not the whole body in the message
        EXPECT_FALSE(PathExists(dest + ".part")) << b;
    }
    EXPECT_FALSE(ftpServer.WasCalled());
}

// Runs a transfer that must end by itself. One still running after a minute fails the case and is
// ended through unstick(), so a missing time-out shows as a failure instead of a hung test program.
int EndsByItself(std::function<int()> transfer, std::function<void()> unstick) {
    std::future<int> result = std::async(std::launch::async, transfer);
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the transfer did not end by itself";
        unstick();
    }
    return result.get();
}

TEST_F(DownloadTest, StalledServerEndsTheTransfer) {
    WriteFileBytes(dest, "good old copy");
    // Headers, then silence for up to ten minutes: only the transfer's own quiet-time limit ends it.
    EXPECT_EQ(1, EndsByItself([&] { return HttpDownload(base, "__f/stall:600/files/body.bin", dest, Record, nullptr); },
                              [&] { ServerControl("__release?path=/files/body.bin"); }));
    EXPECT_EQ(ReadFileBytes(dest), "good old copy");
    EXPECT_FALSE(PathExists(dest + ".part"));
    ASSERT_FALSE(g_reports.empty());  // reports keep coming while nothing arrives
    EXPECT_EQ(g_reports.back().current, 0);
    EXPECT_EQ(g_reports.back().total, static_cast<int64_t>(body.size()));
}

TEST_F(DownloadTest, UnreachableDestinationFailsWithoutARequest) {
    std::string nowhere = dir.Sub("no-such-folder\\dest.bin");
    EXPECT_EQ(HttpDownload(base, "files/unrequested.bin", nowhere, nullptr, nullptr), 1);
    EXPECT_EQ(HttpDownload(base, "files/unrequested.bin", "", nullptr, nullptr), 1);
    EXPECT_EQ(ServerLog().find("unrequested"), std::string::npos);
}

TEST_F(DownloadTest, NonAsciiNamesStayTheSame) {
    MakeFolders(testenv::ServedDir() + u8"\\files\\数据");
    WriteFileBytes(testenv::ServedDir() + u8"\\files\\数据\\存档.dat", "save");
    std::string target = dir.Sub(u8"存档.dat");
    EXPECT_EQ(HttpDownload(base + "/files", u8"数据/存档.dat", target, nullptr, nullptr), 0);
    EXPECT_EQ(ReadFileBytes(target), "save");
}

TEST_F(DownloadTest, ListenerThatNeverAcceptsEndsTheTransfer) {
    SilentListener listener;
    ASSERT_NE(listener.Port(), 0);
    listener.FillQueue();
    WriteFileBytes(dest, "good old copy");
    const std::string silent = "http://127.0.0.1:" + std::to_string(listener.Port());
    // Only the connect time-out ends this one; closing the listener would refuse it at once.
    EXPECT_EQ(1, EndsByItself([&] { return HttpDownload(silent, "files/body.bin", dest, nullptr, nullptr); },
                              [&] { listener.Close(); }));
    EXPECT_EQ(ReadFileBytes(dest), "good old copy");
    EXPECT_FALSE(PathExists(dest + ".part"));
}

}  // namespace
