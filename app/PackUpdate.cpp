// Changed small files that lie in packs, fetched by range: one request brings many files, each split
// into its own staging file, checked and put in place as a file fetched on its own would be.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include "DebugTrace.h"
#include "FileCheck.h"
#include "FileReplacement.h"
#include "FetchWays.h"
#include "FileUtils.h"
#include "FolderStamps.h"
#include "FrameMemberDecoder.h"
#include "LocalFiles.h"
#include "PackPlan.h"
#include "PackSplitter.h"
#include "PackUrl.h"
#include "PatchUpdate.h"
#include "ScratchNames.h"
#include "SteadyClock.h"
#include "Transfer.h"
#include "TransferProgress.h"
#include "TransferTally.h"
#include "UpdateWorkflow.h"

namespace {

// What the last answer on the handle says of the line: how long a request took to answer, how fast
// its body came, and the gap those make worth fetching rather than asking again.
std::string LineFigures(TransferHandle& handle) {
    curl_off_t answerUs = 0, bytesPerSecond = 0;
    if (curl_easy_getinfo(handle.get(), CURLINFO_STARTTRANSFER_TIME_T, &answerUs) != CURLE_OK ||
        curl_easy_getinfo(handle.get(), CURLINFO_SPEED_DOWNLOAD_T, &bytesPerSecond) != CURLE_OK)
        return std::string();
    const int64_t answerMs = static_cast<int64_t>(answerUs / 1000);
    char text[160];
    snprintf(text, sizeof text, "; answered after %lld ms, %lld bytes/s: gaps up to %lld bytes would pay",
             static_cast<long long>(answerMs), static_cast<long long>(bytesPerSecond),
             static_cast<long long>(JoinGapFor(answerMs, static_cast<int64_t>(bytesPerSecond))));
    return text;
}

// Whether an earlier run left target's staging file. Asked by name, an absent one costs a look through
// its whole folder (names are compared without case), so the folder's listing answers where it can.
bool StagingLeftFrom(FolderStamps& folders, const std::string& target) {
    const std::string staging = StagingPath(target);
    FileStamp stamp;
    const FolderStamps::Answer answer = folders.Look(staging, stamp);
    return answer == FolderStamps::kStamped || (answer == FolderStamps::kAskTheFile && FileExists(staging));
}

// Where the task's file lies: a compressed pack before the plain one (the publisher names one only
// where it saves).
PackedFile PackPlaceOf(const DownloadTask& task, size_t id) {
    const bool framed = !task.zstdPack.empty();
    PackedFile f;
    f.id = id;
    f.pack = framed ? task.zstdPack : task.pack;
    f.offset = framed ? task.zstdPackOffset : task.packOffset;
    f.len = framed ? task.zstdPackLen : task.len;
    return f;
}

}  // namespace

bool TakenFromPack(const DownloadTask& task) {
    return task.state == Pending && (!task.pack.empty() || !task.zstdPack.empty()) && !task.delta && task.len > 0 &&
           !task.md5.empty();
}

int64_t PackGapBytes(const std::vector<DownloadTask>& tasks, int64_t joinGap) {
    std::vector<PackedFile> packed;
    for (size_t i = 0; i < tasks.size(); ++i)
        if (TakenFromPack(tasks[i])) packed.push_back(PackPlaceOf(tasks[i], i));
    return PlanPackRuns(packed, joinGap, kParallelTransfers).gapBytes;
}

void UpdateWorkflow::FetchPackedFiles(const std::string& installDir, TransferTally& tally) {
    std::vector<PackedFile> wanted;
    std::vector<std::string> targets(tasks.size());
    FolderStamps folders;
    unsigned framed = 0, alone = 0;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const DownloadTask& task = tasks[i];
        if (!TakenFromPack(task)) continue;
        // A staging file left by an earlier run may be complete: the file's own path looks at it first.
        if (!PrepareTarget(task, installDir, targets[i]) || StagingLeftFrom(folders, targets[i])) continue;
        const PackedFile f = PackPlaceOf(task, i);
        const PackWayChoice way = PackOrOwnWay(task, f.len, !task.zstdPack.empty());
        if (!way.pack) {
            DebugTrace("CMainDlg::DownloadThreadProc %s: on its own, %s\n", task.name.c_str(), way.why.c_str());
            ++alone;
            continue;
        }
        framed += task.zstdPack.empty() ? 0 : 1;
        // The bar counts what the pack brings of the file in place of what its own way would have.
        tally.Locked([&] { totalBytes += f.len - PlannedBytes(task); });
        wanted.push_back(f);
    }
    if (framed || alone)
        DebugTrace("CMainDlg::DownloadThreadProc packs: %u files as compressed frames; %u on their own, quicker so\n",
                   framed, alone);
    if (wanted.empty()) return;
    const int64_t joinGap = packJoinGap > 0 ? packJoinGap : kDefaultJoinGap;
    const PackPlan plan = PlanPackRuns(wanted, joinGap, kParallelTransfers);
    DebugTrace("CMainDlg::DownloadThreadProc packs: %u files in %u ranges, %lld bytes between them (gaps up to %lld "
               "joined), %u on their own\n",
               static_cast<unsigned>(wanted.size() - plan.loose.size()), static_cast<unsigned>(plan.runs.size()),
               static_cast<long long>(plan.gapBytes), static_cast<long long>(joinGap),
               static_cast<unsigned>(plan.loose.size()));

    std::mutex taking;
    size_t next = 0;
    auto work = [&](int slot) {
        const ProgressSlot at{&tally, slot};
        // One kept handle per worker: its ranges go over the connection the one before left open.
        TransferHandle handle;
        for (;;) {
            size_t run;
            {
                std::lock_guard<std::mutex> lock(taking);
                if (next >= plan.runs.size()) return;
                run = next++;
            }
            FetchPackRun(plan.runs[run], targets, handle, at);
        }
    };
    RunSideBySide(plan.runs.size(), work);
}

void UpdateWorkflow::FetchPackRun(const PackRun& run, const std::vector<std::string>& targets, TransferHandle& handle,
                                  const ProgressSlot& at) {
    std::vector<PackTarget> staged;
    FrameMemberDecoder frames;
    for (const PackedFile& f : run.members) {
        tasks[f.id].state = Running;
        staged.push_back({StagingPath(targets[f.id]), targets[f.id], Promised(tasks[f.id])});
        if (run.pack == tasks[f.id].zstdPack) staged.back().decoder = &frames;
    }
    // A file the range did not bring goes its own way (its compressed copy where the plan chose that),
    // counted on the bar as that way again.
    auto ownWay = [&](DownloadTask& task, int64_t packBytes) {
        task.state = Pending;
        task.attemptsSpent = 1;
        WithTallyHeld(at, [&] { totalBytes += PlannedBytes(task) - packBytes; });
    };
    int failed = 0;
    std::string failures;
    PackSplitter splitter(run, staged, [&](size_t member, bool ok, const std::string& why) {
        DownloadTask& task = tasks[run.members[member].id];
        if (ok) {
            task.state = Done;
            ++finishedCount;
            FinishFile(run.members[member].len, at);
            // The bar moves by the files checked and in place, never by bytes still to be checked.
            if (at.tally) at.tally->Tell(at.slot, 0, 0, SteadyMs(), TellDisplay);
            return;
        }
        ownWay(task, run.members[member].len);
        if (failed++ < 3) failures += "; " + task.name + ": " + why;
    }, PutInPlace);

    std::map<std::string, int> tried;
    std::string measured;
    const size_t mirrors = std::max<size_t>(1, mirrorOrder.Order().size());
    size_t barren = 0;  // attempts that brought no file, in a row
    for (int attempt = 0; attempt < kDownloadAttempts && !splitter.Finished(); ++attempt) {
        const std::string mirror = mirrorOrder.Next(tried);
        const size_t before = splitter.FirstUnfinished();
        // A range of a file whose size the manifest does not give: any total is taken, and every file
        // in it is checked on its own.
        TransferRequest request;
        request.url = PackUrl(mirror, run.pack);
        request.range = {static_cast<uint64_t>(splitter.RestOffset()), static_cast<uint64_t>(splitter.RestLength())};
        request.body = &splitter;
        const TransferOutcome outcome = Transfer(request, handle);
        if (outcome.ok) {
            measured = LineFigures(handle);
            break;
        }
        DebugTrace("CMainDlg::DownloadThreadProc pack %s bytes %llu-%llu: %s\n", request.url.c_str(),
                   static_cast<unsigned long long>(request.range.offset),
                   static_cast<unsigned long long>(request.range.offset + request.range.length - 1),
                   outcome.reason.c_str());
        splitter.Restart();
        // A mirror without the pack, or one that answers ranges wrongly, goes on to the next; a range
        // cut short after some files continues from the first file it did not bring.
        barren = splitter.FirstUnfinished() == before ? barren + 1 : 0;
        if (barren >= mirrors) break;
    }
    for (size_t m = splitter.FirstUnfinished(); m < run.members.size(); ++m) {
        ownWay(tasks[run.members[m].id], run.members[m].len);
        ++failed;
    }
    DebugTrace("CMainDlg::DownloadThreadProc pack %s bytes %lld+%lld: %u of %u files%s%s%s\n", run.pack.c_str(),
               static_cast<long long>(run.offset), static_cast<long long>(run.length),
               static_cast<unsigned>(run.members.size() - failed), static_cast<unsigned>(run.members.size()),
               failed ? ", the rest on their own" : "", failures.c_str(), measured.c_str());
}
