// The updater's workflow with release keys built in, against the loopback server: signed releases
// install; altered, foreign, expired, replayed, too old for the program, other versions' or unsigned
// ones are refused like a failed fetch, the next mirror is tried, and nothing is written. The installer
// must be the accepted release's own, and its signed size bounds its transfer.
#include <gtest/gtest.h>
#include <windows.h>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "DebugTrace.h"
#include "ReleaseTrust.h"
#include "Sha256.h"
#include "UpdateText.h"
#include "UpdateWorkflow.h"
#include "app_test_util.h"
#include "install_dir.h"
#include "recording_workflow.h"
#include "release_signing.h"

using apptest::ReadFileBytes;
using apptest::Serve;
using apptest::ServedFile;
using apptest::RecordingWorkflow;
using signtest::KeyOf;
using signtest::SigningKey;

namespace {

std::string Sha256Of(const std::string& bytes) { return testenv::Sha256Hex(bytes); }

// How a release is published for one case.
struct Release {
    uint64_t sequence = 5;
    std::string version = "1.0.1.0";
    std::string listVersion = "1.0.0.9";  // the player's version, whose folder the mirror list is in
    const SigningKey* signer = nullptr;
    std::string comment;                 // extra trusted comment fields
    bool withSha256 = true;
    std::string sha256Of;                // non-empty: every sha256 names these bytes instead
};

// Bytes the server sent for the first finished request of urlPath, or -1 when none finished (yet).
long long BytesSentFor(const std::string& urlPath) {
    const std::string log = apptest::ServerGet("/__log?format=json");
    const size_t at = log.find("\"path\": \"" + urlPath + "?");
    const size_t bytes = at == std::string::npos ? at : log.find("\"bytes\": ", at);
    return bytes == std::string::npos ? -1 : atoll(log.c_str() + bytes + 9);
}

// Each test gets a fresh install folder with thirty game files and a private URL prefix on the
// loopback server, so that releases published by one test cannot be seen by another.
class SignedReleaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every case needs the MD5 provider and both signing keys, so setup stops here if any of
        // them failed.
        ASSERT_TRUE(LoadMd5Provider());
        ASSERT_TRUE(first.ok && second.ok);
        // The counter is shared by every test in the process, so the prefixes run /r1, /r2 and so
        // on; the update-server variable points the workflow at the current one.
        static int counter = 0;
        tag = "/r" + std::to_string(++counter);
        installDir = root + "\\QELO\\";
        ASSERT_TRUE(apptest::MakeFolders(installDir));
        install.Set(installDir);
        SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", (testenv::ServerUrl() + tag).c_str());
        // All thirty files are written to disk with their old content. Only file 0's expected
        // content then changes, so reading file 0 back shows whether an update was installed.
        for (int i = 0; i < 30; ++i) files.push_back({"data\\f" + std::to_string(i) + ".dat", "file " + std::to_string(i)});
        for (const ServedFile& f : files) ASSERT_TRUE(apptest::WriteFileBytes(installDir + f.path, f.bytes));
        files[0].bytes = "new content of file 0";
    }
    void TearDown() override {
        // Cleared so that no workflow from a finished test stays reachable through activeDialog.
        activeDialog = nullptr;
        SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", nullptr);
        apptest::ClearServed();
    }

public:  // the cases' spoilers use these too
    std::string Url(const std::string& path) { return testenv::ServerUrl() + path; }
    std::string VersionFolder() { return tag + "/qelo-pc-update/version/1.0.0.9/"; }
    std::string Mirror(const std::string& name) { return tag + "/" + name + "/"; }

    static std::string Comment(const std::string& file, const Release& r) {
        const std::string& version = file == "updates.txt" ? r.listVersion : r.version;
        return "file:" + file + " version:" + version + " sequence:" + std::to_string(r.sequence) + r.comment;
    }

    // The signature is served beside the file under the same path plus ".minisig".
    void ServeSigned(const std::string& urlPath, const std::string& bytes, const std::string& comment,
                     const SigningKey& signer) {
        ASSERT_TRUE(Serve(urlPath, bytes));
        ASSERT_TRUE(Serve(urlPath + ".minisig", signer.Sign(bytes, comment)));
    }

    // Produces one entry per file, in files order, for example
    // "data\\f0.dat":{"len":21,"md5":"…","sha256":"…"}. The sha256 field is left out when
    // withSha256 is false, and it hashes sha256Of instead of the file when that field is set.
    std::string ManifestFor(const Release& r) {
        std::string json = "{\"assets\":{";
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string escaped = apptest::JsonEscape(files[i].path);
            json += std::string(i ? "," : "") + "\"" + escaped + "\":{\"len\":" + std::to_string(files[i].bytes.size()) +
                    ",\"md5\":\"" + Md5Of(files[i].bytes) + "\"";
            if (r.withSha256)
                json += ",\"sha256\":\"" + Sha256Of(r.sha256Of.empty() ? files[i].bytes : r.sha256Of) + "\"";
            json += "}";
        }
        return json + "}}";
    }

    static std::string Md5Of(const std::string& bytes) { return testenv::Md5Hex(bytes); }

    // The game files and the signed manifest on one mirror.
    void PublishMirror(const std::string& mirror, const Release& r) {
        // Backslashes in the install paths become slashes in the URL. Unlike ServeSigned, the
        // result of Serve is not checked here.
        for (const ServedFile& f : files) Serve(mirror + apptest::Slashes(f.path, '/'), f.bytes);
        ServeSigned(mirror + "gameFiles.txt", ManifestFor(r), Comment("gameFiles.txt", r), *r.signer);
    }

    void PublishMirrorList(const std::vector<std::string>& mirrors, const Release& r) {
        std::string list;
        for (const std::string& m : mirrors) list += Url(m) + "\n";
        // Each mirror is written as an absolute URL ending in a newline, and the list is always
        // placed in the fixed version folder.
        ServeSigned(VersionFolder() + "updates.txt", list, Comment("updates.txt", r), *r.signer);
    }

    // One run of the check (and download) thread as the window starts it; returns its outcome.
    std::string RunUpdate(const std::vector<ReleaseKey>& keys, uint64_t minimumSequence = 0) {
        // The workflow is local, so whether the installer is still pinned has to be read before it
        // goes out of scope at return.
        RecordingWorkflow flow;
        flow.release.SetKeys(keys);
        flow.release.SetMinimumSequence(minimumSequence);
        // activeDialog is pointed at this workflow for the duration of the run and cleared after
        // it.
        activeDialog = &flow;
        flow.RunCheck();
        EXPECT_TRUE(flow.WaitForOutcome(30000));
        // No download thread is waited for when none was started.
        if (*flow.downloadThread) WaitForSingleObject(*flow.downloadThread, 30000);
        activeDialog = nullptr;
        pinnedInstaller = flow.release.InstallerStillPinned(installDir + kInstallerName);
        return flow.Outcome();
    }

    // The tests expect an empty result when no release record was written.
    std::string SequenceStored() { return ReadFileBytes(installDir + kReleaseSequenceFile); }

    SigningKey first{"first"}, second{"second"};
    testenv::TempDir temp{"signed"};
    testenv::InstallDirOverride install;
    // root is set from temp.Path(), which is valid only because temp is declared before root.
    std::string tag, root = temp.Path(), installDir;
    std::vector<ServedFile> files;
    // Set by each RunUpdate and checked by the installer cases after the run.
    bool pinnedInstaller = false;
};

// Covers a key that is built in alone, a key that is one of two built-in keys, and a signer whose
// key is not built in.
TEST_F(SignedReleaseTest, SignedReleaseUpdatesWithEitherBuiltInKey) {
    const struct {
        const SigningKey* signer;
        std::vector<const SigningKey*> keys;
        bool accepted;
    } cases[] = {
        {&first, {&first}, true},
        {&second, {&first, &second}, true},
        {&second, {&first}, false},
    };
    for (const auto& c : cases) {
        // Each case restores file 0 and deletes the release record, so a release accepted in an
        // earlier case cannot make a later case pass.
        ASSERT_TRUE(apptest::WriteFileBytes(installDir + files[0].path, "file 0"));
        DeleteFileA((installDir + kReleaseSequenceFile).c_str());
        Release r;
        r.signer = c.signer;
        PublishMirror(Mirror("m1"), r);
        PublishMirrorList({Mirror("m1")}, r);
        std::vector<ReleaseKey> keys;
        for (const SigningKey* k : c.keys) keys.push_back(KeyOf(*k));
        const std::string outcome = RunUpdate(keys);
        if (c.accepted) {
            EXPECT_EQ("complete", outcome);
            EXPECT_EQ(files[0].bytes, ReadFileBytes(installDir + files[0].path));
            EXPECT_NE(std::string::npos, SequenceStored().find("sequence:5"));
        } else {
            // A mirror list from a stranger is dropped for the built-in mirror, which has no release.
            EXPECT_EQ(kCheckVersionFailedText, outcome);
            EXPECT_EQ("file 0", ReadFileBytes(installDir + files[0].path));
            EXPECT_EQ("", SequenceStored());
        }
    }
}

// Every spoiled mirror comes first in the list. The check must still succeed through the good
// mirror, proving a refusal costs only that mirror.
TEST_F(SignedReleaseTest, RefusedManifestIsAFailedFetchFromThatMirror) {
    const std::string good = Mirror("good"), bad = Mirror("bad");
    Release valid;
    valid.signer = &first;
    // Each case spoils the first mirror's release in one way.
    const struct {
        const char* what;
        void (*spoil)(SignedReleaseTest&, const std::string& mirror, const Release& valid);
    } cases[] = {
        {"one byte of the manifest changed",
         [](SignedReleaseTest& t, const std::string& m, const Release&) {
             std::string bytes = ReadFileBytes(apptest::ServedPath(m + "gameFiles.txt"));
             // Flips the lowest bit of the first digit after the first "len": field. File 0's
             // length 21 becomes 31 ('2' xor 1 is '3'), so the bytes no longer match their
             // signature.
             bytes[bytes.find("\"len\":") + 6] ^= 1;
             Serve(m + "gameFiles.txt", bytes);
             (void)t;
         }},
        {"the mirror list's signature in its place",
         [](SignedReleaseTest& t, const std::string& m, const Release&) {
             // A genuine signature from the built-in key, but over the mirror list's bytes and
             // comment.
             Serve(m + "gameFiles.txt.minisig", ReadFileBytes(apptest::ServedPath(t.VersionFolder() + "updates.txt.minisig")));
         }},
        {"no signature", [](SignedReleaseTest&, const std::string& m, const Release&) {
             DeleteFileA(apptest::ServedPath(m + "gameFiles.txt.minisig").c_str());
         }},
        {"signed by another key", [](SignedReleaseTest& t, const std::string& m, const Release& v) {
             Release r = v;
             r.signer = &t.second;
             t.PublishMirror(m, r);
         }},
        {"signed for another file", [](SignedReleaseTest& t, const std::string& m, const Release& v) {
             // Right bytes and right key, but the trusted comment names updates.txt instead of
             // gameFiles.txt.
             t.ServeSigned(m + "gameFiles.txt", t.ManifestFor(v), Comment("updates.txt", v), t.first);
         }},
        {"expired", [](SignedReleaseTest& t, const std::string& m, const Release& v) {
             Release r = v;
             // An expires field that the workflow must treat as already passed.
             r.comment = " expires:1000000000";
             t.PublishMirror(m, r);
         }},
        {"older than the installed release", [](SignedReleaseTest& t, const std::string& m, const Release& v) {
             Release r = v;
             r.sequence = 4;
             t.PublishMirror(m, r);
         }},
        {"an asset without sha256", [](SignedReleaseTest& t, const std::string& m, const Release& v) {
             Release r = v;
             r.withSha256 = false;
             t.PublishMirror(m, r);
         }},
    };
    for (const auto& c : cases) {
        apptest::ClearServed();
        ASSERT_TRUE(apptest::WriteFileBytes(installDir + kReleaseSequenceFile, "file:x sequence:5\n"));
        PublishMirror(good, valid);
        PublishMirror(bad, valid);
        PublishMirrorList({bad, good}, valid);
        c.spoil(*this, bad, valid);

        RecordingWorkflow flow;
        flow.release.SetKeys({KeyOf(first)});
        // A return of 0 means the check accepted a release; mirrorUrl names the mirror it came
        // from.
        EXPECT_EQ(0, flow.CheckVersion()) << c.what;
        EXPECT_EQ(Url(good), std::string(flow.mirrorUrl)) << c.what;

        // With no other mirror the player gets today's message, and nothing is left behind.
        PublishMirrorList({bad}, valid);
        EXPECT_EQ(kCheckVersionFailedText, RunUpdate({KeyOf(first)})) << c.what;
        // Neither the manifest nor a partly written signature may be left in the install folder.
        EXPECT_FALSE(FileExists(installDir + "gameFiles.dat")) << c.what;
        EXPECT_FALSE(FileExists(installDir + "gameFiles.dat.minisig.korvane-new")) << c.what;
        EXPECT_EQ("file 0", ReadFileBytes(installDir + files[0].path)) << c.what;
        EXPECT_EQ("file:x sequence:5\n", SequenceStored()) << c.what;
    }
}

// After each spoil, the workflow must ignore the listed mirror and use only the built-in default
// folder, writing that as its mirror list.
TEST_F(SignedReleaseTest, RefusedMirrorListFallsBackToTheBuiltInMirror) {
    Release valid;
    valid.signer = &first;
    const std::string builtIn = tag + "/qelo-pc-update/files/default/";
    for (const std::string spoil : {"byte", "signature", "version"}) {
        apptest::ClearServed();
        PublishMirror(builtIn, valid);
        PublishMirror(Mirror("listed"), valid);
        PublishMirrorList({Mirror("listed")}, valid);
        const std::string list = VersionFolder() + "updates.txt";
        if (spoil == "byte") {
            // Changes one letter of the list's content while leaving the old signature in place,
            // so the two no longer match.
            Serve(list, Url(Mirror("listeD")) + "\n");
        } else if (spoil == "signature") {
            DeleteFileA(apptest::ServedPath(list + ".minisig").c_str());
        } else {
            // Validly signed, but for another version's folder: it would send this player to that
            // version's mirrors.
            Release other = valid;
            other.listVersion = "1.0.0.8";
            PublishMirrorList({Mirror("listed")}, other);
        }
        RecordingWorkflow flow;
        flow.release.SetKeys({KeyOf(first)});
        EXPECT_EQ(0, flow.CheckVersion()) << spoil;
        // Exactly one mirror, the built-in one, is left to try.
        EXPECT_EQ(std::vector<std::string>{Url(builtIn)}, flow.mirrors) << spoil;
        EXPECT_EQ(Url(builtIn) + "\n", ReadFileBytes(installDir + "updates.dat")) << spoil;
    }
}

// Release 8 is installed first. A validly signed release 7 served afterwards must then be refused.
TEST_F(SignedReleaseTest, ReplayOfAnOlderReleaseAfterANewerOneIsRefused) {
    Release newer;
    newer.signer = &first;
    newer.sequence = 8;
    PublishMirror(Mirror("m"), newer);
    PublishMirrorList({Mirror("m")}, newer);
    ASSERT_EQ("complete", RunUpdate({KeyOf(first)}));
    EXPECT_NE(std::string::npos, SequenceStored().find("sequence:8"));

    // The older release, validly signed, puts file 0 back as it was.
    Release older = newer;
    older.sequence = 7;
    const std::string newBytes = files[0].bytes;
    // Release 7 restores file 0's old content, so accepting it would show up on disk.
    files[0].bytes = "file 0";
    PublishMirror(Mirror("m"), older);
    PublishMirrorList({Mirror("m")}, older);
    EXPECT_EQ(kCheckVersionFailedText, RunUpdate({KeyOf(first)}));
    EXPECT_EQ(newBytes, ReadFileBytes(installDir + files[0].path));
    EXPECT_NE(std::string::npos, SequenceStored().find("sequence:8"));
}

// The manifest's len and MD5 are correct, but its sha256 names other bytes. The download is
// refused, and no staged ".korvane-new" copy or release record is left.
TEST_F(SignedReleaseTest, FileMatchingMd5ButNotSha256IsNotInstalled) {
    Release r;
    r.signer = &first;
    r.sha256Of = "prepared bytes that are not the file";
    PublishMirror(Mirror("m"), r);
    PublishMirrorList({Mirror("m")}, r);
    EXPECT_EQ(kDownloadFailedText, RunUpdate({KeyOf(first)}));
    EXPECT_EQ("file 0", ReadFileBytes(installDir + files[0].path));
    EXPECT_FALSE(FileExists(installDir + files[0].path + ".korvane-new"));
    EXPECT_EQ("", SequenceStored());
}

// The installer's trusted comment pins it with "sha256:<hex> size:<n>". Only an installer whose
// bytes, pin, sequence and version all match the release accepted in this run may be kept and stay
// pinned.
TEST_F(SignedReleaseTest, InstallerRunsOnlyAsSignedAndPinned) {
    const std::string installer = "MZ signed installer stand-in";
    const std::string pin = " sha256:" + Sha256Of(installer) + " size:" + std::to_string(installer.size());
    // The player is on release 4; release 5 needs the installer.
    const struct {
        const char* what;
        std::string served, comment;
        uint64_t sequence;
        std::string version;
        bool accepted;
    } cases[] = {
        {"as signed", installer, pin, 5, "1.0.1.0", true},
        {"one byte changed", installer.substr(0, 5) + "X" + installer.substr(6), pin, 5, "1.0.1.0", false},
        {"no pin in the comment", installer, "", 5, "1.0.1.0", false},
        {"pin of another file", installer, " sha256:" + Sha256Of("other") + " size:5", 5, "1.0.1.0", false},
        // The player's own release's installer, left on a hostile mirror beside the new manifest: not
        // older than what is installed, but not the release accepted in this run.
        {"the installed release's installer", installer, pin, 4, "1.0.1.0", false},
        {"a later release's installer", installer, pin, 6, "1.0.1.0", false},
        {"another version's installer", installer, pin, 5, "1.0.0.9", false},
    };
    for (const auto& c : cases) {
        apptest::ClearServed();
        DeleteFileA((installDir + kInstallerName).c_str());
        // The player starts on release 4 in every case.
        ASSERT_TRUE(apptest::WriteFileBytes(installDir + kReleaseSequenceFile, "file:x sequence:4\n"));
        for (int i = 1; i <= 5; ++i) DeleteFileA((installDir + files[i].path).c_str());  // the full installer
        Release r;
        r.signer = &first;
        // The manifest and mirror list are published with the defaults, sequence 5 and version
        // 1.0.1.0. Only after that is r changed to build the installer's own signature.
        PublishMirror(Mirror("m"), r);
        PublishMirrorList({Mirror("m")}, r);
        r.comment = c.comment;
        r.sequence = c.sequence;
        r.version = c.version;
        ASSERT_TRUE(Serve(Mirror("m") + kInstallerName, c.served));
        // The signature always covers the genuine installer bytes, so a case that serves other
        // bytes ("one byte changed") fails the check.
        ASSERT_TRUE(Serve(Mirror("m") + kInstallerName + ".minisig", first.Sign(installer, Comment(kInstallerName, r))));
        EXPECT_EQ(c.accepted ? "installer" : kDownloadFailedText, RunUpdate({KeyOf(first)})) << c.what;
        EXPECT_EQ(c.accepted, FileExists(installDir + kInstallerName)) << c.what;
        EXPECT_EQ(c.accepted, pinnedInstaller) << c.what;
        // An accepted release writes its record with the file field set to releaseSequence.dat; a
        // refused one leaves the sequence-4 record as it was.
        EXPECT_EQ(c.accepted ? "file:releaseSequence.dat sequence:5\n" : "file:x sequence:4\n", SequenceStored())
            << c.what;
    }
}

// The installer's signature comes first: its signed size bounds the transfer, so a mirror that sends
// more is cut off near that size instead of after up to 4 GiB per attempt.
TEST_F(SignedReleaseTest, InstallerTransferIsBoundBySignedSize) {
    const std::string installer = "MZ signed installer stand-in";
    Release r;
    r.signer = &first;
    for (int i = 1; i <= 5; ++i) DeleteFileA((installDir + files[i].path).c_str());  // the full installer
    PublishMirror(Mirror("m"), r);
    PublishMirrorList({Mirror("m")}, r);
    r.comment = " sha256:" + Sha256Of(installer) + " size:" + std::to_string(installer.size());
    const std::string served = Mirror("m") + kInstallerName;
    // 64 MiB of padding after the real installer bytes.
    const size_t padding = 64u << 20;
    ASSERT_TRUE(Serve(served, installer + std::string(padding, 'x')));
    ASSERT_TRUE(Serve(served + ".minisig", first.Sign(installer, Comment(kInstallerName, r))));
    EXPECT_EQ(kDownloadFailedText, RunUpdate({KeyOf(first)}));
    EXPECT_FALSE(FileExists(installDir + kInstallerName));

    const std::vector<std::string> paths = apptest::RequestPaths();
    const auto firstOf = [&](const std::string& path) {
        for (size_t i = 0; i < paths.size(); ++i)
            if (apptest::CountRequests({paths[i]}, path) == 1) return i;
        return paths.size();
    };
    ASSERT_GT(apptest::CountRequests(paths, served), 0);
    // The signature must be requested before the installer, because its size field is what limits
    // the installer's transfer.
    EXPECT_LT(firstOf(served + ".minisig"), firstOf(served));
    long long sent = -1;
    // The server logs a request only once it has finished, so the log is polled for up to 100 × 50
    // ms.
    for (int i = 0; i < 100 && sent < 0; ++i, Sleep(50)) sent = BytesSentFor(served);
    // Whatever the line had in flight when the transfer stopped, far below the padding.
    EXPECT_GE(sent, 0);
    // A quarter of the padding, 16 MiB, is the limit set for what may be sent before the transfer
    // stops.
    EXPECT_LT(sent, static_cast<long long>(padding / 4));
}

// A new installation has no record of what it installed: the program's own release is the floor.
TEST_F(SignedReleaseTest, NewInstallationRefusesReleasesOlderThanTheProgram) {
    // minimum is the floor passed to SetMinimumSequence. The release served is always sequence 5,
    // so a floor of 6 refuses it, while a floor of 5 shows that a release equal to the floor is
    // accepted.
    const struct {
        uint64_t minimum;
        const char* record;  // nullptr: none
        const char* outcome;
    } cases[] = {
        {0, nullptr, "complete"},
        {6, nullptr, kCheckVersionFailedText},
        {6, "damaged", kCheckVersionFailedText},
        {5, nullptr, "complete"},
    };
    Release r;
    r.signer = &first;
    for (const auto& c : cases) {
        apptest::ClearServed();
        ASSERT_TRUE(apptest::WriteFileBytes(installDir + files[0].path, "file 0"));
        DeleteFileA((installDir + kReleaseSequenceFile).c_str());
        if (c.record) {
            ASSERT_TRUE(apptest::WriteFileBytes(installDir + kReleaseSequenceFile, c.record));
        }
        PublishMirror(Mirror("m"), r);
        PublishMirrorList({Mirror("m")}, r);
        EXPECT_EQ(c.outcome, RunUpdate({KeyOf(first)}, c.minimum)) << c.minimum;
        // When the update is refused, file 0 must keep its old content.
        const bool updated = std::string(c.outcome) == "complete";
        EXPECT_EQ(updated ? files[0].bytes : "file 0", ReadFileBytes(installDir + files[0].path)) << c.minimum;
    }
}

// Uses ReleaseTrust directly. The installer is checked first against the bytes on disk, then
// re-checked after the file is changed under it.
TEST_F(SignedReleaseTest, PinnedInstallerChangedOnDiskIsNotStarted) {
    const std::string installer = "MZ signed installer stand-in";
    Release r;
    r.signer = &first;
    PublishMirror(Mirror("m"), r);
    r.comment = " sha256:" + Sha256Of(installer) + " size:" + std::to_string(installer.size());
    const std::string path = installDir + kInstallerName;
    ASSERT_TRUE(apptest::WriteFileBytes(path, installer));
    ASSERT_TRUE(Serve(Mirror("m") + kInstallerName, installer));
    ASSERT_TRUE(Serve(Mirror("m") + kInstallerName + ".minisig", first.Sign(installer, Comment(kInstallerName, r))));
    ReleaseTrust trust({KeyOf(first)});
    // Refused until the release it belongs to was accepted.
    EXPECT_FALSE(trust.CheckFetched(Url(Mirror("m")), kInstallerName, path, ReleaseRequirement()));
    const std::string manifest = installDir + "gameFiles.dat";
    // The manifest is checked from the local gameFiles.dat path while being named gameFiles.txt,
    // the name its signature's comment carries.
    ASSERT_TRUE(apptest::WriteFileBytes(manifest, ManifestFor(r)));
    ASSERT_TRUE(trust.CheckFetched(Url(Mirror("m")), "gameFiles.txt", manifest, ReleaseRequirement()));
    DeleteFileA(manifest.c_str());
    ASSERT_TRUE(trust.CheckFetched(Url(Mirror("m")), kInstallerName, path, ReleaseRequirement()));
    EXPECT_TRUE(trust.InstallerStillPinned(path));
    // Changes only the last byte, keeping the size, so the sha256 in the pin is what has to catch
    // it.
    ASSERT_TRUE(apptest::WriteFileBytes(path, "MZ signed installer stand-iN"));
    EXPECT_FALSE(trust.InstallerStillPinned(path));
}

// With an empty key list the run completes even though both signatures are deleted and no sha256
// is published. No signature is requested, and no release record is written.
TEST_F(SignedReleaseTest, WithoutKeysSignaturesAreNotNeeded) {
    Release r;
    r.signer = &first;
    r.withSha256 = false;
    PublishMirror(Mirror("m"), r);
    PublishMirrorList({Mirror("m")}, r);
    DeleteFileA(apptest::ServedPath(Mirror("m") + "gameFiles.txt.minisig").c_str());
    DeleteFileA(apptest::ServedPath(VersionFolder() + "updates.txt.minisig").c_str());
    EXPECT_EQ("complete", RunUpdate({}));
    EXPECT_EQ(files[0].bytes, ReadFileBytes(installDir + files[0].path));
    EXPECT_EQ(0, apptest::CountRequests(apptest::RequestPaths(), Mirror("m") + "gameFiles.txt.minisig"));
    EXPECT_EQ("", SequenceStored());
}

// Trace lines of the transfers that failed, from any thread.
std::mutex g_failedLock;
std::vector<std::string> g_failed;
// Trace lines can arrive from the download threads, so the list is guarded by a mutex. Only lines
// beginning with "Transfer " (9 characters) are kept.
void RecordFailedTransfer(const char* line) {
    if (strncmp(line, "Transfer ", 9) != 0) return;
    std::lock_guard<std::mutex> lock(g_failedLock);
    g_failed.push_back(line);
}

TEST_F(SignedReleaseTest, EndlessSignatureIsCutOffEarly) {
    Release r;
    r.signer = &first;
    PublishMirror(Mirror("m"), r);
    PublishMirrorList({Mirror("m")}, r);
    const std::string signature = Mirror("m") + "gameFiles.txt.minisig";
    // Asks the server to send the signature file without end; an empty reply means the fault was
    // not set up.
    ASSERT_FALSE(apptest::ServerGet("/__fault?path=" + signature + "&kind=endless").empty());
    RecordingWorkflow flow;
    flow.release.SetKeys({KeyOf(first)});
    // The list is emptied before the sink is installed, and the sink is removed before the list is
    // read.
    g_failed.clear();
    SetDebugTraceSink(RecordFailedTransfer);
    const bool accepted = flow.CheckVersion() == 0;
    SetDebugTraceSink(nullptr);
    // Clears the fault so the endless response does not affect later tests.
    apptest::ServerGet("/__reset");
    EXPECT_FALSE(accepted);
    // Refused at its cap: the transfer took no byte past it.
    const std::string refusal = ": sent more than " + std::to_string(kMaxSignatureFileBytes) + " bytes (HTTP 200, ";
    int refused = 0;
    for (const std::string& line : g_failed) {
        const size_t at = line.find(refusal);
        if (line.find("gameFiles.txt.minisig") == std::string::npos || at == std::string::npos) continue;
        ++refused;
        EXPECT_LE(atoll(line.c_str() + at + refusal.size()), static_cast<long long>(kMaxSignatureFileBytes)) << line;
    }
    EXPECT_GE(refused, 1);
    long long sent = -1;
    for (int i = 0; i < 100 && sent < 0; ++i, Sleep(50)) sent = BytesSentFor(signature);
    // Past a signature's few hundred bytes only what the line had in flight; without the bound it
    // would run to the largest download there is.
    EXPECT_GE(sent, 0);
    // The server's own count must also stay under 64 MiB, the size of the padded installer in the
    // transfer test.
    EXPECT_LT(sent, 64LL << 20);
}

}  // namespace
