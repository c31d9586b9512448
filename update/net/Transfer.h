// The one way to talk to a mirror: one HTTP(S) GET of a whole file, of the rest of a file kept from
// an earlier attempt, or of one range of a file. Bounded in size, speed and (for control files) time,
// digested while it arrives, over connections kept per host for the whole process.
#pragma once
#include <curl/curl.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "BodySink.h"
#include "ByteRange.h"
#include "CurlHandles.h"
#include "DigestSink.h"
#include "RedirectPolicy.h"
#include "FileUtils.h"

// name is always "", status always 0 (running); the end of a transfer is known from the result. A
// callable, so that it carries its receiver (a run's tally and the transfer's slot in it).
typedef std::function<void(const char* name, int64_t currentLen, int64_t totalLen, int status)>
    DownloadProgressCallback;

// A line slower than this over a whole window fails like a broken one (a 50 MB file then takes at
// most about 14 hours instead of weeks), and its bytes stay for the next attempt to resume.
constexpr int64_t kSpeedFloorBytesPerSecond = 1024;
constexpr int64_t kSpeedFloorWindowSeconds = 30;

// Upper bounds of the bodies. The mirror list is a few lines of URLs; the manifest has room for
// 200,000 assets of a few hundred bytes each and no more; the installer is a few GiB at most.
constexpr int64_t kMirrorListCap = 64 * 1024;
constexpr int64_t kManifestAssetRoom = 200000;
constexpr int64_t kManifestBytesPerAsset = 320;
constexpr int64_t kManifestCap = kManifestAssetRoom * kManifestBytesPerAsset;
// What the transfer takes must still load, and the list is no larger than a manifest.
static_assert(kManifestCap <= kMaxTextFileSize, "a manifest at its cap would not load");
static_assert(kMirrorListCap <= kManifestCap, "the mirror list is the smaller control file");
constexpr int64_t kInstallerCap = 4LL * 1024 * 1024 * 1024;
// A game file whose size the manifest leaves open can be no larger than a whole file update.
constexpr int64_t kUnknownSizeFileCap = 52428800;
// The control files must also arrive within a time, however the line behaves.
constexpr int64_t kMirrorListDeadlineSeconds = 60;
constexpr int64_t kManifestDeadlineSeconds = 300;

struct TransferLimits {
    int64_t maxBytes = kInstallerCap;  // the body may not be longer
    int64_t expectedSize = -1;         // the body must be exactly this long; -1: not known
    int64_t floorBytesPerSecond = kSpeedFloorBytesPerSecond;
    int64_t floorWindowMs = kSpeedFloorWindowSeconds * 1000;
    int64_t deadlineMs = 0;  // for the whole transfer; 0: none
};
// The most the file may hold: the exact size when known (and within the cap), else the cap.
int64_t MostBytes(const TransferLimits& limits);

TransferLimits MirrorListLimits();
TransferLimits ManifestLimits();
TransferLimits InstallerLimits();
// len < 0: the size is not known.
TransferLimits GameFileLimits(int64_t len);

// Certificates are checked for revocation, but a revocation server that cannot be reached (a
// firewalled network) does not fail the transfer: Schannel would otherwise fail every one there.
constexpr long kTlsOptions = CURLSSLOPT_REVOKE_BEST_EFFORT;

// What a request asks for: a whole file, the rest of a file kept from an earlier attempt, or a range.
enum class TransferKind { kWholeFile, kResumedFile, kRange };

struct TransferRequest {
    std::string url;          // complete, as requested
    std::string destination;  // UTF-8 path of the file the body is written to (files only)
    // The limits describe the file, whichever part of it is asked for: expectedSize is its size.
    TransferLimits limits;
    // A part of the file only, when its length is not 0: only a 206 answer whose Content-Range names
    // exactly this part (of a file of limits.expectedSize, when known) is taken, and its bytes go to
    // body rather than to a destination file.
    ByteRange range{0, 0};
    // Takes a range's bytes; for a whole file (not resumed), takes its body in place of destination,
    // which is then left alone: the body is not the file itself (a compressed copy becomes the file).
    BodySink* body = nullptr;
    // Continue after the bytes already in destination with a range request. With a validator (from
    // an earlier answer for the same file) the server sends the rest only while its file is still
    // the one the validator names; otherwise it sends the whole file, which then starts over.
    bool resume = false;
    std::string validator;
    std::vector<DigestSink*> digests;  // fed every byte of the file, the kept ones included
    DownloadProgressCallback progress = nullptr;
};

struct TransferOutcome {
    bool ok = false;
    long status = 0;           // HTTP status of the last answer, 0 when none came
    int64_t size = 0;          // bytes in destination afterwards
    int64_t received = 0;      // body bytes this call received
    int64_t kept = 0;          // bytes of an earlier attempt that the range answer continued
    std::string validator;     // strong ETag or Last-Modified of the answer, for a later resume
    bool mirrorFault = false;  // the server failed (error status, broken or bad body), not this side
    // What destination holds may be continued by a later attempt: false once the server sent more or
    // other than the file it promised, whose bytes then are suspect, or named another version of the
    // file than the one the kept bytes came from.
    bool resumable = false;
    std::string reason;        // why it failed, for the log
};

TransferKind KindOf(const TransferRequest& request);

// A handle kept between requests, so that they go over the connection the previous one left open
// (one per worker that fetches ranges side by side). Used by one thread at a time.
class TransferHandle {
public:
    TransferHandle() : curl_(curl_easy_init()) {}
    CURL* get() const { return curl_.get(); }

private:
    CurlEasy curl_;
};

// Blocks until the transfer ends. The destination is created (or, when resuming, continued) before
// anything is requested; a destination that cannot be opened fails without a request. On failure it
// keeps what arrived: the caller decides whether to resume from it or to delete it.
TransferOutcome Transfer(const TransferRequest& request);
// The same over a kept handle.
TransferOutcome Transfer(const TransferRequest& request, TransferHandle& handle);

// The library's informational and header lines go to DebugTrace (never body data) while this is on;
// off, none are produced. Off by default: it is for processes that keep a log.
void SetTransferDiagnostics(bool on);
