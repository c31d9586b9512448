#include "FetchWays.h"

#include <algorithm>
#include <cstdint>

#include "DebugTrace.h"
#include "DeltaUpdate.h"
#include "ModuleManifest.h"
#include "PatchUpdate.h"
#include "UpdateTypes.h"

namespace {

// Measured on this updater's own code under Wine on a desktop disk, rounded down: reading the old
// copy while searching it for blocks, and copying its blocks into the new file.
const double kOldCopySearchBytesPerSecond = 200e6;
const double kOldCopyCopyBytesPerSecond = 400e6;
// Range requests a delta keeps in flight at once.
const int kRangesInFlight = 4;
// Applying a patch: bytes of the old copy read plus bytes of the new file written, per second, with
// the MD5 and SHA-256 the updater takes of the result (which, unlike a download's, cannot overlap the
// line). Measured with the patch decoder under Wine on a 66 MiB and a 7 MiB pair of real releases:
// 230 to 278 MB/s, on the machine where the delta searched and copied at the two rates above, rounded
// down.
const double kPatchApplyBytesPerSecond = 250e6;

bool HasCompressedCopy(const Asset& asset) { return !asset.zstd.empty() && asset.len > 0 && !asset.compressed; }

}  // namespace

LineFacts AssumedLine() { return LineFacts{12.5e6, 0.02}; }

FileWays WholeFileWays(const Asset& asset) {
    FileWays ways;
    ways.len = asset.len > 0 ? asset.len : 0;
    if (HasCompressedCopy(asset)) ways.compressedLen = asset.zstdLen;
    return ways;
}

FileWays BestDeltaWays(const Asset& asset, int64_t oldSize) {
    FileWays ways = WholeFileWays(asset);
    ways.deltaFetchBytes = asset.blockIndexHeadLen > 0 ? asset.blockIndexHeadLen : asset.blockIndexLen;
    ways.deltaRoundTrips = 1;
    ways.deltaLocalSeconds = static_cast<double>(oldSize) / kOldCopySearchBytesPerSecond;
    return ways;
}

FileWays PatchWays(const Asset& asset, int64_t oldSize, int64_t patchLen) {
    const bool deltaPossible = !asset.blockIndex.empty() && oldSize > 0;
    FileWays ways = deltaPossible ? BestDeltaWays(asset, oldSize) : WholeFileWays(asset);
    if (deltaPossible && patchLen > 0) {
        // The file differs, by what the patch carries: at its best a delta fetches that, raw where the
        // patch has it about as compressed as the whole file's copy is, in a second request once the
        // index has named it, and copies the rest from the old copy as the patch's applying does.
        double differs = static_cast<double>(patchLen);
        if (ways.compressedLen > 0) differs *= static_cast<double>(ways.len) / static_cast<double>(ways.compressedLen);
        differs = std::min(differs, static_cast<double>(ways.len));
        // The index's size comes from the manifest unchecked as yet: saturate rather than wrap.
        const int64_t raw = static_cast<int64_t>(differs);
        ways.deltaFetchBytes = ways.deltaFetchBytes > INT64_MAX - raw ? INT64_MAX : ways.deltaFetchBytes + raw;
        ways.deltaRoundTrips += 1;
        ways.deltaLocalSeconds += (static_cast<double>(ways.len) - differs) / kOldCopyCopyBytesPerSecond;
    }
    ways.patchLen = patchLen;
    ways.patchApplySeconds = (static_cast<double>(oldSize) + static_cast<double>(ways.len)) / kPatchApplyBytesPerSecond;
    return ways;
}

FileWays PreparedDeltaWays(const Asset& asset, const PreparedDelta& delta) {
    FileWays ways = WholeFileWays(asset);
    ways.deltaFetchBytes = static_cast<int64_t>(delta.FetchBytes());
    const size_t ranges = delta.plan.missing.size();
    ways.deltaRoundTrips = static_cast<int>((ranges + kRangesInFlight - 1) / kRangesInFlight);
    const double kept = static_cast<double>(asset.len) - static_cast<double>(delta.plan.missingBytes);
    ways.deltaLocalSeconds = (kept > 0 ? kept : 0) / kOldCopyCopyBytesPerSecond;
    // Groups that come as frames are decompressed as a compressed copy is.
    double framed = 0;
    for (size_t r = 0; r < delta.plan.packed.size(); ++r)
        if (delta.plan.packed[r].length > 0) framed += static_cast<double>(delta.plan.missing[r].length);
    ways.deltaLocalSeconds += framed / ways.decompressBytesPerSecond;
    return ways;
}

bool CompressedCopyChosen(const Asset& asset) {
    if (!HasCompressedCopy(asset)) return false;
    const MethodChoice choice = ChooseMethod(WholeFileWays(asset), AssumedLine());
    DebugTrace("CMainDlg::PlanFileUpdate %s: %s\n", asset.path.c_str(), choice.why.c_str());
    return choice.method == FetchMethod::kCompressed;
}

PackWayChoice PackOrOwnWay(const DownloadTask& task, int64_t packBytes, bool framed) {
    // The ways the plan left the task: its compressed copy where chosen, its patch where one fits.
    FileWays ways;
    ways.len = task.len > 0 ? task.len : 0;
    if (!task.zstd.empty()) ways.compressedLen = task.zstdLen;
    if (task.patch) ways.patchLen = task.patch->offer.len;
    return ChoosePackOrOwn(ways, packBytes, framed, ChooseMethod(ways, AssumedLine()), AssumedLine());
}
