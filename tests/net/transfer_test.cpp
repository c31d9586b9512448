// The transfer machinery against the loopback server's faults: bounds, speed floor and deadline,
// digests while receiving, resume with If-Range, one kept connection, diagnostics.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BandwidthBudget.h"
#include "DebugTrace.h"
#include "HttpDownload.h"
#include "HttpRangeFetcher.h"
#include "SpeedFloor.h"
#include "Transfer.h"
#include "root_trust.h"
#include "scoped_environment.h"
#include "server_log.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

// What one receive of the library may bring at most; a refused body may not pass its bound by more.
const int64_t kReceiveBuffer = 512 * 1024;

TEST(SpeedFloor, FailsOnlyAfterAWholeWindowBelowTheFloor) {
    struct Case {
        const char* name;
        int64_t bytesPerSecond;  // steady rate of the line
        int64_t floor, windowMs;
        bool tooSlow;  // after 10 s
    };
    const Case cases[] = {
        {"fast line", 2048, 1024, 3000, false},
        {"just above the floor", 1100, 1024, 3000, false},
        {"trickle", 100, 1024, 3000, true},
        {"silence", 0, 1024, 3000, true},
        {"no floor", 0, 0, 3000, false},
        {"no window", 0, 1024, 0, false},
    };
    for (const Case& c : cases) {
        SpeedFloor floor(c.floor, c.windowMs);
        bool slow = false;
        for (int64_t ms = 0; ms <= 10000 && !slow; ms += 100) slow = floor.TooSlow(ms, c.bytesPerSecond * ms / 1000);
        EXPECT_EQ(c.tooSlow, slow) << c.name;
    }
    // A slow start is forgiven until a whole window has passed, then judged on that window alone.
    SpeedFloor floor(1024, 3000);
    EXPECT_FALSE(floor.TooSlow(0, 0));
    EXPECT_FALSE(floor.TooSlow(2900, 0));
    EXPECT_TRUE(floor.TooSlow(3100, 0));
    SpeedFloor burst(1024, 3000);
    for (int64_t ms = 0; ms <= 2000; ms += 100) EXPECT_FALSE(burst.TooSlow(ms, ms * 500)) << ms;
    bool slow = false;
    int64_t at = 2000;
    while (!slow && at < 10000) slow = burst.TooSlow(at += 100, 1000000);  // then nothing more arrives
    EXPECT_TRUE(slow);
    EXPECT_GE(at, 5000);  // judged only once the quiet window is whole
}

struct TransferTest : ::testing::Test {
    std::string base = testenv::ServerUrl();
    std::string folder = testenv::MakeTempDir("xfer");
    std::string dest = folder + "\\dest.bin";
    std::string body;
    std::string servedName;

    void SetUp() override {
        ASSERT_FALSE(base.empty()) << "needs the loopback server";
        ASSERT_TRUE(LoadMd5Provider());
        MakeFolders(testenv::ServedDir() + "\\xfer");
        static int counter = 0;
        servedName = "xfer/body" + std::to_string(++counter) + ".bin";
        body.resize(300000);
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7) ^ (i >> 9));
        Serve(body);
        ServerGet("/__reset");
    }
    void TearDown() override {
        ServerGet("/__reset");
        DeleteFileA((testenv::ServedDir() + "\\" + servedName).c_str());
        RemoveTree(folder);
    }

    static void RemoveTree(const std::string& dir) {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do DeleteFileA((dir + "\\" + found.cFileName).c_str());
            while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
    }
    std::string ServedPath() const {
        std::string path = testenv::ServedDir() + "\\" + servedName;
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }
    void Serve(const std::string& bytes) { WriteFileBytes(ServedPath(), bytes); }
    // The attempt after one cut at 100,000 bytes: it went on from them to the whole body.
    void ExpectResumedAfter100000(const TransferOutcome& second, Md5Sink& md5) {
        const int64_t len = static_cast<int64_t>(body.size());
        ASSERT_TRUE(second.ok) << second.reason;
        EXPECT_EQ(206, second.status);
        EXPECT_EQ(100000, second.kept);
        EXPECT_EQ(len - 100000, second.received);
        EXPECT_TRUE(ReadFileBytes(dest) == body);
        EXPECT_EQ(Md5OfFile(dest), md5.Hex());
    }
    std::string ServerGet(const std::string& pathAndQuery) {
        const std::string answer = folder + "\\answer.txt";
        std::string rel = pathAndQuery.substr(1);
        if (rel.find('?') != std::string::npos) rel += "&x=";
        if (HttpDownload(base, rel, answer, nullptr, nullptr) != 0) return std::string();
        std::string text = ReadFileBytes(answer);
        DeleteFileA(answer.c_str());
        return text;
    }
    // Requests for a path that the server finished: "status bytes conn=N fault". The server logs a
    // request once it noticed its end, so at least `count` are waited for a while.
    std::vector<std::string> Finished(const std::string& path, size_t count = 1) {
        std::vector<std::string> out;
        for (int wait = 0; wait < 100 && (out = testenv::FinishedRequests("/" + path)).size() < count; ++wait)
            Sleep(50);
        return out;
    }
    TransferRequest Request(const std::string& faultPrefix, const TransferLimits& limits) {
        TransferRequest r;
        r.url = base + "/" + faultPrefix + servedName + "?1";
        r.destination = dest;
        r.limits = limits;
        return r;
    }
    int64_t Size() { return PathExists(dest) ? static_cast<int64_t>(ReadFileBytes(dest).size()) : -1; }
    // A first attempt that the server breaks off after 100,000 bytes, which stay in dest.
    TransferOutcome BrokenFirstAttempt(int64_t len) {
        ServerGet("/__fault?path=/" + servedName + "&kind=close&arg=100000&times=1");
        return Transfer(Request("", GameFileLimits(len)));
    }
    // r as the next attempt after first, its digest fed into md5.
    static TransferRequest Resumed(TransferRequest r, const TransferOutcome& first, Md5Sink& md5) {
        r.resume = true;
        r.validator = first.validator;
        r.digests = {&md5};
        return r;
    }
};

TEST_F(TransferTest, WrongOrEndlessBodiesStopAtTheirBound) {
    const int64_t len = static_cast<int64_t>(body.size());
    struct Case {
        const char* fault;
        int64_t expected;       // the manifest's len
        const char* reason;     // part of the reason given
        int64_t maxReceived;    // bytes taken at most
    };
    const Case cases[] = {
        {"__f/endless/", len, "more than", len},                      // no length, never ends
        {"__f/endless:1073741824/", len, "announced", 0},             // 1 GiB announced for a small file
        {"", len - 1, "announced", 0},                                // announced length differs
        {"__f/nolength/", len - 1, "more than", len - 1},             // unannounced, longer than promised
        {"__f/nolength/", len + 1, "ended after", len},               // unannounced, shorter than promised
        {"__f/badlength/", len, "announced", 0},                      // announced more than it has
    };
    for (const Case& c : cases) {
        TransferOutcome out = Transfer(Request(c.fault, GameFileLimits(c.expected)));
        EXPECT_FALSE(out.ok) << c.fault << c.expected;
        EXPECT_TRUE(out.mirrorFault) << c.fault;
        EXPECT_NE(out.reason.find(c.reason), std::string::npos) << c.fault << ": " << out.reason;
        EXPECT_LE(out.received, c.maxReceived) << c.fault;
        EXPECT_LE(Size(), c.maxReceived) << c.fault;
        // Bytes of a body that broke its promise are not worth continuing; a short one's are.
        EXPECT_EQ(std::string(c.reason) == "ended after", out.resumable) << c.fault;
    }
    // A body longer than its announced length: only the announced bytes are taken.
    TransferOutcome out = Transfer(Request("__f/long:5000000/", GameFileLimits(len)));
    EXPECT_TRUE(out.ok) << out.reason;
    EXPECT_TRUE(ReadFileBytes(dest) == body);
    // Each was one request: nothing inside the transfer retried it.
    EXPECT_EQ(1u, Finished("__f/endless/" + servedName).size());
}

TEST_F(TransferTest, ControlFilesHaveCapsAndKeepNothingOnFailure) {
    const struct {
        TransferLimits limits;
        int64_t cap;
    } cases[] = {{MirrorListLimits(), kMirrorListCap}, {ManifestLimits(), kManifestCap}};
    for (const auto& c : cases) {
        ASSERT_GE(c.limits.deadlineMs, 1000);
        EXPECT_EQ(c.cap, c.limits.maxBytes);
        WriteFileBytes(dest, "old");
        EXPECT_EQ(1, HttpDownload(base, "__f/endless/" + servedName, dest, nullptr, nullptr, c.limits));
        EXPECT_EQ("old", ReadFileBytes(dest));
        EXPECT_FALSE(PathExists(dest + ".part"));
        // The cap ends a body that never ends, not the deadline, and long before it.
        TransferOutcome out = Transfer(Request("__f/endless/", c.limits));
        EXPECT_FALSE(out.ok);
        EXPECT_EQ("sent more than " + std::to_string(c.cap) + " bytes", out.reason);
        EXPECT_LE(out.received, c.cap);
        EXPECT_GT(out.received, c.cap - kReceiveBuffer);
        EXPECT_FALSE(out.resumable);
    }
    // Game files are bounded by their len, unknown ones by a whole file update.
    EXPECT_EQ(1000, GameFileLimits(1000).maxBytes);
    EXPECT_EQ(kUnknownSizeFileCap, GameFileLimits(-1).maxBytes);
    EXPECT_EQ(-1, GameFileLimits(-1).expectedSize);
}

TEST_F(TransferTest, SlowLinesAndLateControlFilesFail) {
    Serve(body.substr(0, 6000));  // 20 s at this drip: ends by itself should the floor not hold
    TransferLimits floor = GameFileLimits(6000);
    floor.floorBytesPerSecond = 1024;
    floor.floorWindowMs = 2000;
    TransferOutcome out = Transfer(Request("__f/drip:300/", floor));
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.mirrorFault);
    EXPECT_NE(out.reason.find("slower than 1024 bytes/s"), std::string::npos) << out.reason;
    EXPECT_GT(Size(), 0);  // what arrived stays for a resume
    EXPECT_TRUE(out.resumable);

    // A line well above the floor is left alone.
    Serve(body.substr(0, 30000));
    floor.expectedSize = floor.maxBytes = 30000;
    out = Transfer(Request("__f/drip:60000/", floor));
    EXPECT_TRUE(out.ok) << out.reason;

    // The deadline ends a transfer that keeps above the floor but takes too long.
    TransferLimits late = ManifestLimits();
    late.deadlineMs = 1500;
    out = Transfer(Request("__f/drip:6000/", late));
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.reason.find("imeout"), std::string::npos) << out.reason;
}

// Only the range asked for, of the file of the size expected, is taken; nothing else reaches the sink.
TEST_F(TransferTest, RangeFetcherTakesOnlyTheRangeAskedFor) {
    const ByteRange range{1000, 5000};
    const int64_t len = static_cast<int64_t>(body.size());
    // A total of -1 is no size at all, even where there is no size to compare it with.
    const std::string negativeTotal = "__f/total:" + std::to_string(-(len + 1)) + "/";
    const struct {
        std::string fault;
        int64_t fileSize;  // what the fetcher is told; -1: not known
        bool ok;
    } cases[] = {
        {"", len, true},
        {"", -1, true},
        {"__f/total:7/", -1, true},  // nothing to compare the total with
        {"__f/shifted/", len, false},
        {"__f/shifted:-1000/", len, false},
        {"__f/shifted:1000/", -1, false},
        {"__f/total:7/", len, false},
        {"__f/norange/", len, false},
        {negativeTotal, -1, false},
    };
    for (const auto& c : cases) {
        HttpRangeFetcher fetcher(base + "/" + c.fault + servedName + "?1", c.fileSize);
        std::string got;
        const bool ok = fetcher.Fetch(range, [&](const uint8_t* data, size_t n) {
            got.append(reinterpret_cast<const char*>(data), n);
            return true;
        });
        EXPECT_EQ(c.ok, ok) << c.fault << c.fileSize << ": " << fetcher.reason;
        EXPECT_EQ(c.ok, fetcher.reason.empty()) << c.fault << c.fileSize;
        EXPECT_TRUE(got == (c.ok ? body.substr(1000, 5000) : std::string())) << c.fault << c.fileSize;
    }
}

// The parts of a delta update are held to the same floor as whole files.
TEST_F(TransferTest, TricklingRangeFailsAtTheFloor) {
    Serve(body.substr(0, 6000));  // 20 s at this drip: ends by itself should the floor not hold
    HttpRangeFetcher fetcher(base + "/__f/drip:300/" + servedName + "?1", 6000, 1024, 2000);
    uint64_t got = 0;
    const bool ok = fetcher.Fetch({0, 6000}, [&](const uint8_t*, size_t n) {
        got += n;
        return true;
    });
    EXPECT_FALSE(ok);
    EXPECT_NE(fetcher.reason.find("slower than 1024 bytes/s"), std::string::npos) << fetcher.reason;
    EXPECT_LT(got, 6000u);
}

// A body kept in memory, as a range's caller keeps it.
class MemoryBody : public BodySink {
public:
    bool Take(const char* data, size_t size) override {
        bytes.append(data, size);
        return true;
    }
    std::string Refusal() const override { return "refused"; }
    std::string bytes;
};

// Every kind of request goes over one kept handle, and so over one connection; each asks only for
// what it names, whatever the request before it asked for.
TEST_F(TransferTest, KeptHandleCarriesEveryKindOfRequestOverOneConnection) {
    const int64_t len = static_cast<int64_t>(body.size());
    TransferOutcome first = BrokenFirstAttempt(len);
    ASSERT_FALSE(first.ok);
    TransferHandle handle;
    Md5Sink md5;
    ASSERT_NO_FATAL_FAILURE(ExpectResumedAfter100000(Transfer(Resumed(Request("", GameFileLimits(len)), first, md5), handle), md5));

    MemoryBody part;
    TransferRequest range;
    range.url = base + "/" + servedName + "?1";
    range.limits = GameFileLimits(len);
    range.range = {1000, 5000};
    range.body = &part;
    ASSERT_EQ(TransferKind::kRange, KindOf(range));
    TransferOutcome out = Transfer(range, handle);
    ASSERT_TRUE(out.ok) << out.reason;
    EXPECT_EQ(206, out.status);
    EXPECT_TRUE(part.bytes == body.substr(1000, 5000));

    DeleteFileA(dest.c_str());
    out = Transfer(Request("", GameFileLimits(len)), handle);
    ASSERT_TRUE(out.ok) << out.reason;
    EXPECT_EQ(200, out.status);
    EXPECT_TRUE(ReadFileBytes(dest) == body);

    const std::vector<std::string> served = Finished(servedName, 4);
    ASSERT_GE(served.size(), 3u);
    const size_t n = served.size();
    EXPECT_EQ(testenv::ConnectionOf(served[n - 3]), testenv::ConnectionOf(served[n - 2]));
    EXPECT_EQ(testenv::ConnectionOf(served[n - 3]), testenv::ConnectionOf(served[n - 1]));
}

TEST_F(TransferTest, DigestsAreFedEveryByteOfTheFile) {
    Md5Sink md5;
    Md5Sink second;
    TransferRequest r = Request("", GameFileLimits(static_cast<int64_t>(body.size())));
    r.digests = {&md5, &second};
    ASSERT_TRUE(Transfer(r).ok);
    EXPECT_EQ(32u, md5.Hex().size());
    EXPECT_EQ(Md5OfFile(dest), md5.Hex());
    EXPECT_EQ(md5.Hex(), second.Hex());
}

TEST_F(TransferTest, BrokenTransferIsResumedWithARange) {
    const int64_t len = static_cast<int64_t>(body.size());
    TransferOutcome first = BrokenFirstAttempt(len);
    ASSERT_FALSE(first.ok);
    EXPECT_EQ(100000, Size());
    EXPECT_FALSE(first.validator.empty());

    Md5Sink md5;
    TransferRequest again = Resumed(Request("", GameFileLimits(len)), first, md5);
    TransferOutcome second = Transfer(again);
    ASSERT_NO_FATAL_FAILURE(ExpectResumedAfter100000(second, md5));
    const std::vector<std::string> log = Finished(servedName, 2);
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(0u, log[1].find("206 200000 "));  // only the missing bytes were sent again
}

// A range answer at another place, or of a file of another size, is not joined to the kept bytes,
// and those bytes, from the same confused server, are not worth continuing either.
TEST_F(TransferTest, RangeAnswerThatDoesNotContinueTheFileIsRefused) {
    const int64_t len = static_cast<int64_t>(body.size());
    const int64_t kept = 100000;
    const struct {
        const char* fault;
        const char* reason;
    } cases[] = {
        {"__f/shifted:1000/", "range answer does not continue the file"},
        {"__f/shifted:-1000/", "range answer does not continue the file"},
        {"__f/total:7/", "file on the server is 300007 bytes, expected 300000"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(dest, body.substr(0, kept));
        Md5Sink md5;
        TransferRequest again = Request(c.fault, GameFileLimits(len));
        again.resume = true;
        again.digests = {&md5};
        const TransferOutcome out = Transfer(again);
        EXPECT_FALSE(out.ok) << c.fault;
        EXPECT_EQ(206, out.status) << c.fault;
        EXPECT_TRUE(out.mirrorFault) << c.fault;
        EXPECT_FALSE(out.resumable) << c.fault;
        EXPECT_EQ(c.reason, out.reason) << c.fault;
        EXPECT_EQ(0, out.received) << c.fault;
        EXPECT_TRUE(ReadFileBytes(dest) == body.substr(0, kept)) << c.fault;  // nothing of the answer mixed in
    }
}

TEST_F(TransferTest, WholeAnswerToARangeStartsTheFileOver) {
    const int64_t len = static_cast<int64_t>(body.size());
    struct Case {
        const char* name;
        bool changeFile;     // the server's file changes between the attempts
        const char* fault;   // of the second attempt
    };
    const Case cases[] = {{"server ignores ranges", false, "__f/norange/"}, {"file changed", true, ""}};
    for (const Case& c : cases) {
        Serve(body);
        TransferOutcome first = BrokenFirstAttempt(len);
        ASSERT_FALSE(first.ok) << c.name;
        std::string now = body;
        if (c.changeFile) {
            for (char& b : now) b = static_cast<char>(b ^ 0x5A);
            Serve(now);
            SetModifiedTime(ServedPath(), 1000000000);  // long before the first answer: a new validator
        }
        Md5Sink md5;
        TransferRequest again = Resumed(Request(c.fault, GameFileLimits(len)), first, md5);
        TransferOutcome second = Transfer(again);
        ASSERT_TRUE(second.ok) << c.name << ": " << second.reason;
        EXPECT_EQ(200, second.status) << c.name;
        EXPECT_EQ(0, second.kept) << c.name;
        EXPECT_TRUE(ReadFileBytes(dest) == now) << c.name;  // never old bytes mixed with new ones
        EXPECT_EQ(Md5OfFile(dest), md5.Hex()) << c.name;
    }
}

// A validator belongs to the bytes it came with. A range answer that continues the kept bytes but ends
// before its first body byte, naming another version than they came from, leaves them not worth
// resuming: a later If-Range with the new validator would join them to the other version's rest.
TEST_F(TransferTest, KeptBytesGoWhenAnAnswerNamesAnotherVersion) {
    const int64_t len = static_cast<int64_t>(body.size());
    const struct {
        const char* name;
        bool keptWithValidator;  // else kept bytes of unknown version (a killed run's)
        bool serverFileChanged;  // same size, other bytes, another validator
        bool resumable;
    } cases[] = {
        {"unknown version, the server's file changed", false, true, false},
        {"same version, cut before its first byte", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(dest.c_str());
        Serve(body);
        ServerGet("/__fault?path=/" + servedName + "&kind=close&arg=100000&times=1");
        const TransferOutcome first = Transfer(Request("", GameFileLimits(len)));
        ASSERT_FALSE(first.ok);
        ASSERT_FALSE(first.validator.empty());
        if (c.serverFileChanged) {
            Serve(std::string(static_cast<size_t>(len), 'n'));
            SetModifiedTime(ServedPath(), 1000000000);  // a validator other than the first answer's
        }
        // The range answer goes on from the kept bytes, of the right size, and then ends at once.
        ServerGet("/__fault?path=/" + servedName + "&kind=close&arg=0&times=1");
        TransferRequest again = Request("", GameFileLimits(len));
        again.resume = true;
        if (c.keptWithValidator) again.validator = first.validator;
        const TransferOutcome second = Transfer(again);
        ASSERT_FALSE(second.ok);
        EXPECT_EQ(206, second.status);
        EXPECT_EQ(0, second.received);
        EXPECT_EQ(100000, Size());
        EXPECT_EQ(c.resumable, second.resumable);
        EXPECT_EQ(c.serverFileChanged, second.validator != first.validator);
    }
}

TEST_F(TransferTest, TransfersToOneHostShareAConnectionUntilOneFails) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Transfer(Request("", GameFileLimits(-1))).ok);
    ASSERT_FALSE(Transfer(Request("__f/500/", GameFileLimits(-1))).ok);
    ASSERT_TRUE(Transfer(Request("", GameFileLimits(-1))).ok);
    const std::vector<std::string> plain = Finished(servedName, 4), failed = Finished("__f/500/" + servedName);
    ASSERT_EQ(4u, plain.size());
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ(testenv::ConnectionOf(plain[0]), testenv::ConnectionOf(plain[1]));
    EXPECT_EQ(testenv::ConnectionOf(plain[0]), testenv::ConnectionOf(plain[2]));
    EXPECT_EQ(testenv::ConnectionOf(plain[0]), testenv::ConnectionOf(failed[0]));
    EXPECT_NE(testenv::ConnectionOf(plain[0]), testenv::ConnectionOf(plain[3]));  // the failure dropped the connection
}

TEST_F(TransferTest, DiagnosticsGoToTheTraceWithoutBodiesOrNowhere) {
    Serve("BODY-MARK-" + std::string(1000, 'q'));
    for (bool on : {false, true}) {
        SetTransferDiagnostics(on);
        OutputCapture err(2);
        TraceRecorder trace;
        ASSERT_TRUE(Transfer(Request("", GameFileLimits(-1))).ok);
        SetTransferDiagnostics(false);
        EXPECT_EQ("", err.Text());
        std::string lines;
        bool together = false;  // a transfer's lines are gathered: its request and answer in one trace line
        for (const std::string& line : trace.Lines()) {
            lines += line;
            together = together || (line.compare(0, 5, "curl ") == 0 && line.find("> GET /" + servedName) != std::string::npos &&
                                    line.find(" | < HTTP/1.1 200") != std::string::npos);
        }
        EXPECT_EQ(on, lines.find("> GET /" + servedName) != std::string::npos) << lines;
        EXPECT_EQ(on, together) << lines;
        EXPECT_EQ(std::string::npos, lines.find("BODY-MARK")) << lines;
    }
}

using testenv::ScopedEnvironment;

// The same files over TLS (a second loopback server), with a loopback CONNECT proxy beside it.
struct SecureTransferTest : TransferTest {
    std::string https = testenv::Env("KORVANE_TEST_HTTPS_URL");
    std::string proxy = testenv::Env("KORVANE_TEST_PROXY_URL");
    // The root that issued the server's certificate is trusted, as a player's system trusts a mirror's.
    testenv::ScopedRootTrust trust{testenv::Env("KORVANE_TEST_HTTPS_CERT")};

    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_FALSE(https.empty()) << "needs the loopback TLS server";
        ASSERT_FALSE(proxy.empty()) << "needs the loopback proxy";
        ASSERT_TRUE(trust.Trusted()) << "cannot trust the loopback TLS server's certificate";
    }
    TransferRequest SecureRequest(const std::string& faultPrefix, const TransferLimits& limits) {
        TransferRequest r = Request(faultPrefix, limits);
        r.url = https + r.url.substr(base.size());
        return r;
    }
};

// With a proxy from the environment, the proxy's own "200 Connection established" must not pass for
// the mirror's answer: a resumed transfer would take it for a whole file and throw its kept bytes away.
TEST_F(SecureTransferTest, ResumeThroughAProxyKeepsTheBytesAlreadyThere) {
    const int64_t len = static_cast<int64_t>(body.size());
    TransferOutcome first = BrokenFirstAttempt(len);
    ASSERT_FALSE(first.ok);
    ASSERT_EQ(100000, Size());

    ScopedEnvironment environment;
    for (const char* name : {"https_proxy", "HTTPS_PROXY"}) environment.Set(name, proxy.c_str());
    for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) environment.Set(name, nullptr);
    Md5Sink md5;
    TransferRequest again = Resumed(SecureRequest("", GameFileLimits(len)), first, md5);
    SetTransferDiagnostics(true);
    TraceRecorder trace;
    TransferOutcome second = Transfer(again);
    SetTransferDiagnostics(false);
    std::string lines;
    for (const std::string& line : trace.Lines()) lines += line;
    EXPECT_NE(std::string::npos, lines.find("> CONNECT 127.0.0.1:")) << lines;  // it did go through the proxy
    ASSERT_NO_FATAL_FAILURE(ExpectResumedAfter100000(second, md5));
}

// A mirror reached over https may not send the transfer on over plain http; the refusal is logged and
// counts against the mirror. Redirects that stay on https are still followed.
TEST_F(SecureTransferTest, RedirectFromHttpsToPlainHttpIsRefused) {
    const std::string httpPort = base.substr(base.rfind(':') + 1);
    TraceRecorder trace;
    TransferOutcome out = Transfer(SecureRequest("__f/plainhttp:" + httpPort + "/", GameFileLimits(-1)));
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.mirrorFault);
    EXPECT_NE(std::string::npos, out.reason.find("from https to plain http")) << out.reason;
    EXPECT_LE(Size(), 0);  // nothing of the plain answer was kept
    EXPECT_TRUE(testenv::FinishedRequests("/" + servedName).empty());
    std::string lines;
    for (const std::string& line : trace.Lines()) lines += line;
    EXPECT_NE(std::string::npos, lines.find("redirect from https://")) << lines;

    TransferOutcome kept = Transfer(SecureRequest("__f/redirect:2/", GameFileLimits(-1)));
    EXPECT_TRUE(kept.ok) << kept.reason;
    EXPECT_TRUE(ReadFileBytes(dest) == body);
}

// Revocation is checked, but best effort: an unreachable revocation server (a firewalled network)
// would otherwise fail every https transfer under Schannel. Wine's Schannel does not check revocation,
// so the rule itself is what can be tested here.
TEST(TransferOptions, RevocationIsCheckedBestEffort) {
    EXPECT_NE(0, kTlsOptions & CURLSSLOPT_REVOKE_BEST_EFFORT);
    EXPECT_EQ(0, kTlsOptions & CURLSSLOPT_NO_REVOKE);
}

}  // namespace

namespace {

// Puts the shared budget back without a cap, whatever a case ends with.
struct CapFor {
    explicit CapFor(int64_t bytesPerSecond) { BandwidthBudget::Shared().SetCap(bytesPerSecond); }
    ~CapFor() { BandwidthBudget::Shared().SetCap(0); }
};

// Every body byte of a whole file or of a range draws on the one budget; headers and the bytes a
// resumed transfer already held do not.
TEST_F(TransferTest, BodyBytesAndOnlyThoseDrawOnTheSharedBudget) {
    BandwidthBudget& budget = BandwidthBudget::Shared();
    const int64_t len = static_cast<int64_t>(body.size());
    int64_t before = budget.Spent();
    ASSERT_TRUE(Transfer(Request("", GameFileLimits(len))).ok);
    EXPECT_EQ(len, budget.Spent() - before) << "whole file";

    DeleteFileA(dest.c_str());
    ServerGet("/__fault?path=/" + servedName + "&kind=close&arg=100000&times=1");
    before = budget.Spent();
    const TransferOutcome first = Transfer(Request("", GameFileLimits(len)));
    ASSERT_FALSE(first.ok);
    EXPECT_EQ(first.received, budget.Spent() - before) << "broken attempt";
    Md5Sink md5;
    before = budget.Spent();
    const TransferOutcome second = Transfer(Resumed(Request("", GameFileLimits(len)), first, md5));
    ASSERT_TRUE(second.ok) << second.reason;
    EXPECT_EQ(len - second.kept, budget.Spent() - before) << "resumed";

    before = budget.Spent();
    HttpRangeFetcher fetcher(base + "/" + servedName + "?1", len);
    ASSERT_TRUE(fetcher.Fetch(ByteRange{1000, 5000}, [](const uint8_t*, size_t) { return true; })) << fetcher.reason;
    EXPECT_EQ(5000, budget.Spent() - before) << "range";
}

// A whole file and a range fetched side by side share one cap instead of taking it each: together
// their bytes take at least as long as the cap allows for the sum (a lower bound only).
TEST_F(TransferTest, ParallelTransfersShareOneCap) {
    const int64_t cap = 128 * 1024;
    const int64_t len = static_cast<int64_t>(body.size());
    const ByteRange range{0, static_cast<uint64_t>(len)};
    CapFor capped(cap);
    const auto start = std::chrono::steady_clock::now();
    TransferOutcome whole;
    std::thread other([&] { whole = Transfer(Request("", GameFileLimits(len))); });
    HttpRangeFetcher fetcher(base + "/" + servedName + "?1", len);
    const bool ranged = fetcher.Fetch(range, [](const uint8_t*, size_t) { return true; });
    other.join();
    const int64_t tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(whole.ok) << whole.reason;
    ASSERT_TRUE(ranged) << fetcher.reason;
    EXPECT_GE(tookMs, 2 * len * 1000 / cap - BandwidthBudget::kCreditUs / 1000) << "both at the full cap each";
}

// A capped transfer waits between reads of a socket that never runs dry; its progress must still
// be told as the bytes come, not only after the library's many reads.
TEST_F(TransferTest, CappedTransferReportsProgressAsItGoes) {
    const int64_t len = static_cast<int64_t>(body.size());
    CapFor capped(128 * 1024);
    std::vector<int64_t> told;
    TransferRequest request = Request("", GameFileLimits(len));
    request.progress = [&told](const char*, int64_t current, int64_t, int) {
        if (told.empty() || told.back() != current) told.push_back(current);
    };
    const TransferOutcome out = Transfer(request);
    ASSERT_TRUE(out.ok) << out.reason;
    // About 2.3 s at the cap: one new figure at least every quarter of a second of it.
    EXPECT_GE(told.size(), 9u);
    EXPECT_EQ(len, told.empty() ? 0 : told.back());
}

}  // namespace
