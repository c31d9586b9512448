// The body sink of a pack range: splits the bytes of one run, as they arrive, into the files it holds,
// each into its own staging file and digested on the way, puts each checked file in place, and drops
// the bytes between them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BodySink.h"
#include "DigestSink.h"
#include "FileCheck.h"
#include "MemberDecoder.h"
#include "PackPlan.h"
#include "StagingFile.h"

// Where one member of a run goes and what it must be.
struct PackTarget {
    std::string staging;  // UTF-8 paths, in one folder
    std::string target;
    ExpectedFile expected;
    // Null: the member's bytes are the file's. Otherwise they become the file's through it (its len
    // is then the member's length in the pack, expected.len the file's).
    MemberDecoder* decoder = nullptr;
};

class PackSplitter : public BodySink {
public:
    // Told once per member, as soon as its last byte arrived: ok when it is the promised file and in
    // place of its target; otherwise why not, and no staging file is left.
    typedef std::function<void(size_t member, bool ok, const std::string& why)> FileDone;
    // Puts a checked staging file in place by name, where the rename through its handle was refused
    // (a target in use or read-only); false when that fails too.
    typedef std::function<bool(const std::string& staging, const std::string& target)> PlaceByName;

    // targets: one per member of run, in the same order.
    PackSplitter(const PackRun& run, std::vector<PackTarget> targets, FileDone done, PlaceByName placeByName);
    ~PackSplitter();
    PackSplitter(const PackSplitter&) = delete;
    PackSplitter& operator=(const PackSplitter&) = delete;

    // The next bytes of the range asked for (RestOffset on). False stops the transfer: a staging file
    // cannot be written, or the bytes go past the run.
    bool Take(const char* data, size_t size) override;
    std::string Refusal() const override { return reason_; }
    // After a transfer that broke: the member cut short is forgotten (its staging file removed), and
    // the bytes must come again from the first unfinished member on.
    void Restart();

    bool Finished() const { return next_ >= run_.members.size(); }
    size_t FirstUnfinished() const { return next_; }
    // The range that still has to come: from the first unfinished member to the end of the run.
    int64_t RestOffset() const;
    int64_t RestLength() const { return run_.offset + run_.length - RestOffset(); }
    const PackRun& Run() const { return run_; }

private:
    bool Open();
    // Bytes of the member being received; false stops the transfer.
    bool TakeMemberBytes(const char* data, size_t size);
    // The file's bytes of that member, into its staging file and digests.
    bool Keep(const char* data, size_t size);
    // The member that just ended: checked, then in place or gone.
    void PlaceMember();

    PackRun run_;
    std::vector<PackTarget> targets_;
    FileDone done_;
    PlaceByName placeByName_;
    size_t next_ = 0;
    int64_t at_ = 0;  // pack offset of the next byte Take expects
    std::unique_ptr<StagingFile> file_;
    Md5Sink md5_;
    Sha256Sink sha256_;
    int64_t kept_ = 0;     // file bytes of the member being received
    std::string spoiled_;  // why its bytes cannot be its file: the rest of them is dropped
    std::string reason_;
};
