#include "DeltaAssembly.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "FrameFeed.h"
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
// block whose entry is known, else the whole group it belongs to (fetched whole, checked whole). A
// range of frames is checked group by group, so a range cut short is asked for again from a frame's start.
class CheckedRange {
public:
    // checked counts the bytes on the wire of every unit checked and written (shared by the ranges of
    // a file); frames: the copy's frame table when the range comes as its groups' frames.
    CheckedRange(const BlockIndex& index, const ByteRange& range, ByteFile& staging, std::mutex& stagingLock,
                 std::atomic<uint64_t>& checked, const FrameTable* frames)
        : index_(index), staging_(staging), stagingLock_(stagingLock), checked_(checked), frames_(frames),
          next_(range.offset), end_(range.offset + range.length) {}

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
        if (!frames_ && index_.BlockKnown(block)) {
            unitLength_ = index_.BlockLength(block);
            unitDigest_ = index_.blocks[block].strong;
            unitWire_ = unitLength_;
            return true;
        }
        const size_t group = block / index_.groupBlocks;
        if (index_.GroupFirstBlock(group) != block) return false;
        unitLength_ = static_cast<size_t>(index_.GroupLength(group));
        unitDigest_ = index_.groups[group].strong;
        unitWire_ = frames_ ? frames_->FrameLength(group) : unitLength_;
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
        checked_ += unitWire_;
        pending_.clear();
        return true;
    }

    const BlockIndex& index_;
    ByteFile& staging_;
    std::mutex& stagingLock_;
    std::atomic<uint64_t>& checked_;
    const FrameTable* frames_;
    uint64_t next_;
    uint64_t end_;
    size_t unitLength_ = 0;
    uint64_t unitWire_ = 0;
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

// Fetches one range into staging (as its groups' frames of the compressed copy when frames is set);
// a transfer cut short after some progress asks for the rest, up to kRangeAttempts times in all. Wrong
// bytes end it at once: the file is then fetched whole. why names the cause as this side saw it: a
// digest that failed here made the fetcher see bytes refused.
bool FetchChecked(const BlockIndex& index, const ByteRange& range, const FrameTable* frames, ByteFile& staging,
                  std::mutex& stagingLock, std::atomic<uint64_t>& checkedBytes, RangeFetcher& fetcher,
                  const std::atomic<bool>& stop, std::string& why) {
    CheckedRange checked(index, range, staging, stagingLock, checkedBytes, frames);
    const uint64_t groupBytes = static_cast<uint64_t>(index.blockSize) * index.groupBlocks;
    for (int attempt = 1;; ++attempt) {
        const ByteRange rest = checked.Rest();
        std::unique_ptr<FrameFeed> feed;
        ByteRange ask = rest;
        if (frames) {
            const size_t first = static_cast<size_t>(rest.offset / groupBytes);
            const size_t last = static_cast<size_t>((rest.offset + rest.length + groupBytes - 1) / groupBytes);
            ask = frames->Span(first, last);
            feed.reset(new FrameFeed(index, *frames, first, last,
                                     [&](const uint8_t* data, size_t size) { return checked.Take(data, size); }));
        }
        const bool received = fetcher.Fetch(ask, [&](const uint8_t* data, size_t size) {
            return !stop && (feed ? feed->Take(data, size) : checked.Take(data, size));
        });
        if (received && checked.Complete() && (!feed || feed->Complete())) return true;
        const bool damaged = checked.Damaged() || (feed && feed->Damaged());
        if (stop || damaged || checked.Rest().offset == rest.offset || attempt >= kRangeAttempts) {
            why = !checked.Fault().empty()      ? checked.Fault()
                  : feed && !feed->Fault().empty() ? feed->Fault()
                  : stop                         ? std::string("stopped")
                  : !fetcher.Reason().empty()    ? fetcher.Reason()
                                                 : std::string("range cut short");
            return false;
        }
        checked.DropPartial();
    }
}

// A range of frames must be whole groups, its frames exactly where the table puts them.
bool FramesFit(const BlockIndex& index, const DeltaPlan& plan, const FrameTable* frames) {
    if (plan.packed.empty()) return true;
    if (plan.packed.size() != plan.missing.size()) return false;
    const uint64_t groupBytes = static_cast<uint64_t>(index.blockSize) * index.groupBlocks;
    for (size_t r = 0; r < plan.missing.size(); ++r) {
        if (plan.packed[r].length == 0) continue;
        const ByteRange& range = plan.missing[r];
        if (!frames || frames->offset.size() != index.groups.size() + 1 || range.offset % groupBytes != 0)
            return false;
        const size_t first = static_cast<size_t>(range.offset / groupBytes);
        const size_t last = static_cast<size_t>((range.offset + range.length + groupBytes - 1) / groupBytes);
        if (last > index.groups.size() || range.offset + range.length != std::min(index.fileSize, last * groupBytes))
            return false;
        const ByteRange span = frames->Span(first, last);
        if (span.offset != plan.packed[r].offset || span.length != plan.packed[r].length) return false;
    }
    return true;
}

// Which of a worker's two fetchers serves range r: its counterpart on the copy for frames.
RangeFetcher* FetcherFor(const DeltaPlan& plan, size_t r, RangeFetcher& fetcher,
                         const std::vector<RangeFetcher*>& fetchers, const CopyFetchers& copy) {
    if (plan.packed.empty() || plan.packed[r].length == 0) return &fetcher;
    const size_t slot = static_cast<size_t>(std::find(fetchers.begin(), fetchers.end(), &fetcher) - fetchers.begin());
    return slot < copy.fetchers.size() ? copy.fetchers[slot] : nullptr;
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
                   std::string& error, const CopyFetchers& copy) {
    if (!PlanFitsIndex(index, plan) || !FramesFit(index, plan, copy.frames))
        return Fail(error, "plan does not fit the index");
    std::mutex stagingLock;
    // Progress counts checked bytes only: it never goes back when a cut range is asked for again.
    std::atomic<uint64_t> fetched{0};
    // The ranges are fetched (each checked as it arrives and written where it belongs) while this
    // thread copies the local blocks and shows written the file in order.
    RangeWorkers workers(fetchers, plan.missing.size(),
                         [&](size_t r, RangeFetcher& fetcher, const std::atomic<bool>& stop, std::string& why) {
                             RangeFetcher* use = FetcherFor(plan, r, fetcher, fetchers, copy);
                             if (!use) return Fail(why, "no fetcher for the compressed copy");
                             const bool byFrames = !plan.packed.empty() && plan.packed[r].length > 0;
                             return FetchChecked(index, plan.missing[r], byFrames ? copy.frames : nullptr, staging,
                                                 stagingLock, fetched, *use, stop, why);
                         });
    const auto report = [&] {
        if (progress) progress(fetched, plan.fetchBytes);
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
