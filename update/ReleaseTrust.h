// Which release files the updater accepts when it has keys built in: each of "updates.txt",
// "gameFiles.txt" and "vostInstall.exe" only with a valid "<name>.minisig" beside it on the same server,
// signed for that name, not expired, and (manifest and installer) not older than the newest release
// this installation accepted before. Without keys everything passes, as before signing existed.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "ReleaseSignature.h"
#include "TrustedComment.h"

class ModuleManifest;

// Holds the newest release sequence accepted, in the installation folder.
extern const char kReleaseSequenceFile[];
extern const char kSignatureSuffix[];

uint64_t ReadAcceptedSequence(const std::string& installDir);

class ReleaseTrust {
public:
    ReleaseTrust() = default;
    explicit ReleaseTrust(std::vector<ReleaseKey> keys) : keys_(std::move(keys)) {}

    bool Enabled() const { return !keys_.empty(); }
    void SetKeys(std::vector<ReleaseKey> keys) { keys_ = std::move(keys); }

    // Fetches name's signature from baseUrl (where the file came from) and checks the file at localPath
    // against it. floor: the lowest sequence still accepted (0: any). On success the facts are kept for
    // the manifest and the installer.
    // bytes: when given, localPath's bytes as the caller read them once; the signature is checked over
    // these and the file is not read again, so what passed is what the caller goes on to use.
    bool CheckFetched(const std::string& baseUrl, const std::string& name, const std::string& localPath,
                      uint64_t floor, const std::string* bytes = nullptr);
    // Checks the file (or bytes, as above) against signature text, without fetching; now is Unix seconds.
    bool Accept(const std::string& localPath, const std::string& name, const std::string& signatureText,
                uint64_t floor, int64_t now, ReleaseFacts& facts, const std::string* bytes = nullptr) const;

    // With keys every asset must carry a well-formed "sha256".
    bool ManifestComplete(const ModuleManifest& manifest) const;

    // The installer as it was accepted (digest and size from its signed comment); true without keys.
    bool InstallerStillPinned(const std::string& path) const;

    // After a successful update: keeps the accepted manifest's sequence unless a higher one is kept.
    bool RecordAcceptedRelease(const std::string& installDir) const;

private:
    std::vector<ReleaseKey> keys_;
    bool manifestAccepted_ = false;
    ReleaseFacts manifest_;
    ReleaseFacts installer_;
};
