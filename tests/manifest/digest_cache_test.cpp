// The digest cache under genDiff: when a remembered digest may stand in for reading the file, and
// that no damaged or stale cache can make a changed file look unchanged. Parallel digests too.
#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <functional>
#include <set>

#include "DigestCache.h"
#include "FileUtils.h"
#include "Md5OfFile.h"
#include "ModuleManifest.h"
#include "ParallelDigest.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

const char kHello[] = "5d41402abc4b2a76b9719d911017c592";
const int64_t kPast = 1600000000;

struct DigestCacheTest : ::testing::Test {
    std::string dir = testenv::MakeTempDir("cache");
    InstallDirOverride install{dir};
    std::string cachePath = dir + "\\" + kDigestCacheName;

    void SetUp() override { ASSERT_TRUE(LoadMd5Provider()); }

    std::string Path(const std::string& name) { return dir + "\\" + name; }
    void Put(const std::string& name, const std::string& content, int64_t time = kPast) {
        WriteFileBytes(Path(name), content);
        SetModifiedTime(Path(name), time);
    }
    // Every name holds "hello" in the manifest.
    static std::string ManifestOf(const std::vector<std::string>& names) {
        std::string json = "{\"assets\":{";
        for (size_t i = 0; i < names.size(); ++i)
            json += (i ? "," : "") + std::string("\"") + names[i] + "\":{\"len\":5,\"md5\":\"" + kHello + "\"}";
        return json + "}}";
    }
    // One genDiff as the updater runs it: the cache read (unless repairing), used and written back.
    std::set<std::string> Differing(const std::vector<std::string>& names, bool repair = false) {
        const std::string manifestPath = testenv::MakeTempDir("manifest") + "\\gameFiles.dat";
        WriteFileBytes(manifestPath, ManifestOf(names));
        ModuleManifest m(manifestPath);
        EXPECT_TRUE(m.loaded);
        DigestCache cache(cachePath);
        if (!repair) cache.Load();
        m.useDigestCache(&cache);
        std::set<std::string> keys;
        for (const auto& item : m.genDiff()) keys.insert(item.first);
        EXPECT_TRUE(cache.Save());
        return keys;
    }
    bool CacheHolds(const std::string& name) { return ReadFileBytes(cachePath).find(" " + name + "\n") != std::string::npos; }
};

TEST_F(DigestCacheTest, RememberedDigestOnlyWhileSizeTimeAndIdHold) {
    const struct {
        const char* name;
        std::function<void(DigestCacheTest&, const std::string&)> change;
        bool differs;
    } cases[] = {
        {"untouched", [](DigestCacheTest&, const std::string&) {}, false},
        // The documented limit: size and time put back after a change are trusted.
        {"content-time-kept", [](DigestCacheTest& t, const std::string& n) { t.Put(n, "jello"); }, false},
        {"size", [](DigestCacheTest& t, const std::string& n) { t.Put(n, "hello!"); }, true},
        {"time-same-size", [](DigestCacheTest& t, const std::string& n) { t.Put(n, "jello", kPast + 1); }, true},
        {"time-same-content", [](DigestCacheTest& t, const std::string& n) { t.Put(n, "hello", kPast + 1); }, false},
        // Another file moved in with the same size and time: only its id tells.
        {"replaced",
         [](DigestCacheTest& t, const std::string& n) {
             t.Put(n + ".other", "jello");
             MoveFileExA(t.Path(n + ".other").c_str(), t.Path(n).c_str(), MOVEFILE_REPLACE_EXISTING);
         },
         true},
        {"vanished", [](DigestCacheTest& t, const std::string& n) { DeleteFileA(t.Path(n).c_str()); }, true},
        // Names a folder listing leaves to the file itself: stamped one by one, remembered alike.
        {u8"数据-untouched", [](DigestCacheTest&, const std::string&) {}, false},
        {u8"数据-content-time-kept", [](DigestCacheTest& t, const std::string& n) { t.Put(n, "jello"); }, false},
        {u8"数据-time", [](DigestCacheTest& t, const std::string& n) { t.Put(n, "jello", kPast + 1); }, true},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) {
        names.push_back(c.name);
        Put(c.name, "hello");
    }
    EXPECT_TRUE(Differing(names).empty());  // cold: every file digested and remembered
    for (const auto& c : cases) EXPECT_TRUE(CacheHolds(c.name)) << c.name;

    std::set<std::string> expected;
    for (const auto& c : cases) {
        c.change(*this, c.name);
        if (c.differs) expected.insert(c.name);
    }
    EXPECT_EQ(Differing(names), expected);
    EXPECT_FALSE(CacheHolds("vanished"));
    EXPECT_FALSE(CacheHolds("size"));

    // The repair check reads every file and finds what the cache trusted.
    expected.insert("content-time-kept");
    expected.insert(u8"数据-content-time-kept");
    EXPECT_EQ(Differing(names, true), expected);
    // Files no longer listed drop out of the cache.
    EXPECT_EQ(Differing({"untouched"}), std::set<std::string>{});
    EXPECT_TRUE(CacheHolds("untouched"));
    EXPECT_FALSE(CacheHolds("time-same-content"));
}

TEST_F(DigestCacheTest, DamagedOrForeignCacheIsIgnored) {
    Put("f", "hello");
    Put("g", "hello");
    ASSERT_TRUE(Differing({"f", "g"}).empty());
    const std::string good = ReadFileBytes(cachePath);
    // f changes with a new time; each damage below would, if believed, vouch for the new state.
    Put("f", "jello", kPast + 7);
    const std::string oldTime = std::to_string((kPast + 11644473600LL) * 10000000LL);
    const std::string newTime = std::to_string((kPast + 7 + 11644473600LL) * 10000000LL);
    ASSERT_NE(good.find(oldTime), std::string::npos);
    const struct {
        const char* name;
        std::function<std::string(std::string)> damage;
    } cases[] = {
        {"time edited", [&](std::string t) { return ReplaceAll(t, oldTime, newTime); }},
        {"cut in half", [&](std::string t) { return ReplaceAll(t.substr(0, t.size() / 2), oldTime, newTime); }},
        {"seal missing",
         [&](std::string t) { return ReplaceAll(t.substr(0, t.rfind("end ")), oldTime, newTime); }},
        {"foreign version", [&](std::string t) { return ReplaceAll(ReplaceAll(t, "cache 1", "cache 2"), oldTime, newTime); }},
        {"entry line lost",
         [&](std::string t) {
             t = ReplaceAll(t, oldTime, newTime);
             const size_t g = t.find(" g\n");
             const size_t start = t.rfind('\n', g) + 1;
             return t.erase(start, g + 3 - start);
         }},
        {"empty", [](std::string) { return std::string(); }},
        {"binary", [](std::string) { return std::string("\x00\xff\x01korvane", 10); }},
    };
    for (const auto& c : cases) {
        WriteFileBytes(cachePath, c.damage(good));
        DigestCache cache(cachePath);
        cache.Load();
        EXPECT_EQ(cache.LoadedCount(), 0u) << c.name;
        EXPECT_EQ(Differing({"f", "g"}), std::set<std::string>{"f"}) << c.name;
    }
    // A good cache is read whole.
    Put("f", "hello");
    WriteFileBytes(cachePath, good);
    DigestCache cache(cachePath);
    cache.Load();
    EXPECT_EQ(cache.LoadedCount(), 2u);
}

TEST_F(DigestCacheTest, RecentlyWrittenFileIsNotRemembered) {
    // Written just now: a second change in the same clock tick would keep its time. Written half a
    // minute ago: its bytes may still be on their way to the disk (small files are put in place
    // unflushed), and a power cut would leave zeros the cache must not vouch for.
    WriteFileBytes(Path("fresh"), "hello");
    Put("half a minute", "hello", static_cast<int64_t>(time(nullptr)) - 30);
    Put("old", "hello");
    EXPECT_TRUE(Differing({"fresh", "half a minute", "old"}).empty());
    EXPECT_FALSE(CacheHolds("fresh"));
    EXPECT_FALSE(CacheHolds("half a minute"));
    EXPECT_TRUE(CacheHolds("old"));
}

TEST(ParallelDigest, SameResultsAsOneThread) {
    ASSERT_TRUE(LoadMd5Provider());
    const std::string dir = testenv::MakeTempDir("pdigest");
    std::vector<std::string> paths;
    std::vector<int64_t> sizes;
    for (int i = 0; i < 40; ++i) {
        // Sizes from empty to several read chunks, so threads interleave inside files.
        const size_t size = i % 10 == 0 ? 0 : (i % 7 == 0 ? (2u << 20) + static_cast<size_t>(i) : 1000u * i);
        std::string bytes(size, '\0');
        for (size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 31 + static_cast<size_t>(i)) & 0xff);
        paths.push_back(dir + "\\f" + std::to_string(i));
        sizes.push_back(static_cast<int64_t>(size));
        WriteFileBytes(paths.back(), bytes);
    }
    paths.push_back(dir + "\\missing");
    sizes.push_back(0);
    std::vector<std::string> expected;
    for (const std::string& p : paths) expected.push_back(Md5OfFile(p));
    EXPECT_EQ(expected.back(), "");
    for (unsigned threads : {1u, 2u, 4u}) EXPECT_EQ(DigestFiles(paths, sizes, threads), expected) << threads;
    EXPECT_EQ(DigestFiles(paths, {}, 4), expected);
    EXPECT_GE(DigestThreadCount(), 1u);
    EXPECT_LE(DigestThreadCount(), kMaxDigestThreads);
}

}  // namespace
