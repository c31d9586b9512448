#include "DeltaAssembly.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "RangeWorkers.h"
#include "Failure.h"

namespace {

const uint64_t kCopySize = 4 << 20;
const int kRangeAttempts = 3;

// Copies the run of local blocks from block first on; blocks that sit one after the other in both files
// are copied in one large read. Returns the block after the run, or 0 on failure.
size_t CopyLocalRun(const BlockIndex& index, const DeltaPlan& plan, size_t first, ByteFile& old, ByteFile& staging,
                    std::mutex& stagingLock, const NewBytes& written, std::vector<uint8_t>& buffer) {
    size_t i = first;
    while (i < plan.oldOffset.size() && plan.oldOffset[i] >= 0) {
        const uint64_t from = static_cast<uint64_t>(plan.oldOffset[i]);
        const uint64_t to = index.BlockOffset(i);
        uint64_t length = index.BlockLength(i);
        size_t next = i + 1;
        while (next < plan.oldOffset.size() && length < kCopySize &&
               plan.oldOffset[next] == static_cast<int64_t>(from + length)) {
            length += index.BlockLength(next);
            ++next;
        }
        buffer.resize(static_cast<size_t>(length));
        if (!old.ReadAt(from, buffer.data(), buffer.size())) return 0;
        {
            std::lock_guard<std::mutex> lock(stagingLock);
            if (!staging.WriteAt(to, buffer.data(), buffer.size())) return 0;
        }
        if (written) written(buffer.data(), buffer.size());
        i = next;
    }
    return i;
}

// Collects a fetched range a checked unit at a time and writes each unit once its digest holds: a
// block whose entry is known, else the whole group it belongs to (fetched whole, checked whole).
class CheckedRange {
public:
    // checked counts the bytes of every unit checked and written (shared by the ranges of a file).
    CheckedRange(const BlockIndex& index, const ByteRange& range, ByteFile& staging, std::mutex& stagingLock,
                 std::atomic<uint64_t>& checked)
        : index_(index), staging_(staging), stagingLock_(stagingLock), checked_(checked), next_(range.offset),
          end_(range.offset + range.length) {}

    bool Take(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (next_ >= end_ || (pending_.empty() && !StartUnit())) return Damage("bytes beyond the blocks asked for");
            const size_t take = std::min(unitLength_ - pending_.size(), size);
            pending_.insert(pending_.end(), data, data + take);
            data += take;
            size -= take;
            if (pending_.size() == unitLength_ && !CloseUnit()) return false;
        }
        return true;
    }
    bool Complete() const { return next_ == end_ && pending_.empty(); }
    // What is still to come: from the first byte not yet checked and written.
    ByteRange Rest() const { return {next_, end_ - next_}; }
    // The mirror sent wrong bytes (not merely too few): asking again would not help.
    bool Damaged() const { return damaged_; }
    // Why Take last refused bytes; empty while it took them all.
    const std::string& Fault() const { return fault_; }
    // Forgets the bytes of a unit cut short, before asking for the rest again.
    void DropPartial() { pending_.clear(); }

private:
    bool StartUnit() {
        const size_t block = static_cast<size_t>(next_ / index_.blockSize);
        if (index_.BlockKnown(block)) {
            unitLength_ = index_.BlockLength(block);
            unitDigest_ = index_.blocks[block].strong;
            return true;
        }
        const size_t group = block / index_.groupBlocks;
        if (index_.GroupFirstBlock(group) != block) return false;
        unitLength_ = static_cast<size_t>(index_.GroupLength(group));
        unitDigest_ = index_.groups[group].strong;
        return true;
    }
    bool CloseUnit() {
        uint8_t digest[kBlockDigestSize];
        StrongSum(pending_.data(), pending_.size(), digest);
        if (memcmp(digest, unitDigest_, kBlockDigestSize) != 0) return Damage("bytes differ from the index's digest");
        {
            std::lock_guard<std::mutex> lock(stagingLock_);
            if (!staging_.WriteAt(next_, pending_.data(), pending_.size())) {
                fault_ = "staging file not written";
                return false;
            }
        }
        next_ += pending_.size();
        checked_ += pending_.size();
        pending_.clear();
        return true;
    }

    const BlockIndex& index_;
    ByteFile& staging_;
    std::mutex& stagingLock_;
    std::atomic<uint64_t>& checked_;
    uint64_t next_;
    uint64_t end_;
    size_t unitLength_ = 0;
    const uint8_t* unitDigest_ = nullptr;
    std::vector<uint8_t> pending_;
    bool damaged_ = false;
    std::string fault_;

    bool Damage(const char* fault) {
        damaged_ = true;
        fault_ = fault;
        return false;
    }
};

// Fetches one range into staging; a transfer cut short after some progress asks for the rest, up to
// kRangeAttempts times in all. Wrong bytes end it at once: the file is then fetched whole. why names
// the cause as this side saw it: a digest that failed here made the fetcher see bytes refused.
bool FetchChecked(const BlockIndex& index, const ByteRange& range, ByteFile& staging, std::mutex& stagingLock,
                  std::atomic<uint64_t>& checkedBytes, RangeFetcher& fetcher, const std::atomic<bool>& stop,
                  std::string& why) {
    CheckedRange checked(index, range, staging, stagingLock, checkedBytes);
    for (int attempt = 1;; ++attempt) {
        const ByteRange rest = checked.Rest();
        const bool received = fetcher.Fetch(rest, [&](const uint8_t* data, size_t size) {
            return !stop && checked.Take(data, size);
        });
        if (received && checked.Complete()) return true;
        if (stop || checked.Damaged() || checked.Rest().offset == rest.offset || attempt >= kRangeAttempts) {
            why = !checked.Fault().empty() ? checked.Fault()
                  : stop                   ? std::string("stopped")
                  : !fetcher.Reason().empty() ? fetcher.Reason()
                                              : std::string("range cut short");
            return false;
        }
        checked.DropPartial();
    }
}

// The missing ranges must be exactly the runs of blocks the old copy lacks, in order.
bool PlanFitsIndex(const BlockIndex& index, const DeltaPlan& plan) {
    if (plan.oldOffset.size() != index.blocks.size()) return false;
    size_t range = 0;
    for (size_t block = 0; block < index.blocks.size();) {
        if (plan.oldOffset[block] >= 0) {
            ++block;
            continue;
        }
        if (range >= plan.missing.size()) return false;
        const ByteRange& r = plan.missing[range++];
        if (r.offset != index.BlockOffset(block) || r.length == 0 || r.length > index.fileSize - r.offset) return false;
        const size_t end = static_cast<size_t>((r.offset + r.length + index.blockSize - 1) / index.blockSize);
        for (; block < end; ++block)
            if (plan.oldOffset[block] >= 0) return false;
    }
    return range == plan.missing.size();
}

// Shows written a fetched range's bytes, read back from the staging file where its fetcher put them.
bool ShowFetched(ByteFile& staging, std::mutex& stagingLock, const ByteRange& range, const NewBytes& written,
                 std::vector<uint8_t>& buffer) {
    for (uint64_t at = range.offset; at < range.offset + range.length;) {
        buffer.resize(static_cast<size_t>(std::min<uint64_t>(kCopySize, range.offset + range.length - at)));
        {
            std::lock_guard<std::mutex> lock(stagingLock);
            if (!staging.ReadAt(at, buffer.data(), buffer.size())) return false;
        }
        written(buffer.data(), buffer.size());
        at += buffer.size();
    }
    return true;
}

}  // namespace

bool AssembleDelta(const BlockIndex& index, const DeltaPlan& plan, ByteFile& old, ByteFile& staging,
                   const std::vector<RangeFetcher*>& fetchers, const DeltaProgress& progress, const NewBytes& written,
                   std::string& error) {
    if (!PlanFitsIndex(index, plan)) return Fail(error, "plan does not fit the index");
    std::mutex stagingLock;
    // Progress counts checked bytes only: it never goes back when a cut range is asked for again.
    std::atomic<uint64_t> fetched{0};
    // The ranges are fetched (each checked as it arrives and written where it belongs) while this
    // thread copies the local blocks and shows written the file in order.
    RangeWorkers workers(fetchers, plan.missing.size(),
                         [&](size_t r, RangeFetcher& fetcher, const std::atomic<bool>& stop, std::string& why) {
                             return FetchChecked(index, plan.missing[r], staging, stagingLock, fetched, fetcher, stop,
                                                 why);
                         });
    const auto report = [&] {
        if (progress) progress(fetched, plan.missingBytes);
    };
    report();
    std::vector<uint8_t> buffer;
    size_t block = 0, range = 0;
    while (block < index.blocks.size()) {
        if (plan.oldOffset[block] >= 0) {
            block = CopyLocalRun(index, plan, block, old, staging, stagingLock, written, buffer);
            if (block == 0) return Fail(error, "local blocks could not be copied");
            continue;
        }
        const ByteRange& wanted = plan.missing[range];
        if (!workers.Wait(range++, report)) {
            error = "range " + std::to_string(wanted.offset) + " failed: " + workers.FirstFailure();
            return false;
        }
        report();
        if (written && !ShowFetched(staging, stagingLock, wanted, written, buffer))
            return Fail(error, "staging file not readable");
        block = static_cast<size_t>((wanted.offset + wanted.length + index.blockSize - 1) / index.blockSize);
    }
    if (staging.Size() < 0 || static_cast<uint64_t>(staging.Size()) != index.fileSize) return Fail(error, "assembled size differs");
    return true;
}
