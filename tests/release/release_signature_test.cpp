// Release signatures: minisign's file format (its digest form only), the trusted comment, the release
// policy (names, expiry, replay, sequences out of reach, versions, the installer's pin) and SHA-256.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DebugTrace.h"
#include "ReleaseSignature.h"
#include "ReleaseTrust.h"
#include "Sha256.h"
#include "TrustedComment.h"
#include "release_signing.h"
#include "temp_dir.h"
#include "test_files.h"

using signtest::ReadText;
using signtest::KeyOf;
using signtest::SigningKey;

namespace {

const char kSampleComment[] = "file:sample.bin version:1.0.1.0 sequence:3";

// A folder of its own, removed with everything in it, also when the case failed.
class ScratchFolder : public ::testing::Test {
protected:
    // Each case stops here if the scratch folder could not be made, so no case writes next to an
    // empty path.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    // Writes bytes under the scratch folder and returns the path even when writing failed,
    // recording that failure against the case. Calling it again with the same name overwrites the
    // earlier file, which the table loops rely on.
    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = temp.Sub(name);
        EXPECT_TRUE(testenv::WriteFileBytes(path, bytes)) << path;
        return path;
    }
    testenv::TempDir temp{"sig"};
    // Initialised from temp, which is declared first and therefore constructed first; swapping the
    // two members would read the path of an unbuilt folder.
    std::string dir = temp.Path();
};

using MinisignFormat = ScratchFolder;

// The sample and its two signature files are prepared in the key folder beforehand. Only the
// digest form is accepted: the legacy whole-file form must come back Malformed, not Valid and not
// BadSignature.
TEST_F(MinisignFormat, SignaturesMadeByMinisignVerifyInTheDigestFormOnly) {
    const SigningKey first("first");
    ASSERT_TRUE(first.ok);
    const std::string sample = signtest::KeyDir() + "\\sample.bin";
    const struct {
        const char* file;
        SignatureCheck expected;
    } cases[] = {
        {"sample.bin.minisig", SignatureCheck::Valid},
        // minisign -l: the older whole-file form, which the publisher never writes.
        {"sample.bin.legacy.minisig", SignatureCheck::Malformed},
    };
    for (const auto& c : cases) {
        std::string comment;
        EXPECT_EQ(c.expected, VerifyFileSignature(sample, ReadText(signtest::KeyDir() + "\\" + c.file),
                                                  {KeyOf(first)}, comment))
            << c.file;
        // The trusted comment is handed out only for a Valid signature, so a Malformed one must
        // leave it without the sequence.
        EXPECT_EQ(c.expected == SignatureCheck::Valid, comment.find("sequence:3") != std::string::npos) << c.file;
    }
}

// The algorithm bytes lie outside both signatures: a digest-form signature of X, relabelled as the
// whole-file form, would vouch for a 64-byte file holding X's digest, under X's trusted comment.
TEST_F(MinisignFormat, DigestSignatureRelabelledAsWholeFileFormIsRefused) {
    const SigningKey first("first");
    ASSERT_TRUE(first.ok);
    const std::string bytes = ReadText(signtest::KeyDir() + "\\sample.bin");
    // The publisher's own signature over the sample is relabelled to the whole-file form; the
    // relabelled text must exist for the rest of the case to mean anything.
    const std::string relabelled = signtest::Relabel(first.Sign(bytes, kSampleComment), 'd');
    ASSERT_FALSE(relabelled.empty());
    // libsodium's generic hash at its largest output gives the 64-byte digest that a whole-file
    // reading of the relabelled signature would cover.
    uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, 0);
    const std::string path = File("digest.bin", std::string(reinterpret_cast<const char*>(digest), sizeof digest));
    std::string comment;
    EXPECT_EQ(SignatureCheck::Malformed, VerifyFileSignature(path, relabelled, {KeyOf(first)}, comment));
    // A refused signature leaves the comment empty, so nothing from the forged label reaches the
    // caller.
    EXPECT_EQ("", comment);
    // Reading the comment alone must refuse the relabelled form too, otherwise its trusted comment
    // could be used without any file.
    EXPECT_EQ(SignatureCheck::Malformed, VerifySignedComment(relabelled, {KeyOf(first)}, comment));
    // Relabelled back, the same signature holds for the file it was made for.
    EXPECT_EQ(SignatureCheck::Valid,
              VerifyFileSignature(File("x.bin", bytes), signtest::Relabel(relabelled, 'D'), {KeyOf(first)}, comment));
}

TEST_F(MinisignFormat, AnyChangeOrStrangerIsRefused) {
    const SigningKey first("first"), second("second");
    ASSERT_TRUE(first.ok && second.ok);
    const std::string bytes = ReadText(signtest::KeyDir() + "\\sample.bin");
    const std::string good = first.Sign(bytes, kSampleComment);
    std::string otherBytes = bytes;
    otherBytes[5] ^= 1;
    // "sequence:3" and "sequence:9" are both 10 characters, so only the trusted comment changes
    // while every length and line stays the same; this must give BadTrustedComment.
    std::string comment = good;
    comment.replace(comment.find("sequence:3"), 10, "sequence:9");
    std::string signatureLine = good;
    // Twenty characters past the first newline lies inside the second line; flipping A and B there
    // changes the signature itself and must give BadSignature.
    const size_t at = signatureLine.find('\n') + 20;
    signatureLine[at] = signatureLine[at] == 'A' ? 'B' : 'A';
    // The first key's id with the second key's public half: found, but the wrong key.
    ReleaseKey impostor = KeyOf(second);
    // The id lookup succeeds but the public half is the second key's, so verification must fail as
    // BadSignature rather than UnknownKey.
    memcpy(impostor.id, KeyOf(first).id, sizeof impostor.id);
    std::string unknownAlgorithm = good;
    // The two characters after the newline that begin with RU are replaced by RX; an algorithm the
    // verifier does not know is Malformed, not a bad signature.
    unknownAlgorithm.replace(unknownAlgorithm.find("\nRU") + 1, 2, "RX");

    const struct {
        const char* what;
        std::string fileBytes, signature;
        std::vector<ReleaseKey> keys;
        SignatureCheck expected;
    } cases[] = {
        {"as signed (digest form)", bytes, good, {KeyOf(first)}, SignatureCheck::Valid},
        {"as signed (whole-file form)", bytes, first.Sign(bytes, kSampleComment, false), {KeyOf(first)},
         SignatureCheck::Malformed},
        {"second of two keys", bytes, second.Sign(bytes, kSampleComment), {KeyOf(first), KeyOf(second)},
         SignatureCheck::Valid},
        {"one byte of the file", otherBytes, good, {KeyOf(first)}, SignatureCheck::BadSignature},
        {"one byte, whole-file form", otherBytes, first.Sign(bytes, kSampleComment, false), {KeyOf(first)},
         SignatureCheck::Malformed},
        {"trusted comment", bytes, comment, {KeyOf(first)}, SignatureCheck::BadTrustedComment},
        {"signature line", bytes, signatureLine, {KeyOf(first)}, SignatureCheck::BadSignature},
        {"another key", bytes, good, {KeyOf(second)}, SignatureCheck::UnknownKey},
        {"no keys", bytes, good, {}, SignatureCheck::UnknownKey},
        {"known id, other key", bytes, good, {impostor}, SignatureCheck::BadSignature},
        {"unknown algorithm", bytes, unknownAlgorithm, {KeyOf(first)}, SignatureCheck::Malformed},
        {"three lines", bytes, good.substr(0, good.rfind('\n', good.size() - 2)), {KeyOf(first)},
         SignatureCheck::Malformed},
        {"empty", bytes, "", {KeyOf(first)}, SignatureCheck::Malformed},
        {"oversized", bytes, good + std::string(kMaxSignatureFileBytes, ' '), {KeyOf(first)},
         SignatureCheck::Malformed},
    };
    for (const auto& c : cases) {
        const std::string path = File("f.bin", c.fileBytes);
        std::string got;
        EXPECT_EQ(c.expected, VerifyFileSignature(path, c.signature, c.keys, got)) << c.what;
        // The trusted comment is returned only for Valid; every refusal leaves the output empty.
        EXPECT_EQ(c.expected == SignatureCheck::Valid ? kSampleComment : "", got) << c.what;
    }
    std::string got;
    // A good signature over a file that cannot be opened is Unreadable, kept apart from the
    // signature faults above.
    EXPECT_EQ(SignatureCheck::Unreadable, VerifyFileSignature(dir + "\\missing.bin", good, {KeyOf(first)}, got));
}

// The bytes signed here are never read back: only the signature text and the keys decide, which is
// what lets a caller read a release's facts before it has the file.
TEST(MinisignComment, ReadsAndChecksWithoutTheFile) {
    const SigningKey first("first"), second("second");
    ASSERT_TRUE(first.ok && second.ok);
    const std::string good = first.Sign("any bytes", kSampleComment);
    std::string altered = good;
    altered.replace(altered.find("sequence:3"), 10, "sequence:9");
    const struct {
        const char* what;
        std::string signature;
        std::vector<ReleaseKey> keys;
        SignatureCheck expected;
    } cases[] = {
        {"as signed", good, {KeyOf(first)}, SignatureCheck::Valid},
        {"comment altered", altered, {KeyOf(first)}, SignatureCheck::BadTrustedComment},
        {"another key", good, {KeyOf(second)}, SignatureCheck::UnknownKey},
        {"whole-file form", first.Sign("any bytes", kSampleComment, false), {KeyOf(first)}, SignatureCheck::Malformed},
    };
    for (const auto& c : cases) {
        std::string comment;
        EXPECT_EQ(c.expected, VerifySignedComment(c.signature, c.keys, comment)) << c.what;
        EXPECT_EQ(c.expected == SignatureCheck::Valid ? kSampleComment : "", comment) << c.what;
    }
}

TEST(ReleaseKeys, KeyFilesLinesAndLists) {
    const SigningKey first("first"), second("second");
    ASSERT_TRUE(first.ok && second.ok);
    ReleaseKey fromFile, fromLine;
    ASSERT_TRUE(ParseReleaseKey(ReadText(signtest::KeyDir() + "\\first.pub"), fromFile));
    ASSERT_TRUE(ParseReleaseKey(first.publicLine, fromLine));
    // A key parsed from the .pub file and one parsed from its public line must match byte for
    // byte, id included.
    EXPECT_EQ(0, memcmp(&fromFile, &fromLine, sizeof fromLine));
    EXPECT_EQ(0, memcmp(fromLine.id, first.id, sizeof first.id));

    std::vector<ReleaseKey> keys;
    // Entries may be separated by commas, newlines and spaces, with whitespace around the whole
    // list.
    EXPECT_TRUE(ParseReleaseKeyList(" " + first.publicLine + ",\n" + second.publicLine + " ", keys));
    EXPECT_EQ(2u, keys.size());
    // An empty list parses successfully and clears the vector, so an earlier result never
    // survives.
    EXPECT_TRUE(ParseReleaseKeyList("", keys));
    EXPECT_TRUE(keys.empty());
    // A truncated line, a line with one extra character and a bare short prefix each spoil the
    // whole list, and the good key before them must not be kept either.
    for (const std::string& bad : {first.publicLine.substr(1), first.publicLine + "A", std::string("RW")}) {
        EXPECT_FALSE(ParseReleaseKeyList(second.publicLine + " " + bad, keys)) << bad;
        EXPECT_TRUE(keys.empty()) << bad;
    }
}

// Fields may be separated by spaces or tabs, and unknown fields such as timestamp or a bare word
// are passed over. A file name and exactly one sequence are required, duplicates are refused, and
// the sequence must be plain unsigned decimal that fits 64 bits. An absent expires reads as 0 and
// an absent size as -1; expires:0 written out and a sha256 shorter than 64 characters are refused.
TEST(TrustedComment, FieldsAndTheirForms) {
    const struct {
        const char* text;
        bool ok;
        const char* file;
        uint64_t sequence;
        int64_t expires, size;
    } cases[] = {
        {"file:gameFiles.txt version:1.2 sequence:17 expires:1767225600", true, "gameFiles.txt", 17, 1767225600, -1},
        {"timestamp:1\tfile:a\tsequence:0\thashed", true, "a", 0, 0, -1},
        {"file:vostInstall.exe sequence:2 size:123", true, "vostInstall.exe", 2, 0, 123},
        {"file:a", false, "", 0, 0, -1},
        {"sequence:1", false, "", 0, 0, -1},
        {"file:a sequence:1 sequence:2", false, "", 0, 0, -1},
        {"file:a file:b sequence:1", false, "", 0, 0, -1},
        {"file:a sequence:-1", false, "", 0, 0, -1},
        {"file:a sequence:+1", false, "", 0, 0, -1},
        {"file:a sequence:1x", false, "", 0, 0, -1},
        {"file:a sequence:99999999999999999999", false, "", 0, 0, -1},
        {"file:a sequence:1 expires:0", false, "", 0, 0, -1},
        {"file:a sequence:1 sha256:abc", false, "", 0, 0, -1},
        {"file: sequence:1", false, "", 0, 0, -1},
    };
    for (const auto& c : cases) {
        ReleaseFacts facts;
        ASSERT_EQ(c.ok, ParseTrustedComment(c.text, facts)) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(c.file, facts.file) << c.text;
        EXPECT_EQ(c.sequence, facts.sequence) << c.text;
        EXPECT_EQ(c.expires, facts.expires) << c.text;
        EXPECT_EQ(c.size, facts.size) << c.text;
    }
    ReleaseFacts facts;
    ASSERT_TRUE(ParseTrustedComment("file:x sequence:1 sha256:" + std::string(64, 'C'), facts));
    // The 64-character digest is kept as written, upper case included; comparison is left to
    // SameSha256.
    EXPECT_EQ(std::string(64, 'C'), facts.sha256);
}

using ReleasePolicy = ScratchFolder;

// The trace sink below captures nothing, so it appends here; each case clears this before use.
std::string g_traced;

// Only a floor, with version and exactness left at their defaults: fit for manifests.
ReleaseRequirement AtLeast(uint64_t floor) {
    ReleaseRequirement need;
    need.floor = floor;
    return need;
}

// For the installer: the floor becomes an exact sequence and the version must match as well. For
// example, Exactly(5, "2") refuses sequence 4, sequence 6 and version 1.
ReleaseRequirement Exactly(uint64_t sequence, const std::string& version) {
    ReleaseRequirement need = AtLeast(sequence);
    need.exactSequence = true;
    need.sameVersion = true;
    need.version = version;
    return need;
}

// Binds a mirror list to its version folder; a list without a version, or a player version that is
// empty, is refused.
ReleaseRequirement OfVersion(const std::string& version) {
    ReleaseRequirement need;
    need.sameVersion = true;
    need.version = version;
    return need;
}

TEST_F(ReleasePolicy, NameExpiryReplayVersionAndTheInstallersPin) {
    const SigningKey first("first");
    ASSERT_TRUE(first.ok);
    const ReleaseTrust trust({KeyOf(first)});
    const std::string installer = "MZ installer bytes";
    const std::string installerSha = "8d57ac5e6e4e6aa2e4d3b2bf7ad3c0af1c8ef1b4f4b6bd3f9e6c5a1de1b77c2a";
    // The pin is built from the digest of the very bytes each installer case signs, so only the
    // cases that alter sha256 or size break it.
    const std::string realSha = Sha256OfFile(File("probe", installer));
    const std::string pin = " sha256:" + realSha + " size:" + std::to_string(installer.size());
    // A fixed clock keeps the expiry and reach cases independent of the test machine. expires:now
    // is refused, so expiry must lie strictly after the clock, while now + 1 passes.
    const int64_t now = 1800000000;
    // Sequences are compared with the clock: now + kMaxSequenceLeadSeconds is still within reach,
    // and one more is not.
    const std::string reach = std::to_string(now + kMaxSequenceLeadSeconds);
    const std::string beyond = std::to_string(now + kMaxSequenceLeadSeconds + 1);
    const struct {
        const char* what;
        std::string name, bytes, comment;
        ReleaseRequirement need;
        bool accepted;
    } cases[] = {
        {"manifest", "gameFiles.txt", "{}", "file:gameFiles.txt sequence:5", AtLeast(5), true},
        {"signed for another name", "gameFiles.txt", "{}", "file:updates.txt sequence:5", AtLeast(0), false},
        {"older than the floor", "gameFiles.txt", "{}", "file:gameFiles.txt sequence:4", AtLeast(5), false},
        {"expires later", "gameFiles.txt", "{}", "file:gameFiles.txt sequence:5 expires:1800000001", AtLeast(0), true},
        {"expired", "gameFiles.txt", "{}", "file:gameFiles.txt sequence:5 expires:1800000000", AtLeast(0), false},
        {"ten years ahead of the clock", "gameFiles.txt", "{}", "file:gameFiles.txt sequence:" + reach, AtLeast(0),
         true},
        {"further ahead", "gameFiles.txt", "{}", "file:gameFiles.txt sequence:" + beyond, AtLeast(0), false},
        {"far ahead, any floor", "gameFiles.txt", "{}", "file:gameFiles.txt sequence:999999999999999999",
         AtLeast(0), false},
        {"list of its version", "updates.txt", "x", "file:updates.txt version:1.0.0.9 sequence:5",
         OfVersion("1.0.0.9"), true},
        {"list of another version", "updates.txt", "x", "file:updates.txt version:1.0.1.0 sequence:5",
         OfVersion("1.0.0.9"), false},
        {"list of no version", "updates.txt", "x", "file:updates.txt sequence:5", OfVersion("1.0.0.9"), false},
        {"list where the player's version is empty", "updates.txt", "x", "file:updates.txt sequence:5",
         OfVersion(""), false},
        {"installer with its pin", "vostInstall.exe", installer, "file:vostInstall.exe sequence:5" + pin, AtLeast(5),
         true},
        {"installer of the release", "vostInstall.exe", installer, "file:vostInstall.exe version:2 sequence:5" + pin,
         Exactly(5, "2"), true},
        {"installer of an older release", "vostInstall.exe", installer,
         "file:vostInstall.exe version:2 sequence:4" + pin, Exactly(5, "2"), false},
        {"installer of a newer release", "vostInstall.exe", installer,
         "file:vostInstall.exe version:2 sequence:6" + pin, Exactly(5, "2"), false},
        {"installer of another version", "vostInstall.exe", installer,
         "file:vostInstall.exe version:1 sequence:5" + pin, Exactly(5, "2"), false},
        {"installer without a pin", "vostInstall.exe", installer, "file:vostInstall.exe sequence:5", AtLeast(0), false},
        {"installer, other digest", "vostInstall.exe", installer,
         "file:vostInstall.exe sequence:5 sha256:" + installerSha + " size:18", AtLeast(0), false},
        {"installer, other size", "vostInstall.exe", installer,
         "file:vostInstall.exe sequence:5 sha256:" + realSha + " size:19", AtLeast(0), false},
    };
    for (const auto& c : cases) {
        const std::string path = File("f", c.bytes);
        ReleaseFacts facts;
        // Each case signs its own bytes with its own comment, so only the name, the comment's
        // fields and the requirement decide.
        EXPECT_EQ(c.accepted, trust.Accept(path, c.name, first.Sign(c.bytes, c.comment), c.need, now, facts))
            << c.what;
    }
}

// A player's clock far behind the release the program was built with would refuse every current
// release as too far ahead: the built-in minimum stands in for such a clock.
TEST_F(ReleasePolicy, SequenceReachIsCountedFromTheLaterOfClockAndBuiltInMinimum) {
    const SigningKey first("first");
    ASSERT_TRUE(first.ok);
    const int64_t wrongClock = 978307200;  // 2001
    // With a minimum of 0 the 2001 clock makes shipped look far too far ahead. With minimum =
    // shipped, reach is counted from the later of clock and minimum, so shipped +
    // kMaxSequenceLeadSeconds passes and one more fails.
    const uint64_t shipped = 1800000000;
    const struct {
        uint64_t minimum, sequence;
        bool accepted;
    } cases[] = {
        {0, shipped, false},
        {shipped, shipped, true},
        {shipped, shipped + kMaxSequenceLeadSeconds, true},
        {shipped, shipped + kMaxSequenceLeadSeconds + 1, false},
    };
    const std::string path = File("m", "{}");
    for (const auto& c : cases) {
        const ReleaseTrust trust({KeyOf(first)}, c.minimum);
        const std::string comment = "file:gameFiles.txt sequence:" + std::to_string(c.sequence);
        ReleaseFacts facts;
        EXPECT_EQ(c.accepted, trust.Accept(path, "gameFiles.txt", first.Sign("{}", comment), AtLeast(0), wrongClock,
                                           facts))
            << c.minimum << " " << c.sequence;
    }
}

// Without keys the checks pass, and recording a release writes no sequence file.
TEST_F(ReleasePolicy, WithoutKeysEverythingPassesAndNothingIsRecorded) {
    ReleaseTrust trust;
    EXPECT_FALSE(trust.Enabled());
    EXPECT_TRUE(trust.CheckFetched("http://127.0.0.1:9/", "gameFiles.txt", File("m", "{}"), AtLeast(7)));
    EXPECT_TRUE(trust.CheckInstaller(File("i", "anything")));
    EXPECT_TRUE(trust.InstallerStillPinned(File("i", "anything")));
    EXPECT_TRUE(trust.RecordAcceptedRelease(dir + "\\"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir + "\\" + kReleaseSequenceFile).c_str()));
}

// A new installation, or one whose record is damaged, still refuses releases older than the one the
// program was built with.
TEST_F(ReleasePolicy, FloorIsTheLargerOfBuiltInMinimumAndRecord) {
    const struct {
        const char* record;  // nullptr: no file
        uint64_t minimum, floor;
        bool logged;  // a record that is there but unreadable is worth a line in the player's log
    } cases[] = {
        {nullptr, 0, 0, false},
        {nullptr, 40, 40, false},
        {"file:releaseSequence.dat sequence:42\n", 40, 42, false},
        {"file:releaseSequence.dat sequence:42\n", 50, 50, false},
        {"damaged", 40, 40, true},
        {"", 40, 40, true},
    };
    for (const auto& c : cases) {
        // Removed first so that a record from the previous case cannot change this case's floor.
        DeleteFileA((dir + "\\" + kReleaseSequenceFile).c_str());
        if (c.record) File(kReleaseSequenceFile, c.record);
        g_traced.clear();
        // The sink is installed only around SequenceFloor and removed right after, so later tests
        // never append to g_traced.
        SetDebugTraceSink([](const char* line) { g_traced += line; });
        // No keys are needed for the floor. It is the larger of minimum and record, e.g. record 42
        // with minimum 50 gives 50; a damaged or empty record counts as none but is logged.
        const uint64_t floor = ReleaseTrust({}, c.minimum).SequenceFloor(dir + "\\");
        SetDebugTraceSink(nullptr);
        const char* shown = c.record ? c.record : "none";
        EXPECT_EQ(c.floor, floor) << shown;
        EXPECT_EQ(c.logged, g_traced.find("releaseSequence.dat is damaged") != std::string::npos) << shown << g_traced;
    }
}

TEST_F(ReleasePolicy, StoredSequenceReadsBackAndRejectsGarbage) {
    const struct {
        const char* text;
        uint64_t sequence;
    } cases[] = {{"file:releaseSequence.dat sequence:42\n", 42}, {"", 0}, {"sequence:x", 0}, {"42", 0}};
    for (const auto& c : cases) {
        File(kReleaseSequenceFile, c.text);
        EXPECT_EQ(c.sequence, ReadAcceptedSequence(dir + "\\")) << c.text;
    }
    DeleteFileA((dir + "\\" + kReleaseSequenceFile).c_str());
    // A missing record also reads as 0, the same as garbage.
    EXPECT_EQ(0u, ReadAcceptedSequence(dir + "\\"));
}

using Sha256 = ScratchFolder;

TEST_F(Sha256, KnownDigestsWholeAndInPieces) {
    const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.digest, Sha256OfFile(File("d", c.bytes))) << c.bytes.size();
        Sha256Stream pieces;
        // 4099 is not a multiple of SHA-256's 64-byte block, so pieces end mid-block and the
        // stream must carry the remainder. On empty input the loop never runs and the digest is
        // that of nothing.
        for (size_t at = 0; at < c.bytes.size(); at += 4099)
            pieces.Update(c.bytes.data() + at, std::min<size_t>(4099, c.bytes.size() - at));
        EXPECT_EQ(c.digest, pieces.HexDigest()) << c.bytes.size();
    }
    // An unreadable file gives an empty string, not a digest.
    EXPECT_EQ("", Sha256OfFile(dir + "\\missing"));
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    // Comparison ignores letter case.
    EXPECT_TRUE(SameSha256(upper, cases[1].digest));
    EXPECT_FALSE(SameSha256(cases[0].digest, cases[1].digest));
    // Two empty strings are not the same digest, so a failed read can never match another failed
    // read.
    EXPECT_FALSE(SameSha256("", ""));
}

}  // namespace
