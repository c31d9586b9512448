/*
 * Prepares a delta update and then builds the new file from it. PrepareDelta gets the block index,
 * either whole and checked against the manifest's MD5, or as its head alone with group entries
 * fetched later by parallel range requests. It then checks the index's file size against the
 * manifest, matches the old copy's blocks group by group, and may take the compressed copy's frame
 * table where it pays. The PreparedDelta it returns carries the index, plan, frames and bytes read
 * into AssembleFromMirror, which feeds the digests the new file's bytes in order while
 * AssembleDelta writes staging.
 */
#include "DeltaUpdate.h"

#include <windows.h>

#include <algorithm>

#include "DeltaAssembly.h"
#include "FrameChoice.h"
#include "HttpRangeFetcher.h"
#include "RangeWorkers.h"
#include "Transfer.h"
#include "FileUtils.h"
#include "LocalFiles.h"
#include "WinByteFile.h"
#include "Failure.h"

namespace {

// The whole index, checked against the manifest's size and digest.
bool FetchWholeIndex(const DeltaSource& source, const std::string& scratchPath, PreparedDelta& delta,
                     std::string& error) {
    Md5Sink md5;
    TransferRequest request;
    request.url = source.indexUrl;
    request.destination = scratchPath;
    request.limits = GameFileLimits(source.indexLen);
    request.digests = {&md5};
    const TransferOutcome outcome = Transfer(request);
    std::string data;
    // The read is tried only after a successful transfer and is bounded by kMaxBlockIndexBytes;
    // the scratch file is removed whatever happened, before any failure is reported.
    const bool read = outcome.ok && ReadBoundedFile(scratchPath, static_cast<int64_t>(kMaxBlockIndexBytes), data);
    RemoveFile(scratchPath);
    if (!outcome.ok) return Fail(error, "index not fetched: " + outcome.reason);
    if (!read) return Fail(error, "index not readable");
    if (!SameHexDigest(md5.Hex(), source.indexMd5)) return Fail(error, "index digest differs from the manifest");
    // indexBytes counts index bytes read; FetchGroupEntries and TakeFrames later add to it.
    delta.indexBytes = data.size();
    return ParseBlockIndex(data, delta.index, error);
}

// Fetchers of one address for jobs ranges at once (at most kParallelRanges), each with its own connection.
class RangeFetchers {
public:
    RangeFetchers(const std::string& url, int64_t fileSize) : url_(url), fileSize_(fileSize) {}
    const std::vector<RangeFetcher*>& For(size_t jobs) {
        // At least one fetcher, even for zero jobs. The vector only grows, so later calls with
        // more jobs reuse the fetchers already made and add new ones.
        while (owned_.size() < std::min(std::max<size_t>(jobs, 1), kParallelRanges)) {
            owned_.emplace_back(new HttpRangeFetcher(url_, fileSize_));
            pointers_.push_back(owned_.back().get());
        }
        return pointers_;
    }
private:
    std::string url_;
    int64_t fileSize_;
    std::vector<std::unique_ptr<HttpRangeFetcher>> owned_;
    std::vector<RangeFetcher*> pointers_;
};

// The ranges into memory, several at once; false when any fails.
bool FetchRanges(RangeFetchers& fetchers, const std::vector<ByteRange>& ranges, std::vector<std::string>& data,
                 std::string& error) {
    data.assign(ranges.size(), std::string());
    bool all = true;
    {
        RangeWorkers workers(fetchers.For(ranges.size()), ranges.size(),
                             [&](size_t i, RangeFetcher& fetcher, const std::atomic<bool>& stop, std::string& why) {
                                 // Returning !stop from the sink makes the transfer end early once
                                 // another job has failed.
                                 data[i].reserve(static_cast<size_t>(ranges[i].length));
                                 const bool ok = fetcher.Fetch(ranges[i], [&](const uint8_t* bytes, size_t size) {
                                     data[i].append(reinterpret_cast<const char*>(bytes), size);
                                     return !stop;
                                 });
                                 if (!ok) why = stop ? std::string("stopped") : fetcher.Reason();
                                 return ok;
                             });
        // Waits in range order and stops at the first failure. The braces limit workers to this
        // block, so it is gone before the result is returned.
        for (size_t i = 0; i < ranges.size() && all; ++i) all = workers.Wait(i);
        if (!all) error = "index range not fetched: " + workers.FirstFailure();
    }
    return all;
}

// The head alone, checked against the manifest; the block entries follow group by group on demand.
bool FetchIndexHead(const DeltaSource& source, RangeFetchers& fetchers, PreparedDelta& delta, std::string& error) {
    // The head must fit inside the index and have a manifest digest to be checked against.
    if (source.headLen > source.indexLen || source.headMd5.empty()) return Fail(error, "head size out of bounds");
    std::vector<std::string> head;
    if (!FetchRanges(fetchers, {{0, static_cast<uint64_t>(source.headLen)}}, head, error)) return false;
    Md5Sink md5;
    md5.Feed(reinterpret_cast<const unsigned char*>(head[0].data()), head[0].size());
    if (!SameHexDigest(md5.Hex(), source.headMd5)) return Fail(error, "index head digest differs from the manifest");
    if (!ParseBlockIndexHead(head[0], delta.index, error)) return false;
    uint64_t offset = 0, length = 0;
    // With no groups, length stays 0, so the head must be the whole index. Otherwise the head plus
    // every group's entries must add up exactly: a 200-byte head with 5000 bytes of entries needs
    // indexLen 5200.
    if (!delta.index.groups.empty()) GroupEntriesSpan(delta.index, 0, delta.index.groups.size(), offset, length);
    if (HeadSize(delta.index) + length != static_cast<uint64_t>(source.indexLen))
        return Fail(error, "index size does not fit its head");
    delta.indexBytes = head[0].size();
    return true;
}

// Fetches the entries of these groups (neighbours in one request, requests side by side), each
// checked against the head.
bool FetchGroupEntries(RangeFetchers& fetchers, const std::vector<size_t>& groups, PreparedDelta& delta,
                       std::string& error) {
    std::vector<std::pair<size_t, size_t>> spans;  // groups [first, last)
    std::vector<ByteRange> ranges;
    for (size_t at = 0; at < groups.size();) {
        // Runs of consecutive group numbers become one request: groups 3, 4, 5, 9 give spans [3,6)
        // and [9,10), so two ranges.
        size_t end = at + 1;
        while (end < groups.size() && groups[end] == groups[end - 1] + 1) ++end;
        spans.emplace_back(groups[at], groups[end - 1] + 1);
        ranges.push_back({0, 0});
        GroupEntriesSpan(delta.index, spans.back().first, spans.back().second, ranges.back().offset,
                         ranges.back().length);
        at = end;
    }
    std::vector<std::string> data;
    if (!FetchRanges(fetchers, ranges, data, error)) return false;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (!ReadGroupEntries(delta.index, spans[i].first, spans[i].second,
                              reinterpret_cast<const uint8_t*>(data[i].data()), data[i].size(), error))
            return false;
        // Only entries that passed ReadGroupEntries count as index bytes read.
        delta.indexBytes += data[i].size();
    }
    return true;
}

// The copy's frame table, checked against the index; on any fault the frames are left unused.
void TakeFrames(const DeltaSource& source, PreparedDelta& delta) {
    // No compressed copy is advertised, so every missing range comes from the file itself.
    if (source.copyTableLen <= 0 || source.copyUrl.empty()) return;
    if (delta.plan.missing.empty()) return;  // nothing to fetch: no table needed
    // The table must fit inside the copy and be exactly the size FrameTableSize gives for the
    // index's group count.
    if (source.copyLen <= 0 || source.copyTableLen > source.copyLen ||
        static_cast<uint64_t>(source.copyTableLen) != FrameTableSize(delta.index.groups.size())) {
        delta.framesNote = "frame table size does not fit the index";
        return;
    }
    RangeFetchers fetchers(source.copyUrl, source.copyLen);
    std::vector<std::string> table;
    std::string error;
    if (!FetchRanges(fetchers, {{0, static_cast<uint64_t>(source.copyTableLen)}}, table, error) ||
        !ParseFrameTable(table[0], delta.index, static_cast<uint64_t>(source.copyLen), delta.frames, error)) {
        // framesNote records why the frames go unused. The plan is left as it was, so its missing
        // ranges come from the file.
        delta.framesNote = error;
        return;
    }
    delta.indexBytes += table[0].size();
    // Only after the table is parsed and checked may the plan be changed to take ranges as frames.
    TakeFramesWherePay(delta.index, delta.frames, delta.plan);
}

bool PrepareInto(PreparedDelta& delta, const DeltaSource& source, const std::string& oldPath,
                 const std::string& scratchPath, std::string& error) {
    if (source.indexLen <= 0 || static_cast<uint64_t>(source.indexLen) > kMaxBlockIndexBytes)
        return Fail(error, "index size out of bounds");
    RangeFetchers fetchers(source.indexUrl, source.indexLen);
    // A positive headLen picks the head path; the group entries are then fetched only when the
    // search asks for them.
    const bool byHead = source.headLen > 0;
    if (byHead ? !FetchIndexHead(source, fetchers, delta, error) : !FetchWholeIndex(source, scratchPath, delta, error))
        return false;
    if (source.fileLen < 0 || delta.index.fileSize != static_cast<uint64_t>(source.fileLen))
        return Fail(error, "index describes another size");
    WinByteFile old(oldPath, WinByteFile::ReadExisting);
    if (!old.IsOpen()) return Fail(error, "no old copy");
    std::string detailError;
    // On the whole-index path this returns false without fetching. A non-empty detailError tells a
    // failed fetch apart from an unreadable old copy.
    const GroupDetailSource detail = [&](const std::vector<size_t>& groups) {
        return byHead && FetchGroupEntries(fetchers, groups, delta, detailError);
    };
    if (!FindOldBlocksByGroups(delta.index, old, detail, delta.plan))
        return Fail(error, detailError.empty() ? "old copy not readable" : detailError);
    // Runs last because it needs the final plan.missing to decide whether a table is worth
    // fetching at all.
    TakeFrames(source, delta);
    return true;
}

}  // namespace

std::unique_ptr<PreparedDelta> PrepareDelta(const DeltaSource& source, const std::string& oldPath,
                                            const std::string& scratchPath, std::string& error) {
    std::unique_ptr<PreparedDelta> delta(new PreparedDelta);
    // On failure the partly filled delta is discarded and error carries the cause.
    if (!PrepareInto(*delta, source, oldPath, scratchPath, error)) return nullptr;
    return delta;
}

bool AssembleFromMirror(const PreparedDelta& delta, const std::string& fileUrl, const std::string& oldPath,
                        const std::string& stagingPath, const std::function<void(uint64_t, uint64_t)>& progress,
                        const std::vector<DigestSink*>& digests, std::string& error, const std::string& copyUrl) {
    {
        // This block ends the lifetime of both files before true is returned.
        WinByteFile old(oldPath, WinByteFile::ReadExisting);
        WinByteFile staging(stagingPath, WinByteFile::CreateNew);
        if (!old.IsOpen() || !staging.IsOpen()) return Fail(error, "files not opened");
        RangeFetchers fetchers(fileUrl, static_cast<int64_t>(delta.index.fileSize));
        // Frames come from the copy on a connection of their own beside each of the file's.
        const bool byFrames = !delta.plan.packed.empty() && !delta.frames.Empty();
        if (byFrames && copyUrl.empty()) return Fail(error, "no address for the compressed copy");
        // The copy's size is the last frame offset. When frames are unused, For is never called,
        // so no copy fetcher is made.
        RangeFetchers copyFetchers(copyUrl, byFrames ? static_cast<int64_t>(delta.frames.offset.back()) : 0);
        CopyFetchers copy;
        // Both sets of fetchers are asked for the same job count, giving the equal count and order
        // that CopyFetchers requires.
        if (byFrames) copy = {&delta.frames, copyFetchers.For(delta.plan.missing.size())};
        // Restarting the digests means they cover only the bytes of this assembly.
        for (DigestSink* d : digests) d->Restart();
        const NewBytes feed = [&](const uint8_t* data, size_t size) {
            for (DigestSink* d : digests) d->Feed(data, size);
        };
        if (!AssembleDelta(delta.index, delta.plan, old, staging, fetchers.For(delta.plan.missing.size()), progress,
                           feed, error, copy))
            return false;
        // The close is checked so that a write failing at close fails the assembly instead of
        // leaving a short staging file.
        if (!staging.Close()) return Fail(error, "staging file not written");
    }
    return true;
}
