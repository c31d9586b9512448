// Which release files the updater accepts when it has keys built in: each of "updates.txt",
// "gameFiles.txt" and "vostInstall.exe" only with a valid "<name>.minisig" beside it on the same server,
// signed for that name, not expired and with a sequence a signing clock could have reached. The mirror
// list must be signed for the version folder it was fetched from; the manifest must not be older than
// the newest release this installation (or, at least, this program) knows; the installer must belong to
// the very release whose manifest was accepted in the same run. Without keys everything passes, as
// before signing existed.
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

// Sequences follow the publisher's Unix clock: one further ahead of the player's clock than this was
// not made by an honest publisher, and accepting it would pin the player's floor out of reach.
constexpr int64_t kMaxSequenceLeadSeconds = 10LL * 366 * 86400;

// 0 when the file is missing; a file that is there but unreadable is logged and also gives 0, which
// the built-in minimum then stands in for.
uint64_t ReadAcceptedSequence(const std::string& installDir);

// What a signed file must match besides its signature, its name, its expiry and the clock.
struct ReleaseRequirement {
    uint64_t floor = 0;          // the lowest sequence accepted
    bool exactSequence = false;  // the sequence must be floor itself
    bool sameVersion = false;    // the signed version must be exactly version (never a missing one)
    std::string version;
};

class ReleaseTrust {
public:
    ReleaseTrust() = default;
    explicit ReleaseTrust(std::vector<ReleaseKey> keys, uint64_t minimumSequence = 0)
        : keys_(std::move(keys)), minimumSequence_(minimumSequence) {}

    bool Enabled() const { return !keys_.empty(); }
    void SetKeys(std::vector<ReleaseKey> keys) { keys_ = std::move(keys); }
    // The release the program was built with: no older one is accepted even on a new installation,
    // and the player's clock is taken to be at least there.
    void SetMinimumSequence(uint64_t sequence) { minimumSequence_ = sequence; }

    // The lowest manifest sequence still accepted here: the larger of the built-in minimum and the
    // installation's record.
    uint64_t SequenceFloor(const std::string& installDir) const;

    // Fetches name's signature from baseUrl (where the file came from) and checks the file at localPath
    // against it. On success the facts are kept: the manifest's bind the installer, the installer's pin
    // it until it starts. The installer is always held to the accepted manifest's release, whatever
    // need says.
    // bytes: when given, localPath's bytes as the caller read them once; the signature is checked over
    // these and the file is not read again, so what passed is what the caller goes on to use.
    bool CheckFetched(const std::string& baseUrl, const std::string& name, const std::string& localPath,
                      const ReleaseRequirement& need, const std::string* bytes = nullptr);
    // Checks the file (or bytes, as above) against signature text, without fetching; now is Unix seconds.
    bool Accept(const std::string& localPath, const std::string& name, const std::string& signatureText,
                const ReleaseRequirement& need, int64_t now, ReleaseFacts& facts,
                const std::string* bytes = nullptr) const;

    // The installer's signature, fetched from baseUrl before the installer itself, so that its signed
    // size and SHA-256 bound the transfer. Refused unless it belongs to the release accepted in this run.
    // localPath: where the installer will be; the signature passes beside it.
    bool FetchInstallerSignature(const std::string& baseUrl, const std::string& localPath, ReleaseFacts& signedFacts);
    // The installer at localPath against the signature FetchInstallerSignature kept.
    bool CheckInstaller(const std::string& localPath);

    // With keys every asset must carry a well-formed "sha256".
    bool ManifestComplete(const ModuleManifest& manifest) const;

    // The installer as it was accepted (digest and size from its signed comment); true without keys.
    bool InstallerStillPinned(const std::string& path) const;

    // After a successful update: keeps the accepted manifest's sequence unless a higher one is kept.
    bool RecordAcceptedRelease(const std::string& installDir) const;

private:
    // The signed comment's promises, before or without the file.
    bool AcceptComment(const std::string& name, const std::string& comment, const ReleaseRequirement& need,
                       int64_t now, ReleaseFacts& facts) const;
    // What the installer must match: the accepted manifest's sequence and version.
    bool InstallerRequirement(ReleaseRequirement& need) const;
    // The signature of name, fetched beside localPath under a scratch name and removed again.
    std::string FetchSignature(const std::string& baseUrl, const std::string& name, const std::string& localPath) const;

    std::vector<ReleaseKey> keys_;
    uint64_t minimumSequence_ = 0;
    bool manifestAccepted_ = false;
    ReleaseFacts manifest_;
    ReleaseFacts installer_;
    std::string installerSignature_;
};
