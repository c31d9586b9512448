/*
 * Checks ModuleManifest::genDiff against real files: each test writes files into a temporary
 * install folder with Put, loads a manifest from JSON text through Manifest, calls genDiff, and
 * checks three things: the asset keys in the returned DiffMap, the summed totalDiffSize and the
 * lines a TraceRecorder collects. The fixture's fields are built in declaration order, so the
 * folder exists before its path is read and before InstallDirOverride is given that path. SetUp
 * loads the MD5 provider before any test body runs, since genDiff digests local files.
 */
#include <gtest/gtest.h>

#include <set>

#include "FileUtils.h"
#include "Md5OfFile.h"
#include "ModuleManifest.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

struct GenDiffTest : ::testing::Test {
    testenv::TempDir temp{"install"};
    std::string dir = temp.Path();
    InstallDirOverride install{dir};

    // A fatal failure in SetUp ends the test before its body runs, so no test compares files
    // without the provider.
    void SetUp() override { ASSERT_TRUE(LoadMd5Provider()); }

    void Put(const std::string& relative, const std::string& content) {
        // Relative names use forward slashes and become backslashes under the install folder;
        // tests create any subfolder with MakeFolders before writing into it.
        WriteFileBytes(dir + "\\" + ReplaceAll(relative, "/", "\\"), content);
    }
    // HELLO, UPPER and ABC in the text stand for the digests of "hello", its upper-case form and "abc".
    ModuleManifest Manifest(std::string json) {
        json = ReplaceAll(json, "ABC", "900150983cd24fb0d6963f7d28e17f72");
        json = ReplaceAll(json, "HELLO", "5d41402abc4b2a76b9719d911017c592");
        // UPPER is the same digest in capitals, so the upper asset shows whether digests must
        // match as exact text.
        json = ReplaceAll(json, "UPPER", "5D41402ABC4B2A76B9719D911017C592");
        // The manifest file sits in its own temporary folder, apart from the install folder where
        // asset paths are looked up.
        testenv::TempDir manifestDir{"manifest"};
        std::string path = manifestDir.Sub("gameFiles.dat");
        WriteFileBytes(path, json);
        ModuleManifest m(path);
        // ASSERT cannot be used in a function that returns a value, so a failed load is only
        // reported and the caller's later checks fail too.
        EXPECT_TRUE(m.loaded);
        return m;
    }
};

// Gathers a DiffMap's keys into a sorted set, so tests compare membership without depending on the
// map's order.
std::set<std::string> Keys(const DiffMap& diff) {
    std::set<std::string> keys;
    for (const auto& item : diff) keys.insert(item.first);
    return keys;
}

// Traced row by row: same matches in size and digest, and its timestamp 1 makes no difference;
// digest and upper differ in digest, and size in len. sub/keyed has no path and is found by its
// key. gone0 names a missing file yet, with no len or md5 given, is no difference; gone is missing
// with len 3.
TEST_F(GenDiffTest, ComparesDigestThenSizeNeverTime) {
    MakeFolders(dir + "\\sub");
    MakeFolders(dir + u8"\\数据");
    for (const char* name : {"same", "digest", "upper", "size", "sub/keyed", "pack1", "pack2", u8"数据/存档"})
        Put(name, "hello");
    // Compressed assets are judged by their content entries: packOk's entries match, so its own
    // len 100 counts nowhere; packBad's entry one differs; packEmpty has no entries and is no
    // difference though its path is missing.
    ModuleManifest m = Manifest(u8R"({"assets": {
        "same":      {"path": "same", "len": 5, "md5": "HELLO", "timestamp": 1},
        "digest":    {"path": "digest", "len": 5, "md5": "ABC"},
        "upper":     {"path": "upper", "len": 5, "md5": "UPPER"},
        "size":      {"path": "size", "len": 6, "md5": "HELLO"},
        "sub/keyed": {"len": 5, "md5": "HELLO"},
        "gone0":     {"path": "gone0"},
        "gone":      {"path": "gone", "len": 3, "md5": "ABC"},
        "packOk":    {"compressed": true, "len": 100, "content": {
                        "one": {"path": "pack1", "len": 5, "md5": "HELLO"},
                        "two": {"path": "pack2", "len": 5, "md5": "HELLO"}}},
        "packBad":   {"compressed": true, "len": 1000, "md5": "HELLO", "path": "pack1", "content": {
                        "one": {"path": "pack1", "len": 5, "md5": "ABC"},
                        "two": {"path": "pack2", "len": 7, "md5": "HELLO"}}},
        "packEmpty": {"compressed": true, "len": 10000, "path": "gone"},
        "nonAscii":  {"path": "数据/存档", "len": 5, "md5": "HELLO"},
        "nonAsciiBad": {"path": "数据\\存档", "len": 5, "md5": "ABC"}
    }})");
    TraceRecorder trace;
    DiffMap diff = m.genDiff();
    EXPECT_EQ(Keys(diff), (std::set<std::string>{"digest", "upper", "size", "gone", "packBad", "nonAsciiBad"}));
    // 5 + 5 + 6 + 3 + 1000 + 5 = 1024: each differing asset adds its own len, and packBad adds the
    // asset's 1000, not its entries' sizes.
    EXPECT_EQ(m.totalDiffSize, 5 + 5 + 6 + 3 + 1000 + 5);
    EXPECT_EQ(diff.at("packBad").len, 1000);
    EXPECT_EQ(diff.at("packBad").content.size(), 2u);  // a full copy of the asset

    // Three lines per difference, then the map; a compressed asset stops at its first differing entry.
    std::vector<std::string> lines = trace.Lines();
    // 6 * 3 + 1 + 6 = 25: three lines for each of the six differences, the diff_map header, then
    // one line per key.
    EXPECT_EQ(lines.size(), 6 * 3 + 1 + 6);
    size_t packLines = 0;
    for (const std::string& line : lines) packLines += line.find("path: pack") != std::string::npos;
    // The three lines are those of packBad's entry one; entry two, with its len 7, is never
    // logged, and packOk's matching entries log nothing.
    EXPECT_EQ(packLines, 3u);
}

// Shows what the three lines of a difference hold: the local digest beside the manifest's, the
// local size beside the manifest's, then a local time beside the manifest's timestamp.
TEST_F(GenDiffTest, LogsLocalFiguresOfADifference) {
    Put("f", "hello");
    Put("g", "hello");
    SetModifiedTime(dir + "\\f", 1600000000);
    ModuleManifest m = Manifest(R"({"assets": {"key": {"path": "f", "len": 5, "md5": "ABC", "timestamp": 77},
                                   "sized": {"path": "g", "len": 9, "md5": "HELLO", "timestamp": 8},
                                   "pk": {"compressed": true, "content": {"e": {"path": "missing", "md5": "ABC",
                                          "timestamp": 5}}}}})");
    TraceRecorder trace;
    m.genDiff();
    std::vector<std::string> lines = trace.Lines();
    // 3 * 3 + 1 + 3 = 13, since key, sized and pk each differ.
    ASSERT_EQ(lines.size(), 3 * 3 + 1 + 3u);
    std::vector<std::string> plain, sized, packed;
    for (const std::string& line : lines) {
        if (line.find("path: f ") != std::string::npos) plain.push_back(line);
        if (line.find("path: g ") != std::string::npos) sized.push_back(line);
        if (line.find("path: missing ") != std::string::npos) packed.push_back(line);
    }
    // The logged fTime is 60 above the modified time that was set, so 1600000000 appears as
    // 1600000060. The last line ends in an empty line that parts one difference from the next.
    EXPECT_EQ(plain, (std::vector<std::string>{
                         "ModuleManifest::genDiff path: f md5: 5d41402abc4b2a76b9719d911017c592 bit.second.md5: "
                         "900150983cd24fb0d6963f7d28e17f72\n",
                         "ModuleManifest::genDiff path: f len: 5 bit.second.len: 5\n",
                         "ModuleManifest::genDiff path: f fTime: 1600000060 valueA.timestamp: 77\n\n"}));
    // A size that differs needs no digest: the local one stays empty.
    ASSERT_EQ(sized.size(), 3u);
    EXPECT_EQ(sized[0], "ModuleManifest::genDiff path: g md5:  bit.second.md5: 5d41402abc4b2a76b9719d911017c592\n");
    EXPECT_EQ(sized[1], "ModuleManifest::genDiff path: g len: 5 bit.second.len: 9\n");
    // The entry's file is missing: its digest is empty and its size 0 equals the absent manifest
    // len, so the digest is what differs; its time shows as 60.
    EXPECT_EQ(packed, (std::vector<std::string>{
                          "ModuleManifest::genDiff path: missing md5:  bit.second.md5: "
                          "900150983cd24fb0d6963f7d28e17f72\n",
                          "ModuleManifest::genDiff path: missing len: 0 bit.second.len: 0\n",
                          "ModuleManifest::genDiff path: missing fTime: 60 bit.second.timestamp: 5\n\n"}));
    EXPECT_EQ(lines[9], "ModuleManifest::genDiff diff_map\n");
    EXPECT_EQ((std::set<std::string>{lines[10], lines[11], lines[12]}),
              (std::set<std::string>{"ModuleManifest::genDiff key\n", "ModuleManifest::genDiff sized\n",
                                     "ModuleManifest::genDiff pk\n"}));
}

// Paths match however they are cased and whichever slash they use, and a trailing dot still finds
// dot.dat; sibling is a missing file in a present folder, noFolder a missing folder, and both are
// plain differences.
TEST_F(GenDiffTest, FilesAreFoundWhateverTheCaseOfTheirNames) {
    MakeFolders(dir + "\\lower");
    Put("lower/name.dat", "hello");
    Put("lower/dot.dat", "hello");
    ModuleManifest m = Manifest(R"({"assets": {"upper": {"path": "LOWER/NAME.DAT", "len": 5, "md5": "HELLO"},
                                   "mixed": {"path": "Lower\\Name.Dat", "len": 5, "md5": "HELLO"},
                                   "dotted": {"path": "lower/dot.dat.", "len": 5, "md5": "HELLO"},
                                   "sibling": {"path": "lower/other.dat", "len": 1, "md5": "ABC"},
                                   "noFolder": {"path": "none/a.dat", "len": 1, "md5": "ABC"}}})");
    EXPECT_EQ(Keys(m.genDiff()), (std::set<std::string>{"sibling", "noFolder"}));
}

// A document with no assets member gives an empty map and a zero total.
TEST_F(GenDiffTest, EmptyManifestHasNoDifferences) {
    ModuleManifest m = Manifest("{}");
    EXPECT_TRUE(m.genDiff().empty());
    EXPECT_EQ(m.totalDiffSize, 0);
}

// INT64_MAX + INT64_MAX would overflow, so the total stops at INT64_MAX.
TEST_F(GenDiffTest, HugeOrUnknownSizesKeepTheTotalInRange) {
    ModuleManifest m = Manifest(R"({"assets": {"a": {"len": 9223372036854775807, "md5": "ABC"},
                                              "b": {"len": 9223372036854775807, "md5": "ABC"}}})");
    EXPECT_EQ(m.genDiff().size(), 2u);
    EXPECT_EQ(m.totalDiffSize, INT64_MAX);

    // A negative len means the size is unknown: only the digest decides, and the file adds nothing.
    Put("same", "hello");
    Put("other", "abcd");
    ModuleManifest unknown = Manifest(R"({"assets": {"same": {"len": -100, "md5": "HELLO"},
                                                    "other": {"len": -1, "md5": "HELLO"},
                                                    "gone": {"len": -5, "md5": "HELLO"},
                                                    "big": {"path": "other", "len": 7, "md5": "HELLO"}}})");
    // same matches by digest alone; other holds abcd, so its digest differs; gone is missing; big
    // differs by size and is the only one that adds, so the total is 7.
    EXPECT_EQ(Keys(unknown.genDiff()), (std::set<std::string>{"other", "gone", "big"}));
    EXPECT_EQ(unknown.totalDiffSize, 7);
}

}  // namespace
