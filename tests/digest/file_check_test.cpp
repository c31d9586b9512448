// A finished file against what was promised of it: size, MD5 and SHA-256, each only where given.
#include <gtest/gtest.h>

#include "FileCheck.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

// The cases treat these two digests as the right ones for the three bytes "abc" fed below. With
// them and size 3, the check reports no mismatch.
const char kAbcMd5[] = "900150983cd24fb0d6963f7d28e17f72";
const char kAbcSha256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// These are well-formed digests that differ from those of "abc", so the only thing that can make a
// case with them fail is the comparison itself.
const char kOtherMd5[] = "d41d8cd98f00b204e9800998ecf8427e";
const char kOtherSha256[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Builds the promise that a case checks against. In the cases, a length of -1 and an empty digest
// string each stand for "not promised".
ExpectedFile Expect(int64_t len, const std::string& md5, const std::string& sha256) {
    ExpectedFile expected;
    expected.len = len;
    expected.md5 = md5;
    expected.sha256 = sha256;
    return expected;
}

TEST(FileCheck, ArrivedBytesAgainstWhatWasPromised) {
    // The provider is loaded before any MD5 sink is used, and the test stops if it cannot be
    // loaded.
    ASSERT_TRUE(LoadMd5Provider());
    const struct {
        const char* what;
        ExpectedFile expected;
        std::string mismatch;
    } cases[] = {
        {"nothing promised", Expect(-1, "", ""), ""},
        {"all as promised", Expect(3, kAbcMd5, kAbcSha256), ""},
        {"unknown size, digest right", Expect(-1, kAbcMd5, ""), ""},
        {"longer promised", Expect(4, kAbcMd5, kAbcSha256), "size 3, expected 4"},
        {"empty promised", Expect(0, "", ""), "size 3, expected 0"},
        {"other MD5", Expect(3, kOtherMd5, kAbcSha256), std::string("digest differs from ") + kOtherMd5},
        {"other SHA-256", Expect(3, kAbcMd5, kOtherSha256), std::string("SHA-256 differs from ") + kOtherSha256},
        {"SHA-256 alone, wrong", Expect(-1, "", kOtherSha256), std::string("SHA-256 differs from ") + kOtherSha256},
    };
    // Each case gets fresh sinks fed "abc", so one case's hashing never carries into the next.
    // DigestMismatch returns an empty string when all that was promised agrees, and otherwise the
    // text naming the difference. A wrong MD5 reads "digest differs", while a wrong SHA-256 is
    // named as such.
    for (const auto& c : cases) {
        Md5Sink md5;
        Sha256Sink sha256;
        const unsigned char abc[] = {'a', 'b', 'c'};
        md5.Feed(abc, sizeof abc);
        sha256.Feed(abc, sizeof abc);
        EXPECT_EQ(c.mismatch, DigestMismatch(c.expected, 3, md5, sha256)) << c.what;
    }
}

// This check is stricter than DigestMismatch: a file on disk matches only when both its size and
// its MD5 are promised and agree. A missing SHA-256 is accepted, and a missing file never matches.
TEST(FileCheck, FileOnDiskMatchesOnlyWithKnownSizeAndDigest) {
    ASSERT_TRUE(LoadMd5Provider());
    testenv::TempDir temp{"check"};
    const std::string path = temp.Path() + "\\abc.dat";
    WriteFileBytes(path, "abc");
    const struct {
        const char* what;
        ExpectedFile expected;
        bool matches;
    } cases[] = {
        {"all as promised", Expect(3, kAbcMd5, kAbcSha256), true},
        {"no SHA-256 promised", Expect(3, kAbcMd5, ""), true},
        {"unknown size", Expect(-1, kAbcMd5, kAbcSha256), false},
        {"no MD5 promised", Expect(3, "", kAbcSha256), false},
        {"other size", Expect(4, kAbcMd5, kAbcSha256), false},
        {"other MD5", Expect(3, kOtherMd5, kAbcSha256), false},
        {"other SHA-256", Expect(3, kAbcMd5, kOtherSha256), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.matches, FileMatchesExpected(c.expected, path)) << c.what;
    EXPECT_FALSE(FileMatchesExpected(Expect(3, kAbcMd5, kAbcSha256), temp.Path() + "\\missing.dat"));
}

}  // namespace
