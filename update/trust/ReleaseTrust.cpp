/*
 * Decides whether release files fetched by the updater may be used by checking a detached
 * signature fetched beside each file, then the facts in its signed comment against the clock, the
 * name and the release floor. CheckFetched is the entry point for most files. An accepted
 * manifest's facts are kept, and only after that can the installer pass: first by its signature
 * alone through FetchInstallerSignature, then by its bytes through CheckInstaller. The accepted
 * installer's size and digest stay for InstallerStillPinned. RecordAcceptedRelease stores the
 * manifest's sequence so later runs refuse older releases.
 */
#include "ReleaseTrust.h"

#include <windows.h>
#include <algorithm>
#include <cstdio>

#include "DebugTrace.h"
#include "FileReplacement.h"
#include "FileUtils.h"
#include "HttpDownload.h"
#include "LocalFiles.h"
#include "ModuleManifest.h"
#include "ScratchNames.h"
#include "Sha256.h"

const char kReleaseSequenceFile[] = "releaseSequence.dat";
const char kSignatureSuffix[] = ".minisig";

namespace {

const char kInstallerFile[] = "vostInstall.exe";
const char kManifestFile[] = "gameFiles.txt";

// Empty when the file is missing, unreadable or larger than limit.
std::string ReadSmallFile(const std::string& path, int64_t limit) {
    std::string bytes;
    return ReadBoundedFile(path, limit, bytes) ? bytes : std::string();
}

// A signature is a few hundred bytes: a mirror that sends more, or sends it slowly, is cut off early.
TransferLimits SignatureLimits() {
    TransferLimits limits = MirrorListLimits();
    limits.maxBytes = kMaxSignatureFileBytes;
    return limits;
}

int64_t SizeOf(const std::string& path, const std::string* bytes) {
    // Counts the caller's bytes when given, so the size compared with the signed one belongs to
    // the same bytes the signature was checked over; otherwise the size comes from the file on
    // disk.
    return bytes ? static_cast<int64_t>(bytes->size()) : FileSize64(path);
}

std::string Sha256Of(const std::string& path, const std::string* bytes) {
    // Without bytes the digest comes from the file on disk; with them it is hashed in memory, so
    // the file is not read a second time.
    if (!bytes) return Sha256OfFile(path);
    Sha256Stream stream;
    stream.Update(bytes->data(), bytes->size());
    return stream.HexDigest();
}

// The clock a sequence is judged by: a player's clock that is behind the release the program was built
// with is wrong, and would refuse every current release as too far ahead.
uint64_t PlausibleLimit(int64_t now, uint64_t minimumSequence) {
    // A clock at or before 1970 counts as 0, so the unsigned sum never starts from a negative
    // value. With now 1,700,000,000 and minimum 0 the limit is 1,700,000,000 + 316,224,000 =
    // 2,016,224,000.
    const uint64_t clock = now > 0 ? static_cast<uint64_t>(now) : 0;
    return std::max(clock, minimumSequence) + static_cast<uint64_t>(kMaxSequenceLeadSeconds);
}

}  // namespace

uint64_t ReadAcceptedSequence(const std::string& installDir) {
    const std::string path = installDir + kReleaseSequenceFile;
    // A missing record is the normal state of a new installation and is not logged, unlike a
    // damaged one.
    if (!FileExists(path)) return 0;
    // A record larger than 64 bytes reads as empty and so counts as damaged.
    const std::string text = ReadSmallFile(path, 64);
    ReleaseFacts facts;
    // Stored in the comment's own form, so one parser reads both.
    if (ParseTrustedComment(text, facts)) return facts.sequence;
    DebugTrace("ReleaseTrust %s is damaged: only the built-in minimum sequence holds\n", kReleaseSequenceFile);
    return 0;
}

uint64_t ReleaseTrust::SequenceFloor(const std::string& installDir) const {
    // Example: a built-in minimum of 12 and a record of 17 give 17; a damaged record reads as 0,
    // so 12 holds.
    return std::max(minimumSequence_, ReadAcceptedSequence(installDir));
}

bool ReleaseTrust::AcceptComment(const std::string& name, const std::string& comment, const ReleaseRequirement& need,
                                 int64_t now, ReleaseFacts& facts) const {
    // The checks stop at the first refusal, and facts keeps whatever the parse filled in even when
    // a later check refuses.
    if (!ParseTrustedComment(comment, facts)) {
        DebugTrace("ReleaseTrust %s refused: trusted comment unreadable\n", name.c_str());
        return false;
    }
    // A valid signature for another file served under this name (mix and match).
    if (facts.file != name) {
        DebugTrace("ReleaseTrust %s refused: signed for %s\n", name.c_str(), facts.file.c_str());
        return false;
    }
    // Refused from the expiry second itself on, since now equal to expires already fails.
    if (facts.expires != 0 && now >= facts.expires) {
        DebugTrace("ReleaseTrust %s refused: expired\n", name.c_str());
        return false;
    }
    if (facts.sequence > PlausibleLimit(now, minimumSequence_)) {
        DebugTrace("ReleaseTrust %s refused: release %llu lies too far ahead of this clock\n", name.c_str(),
                   static_cast<unsigned long long>(facts.sequence));
        return false;
    }
    // With floor 17, a plain requirement takes 17 or 18 but not 16, while an exact one takes only
    // 17.
    if (facts.sequence < need.floor || (need.exactSequence && facts.sequence != need.floor)) {
        DebugTrace("ReleaseTrust %s refused: release %llu where %s%llu is required\n", name.c_str(),
                   static_cast<unsigned long long>(facts.sequence), need.exactSequence ? "" : "at least ",
                   static_cast<unsigned long long>(need.floor));
        return false;
    }
    // A comment with no version never meets a version requirement, even when need.version is
    // itself empty.
    if (need.sameVersion && (facts.version.empty() || facts.version != need.version)) {
        DebugTrace("ReleaseTrust %s refused: signed for version %s, not %s\n", name.c_str(), facts.version.c_str(),
                   need.version.c_str());
        return false;
    }
    // Only the comment is checked here; Accept compares the file itself, so
    // FetchInstallerSignature can pass this before the installer exists.
    if (name == kInstallerFile && (facts.sha256.empty() || facts.size < 0 || facts.size > kInstallerCap)) {
        // The installer's digest and size pin it, so that nothing swapped in before it starts can run.
        DebugTrace("ReleaseTrust %s refused: no signed digest and size\n", name.c_str());
        return false;
    }
    return true;
}

bool ReleaseTrust::Accept(const std::string& localPath, const std::string& name, const std::string& signatureText,
                          const ReleaseRequirement& need, int64_t now, ReleaseFacts& facts,
                          const std::string* bytes) const {
    std::string comment;
    // The signature is verified over the caller's bytes when given, otherwise over the file, and
    // the comment text is used only when it is valid.
    const SignatureCheck check = bytes ? VerifySignature(*bytes, signatureText, keys_, comment)
                                       : VerifyFileSignature(localPath, signatureText, keys_, comment);
    if (check != SignatureCheck::Valid) {
        DebugTrace("ReleaseTrust %s refused: %s\n", name.c_str(), SignatureCheckText(check));
        return false;
    }
    if (!AcceptComment(name, comment, need, now, facts)) return false;
    // Only the installer is matched against a signed size and digest; other files rest on the
    // signature over their content alone.
    if (name == kInstallerFile &&
        (SizeOf(localPath, bytes) != facts.size || !SameSha256(facts.sha256, Sha256Of(localPath, bytes)))) {
        DebugTrace("ReleaseTrust %s refused: digest or size differs from the signed ones\n", name.c_str());
        return false;
    }
    return true;
}

std::string ReleaseTrust::FetchSignature(const std::string& baseUrl, const std::string& name,
                                         const std::string& localPath) const {
    // A scratch name of the updater's own, so that what a killed run leaves here is cleared later.
    const std::string scratch = StagingPath(localPath + kSignatureSuffix);
    std::string signature;
    // Only a zero result from HttpDownload leads to reading the scratch file, and that read is
    // bounded again by the signature size cap.
    if (HttpDownload(baseUrl, name + kSignatureSuffix, scratch, nullptr, nullptr, SignatureLimits()) == 0)
        signature = ReadSmallFile(scratch, kMaxSignatureFileBytes);
    // The scratch file is removed whether or not the download worked; an empty result stands for
    // every failure.
    RemoveFile(scratch);
    if (signature.empty()) DebugTrace("ReleaseTrust %s refused: no signature\n", name.c_str());
    return signature;
}

bool ReleaseTrust::InstallerRequirement(ReleaseRequirement& need) const {
    // manifestAccepted_ is set only by CheckFetched for gameFiles.txt, so the manifest must pass
    // on this object before any installer check.
    if (!manifestAccepted_) {
        DebugTrace("ReleaseTrust %s refused: no release accepted in this run\n", kInstallerFile);
        return false;
    }
    // The publisher signs the installer in the same release as the manifest: any other release's
    // installer, older or newer, is not the one this run accepted.
    need.floor = manifest_.sequence;
    need.exactSequence = true;
    need.sameVersion = true;
    need.version = manifest_.version;
    return true;
}

bool ReleaseTrust::CheckFetched(const std::string& baseUrl, const std::string& name, const std::string& localPath,
                                const ReleaseRequirement& need, const std::string* bytes) {
    if (!Enabled()) return true;
    // The installer ignores need and takes the two-step path: its signature is fetched, then the
    // file already at localPath is checked against it.
    if (name == kInstallerFile) {
        ReleaseFacts facts;
        return FetchInstallerSignature(baseUrl, localPath, facts) && CheckInstaller(localPath);
    }
    const std::string signature = FetchSignature(baseUrl, name, localPath);
    ReleaseFacts facts;
    // Other files are judged by the current system clock in Unix seconds.
    if (signature.empty() || !Accept(localPath, name, signature, need, static_cast<int64_t>(time(nullptr)), facts, bytes))
        return false;
    // Only the manifest's facts are kept, and a later accepted manifest replaces them.
    if (name == kManifestFile) {
        manifest_ = facts;
        manifestAccepted_ = true;
    }
    return true;
}

bool ReleaseTrust::FetchInstallerSignature(const std::string& baseUrl, const std::string& localPath,
                                           ReleaseFacts& signedFacts) {
    // The previous signature and pinned facts are cleared first, so after a failed call
    // CheckInstaller and InstallerStillPinned refuse instead of using an earlier installer.
    installerSignature_.clear();
    installer_ = ReleaseFacts();
    if (!Enabled()) return true;
    ReleaseRequirement need;
    if (!InstallerRequirement(need)) return false;
    const std::string signature = FetchSignature(baseUrl, kInstallerFile, localPath);
    if (signature.empty()) return false;
    std::string comment;
    // Only the signature over the comment is verified, since the installer is not yet fetched;
    // CheckInstaller compares its digest and size later.
    const SignatureCheck check = VerifySignedComment(signature, keys_, comment);
    if (check != SignatureCheck::Valid) {
        DebugTrace("ReleaseTrust %s refused: %s\n", kInstallerFile, SignatureCheckText(check));
        return false;
    }
    if (!AcceptComment(kInstallerFile, comment, need, static_cast<int64_t>(time(nullptr)), signedFacts)) return false;
    // Kept so CheckInstaller judges the file against this exact text without fetching again.
    installerSignature_ = signature;
    return true;
}

bool ReleaseTrust::CheckInstaller(const std::string& localPath) {
    if (!Enabled()) return true;
    ReleaseRequirement need;
    ReleaseFacts facts;
    // The file is checked against the very signature whose size bounded its transfer.
    if (installerSignature_.empty() || !InstallerRequirement(need) ||
        !Accept(localPath, kInstallerFile, installerSignature_, need, static_cast<int64_t>(time(nullptr)), facts))
        return false;
    // These pinned facts are what InstallerStillPinned later compares the file with.
    installer_ = facts;
    return true;
}

bool ReleaseTrust::ManifestComplete(const ModuleManifest& manifest) const {
    if (!Enabled()) return true;
    // Stops at the first asset whose sha256 is not well formed; a manifest with no assets passes.
    for (const auto& item : manifest.assets) {
        if (!IsSha256Text(item.second.sha256)) {
            DebugTrace("ReleaseTrust manifest refused: %s has no sha256\n", item.first.c_str());
            return false;
        }
    }
    return true;
}

bool ReleaseTrust::InstallerStillPinned(const std::string& path) const {
    if (!Enabled()) return true;
    // With keys, an installer never accepted on this object has an empty digest and is refused;
    // otherwise the file is read again and both its size and its digest must still match.
    return !installer_.sha256.empty() && FileSize64(path) == installer_.size &&
           SameSha256(installer_.sha256, Sha256OfFile(path));
}

bool ReleaseTrust::RecordAcceptedRelease(const std::string& installDir) const {
    // Returns true without writing when there is nothing to raise: no keys, no accepted manifest,
    // or a stored sequence equal or higher. The stored value therefore never goes down.
    if (!Enabled() || !manifestAccepted_ || manifest_.sequence <= ReadAcceptedSequence(installDir)) return true;
    const std::string path = installDir + kReleaseSequenceFile;
    char text[64];
    // The record uses the trusted-comment form so ReadAcceptedSequence can parse it back; sequence
    // 17 is written as "file:releaseSequence.dat sequence:17".
    snprintf(text, sizeof text, "file:%s sequence:%llu\n", kReleaseSequenceFile,
             static_cast<unsigned long long>(manifest_.sequence));
    // A cut-off write must never leave a lower number than the one before it.
    return WriteFileAtomically(path, text);
}
