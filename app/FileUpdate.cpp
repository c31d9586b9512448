// The download thread: every planned file from the mirrors, each checked against the manifest before
// it takes the place of the old one.
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <exception>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include "DebugTrace.h"
#include "DecompressedFile.h"
#include "DeltaUpdate.h"
#include "DigestSink.h"
#include "DiskRoom.h"
#include "FileCheck.h"
#include "FileReplacement.h"
#include "FileUtils.h"
#include "HttpDownload.h"
#include "MirrorUrl.h"
#include "PatchUpdate.h"
#include "Leftovers.h"
#include "LocalFiles.h"
#include "PathSafety.h"
#include "ScratchNames.h"
#include "SteadyClock.h"
#include "TransferProgress.h"
#include "TransferTally.h"
#include "UpdateText.h"
#include "UpdateWorkflow.h"

void TellDisplay(int64_t done, int64_t finished, int64_t total) { MyDownloadCallback("", done - finished, total, 0); }

void RunSideBySide(size_t jobs, const std::function<void(int slot)>& work) {
    const int helpers = static_cast<int>(std::min<size_t>(jobs, kParallelTransfers)) - 1;
    std::vector<std::thread> pool;
    for (int slot = 1; slot <= helpers; ++slot) {
        try {
            pool.emplace_back(work, slot);
        } catch (const std::exception&) {
            break;  // fewer threads only means fewer transfers at once
        }
    }
    work(0);
    for (std::thread& thread : pool) thread.join();
}

ExpectedFile Promised(const DownloadTask& task) {
    ExpectedFile expected;
    expected.len = task.len;
    expected.md5 = task.md5;
    expected.sha256 = task.sha256;
    return expected;
}

namespace {

const size_t kLocalPathSize = 260;

bool MatchesManifest(const DownloadTask& task, int64_t size, Md5Sink& md5, Sha256Sink& sha256) {
    const std::string mismatch = DigestMismatch(Promised(task), size, md5, sha256);
    if (!mismatch.empty()) DebugTrace("CMainDlg::DownloadThreadProc %s: %s\n", task.name.c_str(), mismatch.c_str());
    return mismatch.empty();
}

// Bytes kept from a broken attempt (or a killed run) are worth continuing only where the final check
// can tell a mixed file: a known size and digest, or a validator the server answers If-Range with.
bool MayResume(const DownloadTask& task, const std::string& validator) {
    return (task.len > 0 && !task.md5.empty()) || !validator.empty();
}

}  // namespace

void TallyProgress(const ProgressSlot& at, int64_t currentLen, int64_t totalLen) {
    if (!at.tally) {
        MyDownloadCallback("", currentLen, totalLen, 0);
        return;
    }
    at.tally->Tell(at.slot, currentLen, totalLen, SteadyMs(), TellDisplay);
}

bool UpdateWorkflow::FetchVerified(const DownloadTask& task, const std::string& mirror, const std::string& localPath,
                                   std::string& validator, int64_t& length, const ProgressSlot& at) {
    // Beside the target, so putting it in place is a rename on the same volume.
    const std::string staging = StagingPath(localPath);
    length = 0;
    const std::string base = ReplaceAll(mirror, "\\", "/");
    // What this attempt must receive. The installer's signature comes first from the same mirror, so its
    // signed size and digest bound the transfer as a manifest entry bounds a game file's.
    DownloadTask expected = task;
    if (task.name == kInstallerName && release.Enabled()) {
        ReleaseFacts signedInstaller;
        if (!release.FetchInstallerSignature(base, localPath, signedInstaller)) return false;
        expected.len = signedInstaller.size;
        expected.sha256 = signedInstaller.sha256;
    }
    Md5Sink md5;
    Sha256Sink sha256;
    TransferRequest request;
    request.url = MirrorFileUrl(mirror, task.name, static_cast<int32_t>(time(nullptr)));
    request.destination = staging;
    request.limits = task.name == kInstallerName && expected.len < 0 ? InstallerLimits() : GameFileLimits(expected.len);
    request.resume = MayResume(expected, validator);
    request.validator = validator;
    request.digests = {&md5};
    if (!expected.sha256.empty()) request.digests.push_back(&sha256);
    request.progress = [&at](const char*, int64_t current, int64_t total, int) { TallyProgress(at, current, total); };
    const TransferOutcome outcome = Transfer(request);
    if (!outcome.validator.empty()) validator = outcome.validator;
    if (!outcome.ok && outcome.diskFull) {
        // No attempt can do better, and its bytes only keep the room from the player.
        diskFull = true;
        RemoveFile(staging);
        return false;
    }
    if (!outcome.ok) {
        if (outcome.mirrorFault) mirrorOrder.MoveToBack(mirror);
        if (!outcome.resumable || !MayResume(task, validator)) RemoveFile(staging);
        return false;
    }
    // A file that fails a check is not resumed: its bytes, or some of them, are wrong.
    if (!MatchesManifest(expected, outcome.size, md5, sha256) || !SignedAsPublished(task, staging) ||
        !PutInPlace(staging, localPath)) {
        RemoveFile(staging);
        return false;
    }
    length = outcome.size;
    return true;
}

// The parts the old copy lacks, from the manifest's mirror, checked as any download. On failure the
// old copy stays as it was and the whole file is left to the usual attempts.
bool UpdateWorkflow::FetchDelta(const DownloadTask& task, const std::string& localPath, const ProgressSlot& at) {
    const std::string staging = DeltaStagingPath(localPath);
    const std::string url = MirrorFileUrl(mirrorUrl, task.name, static_cast<int32_t>(time(nullptr)));
    Md5Sink md5;
    Sha256Sink sha256;
    const std::string copyUrl = task.delta->copyName.empty()
                                    ? std::string()
                                    : MirrorFileUrl(mirrorUrl, task.delta->copyName, static_cast<int32_t>(time(nullptr)));
    std::string error;
    bool ok = AssembleFromMirror(*task.delta, url, localPath, staging,
                                 [&at](uint64_t now, uint64_t total) {
                                     TallyProgress(at, static_cast<int64_t>(now), static_cast<int64_t>(total));
                                 },
                                 {&md5, &sha256}, error, copyUrl);
    if (ok) {
        const std::string mismatch = DigestMismatch(Promised(task), FileSize64(staging), md5, sha256);
        if (!mismatch.empty()) ok = false, error = "assembled file fails its check: " + mismatch;
    }
    if (ok && !PutInPlace(staging, localPath)) ok = false, error = "assembled file not put in place";
    const int64_t missing = static_cast<int64_t>(task.delta->plan.fetchBytes);
    if (!ok) {
        DebugTrace("CMainDlg::DownloadThreadProc %s: %s after all (%s)\n", task.name.c_str(), WholeWay(task), error.c_str());
        RemoveFile(staging);
        // The whole file (or its compressed copy, tried next) now counts instead of its parts.
        WithTallyHeld(at, [&] { totalBytes += (task.zstd.empty() ? task.len : task.zstdLen) - missing; });
        return false;
    }
    FinishFile(missing, at);
    return true;
}

const char* WholeWay(const DownloadTask& task) { return task.zstd.empty() ? "whole file" : "compressed copy"; }

int64_t PlannedBytes(const DownloadTask& task) {
    if (task.patch) return task.patch->offer.len;
    if (task.delta) return static_cast<int64_t>(task.delta->plan.fetchBytes);
    return !task.zstd.empty() ? task.zstdLen : task.len;
}

// One attempt at the mirror the next plain attempt would ask; any failure leaves the file itself to
// the usual attempts, which then count in its place.
bool UpdateWorkflow::FetchCompressed(const DownloadTask& task, const std::string& localPath, const ProgressSlot& at) {
    const std::string staging = StagingPath(localPath);
    std::map<std::string, int> tried;
    const std::string mirror = mirrorOrder.Next(tried);
    Md5Sink md5;
    Sha256Sink sha256, copyDigest;
    std::string error;
    {
        DecompressedFile file(staging, task.len, {&md5, &sha256});
        TransferRequest request;
        request.url = MirrorFileUrl(mirror, task.zstd, static_cast<int32_t>(time(nullptr)));
        request.limits = GameFileLimits(task.zstdLen);
        request.digests = {&copyDigest};
        request.body = &file;
        request.progress = [&at](const char*, int64_t current, int64_t total, int) { TallyProgress(at, current, total); };
        const TransferOutcome outcome = file.Open() ? Transfer(request) : TransferOutcome();
        if (!outcome.ok)
            error = outcome.reason.empty() ? file.Refusal() : outcome.reason;
        else if (copyDigest.Hex() != task.zstdSha256)
            error = "compressed copy's SHA-256 differs from the manifest's";
        else if (!MatchesManifest(task, file.Produced(), md5, sha256))
            error = "decompressed file fails its check";
    }
    if (error.empty() && !PutInPlace(staging, localPath)) error = "decompressed file not put in place";
    if (!error.empty()) {
        DebugTrace("CMainDlg::DownloadThreadProc %s: the file itself after all (%s)\n", task.name.c_str(), error.c_str());
        RemoveFile(staging);
        WithTallyHeld(at, [&] { totalBytes += task.len - task.zstdLen; });
        return false;
    }
    FinishFile(task.zstdLen, at);
    return true;
}

void UpdateWorkflow::FinishFile(int64_t length, const ProgressSlot& at) {
    if (at.tally)
        at.tally->Finish(at.slot, length, [this](int64_t finished) { completedBytes = finished; });
    else
        completedBytes += length;
}

bool UpdateWorkflow::SignedAsPublished(const DownloadTask& task, const std::string& staging) {
    // Game files are covered by the signed manifest's digests; the installer carries its own signature.
    return task.name != kInstallerName || release.CheckInstaller(staging);
}

bool UpdateWorkflow::MakeParentFolders(const std::string& path) {
    const size_t cut = path.rfind('\\');
    if (cut == std::string::npos) return true;
    // Each folder of the path is a trip through the system; a run of thousands of files in a few
    // folders makes each folder once (and the others wait until it is there).
    std::lock_guard<std::mutex> lock(foldersLock_);
    if (madeFolders_.count(path.substr(0, cut))) return true;
    if (!CreateParentDirectories(path)) return false;
    madeFolders_.insert(path.substr(0, cut));
    return true;
}

bool UpdateWorkflow::PrepareTarget(const DownloadTask& task, const std::string& installDir, std::string& target) {
    const std::string localPath = installDir + task.name;
    // Staging files may pass these limits (the file calls take the extended-length form), but the
    // game opens its files with plain paths: a file it could never open is no update.
    if (localPath.size() >= kLocalPathSize || !FitsPlainPathLimits(localPath)) {
        DebugTrace("CMainDlg::DownloadThreadProc path too long: %s\n", task.name.c_str());
        return false;
    }
    if (!IsSafeRelativePath(task.name)) {
        DebugTrace("CMainDlg::DownloadThreadProc unsafe path refused: %s\n", task.name.c_str());
        return false;
    }
    target = ReplaceAll(localPath, "/", "\\");
    return MakeParentFolders(target);
}

bool UpdateWorkflow::FetchTask(DownloadTask& task, const std::string& installDir, const ProgressSlot& at) {
    std::string target;
    if (!PrepareTarget(task, installDir, target)) return false;
    // A run that ended after a file's transfer had arrived whole but before it took its place (killed,
    // or cut off by a power loss between the renames) left the staging file complete: once it proves
    // to be the manifest's file, it needs no transfer at all.
    const std::string staging = StagingPath(target);
    if (FileMatchesExpected(Promised(task), staging) && PutInPlace(staging, target)) {
        DebugTrace("CMainDlg::DownloadThreadProc %s: complete from an earlier run\n", task.name.c_str());
        // As much as the plan counted for it, so the display still ends at its total.
        FinishFile(PlannedBytes(task), at);
        return true;
    }
    if (task.patch && FetchPatch(task, target, at)) return true;
    if (task.delta && FetchDelta(task, target, at)) return true;
    if (!task.zstd.empty() && FetchCompressed(task, target, at)) return true;
    std::map<std::string, int> tried;
    std::string validator;
    for (int attempt = task.attemptsSpent; attempt < kDownloadAttempts && !diskFull; ++attempt) {
        int64_t length = 0;
        const std::string mirror = mirrorOrder.Next(tried);
        if (FetchVerified(task, mirror, target, validator, length, at)) {
            FinishFile(length, at);
            return true;
        }
    }
    return false;
}

void UpdateWorkflow::RunDownloads() {
    lastSpeedTick = 0;
    completedBytes = 0;
    display.SetSpeed("0 B/s");
    StartTimeLeftTicks();
    std::vector<std::string> usable;
    for (const std::string& m : mirrors)
        if (m.size() < sizeof mirrorUrl) usable.push_back(m);  // as the manifest's mirror must fit
    mirrorOrder.Reset(mirrorUrl, usable);
    const std::string installDir = GetInstallDir();

    // Up to kParallelTransfers files at once; a file that fails stops the taking of new ones, and
    // the files in flight finish (and stay, verified) before the run ends.
    std::mutex taking;
    size_t next = 0;
    bool stop = false;
    TransferTally tally(kParallelTransfers);
    if (!installDir.empty()) FetchPackedFiles(installDir, tally);
    auto work = [&](int slot) {
        const ProgressSlot at{&tally, slot};
        for (;;) {
            DownloadTask* task = nullptr;
            {
                std::lock_guard<std::mutex> lock(taking);
                while (!stop && next < tasks.size() && tasks[next].state != Pending) ++next;
                if (stop || next >= tasks.size()) return;
                task = &tasks[next++];
                task->state = Running;
            }
            const bool ok = !installDir.empty() && FetchTask(*task, installDir, at);
            std::lock_guard<std::mutex> lock(taking);
            ++finishedCount;
            task->state = ok ? Done : Failed;
            if (!ok) stop = true;
        }
    };
    size_t pending = 0;
    for (const DownloadTask& task : tasks) pending += task.state == Pending ? 1 : 0;
    RunSideBySide(pending, work);
    tally.Flush(TellDisplay);
    if (diskFull) {
        EndForLackOfRoom(installDir);
        return;
    }
    for (const DownloadTask& task : tasks) {
        if (task.state != Done) allSucceeded = false;
    }
    if (finishedCount != taskCount || !allSucceeded) {
        EndWithMessage(kDownloadFailedText, kDownloadErrorCaption);
        return;
    }
    release.RecordAcceptedRelease(installDir);
    RecordRollout();
    if (!IsInstallerRun()) RemoveStagingLeftovers(installDir, listedPaths);
    HandOver(IsInstallerRun() ? WM_RUN_INSTALLER : WM_UPDATE_COMPLETE);
}

void UpdateWorkflow::EndForLackOfRoom(const std::string& installDir) {
    // Files that arrived whole stay in place (each is the new version); everything staged goes, so the
    // player gets the room back, partial transfers of other files included.
    RemoveStagingLeftovers(installDir, listedPaths);
    DebugTrace("CMainDlg::DownloadThreadProc the disk is full: the update stops, its staging files removed "
               "(%lld bytes free now)\n", static_cast<long long>(FreeBytesAt(installDir)));
    EndWithMessage(kDiskFullText, kPromptCaption);
}

bool UpdateWorkflow::IsInstallerRun() const { return tasks.size() == 1 && tasks[0].name == kInstallerName; }

DWORD WINAPI DownloadThreadProc(LPVOID dialog) {
    static_cast<UpdateWorkflow*>(dialog)->RunDownloads();
    return 0;
}
