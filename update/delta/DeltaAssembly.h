// Builds a new file from the blocks an old copy already holds and the missing ranges fetched from
// the mirror. The caller checks the finished file as any download (size and MD5) and falls back to
// fetching the whole file on any failure here or there.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BlockIndex.h"
#include "BlockMatch.h"
#include "ByteFile.h"
#include "FrameTable.h"
#include "RangeFetcher.h"

// Told the bytes fetched so far and the total to fetch.
typedef std::function<void(uint64_t fetched, uint64_t total)> DeltaProgress;

// Shown the new file's bytes once each, in order, as they are written (may be empty).
typedef std::function<void(const uint8_t* data, size_t size)> NewBytes;

// Where a plan's ranges of frames (plan.packed) come from: the copy's frame table and a fetcher of the
// copy beside each fetcher of the file (the same count, in the same order).
struct CopyFetchers {
    const FrameTable* frames = nullptr;
    std::vector<RangeFetcher*> fetchers;
};

// Writes every block of the new file into staging: local ones copied from old, missing ones fetched
// (on as many threads as there are fetchers, at most one range each), each fetched block checked
// against its digest on arrival; ranges of frames come from copy, each frame decompressed into its
// group's place. written and progress (bytes on the wire, of plan.fetchBytes) are called on the calling
// thread only, written with the file's bytes in order. error names the first fault (a range's: of the
// job that failed first); any fault stops every fetch.
bool AssembleDelta(const BlockIndex& index, const DeltaPlan& plan, ByteFile& old, ByteFile& staging,
                   const std::vector<RangeFetcher*>& fetchers, const DeltaProgress& progress, const NewBytes& written,
                   std::string& error, const CopyFetchers& copy = CopyFetchers());
