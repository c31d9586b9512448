// The check thread: which version folder to ask, which mirrors to use, and what has to be fetched.
#include <windows.h>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include "DebugTrace.h"
#include "DeltaUpdate.h"
#include "PatchUpdate.h"
#include "FetchWays.h"
#include "DigestCache.h"
#include "DiskRoom.h"
#include "DownloadLimit.h"
#include "FileUtils.h"
#include "HttpDownload.h"
#include "InstalledFiles.h"
#include "Leftovers.h"
#include "LocalFiles.h"
#include "MirrorList.h"
#include "MirrorUrl.h"
#include "ModuleManifest.h"
#include "PackPlan.h"
#include "RepairCheck.h"
#include "ReleaseTrust.h"
#include "ScratchNames.h"
#include "SteadyClock.h"
#include "UpdateServer.h"
#include "UpdateText.h"
#include "UpdateWorkflow.h"

namespace {

const char kBuiltInVersion[] = "1.0.0.9";
const size_t kUrlBufferSize = 260;

// A download whose time is kept in ms (from the request to the last byte); true when it succeeded.
bool TimedDownload(const std::string& base, const std::string& path, const std::string& to, const TransferLimits& limits,
                   int64_t& ms) {
    const int64_t start = SteadyMs();
    const bool ok = HttpDownload(base, path, to, nullptr, nullptr, limits) == 0;
    if (ok) ms = SteadyMs() - start;
    return ok;
}

std::string LocalVersion(const std::string& installDir) {
    const std::string path = installDir + "VERSION";
    if (!FileExists(path)) return kBuiltInVersion;
    return TrimSpace(ReadFileText(path));
}

// Empty when the URL would not fit its 260-byte buffer.
std::string VersionFolderUrl(const std::string& version) {
    std::string url = UpdateServerBase() + "/qelo-pc-update/version/" + EncodeRemoteName(version) + "/";
    return url.size() < kUrlBufferSize ? url : std::string();
}


}  // namespace

int UpdateWorkflow::CheckVersion() {
    mirrors.clear();
    rolloutRun = RolloutRun();
    const std::string installDir = GetInstallDir();
    // The mirror list must be the one signed for this version's folder: another version's list, served
    // here, would send the player to that version's mirrors.
    ReleaseRequirement listNeed;
    listNeed.sameVersion = true;
    listNeed.version = LocalVersion(installDir);
    const std::string versionUrl = VersionFolderUrl(listNeed.version);
    const std::string mirrorList = installDir + "updates.dat";
    RemoveFile(mirrorList);
    if (!release.Enabled()) DebugTrace("CMainDlg::CheckVersion releases are not verified: no signing keys built in\n");
    // The player's cap holds from the first request; the game team's joins it with the manifest.
    ApplyDownloadLimit(PlayerLimitHere(), 0);
    if (versionUrl.empty())
        DebugTrace("CMainDlg::CheckVersion version folder address too long, using the default mirror\n");
    else if (TimedDownload(versionUrl, "updates.txt", mirrorList, MirrorListLimits(), lineSample.requestMs) &&
             release.CheckFetched(versionUrl, "updates.txt", mirrorList, listNeed)) {
        LoadMirrorList();
        ChooseRolloutMirrors();
    }

    if (mirrors.empty()) {
        // The next run deletes this file before reading it, so every run starts from the server's answer.
        const std::string fallback = DefaultMirror();
        mirrors.push_back(fallback);
        if (FILE* file = OpenFile(mirrorList, L"wb")) {
            fprintf(file, "%s\n", fallback.c_str());
            fclose(file);
        }
    }

    const std::string query = ManifestQuery(time(nullptr));
    const std::string manifestPath = installDir + "gameFiles.dat";
    RemoveFile(manifestPath);
    for (int round = 0; round < kMirrorRounds; ++round) {
        for (const std::string& mirror : mirrors) {
            if (!CopyBounded(mirrorUrl, sizeof mirrorUrl, mirror)) {
                DebugTrace("CMainDlg::CheckVersion mirror address too long, skipped\n");
                continue;
            }
            int64_t ms = 0;
            if (!TimedDownload(mirrorUrl, query, manifestPath, ManifestLimits(), ms)) continue;
            if (AcceptManifest(manifestPath)) {
                lineSample.bytes = static_cast<int64_t>(manifestText.size());
                lineSample.ms = ms;
                return 0;
            }
            RemoveFile(manifestPath);
        }
    }
    return 1;
}

bool UpdateWorkflow::AcceptManifest(const std::string& path) {
    // Read once: the signature is checked over these bytes and the plan is made from them, so a file
    // changed on the disk after the check (in a folder other users can write to) changes nothing.
    std::string bytes;
    if (!ReadBoundedFile(path, kManifestCap, bytes)) return false;
    // Only signed bytes are parsed, and a replayed older release is refused before it is read.
    ReleaseRequirement need;
    need.floor = release.SequenceFloor(GetInstallDir());
    if (!release.CheckFetched(mirrorUrl, "gameFiles.txt", path, need, &bytes)) return false;
    ModuleManifest manifest;
    manifest.loadText(bytes);
    if (!manifest.loaded || !release.ManifestComplete(manifest)) return false;
    ApplyDownloadLimit(PlayerLimitHere(), manifest.downloadLimitKiB);
    manifestText.swap(bytes);
    return true;
}

void UpdateWorkflow::LoadMirrorList() {
    rolloutRun = RolloutRun();
    rolloutRun.listAccepted = true;
    // Claimed before the checks that skip a line: a spoilt rollout line must spoil the list, not vanish.
    mirrors = ParseMirrorList(ReadWholeFile(GetInstallDir() + "updates.dat"), [this](const std::string& line) {
        if (!IsRolloutLine(line)) return false;
        NoteRolloutLine(line);
        return true;
    });
}

std::shared_ptr<const PreparedDelta> UpdateWorkflow::PrepareFileDelta(const Asset& asset) {
    const std::string oldPath = ReplaceAll(GetInstallDir() + asset.path, "/", "\\");
    const int64_t oldSize = FileSize64(oldPath);
    if (asset.blockIndex.empty() || asset.compressed || asset.len <= 0 || oldSize <= 0) return nullptr;
    // Reading the old copy takes time of its own: a delta that could not win even with nothing changed
    // is not prepared at all.
    const MethodChoice atBest = ChooseMethod(BestDeltaWays(asset, oldSize), AssumedLine());
    if (atBest.method != FetchMethod::kDelta) {
        DebugTrace("CMainDlg::PlanFileUpdate %s: no delta, even at its best: %s\n", asset.path.c_str(), atBest.why.c_str());
        return nullptr;
    }
    DeltaSource source;
    source.indexUrl = MirrorFileUrl(mirrorUrl, asset.blockIndex, static_cast<int32_t>(time(nullptr)));
    source.indexLen = asset.blockIndexLen;
    source.indexMd5 = asset.blockIndexMd5;
    source.headLen = asset.blockIndexHeadLen;
    source.headMd5 = asset.blockIndexHeadMd5;
    source.fileLen = asset.len;
    if (asset.zstdTableLen > 0) {
        source.copyUrl = MirrorFileUrl(mirrorUrl, asset.zstd, static_cast<int32_t>(time(nullptr)));
        source.copyLen = asset.zstdLen;
        source.copyTableLen = asset.zstdTableLen;
    }
    std::string error;
    std::unique_ptr<PreparedDelta> prepared = PrepareDelta(source, oldPath, IndexScratchPath(oldPath), error);
    if (!prepared) {
        DebugTrace("CMainDlg::PlanFileUpdate %s: whole file (%s)\n", asset.path.c_str(), error.c_str());
        return nullptr;
    }
    prepared->copyName = asset.zstd;
    if (!prepared->framesNote.empty())
        DebugTrace("CMainDlg::PlanFileUpdate %s: no frames of the compressed copy (%s)\n", asset.path.c_str(),
                   prepared->framesNote.c_str());
    std::shared_ptr<const PreparedDelta> delta(std::move(prepared));
    DebugTrace("CMainDlg::PlanFileUpdate %s: %llu of %lld bytes to fetch (%llu on the wire)\n", asset.path.c_str(),
               static_cast<unsigned long long>(delta->plan.missingBytes), static_cast<long long>(asset.len),
               static_cast<unsigned long long>(delta->plan.fetchBytes));
    // Nothing in common: a plain download is as short and verifies while it arrives.
    if (delta->FetchBytes() >= static_cast<uint64_t>(asset.len)) return nullptr;
    const MethodChoice choice = ChooseMethod(PreparedDeltaWays(asset, *delta), AssumedLine());
    DebugTrace("CMainDlg::PlanFileUpdate %s: %s\n", asset.path.c_str(), choice.why.c_str());
    if (choice.method != FetchMethod::kDelta) return nullptr;
    return delta;
}

namespace {

// Two sums over the changed files, which a delta lowers by different amounts.
struct PlanWeight {
    // Decides between the files and the installer: every byte the update would still fetch, a delta's
    // block index included.
    int64_t updateCost = 0;
    // What the progress bar counts: the indexes were fetched while planning, so only the parts the old
    // copies lack and the whole files.
    int64_t barTotal = 0;
    std::map<std::string, std::shared_ptr<const PreparedDelta>> deltas;
    std::map<std::string, std::shared_ptr<const PatchPlan>> patches;
    // Files whose compressed copy is quicker than the file itself: fetched in its place, or after a failed delta.
    std::set<std::string> compressedCopies;
};

typedef std::function<std::shared_ptr<const PatchPlan>(const Asset&)> PatchChooser;

// wholeFiles: genDiff's total, which counts a file of unknown size as 0 and saturates instead of
// wrapping. A file with a block index and an old copy counts what it really costs.
PlanWeight WeighFiles(const DiffMap& diff, int64_t wholeFiles,
                      const std::function<std::shared_ptr<const PreparedDelta>(const Asset&)>& prepare,
                      const PatchChooser& choosePatch) {
    PlanWeight weight;
    weight.updateCost = weight.barTotal = wholeFiles;
    for (const auto& entry : diff) {
        if (weight.updateCost == INT64_MAX) break;  // saturated: the installer whatever the deltas
        // A patch from the old copy's version is the shortest way: no delta is prepared unless it fails.
        std::shared_ptr<const PatchPlan> patch = choosePatch(entry.second);
        if (patch) {
            weight.updateCost -= entry.second.len - patch->offer.len;
            weight.barTotal -= entry.second.len - patch->offer.len;
            weight.patches[entry.first] = patch;
            // Should the patch fail, the compressed copy still serves after the delta.
            if (CompressedCopyChosen(entry.second)) weight.compressedCopies.insert(entry.first);
            continue;
        }
        std::shared_ptr<const PreparedDelta> delta = prepare(entry.second);
        // Also behind a delta, whose failure falls back to it.
        const bool copy = CompressedCopyChosen(entry.second);
        if (copy) weight.compressedCopies.insert(entry.first);
        if (!delta) {
            if (!copy) continue;
            const int64_t saved = entry.second.len - entry.second.zstdLen;
            weight.updateCost -= saved;
            weight.barTotal -= saved;
            continue;
        }
        weight.updateCost -= entry.second.len - static_cast<int64_t>(delta->FetchBytes());
        weight.barTotal -= entry.second.len - static_cast<int64_t>(delta->plan.fetchBytes);
        weight.deltas[entry.first] = delta;
    }
    return weight;
}

// Every path of the manifest, content entries included, for the clean-up at the end of the run.
void ListPaths(const ModuleManifest& manifest, ListedPaths& listed) {
    for (const auto& asset : manifest.assets) {
        listed.Add(asset.second.path);
        for (const auto& entry : asset.second.content) listed.Add(entry.second.path);
    }
}

// The listed files that differ from the installation's. Files whose size, time and id are as when
// they were last digested are not read again, unless the player asked for a repair; cacheHits: how
// many digests came from the cache.
DiffMap CompareWithInstallation(ModuleManifest& manifest, size_t& cacheHits) {
    DigestCache digests(GetInstallDir() + kDigestCacheName);
    if (RepairRequestedHere())
        DebugTrace("CMainDlg::PlanFileUpdate repair: every file is digested afresh\n");
    else
        digests.Load();
    manifest.useDigestCache(&digests);
    DebugTrace("CMainDlg::PlanFileUpdate comparing %u listed files\n", static_cast<unsigned>(manifest.assets.size()));
    const DiffMap diff = manifest.genDiff();
    manifest.useDigestCache(nullptr);
    digests.Save();
    cacheHits = digests.Hits();
    return diff;
}

DownloadTask InstallerTask() {
    DownloadTask installer;
    installer.name = kInstallerName;
    return installer;
}

// A task per changed file, with the delta prepared for it where there is one.
std::vector<DownloadTask> FileTasks(const DiffMap& diff, const PlanWeight& weight) {
    std::vector<DownloadTask> tasks;
    for (const auto& entry : diff) {
        DownloadTask task;
        task.name = entry.second.path;
        task.len = entry.second.len < 0 ? kUnknownSize : entry.second.len;
        task.md5 = entry.second.md5;
        task.sha256 = entry.second.sha256;
        task.pack = entry.second.pack;
        task.packOffset = entry.second.packOffset;
        task.zstdPack = entry.second.zstdPack;
        task.zstdPackOffset = entry.second.zstdPackOffset;
        task.zstdPackLen = entry.second.zstdPackLen;
        auto delta = weight.deltas.find(entry.first);
        if (delta != weight.deltas.end()) task.delta = delta->second;
        auto patch = weight.patches.find(entry.first);
        if (patch != weight.patches.end()) task.patch = patch->second;
        if (weight.compressedCopies.count(entry.first)) {
            task.zstd = entry.second.zstd;
            task.zstdLen = entry.second.zstdLen;
            task.zstdSha256 = entry.second.zstdSha256;
        }
        tasks.push_back(task);
    }
    return tasks;
}

}  // namespace

int UpdateWorkflow::PlanFileUpdate() {
    const std::string manifestPath = GetInstallDir() + "gameFiles.dat";
    ModuleManifest manifest;
    manifest.loadText(manifestText);
    std::string().swap(manifestText);  // planned once: the bytes are not needed again
    if (!manifest.loaded) {
        RemoveFile(manifestPath);
        return -1;
    }
    ListPaths(manifest, listedPaths);
    size_t cacheHits = 0;
    const DiffMap diff = CompareWithInstallation(manifest, cacheHits);
    // Known before any index is fetched whenever the files alone stay below the installer's limit
    // (a delta only makes the update cheaper, never the staged files smaller).
    const bool plainlyFiles = manifest.totalDiffSize <= kMaxFileUpdateBytes;
    if (!diff.empty() && plainlyFiles && !RoomForFiles(manifest.totalDiffSize)) {
        RemoveFile(manifestPath);
        return kNoRoomForUpdate;
    }
    const PlanWeight weight = WeighFiles(diff, manifest.totalDiffSize,
                                         [this](const Asset& asset) { return PrepareFileDelta(asset); },
                                         [this](const Asset& asset) { return ChoosePatch(asset); });
    DebugTrace("CMainDlg::PlanFileUpdate %u differ, %lld bytes; %u digests from the cache\n",
               static_cast<unsigned>(diff.size()), static_cast<long long>(weight.updateCost),
               static_cast<unsigned>(cacheHits));

    // Deltas made a file update of it: the indexes are fetched by now, the files not yet.
    if (!plainlyFiles && weight.updateCost <= kMaxFileUpdateBytes && !RoomForFiles(manifest.totalDiffSize)) {
        RemoveFile(manifestPath);
        return kNoRoomForUpdate;
    }
    // The bytes the packs' ranges fetch between wanted files count too: a manifest placing its files far
    // apart in a pack must not make the joins fetch more than the limit.
    std::vector<DownloadTask> fileTasks = FileTasks(diff, weight);
    std::string line;
    packJoinGap = JoinGapFrom(lineSample, line);
    const int64_t gapBytes = PackGapBytes(fileTasks, packJoinGap);
    if (gapBytes > 0 || packJoinGap != kDefaultJoinGap)
        DebugTrace("CMainDlg::PlanFileUpdate packs: gaps up to %lld bytes joined (%s), %lld bytes between files\n",
                   static_cast<long long>(packJoinGap), line.c_str(), static_cast<long long>(gapBytes));
    if (weight.updateCost > kMaxFileUpdateBytes - gapBytes) {
        totalBytes = -1;
        tasks = {InstallerTask()};
    } else if (!diff.empty()) {
        // Even files that add up to 0 bytes are fetched: a missing empty file must still appear.
        totalBytes = weight.barTotal;
        tasks = std::move(fileTasks);
    }
    RemoveFile(manifestPath);
    taskCount = static_cast<int>(tasks.size());
    return taskCount;
}

bool UpdateWorkflow::RoomForFiles(int64_t files) {
    const std::string installDir = GetInstallDir();
    const int64_t free = FreeBytesAt(installDir);
    noRoomText = LackOfRoom(files, free);
    if (free < 0) DebugTrace("CMainDlg::PlanFileUpdate free space of the installation's disk unknown (%lu)\n",
                             static_cast<unsigned long>(GetLastError()));
    if (noRoomText.empty()) return true;
    DebugTrace("CMainDlg::PlanFileUpdate no room: %lld bytes of files and %lld for staging, %lld bytes free; nothing fetched\n",
               static_cast<long long>(files), static_cast<long long>(StagingMargin(files)), static_cast<long long>(free));
    return false;
}

void UpdateWorkflow::RunCheck() {
    const std::string installDir = GetInstallDir();
    if (installDir.empty()) {
        // Never fall back to a folder relative to wherever the updater was started.
        EndWithMessage(kCheckVersionFailedText, kPromptCaption);
        return;
    }
    // Old copies of files that were in use when the last run replaced them are free by now.
    std::vector<std::string> linked;
    const std::vector<std::string> installed =
        WithoutUpdaterRecords(installDir, RemoveSetAsideFiles(installDir, ListFilesRecursive(installDir, &linked)));
    for (const std::string& folder : linked) DebugTrace("CMainDlg linked folder, not listed: %s\n", folder.c_str());
    // A folder the player moved elsewhere and linked back holds game files the listing does not
    // count: such an installation is there, and the manifest decides file by file.
    const bool missing = !FolderExists(installDir) || (installed.size() < kMinInstalledFiles && linked.empty());
    if (missing) {
        tasks = {InstallerTask()};
        taskCount = 1;
        MakeDirectory(installDir);
        if (CheckVersion() != 0) {
            EndWithMessage(kCheckVersionFailedText, kPromptCaption);
            return;
        }
    } else {
        if (CheckVersion() != 0) {
            EndWithMessage(kCheckVersionFailedText, kPromptCaption);
            return;
        }
        const int planned = PlanFileUpdate();
        if (planned == kNoRoomForUpdate) {
            EndWithMessage(noRoomText.c_str(), kPromptCaption);
            return;
        }
        if (planned < 0) {
            EndWithMessage(kPlanFailedText, kPromptCaption);
            return;
        }
        if (planned == 0) {
            RemoveStagingLeftovers(installDir, listedPaths);
            release.RecordAcceptedRelease(installDir);
            RecordRollout();
            HandOver(WM_UPDATE_COMPLETE);
            return;
        }
    }
    StopCheckVersionTimer();
    *downloadThread = CreateThread(nullptr, 0, DownloadThreadProc, this, 0, nullptr);
    if (!*downloadThread) EndWithMessage(kDownloadFailedText, kDownloadErrorCaption);
}

DWORD WINAPI CheckThreadProc(LPVOID dialog) {
    static_cast<UpdateWorkflow*>(dialog)->RunCheck();
    return 0;
}
