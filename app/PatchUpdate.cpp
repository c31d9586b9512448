// Per-version patches in the workflow: the plan picks the offer made from the old copy's version, the
// download thread fetches it, checks it, applies it beside the old copy and checks the result as any
// download. Whatever fails leaves the old copy as it was for the delta or the whole file.
#include "PatchUpdate.h"

#include <ctime>

#include "DebugTrace.h"
#include "DigestSink.h"
#include "FetchWays.h"
#include "FileCheck.h"
#include "FileReplacement.h"
#include "FileUtils.h"
#include "HttpDownload.h"
#include "LocalFiles.h"
#include "MirrorUrl.h"
#include "PatchApply.h"
#include "PatchChoice.h"
#include "PatchFormat.h"
#include "ScratchNames.h"
#include "TransferProgress.h"
#include "UpdateWorkflow.h"
#include "DeltaUpdate.h"

namespace {

bool Fail(std::string& error, const std::string& reason) {
    error = reason;
    return false;
}

// The patch into scratch, bounded by its promised size and checked against its digests.
bool FetchOffer(const PatchOffer& offer, const std::string& mirror, const std::string& scratch,
                const ProgressSlot& at, std::string& error) {
    Md5Sink md5;
    Sha256Sink sha256;
    TransferRequest request;
    request.url = MirrorFileUrl(mirror, offer.path, static_cast<int32_t>(time(nullptr)));
    request.destination = scratch;
    request.limits = GameFileLimits(offer.len);
    request.digests = {&md5, &sha256};
    request.progress = [&at](const char*, int64_t current, int64_t total, int) { TallyProgress(at, current, total); };
    const TransferOutcome outcome = Transfer(request);
    if (!outcome.ok) return Fail(error, "patch not fetched: " + outcome.reason);
    ExpectedFile expected;
    expected.len = offer.len;
    expected.md5 = offer.md5;
    expected.sha256 = offer.sha256;
    const std::string mismatch = DigestMismatch(expected, outcome.size, md5, sha256);
    return mismatch.empty() || Fail(error, "patch fails its check: " + mismatch);
}

bool ApplyChecked(const DownloadTask& task, const std::string& localPath, const std::string& scratch,
                  const std::string& staging, std::string& error) {
    Md5Sink md5;
    Sha256Sink sha256;
    if (!ApplyPatchFiles(localPath, scratch, task.len, staging, {&md5, &sha256}, error)) return false;
    ExpectedFile expected;
    expected.len = task.len;
    expected.md5 = task.md5;
    expected.sha256 = task.sha256;
    const std::string mismatch = DigestMismatch(expected, FileSize64(staging), md5, sha256);
    if (!mismatch.empty()) return Fail(error, "patched file fails its check: " + mismatch);
    return PutInPlace(staging, localPath) || Fail(error, "patched file not put in place");
}

}  // namespace

std::shared_ptr<const PatchPlan> UpdateWorkflow::ChoosePatch(const Asset& asset) {
    if (asset.patches.empty() || asset.compressed || asset.len <= 0 || asset.len > kMaxPatchableBytes) return nullptr;
    const std::string oldPath = ReplaceAll(GetInstallDir() + asset.path, "/", "\\");
    const PatchOffer* offer = MatchingPatch(asset.patches, oldPath);
    if (!offer) {
        DebugTrace("CMainDlg::PlanFileUpdate %s: no patch from this version\n", asset.path.c_str());
        return nullptr;
    }
    // A patch no shorter than the file saves nothing.
    if (offer->len >= asset.len) return nullptr;
    DebugTrace("CMainDlg::PlanFileUpdate %s: patch of %lld bytes for %lld\n", asset.path.c_str(),
               static_cast<long long>(offer->len), static_cast<long long>(asset.len));
    // Few bytes are not enough: applying takes time of its own, so the patch must be the quickest way.
    // Where it is not, the file goes the way that is (a delta still by its own rule when prepared).
    const MethodChoice choice = ChooseMethod(PatchWays(asset, offer->oldLen, offer->len), AssumedLine());
    DebugTrace("CMainDlg::PlanFileUpdate %s: %s\n", asset.path.c_str(), choice.why.c_str());
    if (choice.method != FetchMethod::kPatch) return nullptr;
    auto plan = std::make_shared<PatchPlan>();
    plan->offer = *offer;
    plan->asset = asset;
    return plan;
}

bool UpdateWorkflow::FetchPatch(DownloadTask& task, const std::string& localPath, const ProgressSlot& at) {
    const PatchPlan& plan = *task.patch;
    const std::string scratch = PatchScratchPath(localPath);
    const std::string staging = DeltaStagingPath(localPath);
    std::string error;
    const bool ok = FetchOffer(plan.offer, mirrorUrl, scratch, at, error) &&
                    ApplyChecked(task, localPath, scratch, staging, error);
    RemoveFile(scratch);
    if (ok) {
        FinishFile(plan.offer.len, at);
        return true;
    }
    RemoveFile(staging);
    // The old copy is untouched: a delta from it is still worth preparing.
    std::shared_ptr<const PatchPlan> keep = task.patch;
    task.patch.reset();
    task.delta = PrepareFileDelta(keep->asset);
    DebugTrace("CMainDlg::DownloadThreadProc %s: %s after all (%s)\n", task.name.c_str(),
               task.delta ? "delta" : WholeWay(task), error.c_str());
    // The bar now counts what the next way fetches instead of the patch.
    WithTallyHeld(at, [&] { totalBytes += PlannedBytes(task) - keep->offer.len; });
    return false;
}
