// The update procedure and its shared state: version check and planning on the check thread, the
// transfers on the download thread, the progress display fed from both and from two timers. The
// window derives from this and supplies the hand-over target; everything here runs without it.
#pragma once
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Leftovers.h"
#include "MirrorRotation.h"
#include "ProgressDisplay.h"
#include "ReleaseTrust.h"
#include "UpdateTypes.h"

struct Asset;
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

class UpdateWorkflow {
public:
    UpdateWorkflow();
    virtual ~UpdateWorkflow();
    UpdateWorkflow(const UpdateWorkflow&) = delete;
    UpdateWorkflow& operator=(const UpdateWorkflow&) = delete;

    // Version check and planning (check thread).
    int CheckVersion();
    void LoadMirrorList();
    int PlanFileUpdate();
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
    // The manifest's bytes as the version check verified them: the plan is made from these, never from
    // the file again.
    std::string manifestText;
    std::vector<DownloadTask> tasks;
    // Every path of the manifest that was planned from, kept for the clean-up at the end of the run.
    ListedPaths listedPaths;
    // Which mirror a file's next attempt goes to (the download thread sets it up from the two above).
    MirrorRotation mirrorOrder;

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
    std::shared_ptr<const PreparedDelta> PrepareFileDelta(const Asset& asset);
    bool FetchDelta(const DownloadTask& task, const std::string& localPath, const ProgressSlot& at);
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

    int progressStep = 0;
    int dotCount = 0;
    std::atomic<bool> progressTickBusy{false};
    std::atomic<bool> launchSent{false};
};

// Thread entries; the parameter is the UpdateWorkflow (the window). Both return 0.
DWORD WINAPI CheckThreadProc(LPVOID dialog);
DWORD WINAPI DownloadThreadProc(LPVOID dialog);

// Timer-queue callbacks; the parameter is the UpdateWorkflow.
VOID CALLBACK TimerCheckVersion(PVOID dialog, BOOLEAN);
VOID CALLBACK TimerProgress(PVOID dialog, BOOLEAN);

// The downloader's progress receiver; reports go to activeDialog.
void MyDownloadCallback(const char* name, int64_t currentLen, int64_t totalLen, int status);
extern UpdateWorkflow* activeDialog;
