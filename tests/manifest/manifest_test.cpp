/*
 * Checks how a ModuleManifest is read from a manifest file: Load writes JSON text to gameFiles.dat
 * in a temporary folder and constructs a ModuleManifest from that path, and each test then reads
 * loaded, the top-level fields or the Asset records. Most tests are tables of rows run in one
 * loop, each check streaming the row's text so a failure names its row. The placeholders MD5 and
 * SHA are swapped for well-formed hex digests before loading, so a row that writes a short string
 * such as abc tests a malformed digest. Optional member groups are kept whole or dropped whole,
 * and a dropped group leaves the asset's basic fields as they were.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ModuleManifest.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

// Takes the text as a std::string, so rows built with an explicit length, such as those holding a
// zero byte, reach WriteFileBytes whole.
ModuleManifest Load(const std::string& json) {
    testenv::TempDir dir{"manifest"};
    std::string path = dir.Sub("gameFiles.dat");
    WriteFileBytes(path, json);
    return ModuleManifest(path);
}

// depth opening brackets then as many closing ones: Nested(2) is [[]], valid JSON nested two deep.
std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ModuleManifest, LoadsOnlyObjectDocuments) {
    // Refused rows: a root that is not an object, empty or cut text, nesting 100000 or 200000
    // deep, and anything after the document but white space. An assets member of the wrong type
    // still loads. The zero-byte rows give their lengths, 16 and 3, because a string built from a
    // literal stops at its first zero byte.
    const struct {
        const char* what;
        std::string json;
        bool loaded;
    } cases[] = {
        {"empty object", "{}", true},
        {"assets of another type", R"({"assets": [1, 2]})", true},
        {"root array", "[]", false},
        {"empty file", "", false},
        {"cut after assets", R"({"assets":)", false},
        {"not JSON", "hello", false},
        {"deep arrays", Nested(200000), false},
        {"deep inside an asset", R"({"assets": {"a": )" + Nested(100000) + "}}", false},
        {"nesting a manifest needs", R"({"assets": {"a": {"content": {"b": {"path": "x"}}}}})", true},
        // The document is the whole file: a zero byte ends neither the file nor the parse.
        {"white space after the document", "{}\r\n\t ", true},
        {"zero byte and text after the document", std::string("{}\0{\"assets\": 1}", 16), false},
        {"zero byte after the document", std::string("{}\0", 3), false},
        {"text after the document", "{} {}", false},
    };
    for (const auto& c : cases) {
        ModuleManifest m = Load(c.json);
        EXPECT_EQ(m.loaded, c.loaded) << c.what;
        // No genDiff has run, so the total is 0 whether or not the load worked.
        EXPECT_EQ(m.totalDiffSize, 0) << c.what;
        if (!c.loaded) {
            // A refused document leaves no assets.
            EXPECT_TRUE(m.assets.empty()) << c.what;
        }
    }
    testenv::TempDir empty{"manifest"};
    // A file that does not exist and a default-constructed manifest both read as not loaded.
    EXPECT_FALSE(ModuleManifest(empty.Sub("missing.dat")).loaded);
    EXPECT_FALSE(ModuleManifest().loaded);
}

TEST(ModuleManifest, ReadsTopLevelFieldsWithFallbacks) {
    // Row one: packageUrl gains a trailing slash and searchPaths keeps only its strings. Row two:
    // members of the wrong type read as empty or false, forceUpdate 1 and forceAlert "true"
    // included, and a packageUrl already ending in a slash is kept. An empty packageUrl gains no
    // slash, and with a key given twice the first wins.
    const struct {
        std::string json;
        std::function<void(const ModuleManifest&)> check;
    } cases[] = {
        {R"({"remoteManifestUrl": "http://h/m", "forceUpdate": true, "forceAlert": true,
             "packageUrl": "http://h/p", "searchPaths": ["a", 1, "b", null]})",
         [](const ModuleManifest& m) {
             EXPECT_EQ(m.remoteManifestUrl, "http://h/m");
             EXPECT_TRUE(m.forceUpdate);
             EXPECT_TRUE(m.forceAlert);
             EXPECT_EQ(m.packageUrl, "http://h/p/");
             EXPECT_EQ(m.searchPaths, (std::vector<std::string>{"a", "b"}));
         }},
        {R"({"remoteManifestUrl": 5, "forceUpdate": 1, "forceAlert": "true", "packageUrl": "http://h/p/",
             "searchPaths": "a"})",
         [](const ModuleManifest& m) {
             EXPECT_EQ(m.remoteManifestUrl, "");
             EXPECT_FALSE(m.forceUpdate);
             EXPECT_FALSE(m.forceAlert);
             EXPECT_EQ(m.packageUrl, "http://h/p/");
             EXPECT_TRUE(m.searchPaths.empty());
         }},
        {R"({"packageUrl": ""})", [](const ModuleManifest& m) { EXPECT_EQ(m.packageUrl, ""); }},
        // The game team's cap: a count of KiB/s, anything else none.
        {R"({"downloadLimit": 2048})", [](const ModuleManifest& m) { EXPECT_EQ(2048, m.downloadLimitKiB); }},
        {R"({"assets": {}})", [](const ModuleManifest& m) { EXPECT_EQ(0, m.downloadLimitKiB); }},
        {R"({"downloadLimit": -1})", [](const ModuleManifest& m) { EXPECT_EQ(0, m.downloadLimitKiB); }},
        {R"({"downloadLimit": "2048"})", [](const ModuleManifest& m) { EXPECT_EQ(0, m.downloadLimitKiB); }},
        {R"({"downloadLimit": 1.5})", [](const ModuleManifest& m) { EXPECT_EQ(0, m.downloadLimitKiB); }},
        {R"({"packageUrl": "http://first", "packageUrl": "http://second"})",
         [](const ModuleManifest& m) { EXPECT_EQ(m.packageUrl, "http://first/"); }},
    };
    // downloadLimitKiB is 2048 for the integer 2048, and 0 when the member is absent, negative, a
    // string or fractional.
    for (const auto& c : cases) {
        ModuleManifest m = Load(c.json);
        // ASSERT ends the loop at a row that fails to load, before its check reads defaults.
        ASSERT_TRUE(m.loaded) << c.json;
        c.check(m);
    }
}

// full reads every member at its right type, typed every member at a wrong type, and limits and
// exp the edges of the number ranges.
TEST(ModuleManifest, ReadsAssetsByTheirTypes) {
    ModuleManifest m = Load(u8R"({"assets": {
        "full": {"len": 12, "md5": "abc", "timestamp": 1700000000, "path": "bin/full.dll", "compressed": true,
                 "downloadState": 3,
                 "content": {"x": {"len": 4, "md5": "m", "timestamp": 9, "path": "bin/x"}, "y": {},
                             "x": {"len": 99}}},
        "typed": {"len": 12.0, "md5": 5, "timestamp": "9", "path": 1, "compressed": "true",
                  "downloadState": 2147483648, "content": []},
        "limits": {"len": 9223372036854775807, "timestamp": 9223372036854775808, "downloadState": -7},
        "exp": {"len": 1e3, "timestamp": -5},
        "数据/存档.dat": {"md5": "d"},
        "notAnObject": 7,
        "full": {"len": 1}
    }})");
    ASSERT_TRUE(m.loaded);
    // Seven asset keys give six assets: full is given twice, and notAnObject, a bare number, still
    // becomes an asset.
    ASSERT_EQ(m.assets.size(), 6u);

    const Asset& full = m.assets.at("full");  // the first of two records with one key wins
    EXPECT_EQ(full.len, 12);
    EXPECT_EQ(full.md5, "abc");
    EXPECT_EQ(full.timestamp, 1700000000);
    EXPECT_EQ(full.path, "bin/full.dll");
    EXPECT_TRUE(full.compressed);
    EXPECT_EQ(full.downloadState, 3);
    // Content keys keep their first record too: x is given twice, and its len is 4, not 99.
    ASSERT_EQ(full.content.size(), 2u);
    const ContentEntry& x = full.content.at("x");
    EXPECT_EQ(x.len, 4);
    EXPECT_EQ(x.md5, "m");
    EXPECT_EQ(x.timestamp, 9);
    EXPECT_EQ(x.path, "bin/x");
    // An empty entry takes its key as its path and 0 as its len.
    EXPECT_EQ(full.content.at("y").path, "y");
    EXPECT_EQ(full.content.at("y").len, 0);

    const Asset& typed = m.assets.at("typed");
    // A number written 12.0 reads as 0 though its value is whole, as 1e3 does for exp; wrong types
    // fall back to 0, empty text or false, and the path falls back to the asset key.
    EXPECT_EQ(typed.len, 0);
    EXPECT_EQ(typed.md5, "");
    EXPECT_EQ(typed.timestamp, 0);
    EXPECT_EQ(typed.path, "typed");
    EXPECT_FALSE(typed.compressed);
    // 2147483648 is one above INT32_MAX and reads as 0; content given as an array reads as no
    // entries.
    EXPECT_EQ(typed.downloadState, 0);
    EXPECT_TRUE(typed.content.empty());

    // INT64_MAX itself is kept, the timestamp one above it reads as 0, and the negative
    // downloadState and timestamp values are kept.
    EXPECT_EQ(m.assets.at("limits").len, INT64_MAX);
    EXPECT_EQ(m.assets.at("limits").timestamp, 0);
    EXPECT_EQ(m.assets.at("limits").downloadState, -7);
    EXPECT_EQ(m.assets.at("exp").len, 0);
    EXPECT_EQ(m.assets.at("exp").timestamp, -5);
    // A non-ASCII key is kept as UTF-8 text and serves as the path.
    EXPECT_EQ(m.assets.at(u8"数据/存档.dat").path, u8"数据/存档.dat");
    EXPECT_EQ(m.assets.at("notAnObject").path, "notAnObject");
}

// A block index is used only when all three members are there and sound; otherwise the file is
// fetched whole, as by updaters that know no indexes.
TEST(ModuleManifest, BlockIndexMembersAllOrNone) {
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    // Each row leaves out or spoils one member of the group: a negative len, a digest that is not
    // 32 hex characters, a path that climbs out with .. or a path given as a number.
    const struct {
        const char* members;
        bool used;
    } cases[] = {
        {R"("blockIndex": "d/a.pak.blockindex", "blockIndexLen": 40, "blockIndexMd5": "MD5")", true},
        {R"("blockIndexLen": 40, "blockIndexMd5": "MD5")", false},
        {R"("blockIndex": "d/a.pak.blockindex", "blockIndexMd5": "MD5")", false},
        {R"("blockIndex": "d/a.pak.blockindex", "blockIndexLen": 40)", false},
        {R"("blockIndex": "d/a.pak.blockindex", "blockIndexLen": -40, "blockIndexMd5": "MD5")", false},
        {R"("blockIndex": "d/a.pak.blockindex", "blockIndexLen": 40, "blockIndexMd5": "abc")", false},
        {R"("blockIndex": "../a.pak.blockindex", "blockIndexLen": 40, "blockIndexMd5": "MD5")", false},
        {R"("blockIndex": 7, "blockIndexLen": 40, "blockIndexMd5": "MD5")", false},
    };
    for (const auto& c : cases) {
        std::string members = c.members;
        // A row holds MD5 at most once, so one replacement is enough.
        const size_t at = members.find("MD5");
        if (at != std::string::npos) members.replace(at, 3, md5);
        ModuleManifest m = Load(R"({"assets": {"a": {"len": 9, "md5": "m", )" + members + "}}}");
        ASSERT_TRUE(m.loaded) << c.members;
        const Asset& a = m.assets.at("a");
        // A dropped index clears all three fields, not only the member that was wrong.
        EXPECT_EQ(c.used, !a.blockIndex.empty()) << c.members;
        EXPECT_EQ(c.used ? 40 : 0, a.blockIndexLen) << c.members;
        EXPECT_EQ(c.used ? md5 : "", a.blockIndexMd5) << c.members;
        EXPECT_EQ(9, a.len) << c.members;  // the entry itself reads as before
    }
}

// Patch offers are kept only when they can be checked, lead nowhere outside the mirror folder and are of a
// kind this updater applies; the entry itself reads as before either way, as older updaters read it.
TEST(ModuleManifest, PatchOffersKeptOnlyWhenComplete) {
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    const std::string sha = std::string(64, 'a');
    const std::string good = R"("oldLen": 5, "oldMd5": "MD5", "patch": "d/a.pak.p", "patchLen": 3, "patchMd5": "MD5")";
    // patchKind zstd gives kZstdPrefix, while xdelta, ZSTD or a number drop the offer, so kind
    // names match exactly; a patchSha256 must be 64 characters. A missing oldLen or patchMd5, a
    // malformed oldMd5, a path out of the folder, patchLen 0 or a numeric path each drop it.
    const struct {
        std::string offer;
        bool kept;
        // A row naming no patchKind expects kRecords, the kind an offer without one reads as.
        PatchKind kind = PatchKind::kRecords;
    } cases[] = {
        {good, true},
        {good + R"(, "patchKind": "zstd")", true, PatchKind::kZstdPrefix},
        {good + R"(, "patchKind": "xdelta")", false},
        {good + R"(, "patchKind": "ZSTD")", false},
        {good + R"(, "patchKind": 1)", false},
        {good + R"(, "patchSha256": ")" + sha + R"(")", true},
        {good + R"(, "patchSha256": "abc")", false},
        {R"("oldMd5": "MD5", "patch": "d/a.pak.p", "patchLen": 3, "patchMd5": "MD5")", false},
        {R"("oldLen": 5, "oldMd5": "abc", "patch": "d/a.pak.p", "patchLen": 3, "patchMd5": "MD5")", false},
        {R"("oldLen": 5, "oldMd5": "MD5", "patch": "../a.pak.p", "patchLen": 3, "patchMd5": "MD5")", false},
        {R"("oldLen": 5, "oldMd5": "MD5", "patch": "d/a.pak.p", "patchLen": 0, "patchMd5": "MD5")", false},
        {R"("oldLen": 5, "oldMd5": "MD5", "patch": "d/a.pak.p", "patchLen": 3)", false},
        {R"("oldLen": 5, "oldMd5": "MD5", "patch": 7, "patchLen": 3, "patchMd5": "MD5")", false},
    };
    for (const auto& c : cases) {
        std::string offer = c.offer;
        // The good offer holds MD5 twice, so every occurrence is replaced.
        for (size_t at; (at = offer.find("MD5")) != std::string::npos;) offer.replace(at, 3, md5);
        // The 7 ahead of the offer is not an object and is skipped, so a kept offer is patches[0].
        ModuleManifest m = Load(R"({"assets": {"a": {"len": 9, "md5": "m", "patches": [7, {)" + offer + "}]}}}");
        ASSERT_TRUE(m.loaded) << c.offer;
        const Asset& a = m.assets.at("a");
        // ASSERT ends the row before patches[0] is read when the count is wrong.
        ASSERT_EQ(c.kept ? 1u : 0u, a.patches.size()) << c.offer;
        EXPECT_EQ(9, a.len) << c.offer;
        if (!c.kept) continue;
        EXPECT_EQ(5, a.patches[0].oldLen);
        EXPECT_EQ(md5, a.patches[0].oldMd5);
        EXPECT_EQ("d/a.pak.p", a.patches[0].path);
        EXPECT_EQ(3, a.patches[0].len);
        EXPECT_EQ(md5, a.patches[0].md5);
        EXPECT_TRUE(c.kind == a.patches[0].kind) << c.offer;
    }
}

// A pack is used only with both members, a safe path, an offset from 0 on and a file of some bytes.
TEST(ModuleManifest, PackMembersBothOrNone) {
    // Offset 0 and an offset beyond 32 bits are kept. A missing member, a negative, fractional or
    // string offset, an empty, numeric or climbing pack path, a file len of 0 or -1, or an offset
    // whose sum with len 9 passes INT64_MAX, as 9223372036854775800 + 9 does, each drop the pack.
    const struct {
        const char* len;
        const char* members;
        int64_t offset;  // -1: no pack
    } cases[] = {
        {"9", R"("pack": "packs/ab.pack", "packOffset": 0)", 0},
        {"9", R"("pack": "packs/ab.pack", "packOffset": 123456789012)", 123456789012},
        {"9", R"("pack": "packs/ab.pack")", -1},
        {"9", R"("packOffset": 5)", -1},
        {"9", R"("pack": "packs/ab.pack", "packOffset": -1)", -1},
        {"9", R"("pack": "packs/ab.pack", "packOffset": 5.0)", -1},
        {"9", R"("pack": "packs/ab.pack", "packOffset": "5")", -1},
        {"9", R"("pack": "", "packOffset": 5)", -1},
        {"9", R"("pack": 7, "packOffset": 5)", -1},
        {"9", R"("pack": "../ab.pack", "packOffset": 5)", -1},
        {"9", R"("pack": "packs/ab.pack", "packOffset": 9223372036854775800)", -1},
        {"0", R"("pack": "packs/ab.pack", "packOffset": 5)", -1},
        {"-1", R"("pack": "packs/ab.pack", "packOffset": 5)", -1},
    };
    for (const auto& c : cases) {
        ModuleManifest m = Load(std::string(R"({"assets": {"a": {"md5": "m", "len": )") + c.len + ", " + c.members + "}}}");
        ASSERT_TRUE(m.loaded) << c.members;
        const Asset& a = m.assets.at("a");
        // Without a pack, packOffset reads -1 and pack is empty.
        EXPECT_EQ(c.offset, a.packOffset) << c.members;
        EXPECT_EQ(c.offset >= 0 ? "packs/ab.pack" : "", a.pack) << c.members;
        EXPECT_EQ(std::string("m"), a.md5) << c.members;  // the entry itself reads as before
    }
}

// A grouped index's head is named by two members beside the index's own: both or neither, and no
// longer than the index. Without them the whole index is fetched.
TEST(ModuleManifest, BlockIndexHeadMembersBothOrNone) {
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    const std::string index = R"("blockIndex": "a.pak.blockindex", "blockIndexLen": 40, "blockIndexMd5": "MD5", )";
    // Heads of 28 and 40 are kept, 40 being the index's own length; 41 is longer than the index
    // and 0 is no head; a lone member or a malformed digest drops both.
    const struct {
        const char* members;
        int64_t headLen;
    } cases[] = {
        {R"("blockIndexHeadLen": 28, "blockIndexHeadMd5": "MD5")", 28},
        {R"("blockIndexHeadLen": 40, "blockIndexHeadMd5": "MD5")", 40},
        {R"("blockIndexHeadLen": 41, "blockIndexHeadMd5": "MD5")", 0},
        {R"("blockIndexHeadLen": 0, "blockIndexHeadMd5": "MD5")", 0},
        {R"("blockIndexHeadLen": 28)", 0},
        {R"("blockIndexHeadMd5": "MD5")", 0},
        {R"("blockIndexHeadLen": 28, "blockIndexHeadMd5": "abc")", 0},
    };
    for (const auto& c : cases) {
        std::string members = index + c.members;
        for (size_t at; (at = members.find("MD5")) != std::string::npos;) members.replace(at, 3, md5);
        ModuleManifest m = Load(R"({"assets": {"a": {"len": 9, "md5": "m", )" + members + "}}}");
        ASSERT_TRUE(m.loaded) << c.members;
        const Asset& a = m.assets.at("a");
        EXPECT_EQ(40, a.blockIndexLen) << c.members;  // the index itself is used either way
        EXPECT_EQ(c.headLen, a.blockIndexHeadLen) << c.members;
        // A head len of 0 goes with an empty head digest, so a nonzero len marks a usable head.
        EXPECT_EQ(c.headLen ? md5 : "", a.blockIndexHeadMd5) << c.members;
    }
}

// A compressed copy is fetched only when all three members are there and sound; otherwise the file
// is fetched as it is, as by updaters that know no compressed copies.
TEST(ModuleManifest, CompressedCopyMembersAllOrNone) {
    const std::string sha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // The copy is dropped for a missing member, a len of 0, below 0 or with a fraction, a digest
    // short of 64 characters, a path climbing out or on a drive, or a path given as a bool.
    const struct {
        const char* members;
        bool used;
    } cases[] = {
        {R"("zstd": "d/a.pak.zst", "zstdLen": 40, "zstdSha256": "SHA")", true},
        {R"("zstdLen": 40, "zstdSha256": "SHA")", false},
        {R"("zstd": "d/a.pak.zst", "zstdSha256": "SHA")", false},
        {R"("zstd": "d/a.pak.zst", "zstdLen": 40)", false},
        {R"("zstd": "d/a.pak.zst", "zstdLen": 0, "zstdSha256": "SHA")", false},
        {R"("zstd": "d/a.pak.zst", "zstdLen": -40, "zstdSha256": "SHA")", false},
        {R"("zstd": "d/a.pak.zst", "zstdLen": 4.5, "zstdSha256": "SHA")", false},
        {R"("zstd": "d/a.pak.zst", "zstdLen": 40, "zstdSha256": "0123")", false},
        {R"("zstd": "../a.pak.zst", "zstdLen": 40, "zstdSha256": "SHA")", false},
        {R"("zstd": "C:\\a.zst", "zstdLen": 40, "zstdSha256": "SHA")", false},
        {R"("zstd": true, "zstdLen": 40, "zstdSha256": "SHA")", false},
    };
    for (const auto& c : cases) {
        std::string members = c.members;
        const size_t at = members.find("SHA");
        if (at != std::string::npos) members.replace(at, 3, sha);
        ModuleManifest m = Load(R"({"assets": {"a": {"len": 9, "md5": "m", )" + members + "}}}");
        // Unlike an asset's own path, a refused copy path drops only the copy and the manifest
        // still loads, as the climbing paths in the block index, patch and pack rows do.
        ASSERT_TRUE(m.loaded) << c.members;
        const Asset& a = m.assets.at("a");
        EXPECT_EQ(c.used ? "d/a.pak.zst" : "", a.zstd) << c.members;
        EXPECT_EQ(c.used ? 40 : 0, a.zstdLen) << c.members;
        EXPECT_EQ(c.used ? sha : "", a.zstdSha256) << c.members;
        EXPECT_EQ(9, a.len) << c.members;  // the entry itself reads as before
    }
}

// The copy's frame table is named only beside a complete copy and inside it; otherwise the copy reads
// as one without a table (the delta then fetches the file's ranges).
TEST(ModuleManifest, FrameTableLengthInsideTheCopyOnly) {
    const std::string copy = R"("zstd": "d/a.pak.zst", "zstdLen": 40, "zstdSha256": ")" + std::string(64, 'a') + "\"";
    // The table must be shorter than the copy: 34 of 40 is kept, 40 itself is not; 0, negative,
    // fractional and string values read 0, as does a table beside a copy with no digest.
    const struct {
        std::string members;
        int64_t tableLen;
    } cases[] = {
        {copy + R"(, "zstdTableLen": 34)", 34},
        {copy, 0},
        {copy + R"(, "zstdTableLen": 0)", 0},
        {copy + R"(, "zstdTableLen": -34)", 0},
        {copy + R"(, "zstdTableLen": 40)", 0},
        {copy + R"(, "zstdTableLen": 34.5)", 0},
        {copy + R"(, "zstdTableLen": "34")", 0},
        {R"("zstd": "d/a.pak.zst", "zstdLen": 40, "zstdTableLen": 34)", 0},
    };
    for (const auto& c : cases) {
        ModuleManifest m = Load(R"({"assets": {"a": {"len": 9, "md5": "m", )" + c.members + "}}}");
        ASSERT_TRUE(m.loaded) << c.members;
        EXPECT_EQ(c.tableLen, m.assets.at("a").zstdTableLen) << c.members;
    }
}

// A file's frames in a compressed pack are used only with all three members sound, and never longer
// than the file stored in zstd's raw blocks; the plain pack's members read on either way.
TEST(ModuleManifest, CompressedPackMembersAllOrNone) {
    const std::string plain = R"("pack": "packs/ab.pack", "packOffset": 7, )";
    // The len 9 and len 1280000 rows find the ceiling on zstdPackLen: 1033 and 1291024 are kept
    // and one more is not; both equal len + len/128 + 1024 with the division rounded down. Other
    // rows drop the frames for a missing member, a bad offset or frames len, a climbing path, a
    // sum past INT64_MAX or a file of no bytes.
    const struct {
        const char* len;
        const char* members;
        int64_t offset;  // -1: not used
        int64_t frames;
    } cases[] = {
        {"9000", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": 0, "zstdPackLen": 300)", 0, 300},
        {"9000", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": 123456789012, "zstdPackLen": 1)",
         123456789012, 1},
        {"9", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": 5, "zstdPackLen": 1033)", 5, 1033},
        {"9", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": 5, "zstdPackLen": 1034)", -1, 0},
        {"1280000", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": 5, "zstdPackLen": 1291024)", 5, 1291024},
        {"1280000", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": 5, "zstdPackLen": 1291025)", -1, 0},
        {"9223372036854775807", R"("zstdPack": "p.zst", "zstdPackOffset": 5, "zstdPackLen": 9223372036854775807)",
         -1, 0},
        {"9000", R"("zstdPackOffset": 5, "zstdPackLen": 300)", -1, 0},
        {"9000", R"("zstdPack": "packs/cd.pack.zst", "zstdPackLen": 300)", -1, 0},
        {"9000", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": 5)", -1, 0},
        {"9000", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": -1, "zstdPackLen": 300)", -1, 0},
        {"9000", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": 5, "zstdPackLen": 0)", -1, 0},
        {"9000", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": "5", "zstdPackLen": 300)", -1, 0},
        {"9000", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": 5, "zstdPackLen": 3.0)", -1, 0},
        {"9000", R"("zstdPack": "../cd.pack.zst", "zstdPackOffset": 5, "zstdPackLen": 300)", -1, 0},
        {"9000", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": 9223372036854775800, "zstdPackLen": 300)",
         -1, 0},
        {"0", R"("zstdPack": "packs/cd.pack.zst", "zstdPackOffset": 5, "zstdPackLen": 300)", -1, 0},
    };
    for (const auto& c : cases) {
        ModuleManifest m = Load(std::string(R"({"assets": {"a": {"md5": "m", "len": )") + c.len + ", " + plain +
                                c.members + "}}}");
        ASSERT_TRUE(m.loaded) << c.members;
        const Asset& a = m.assets.at("a");
        // Dropped frames read as offset -1 and len 0.
        EXPECT_EQ(c.offset, a.zstdPackOffset) << c.members;
        EXPECT_EQ(c.frames, a.zstdPackLen) << c.members;
        EXPECT_EQ(c.offset >= 0 ? "packs/cd.pack.zst" : "", a.zstdPack) << c.members;
        // Only the 9000 rows check the plain pack; with len 0 or INT64_MAX, the plain pack's own
        // rules in PackMembersBothOrNone drop it.
        if (std::string(c.len) == "9000") {
            EXPECT_EQ("packs/ab.pack", a.pack) << c.members;
        }
    }
}

TEST(ModuleManifest, UnsafePathsLeaveItUnloaded) {
    // One refused path anywhere refuses the whole manifest: a parent step, a drive or share path,
    // an absolute content path, a device name, an empty key, or a content key with no path, which
    // serves as the entry's path.
    const std::string cases[] = {
        R"({"assets": {"a": {"path": "../outside.dll"}}})",
        R"({"assets": {"C:\\Windows\\evil.dll": {"md5": "x"}}})",
        R"({"assets": {"a": {"path": "\\\\host\\share\\x"}}})",
        R"({"assets": {"a": {"compressed": true, "content": {"e": {"path": "/etc/x"}}}}})",
        R"({"assets": {"a": {"path": "ok.txt", "content": {"..\\..\\x": {}}}}})",
        R"({"assets": {"": {}}})",
        R"({"assets": {"a": {"path": "data/CONIN$"}}})",
        // Text that is not UTF-8, raw or escaped, in a key, a path or a content path.
        "{\"assets\": {\"\xFF.dat\": {}}}",
        "{\"assets\": {\"a\": {\"path\": \"ok\\\\\xC0\xAF.dat\"}}}",
        R"({"assets": {"a\udc80": {"path": "ok.dat"}}})",
        R"({"assets": {"a": {"content": {"e": {"path": "e\udc00.dat"}}}}})",
        R"({"assets": {"a": {"content": {"\udfff": {"path": "e.dat"}}}}})",
    };
    for (const std::string& json : cases) {
        TraceRecorder trace;
        ModuleManifest m = Load(json);
        EXPECT_FALSE(m.loaded) << json;
        EXPECT_TRUE(m.assets.empty()) << json;
        // Each refusal is reported once, through the trace rather than as a parse error.
        ASSERT_EQ(trace.Lines().size(), 1u) << json;
        EXPECT_NE(trace.Lines()[0].find("unsafe path"), std::string::npos);
    }
}

TEST(ModuleManifest, ParseErrorsShowAShortExcerpt) {
    // Each parse error prints one line with the parser's message and a short excerpt in angle
    // brackets; the second row's excerpt is ten characters, cut inside assets, and the third,
    // whose text ends after a comma, shows that comma.
    const struct {
        const char* json;
        const char* output;
    } cases[] = {
        {"x", "File parse error Invalid value. at <x>\n"},
        {R"({"ab" 1, "assets": {}})", "File parse error Missing a colon after a name of object member. at < 1, \"asset>\n"},
        {R"({"a": 1,)", "File parse error Missing a name for object member. at <,>\n"},
    };
    for (const auto& c : cases) {
        // Collects what the load prints, for the exact text check that follows.
        OutputCapture out(1);
        Load(c.json);
        EXPECT_EQ(out.Text(), c.output);
    }
    testenv::TempDir dir{"manifest"};
    std::string path = dir.Sub("empty.dat");
    // An empty file prints only the retrieval message with its path, with no parse error line.
    WriteFileBytes(path, "");
    OutputCapture out(1);
    ModuleManifest m(path);
    EXPECT_EQ(out.Text(), "Fail to retrieve local file content: " + path + "\n");
}

}  // namespace
