// The update procedure and its shared state: version check and planning on the check thread, the
// transfers on the download thread, the progress display fed from both and from two timers. The
// window derives from this and supplies the hand-over target; everything here runs without it.
#pragma once
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "JoinGap.h"
#include "Leftovers.h"
#include "MirrorRotation.h"
#include "ProgressDisplay.h"
#include "ReleaseTrust.h"
#include "Rollout.h"
#include "TimeLeftDisplay.h"
#include "UpdateTypes.h"

struct Asset;
struct ExpectedFile;
struct PackRun;
class TransferHandle;
class TransferTally;

// Where one transfer thread's progress goes: its slot in the run's tally (no tally outside a run).
struct ProgressSlot {
    TransferTally* tally = nullptr;
    int slot = 0;
};

// Shown in the length line while the version is checked; the animation adds up to three dots.
extern const char kCheckingText[];
extern const char kCheckingTextDone[];

// Texts and captions of the failures that end the process.
extern const char kPromptCaption[];
extern const char kDownloadErrorCaption[];
extern const char kCheckVersionFailedText[];
extern const char kPlanFailedText[];
extern const char kDownloadFailedText[];

// Limits of the plan.
constexpr size_t kMinInstalledFiles = 30;
constexpr int64_t kMaxFileUpdateBytes = 52428800;
constexpr int kMirrorRounds = 5;
constexpr int kDownloadAttempts = 5;
// Files fetched at once, each over a connection of its own to the mirror.
constexpr int kParallelTransfers = 4;
// PlanFileUpdate's answer when the changed files do not fit on the installation's volume.
constexpr int kNoRoomForUpdate = -2;

class UpdateWorkflow {
public:
    UpdateWorkflow();
    virtual ~UpdateWorkflow();
    UpdateWorkflow(const UpdateWorkflow&) = delete;
    UpdateWorkflow& operator=(const UpdateWorkflow&) = delete;

    // Version check and planning (check thread).
    int CheckVersion();
    void LoadMirrorList();
    // The number of files to fetch, -1 when the manifest does not load, kNoRoomForUpdate (noRoomText
    // says why) when they would not fit on the disk.
    int PlanFileUpdate();
    // Staged rollouts (RolloutChoice.cpp): notes the list's rollout line, then keeps the list's mirrors
    // or turns them to the fallback release's folders; after a successful update, records the outcome.
    void NoteRolloutLine(const std::string& line);
    void ChooseRolloutMirrors();
    void RecordRollout();
    // The check thread's decisions, after which it returns.
    void RunCheck();

    // Transfers (download thread).
    void RunDownloads();

    // The checking animation, then the check thread (its handle into checkThread): a check that ends
    // at once still finds the animation there to stop. False when the thread cannot be started.
    bool StartChecking();

    // Progress display.
    void StartCheckVersionTimer();
    void StopCheckVersionTimer();
    void StartFinalSweep();
    // Both timers; wait for running callbacks only where none can be waiting for this thread.
    void StopTimers(bool waitForCallbacks);
    void OnDownloadProgress(int64_t currentLen, int64_t totalLen);
    void OnCheckVersionTick();
    void OnProgressTick();
    // The time left's clock, from the first transfer until the final sweep.
    void StartTimeLeftTicks();
    void OnTimeLeftTick();

    ProgressDisplay display;
    // What the game team signed: the keys built in, and the release accepted on this run.
    ReleaseTrust release;

    int64_t totalBytes = 0;
    int64_t completedBytes = 0;
    int64_t lastSpeedTick = 0;
    int64_t lastSpeedBytes = 0;
    HWND timerWindow = nullptr;
    HANDLE progressTimerQueue = nullptr;
    HANDLE progressTimer = nullptr;
    HANDLE checkTimerQueue = nullptr;
    HANDLE checkTimer = nullptr;
    HANDLE checkThread = nullptr;
    HANDLE* downloadThread;
    char mirrorUrl[260] = {};
    int taskCount = 0;
    std::atomic<int> finishedCount{0};  // read while the transfers run (the tests watch it)
    bool allSucceeded = true;
    std::vector<std::string> mirrors;
    // What the version check's answers showed of the line, and the packs' join gap chosen from it (0:
    // not chosen yet); the plan counts the gap bytes of that gap in its limit.
    LineSample lineSample;
    int64_t packJoinGap = 0;
    // The accepted mirror list's rollout line and this installation's place in it.
    struct RolloutRun {
        bool listAccepted = false;
        bool listed = false;
        bool malformed = false;
        bool inside = false;
        RolloutPlan plan;
    } rolloutRun;
    // The manifest's bytes as the version check verified them: the plan is made from these, never from
    // the file again.
    std::string manifestText;
    std::vector<DownloadTask> tasks;
    // Every path of the manifest that was planned from, kept for the clean-up at the end of the run.
    ListedPaths listedPaths;
    // Which mirror a file's next attempt goes to (the download thread sets it up from the two above).
    MirrorRotation mirrorOrder;
    // The plan's message when the files do not fit; set once a transfer found the disk full.
    std::string noRoomText;
    std::atomic<bool> diskFull{false};

protected:
    // Hands over to the window and waits until it handled the message.
    virtual void HandOver(UINT message);
    // Tells the user and ends the process with exit code 0 (tests record instead and return).
    virtual void EndWithMessage(const char* text, const char* caption);
    // Starts CheckThreadProc on this workflow (tests run their own check instead).
    virtual HANDLE StartCheckThread();
    // The speed sample's clock, in milliseconds (tests set the time instead of racing it).
    virtual int64_t TickNow() { return GetTickCount(); }

private:
    bool FetchTask(DownloadTask& task, const std::string& installDir, const ProgressSlot& at);
    // The task's file in the installation folder, its folders made; false when it may not be written.
    bool PrepareTarget(const DownloadTask& task, const std::string& installDir, std::string& target);
    bool MakeParentFolders(const std::string& path);
    // The files that lie in packs, by range, before any file on its own; those a range did not bring
    // stay Pending for their own download, one attempt spent.
    void FetchPackedFiles(const std::string& installDir, TransferTally& tally);
    void FetchPackRun(const PackRun& run, const std::vector<std::string>& targets, TransferHandle& handle,
                      const ProgressSlot& at);
    std::shared_ptr<const PreparedDelta> PrepareFileDelta(const Asset& asset);
    bool FetchDelta(const DownloadTask& task, const std::string& localPath, const ProgressSlot& at);
    // The patch the manifest offers from the local copy's version, or null (PatchUpdate.cpp).
    std::shared_ptr<const PatchPlan> ChoosePatch(const Asset& asset);
    // Fetches, checks and applies the task's patch; on failure the old copy is as it was and the task
    // falls back to a delta (prepared now) or the whole file.
    bool FetchPatch(DownloadTask& task, const std::string& localPath, const ProgressSlot& at);
    // The file from its compressed copy, checked as any download; on failure nothing is left and the
    // file itself is left to the usual attempts.
    bool FetchCompressed(const DownloadTask& task, const std::string& localPath, const ProgressSlot& at);
    // One attempt. validator carries the server's name for the file's version from one attempt to
    // the next, so a resumed transfer never mixes two versions.
    bool FetchVerified(const DownloadTask& task, const std::string& mirror, const std::string& localPath,
                       std::string& validator, int64_t& length, const ProgressSlot& at);
    // The task list is the installer alone: it ends in running it.
    bool IsInstallerRun() const;
    // A file is in place and counts length bytes (safe with several transfers at once).
    void FinishFile(int64_t length, const ProgressSlot& at);
    // The downloaded manifest at path, signed, parsed and complete; false counts as a failed fetch.
    bool AcceptManifest(const std::string& path);
    bool SignedAsPublished(const DownloadTask& task, const std::string& staging);
    // Whether files bytes fit on the installation's volume; sets noRoomText and logs when not.
    bool RoomForFiles(int64_t files);
    // A transfer found the disk full: what was staged goes, and the run ends saying so.
    void EndForLackOfRoom(const std::string& installDir);

    // Folders MakeParentFolders made (or found) in this run.
    std::mutex foldersLock_;
    std::set<std::string> madeFolders_;
    int progressStep = 0;
    int dotCount = 0;
    // The time left: the progress reports feed it, and a tick while files arrive.
    TimeLeftDisplay timeLeft{display};
    HANDLE timeLeftQueue = nullptr;
    HANDLE timeLeftTimer = nullptr;
    std::atomic<bool> progressTickBusy{false};
    std::atomic<bool> launchSent{false};
};

// work(slot) on up to kParallelTransfers threads (slot 0 on this one), no more than there are jobs;
// returns when all have returned.
void RunSideBySide(size_t jobs, const std::function<void(int slot)>& work);

// A run's tally tells the display: done bytes of which finished are of files in place.
void TellDisplay(int64_t done, int64_t finished, int64_t total);

// Whether the task's file comes in a range of its pack (when its staging file is not left from before).
bool TakenFromPack(const DownloadTask& task);
// The bytes between the packed files of tasks that ranges joined across joinGap fetch and drop.
int64_t PackGapBytes(const std::vector<DownloadTask>& tasks, int64_t joinGap);

// What the manifest promises of the task's file, for the check of what arrived.
ExpectedFile Promised(const DownloadTask& task);

// Thread entries; the parameter is the UpdateWorkflow (the window). Both return 0.
DWORD WINAPI CheckThreadProc(LPVOID dialog);
DWORD WINAPI DownloadThreadProc(LPVOID dialog);

// Timer-queue callbacks; the parameter is the UpdateWorkflow.
VOID CALLBACK TimerCheckVersion(PVOID dialog, BOOLEAN);
VOID CALLBACK TimerProgress(PVOID dialog, BOOLEAN);
VOID CALLBACK TimerTimeLeft(PVOID dialog, BOOLEAN);

// The downloader's progress receiver; reports go to activeDialog.
void MyDownloadCallback(const char* name, int64_t currentLen, int64_t totalLen, int status);
extern UpdateWorkflow* activeDialog;
