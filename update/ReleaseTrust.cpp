/*
 * Decides whether a downloaded release file is accepted. It fetches the file's detached signature
 * from the same server, verifies it with the built-in keys, and checks the signed trusted
 * comment's file name, expiry, release sequence and, for the installer, digest and size.
 * CheckFetched drives Accept and keeps the facts of the accepted manifest and installer.
 * InstallerStillPinned later rechecks the installer on disk against those facts, and
 * RecordAcceptedRelease stores the manifest's sequence in the installation folder, which
 * ReadAcceptedSequence reads back.
 */
#include "ReleaseTrust.h"

#include <windows.h>
#include <cstdio>

#include "DebugTrace.h"
#include "FileUtils.h"
#include "HttpDownload.h"
#include "ModuleManifest.h"
#include "ReadOnlyFile.h"
#include "ScratchNames.h"
#include "Sha256.h"
#include "Utf8Path.h"

const char kReleaseSequenceFile[] = "releaseSequence.dat";
const char kSignatureSuffix[] = ".minisig";

namespace {

const char kInstallerFile[] = "vostInstall.exe";
const char kManifestFile[] = "gameFiles.txt";

// Returns the whole file, or an empty string when it cannot be opened, sized or read in full, or
// is larger than limit; callers treat empty as missing, so a zero-byte file reads the same as
// none.
std::string ReadSmallFile(const std::string& path, size_t limit) {
    ReadOnlyFile file(path);
    int64_t size = 0;
    if (!file.IsOpen() || !file.Size(size) || size < 0 || static_cast<uint64_t>(size) > limit) return std::string();
    std::string text(static_cast<size_t>(size), '\0');
    DWORD got = 0;
    if (size > 0 && (!file.Read(&text[0], static_cast<DWORD>(size), got) || got != size)) return std::string();
    return text;
}

// A path that does not convert is left alone, and a failed delete is ignored.
void DeleteFileUtf8(const std::string& path) {
    std::wstring wide;
    if (Utf8ToWidePath(path, wide) && !wide.empty()) DeleteFileW(wide.c_str());
}

// A cut-off write must never leave a lower number than the one before it.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
    std::wstring target, staging;
    // The text goes to a staging file beside the target first, so the target holds either its old
    // contents or the new ones.
    if (!Utf8ToWidePath(path, target) || !Utf8ToWidePath(path + kStagingSuffix, staging) || target.empty()) return false;
    HANDLE h = CreateFileW(staging.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // FlushFileBuffers puts the bytes on disk before the rename replaces the old file, and
    // MOVEFILE_WRITE_THROUGH makes the move return only once it is done.
    const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(h);
    CloseHandle(h);
    if (ok && MoveFileExW(staging.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // On any failure the staging file is removed and the target stays as it was.
    DeleteFileW(staging.c_str());
    return false;
}

// A signature is a few hundred bytes: a mirror that sends more, or sends it slowly, is cut off early.
TransferLimits SignatureLimits() {
    TransferLimits limits = MirrorListLimits();
    limits.maxBytes = kMaxSignatureFileBytes;
    return limits;
}

// When bytes are given they stand for the file, and the file on disk is not read; the same holds
// for Sha256Of.
int64_t SizeOf(const std::string& path, const std::string* bytes) {
    return bytes ? static_cast<int64_t>(bytes->size()) : FileSize64(path);
}

std::string Sha256Of(const std::string& path, const std::string* bytes) {
    if (!bytes) return Sha256OfFile(path);
    Sha256Stream stream;
    stream.Update(bytes->data(), bytes->size());
    return stream.HexDigest();
}

// Only the manifest and the installer are held to the floor; other names get floor 0, so any
// sequence passes.
bool AppliesFloor(const std::string& name) { return name == kManifestFile || name == kInstallerFile; }

}  // namespace

// A missing, oversized or unreadable file, or text the parser rejects, gives 0, which no sequence
// falls below.
uint64_t ReadAcceptedSequence(const std::string& installDir) {
    const std::string text = ReadSmallFile(installDir + kReleaseSequenceFile, 64);
    ReleaseFacts facts;
    // Stored in the comment's own form, so one parser reads both.
    return ParseTrustedComment(text, facts) ? facts.sequence : 0;
}

// Each refusal is traced and returns false. facts may already hold the parsed comment when a later
// check refuses.
bool ReleaseTrust::Accept(const std::string& localPath, const std::string& name, const std::string& signatureText,
                          uint64_t floor, int64_t now, ReleaseFacts& facts, const std::string* bytes) const {
    std::string comment;
    const SignatureCheck check = bytes ? VerifySignature(*bytes, signatureText, keys_, comment)
                                       : VerifyFileSignature(localPath, signatureText, keys_, comment);
    if (check != SignatureCheck::Valid) {
        DebugTrace("ReleaseTrust %s refused: %s\n", name.c_str(), SignatureCheckText(check));
        return false;
    }
    if (!ParseTrustedComment(comment, facts)) {
        DebugTrace("ReleaseTrust %s refused: trusted comment unreadable\n", name.c_str());
        return false;
    }
    // A valid signature for another file served under this name (mix and match).
    if (facts.file != name) {
        DebugTrace("ReleaseTrust %s refused: signed for %s\n", name.c_str(), facts.file.c_str());
        return false;
    }
    // expires 0 means no expiry; otherwise the release is refused from that second on, so expires
    // 1000 with now 1000 refuses.
    if (facts.expires != 0 && now >= facts.expires) {
        DebugTrace("ReleaseTrust %s refused: expired\n", name.c_str());
        return false;
    }
    // An equal sequence passes: with floor 5, sequence 5 is accepted and 4 refused.
    if (facts.sequence < floor) {
        DebugTrace("ReleaseTrust %s refused: release %llu is older than the accepted %llu\n", name.c_str(),
                   static_cast<unsigned long long>(facts.sequence), static_cast<unsigned long long>(floor));
        return false;
    }
    if (name == kInstallerFile) {
        // The installer's digest and size pin it, so that nothing swapped in before it starts can run.
        if (facts.sha256.empty() || facts.size < 0 || SizeOf(localPath, bytes) != facts.size ||
            !SameSha256(facts.sha256, Sha256Of(localPath, bytes))) {
            DebugTrace("ReleaseTrust %s refused: digest or size differs from the signed ones\n", name.c_str());
            return false;
        }
    }
    return true;
}

bool ReleaseTrust::CheckFetched(const std::string& baseUrl, const std::string& name, const std::string& localPath,
                                uint64_t floor, const std::string* bytes) {
    // Without keys every fetch passes and no signature is fetched.
    if (!Enabled()) return true;
    // A scratch name of the updater's own, so that what a killed run leaves here is cleared later.
    const std::string signaturePath = localPath + kSignatureSuffix + kStagingSuffix;
    std::string signature;
    // A return of 0 counts as success; only then is the signature read, up to
    // kMaxSignatureFileBytes.
    if (HttpDownload(baseUrl, name + kSignatureSuffix, signaturePath, nullptr, nullptr, SignatureLimits()) == 0)
        signature = ReadSmallFile(signaturePath, kMaxSignatureFileBytes);
    // The scratch signature file is removed whether or not the download worked.
    DeleteFileUtf8(signaturePath);
    if (signature.empty()) {
        DebugTrace("ReleaseTrust %s refused: no signature\n", name.c_str());
        return false;
    }
    ReleaseFacts facts;
    // now is the system clock in Unix seconds.
    if (!Accept(localPath, name, signature, AppliesFloor(name) ? floor : 0, static_cast<int64_t>(time(nullptr)),
                facts, bytes))
        return false;
    // Only the manifest's and the installer's facts are kept; a later accepted manifest replaces
    // the earlier one.
    if (name == kManifestFile) {
        manifest_ = facts;
        manifestAccepted_ = true;
    } else if (name == kInstallerFile) {
        installer_ = facts;
    }
    return true;
}

// Every asset must carry a well-formed digest; the first one without refuses the whole manifest.
bool ReleaseTrust::ManifestComplete(const ModuleManifest& manifest) const {
    if (!Enabled()) return true;
    for (const auto& item : manifest.assets) {
        if (!IsSha256Text(item.second.sha256)) {
            DebugTrace("ReleaseTrust manifest refused: %s has no sha256\n", item.first.c_str());
            return false;
        }
    }
    return true;
}

// Rereads and hashes the whole file on each call; with no installer accepted the kept digest is
// empty, so the answer is false.
bool ReleaseTrust::InstallerStillPinned(const std::string& path) const {
    if (!Enabled()) return true;
    return !installer_.sha256.empty() && FileSize64(path) == installer_.size &&
           SameSha256(installer_.sha256, Sha256OfFile(path));
}

bool ReleaseTrust::RecordAcceptedRelease(const std::string& installDir) const {
    // Writes nothing yet reports success without keys, without an accepted manifest, or when the
    // stored sequence is already as high: stored 7 and manifest 7 writes nothing, manifest 8
    // replaces it.
    if (!Enabled() || !manifestAccepted_ || manifest_.sequence <= ReadAcceptedSequence(installDir)) return true;
    const std::string path = installDir + kReleaseSequenceFile;
    // The line takes the trusted comment's form so ReadAcceptedSequence parses it; 64 bytes hold
    // the prefix, a 20-digit number, the newline and the terminator.
    char text[64];
    snprintf(text, sizeof text, "file:%s sequence:%llu\n", kReleaseSequenceFile,
             static_cast<unsigned long long>(manifest_.sequence));
    return WriteFileAtomically(path, text);
}
