// What the player sees while the procedure runs: the checking animation, byte, percentage and speed
// texts during transfers, and the final sweep of the bar that leads to the game start.
#include <windows.h>
#include "DebugTrace.h"
#include "LogFile.h"
#include "UpdateText.h"
#include "ReleaseKeys.h"
#include "UpdateWorkflow.h"

const char kCheckingText[] = "正在检测版本 ";
const char kCheckingTextDone[] = "正在检测版本 ...";
const char kPromptCaption[] = "提示";
const char kDownloadErrorCaption[] = "系统错误";
const char kCheckVersionFailedText[] = "获取升级配置文件失败！请检查网络后重试！";
const char kPlanFailedText[] = "获取更新配置文件失败！请检查网络后重试！";
const char kDownloadFailedText[] = "下载遇到问题，请检查网络后重试！";

UpdateWorkflow* activeDialog = nullptr;

namespace {

const DWORD kCheckTimerPeriodMs = 600;
const DWORD kSweepTimerPeriodMs = 10;
const int kSweepStep = 5;
const int64_t kSpeedSampleMs = 500;
const DWORD kTimeLeftTickMs = 1000;

// Takes the handle out of the field first, so two threads stopping at once delete it once.
HANDLE TakeHandle(HANDLE& field) { return InterlockedExchangePointer(&field, nullptr); }

bool StartTimer(HANDLE& queue, HANDLE& timer, WAITORTIMERCALLBACK callback, PVOID parameter, DWORD period) {
    queue = CreateTimerQueue();
    if (!queue) {
        DebugTrace("CreateTimerQueue failed (%d)\n", static_cast<int>(GetLastError()));
        return false;
    }
    if (!CreateTimerQueueTimer(&timer, queue, callback, parameter, 0, period, WT_EXECUTEDEFAULT)) {
        DebugTrace("CreateTimerQueueTimer failed (%d)\n", static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

}  // namespace

UpdateWorkflow::UpdateWorkflow() : release(BuiltInReleaseKeys(), BuiltInMinimumSequence()), downloadThread(new HANDLE(nullptr)) { display.SetLength(kCheckingTextDone); }

UpdateWorkflow::~UpdateWorkflow() {
    StopTimers(true);
    if (checkThread) CloseHandle(checkThread);
    if (*downloadThread) CloseHandle(*downloadThread);
    delete downloadThread;
    if (activeDialog == this) activeDialog = nullptr;
}

void UpdateWorkflow::HandOver(UINT message) { SendMessageA(timerWindow, message, 0, 0); }

void UpdateWorkflow::EndWithMessage(const char* text, const char* caption) {
    // The log is complete before the player reads the box (and perhaps ends us from outside).
    DebugTrace("CMainDlg run ends with the message: %s\n", text);
    FlushLogFile();
    MessageBoxA(nullptr, text, caption, MB_OK);
    // Not exit(): the other threads still use what static destructors would free.
    ExitProcess(0);
}

bool UpdateWorkflow::StartChecking() {
    StartCheckVersionTimer();
    checkThread = StartCheckThread();
    return checkThread != nullptr;
}

HANDLE UpdateWorkflow::StartCheckThread() { return CreateThread(nullptr, 0, CheckThreadProc, this, 0, nullptr); }

void UpdateWorkflow::StartCheckVersionTimer() {
    StartTimer(checkTimerQueue, checkTimer, TimerCheckVersion, this, kCheckTimerPeriodMs);
}

void UpdateWorkflow::StopCheckVersionTimer() {
    if (HANDLE queue = TakeHandle(checkTimerQueue)) {
        checkTimer = nullptr;
        // Waiting is safe here: the animation's callback never waits for this thread.
        DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE);
    }
    display.SetChecking(false);
    display.SetLength(kCheckingTextDone);
}

void UpdateWorkflow::StartFinalSweep() {
    // Waiting is safe: the tick never waits for the window. Stopped first, so no tick shows it again.
    if (HANDLE queue = TakeHandle(timeLeftQueue)) DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE);
    timeLeftTimer = nullptr;
    timeLeft.Clear();
    StartTimer(progressTimerQueue, progressTimer, TimerProgress, this, kSweepTimerPeriodMs);
}

void UpdateWorkflow::StartTimeLeftTicks() {
    // A workflow may fetch more than once; a second queue over the first would leave the first ticking,
    // untracked, after the workflow is gone.
    if (timeLeftQueue) return;
    StartTimer(timeLeftQueue, timeLeftTimer, TimerTimeLeft, this, kTimeLeftTickMs);
}

void UpdateWorkflow::OnTimeLeftTick() { timeLeft.Tick(TickNow()); }

void UpdateWorkflow::StopTimers(bool waitForCallbacks) {
    HANDLE done = waitForCallbacks ? INVALID_HANDLE_VALUE : nullptr;
    if (HANDLE queue = TakeHandle(checkTimerQueue)) DeleteTimerQueueEx(queue, done);
    if (HANDLE queue = TakeHandle(progressTimerQueue)) DeleteTimerQueueEx(queue, done);
    if (HANDLE queue = TakeHandle(timeLeftQueue)) DeleteTimerQueueEx(queue, done);
    timeLeftTimer = nullptr;
    checkTimer = nullptr;
    progressTimer = nullptr;
}

void UpdateWorkflow::OnCheckVersionTick() {
    DebugTrace("TimerCheckVersion\n");
    std::string text = kCheckingText;
    text.append(static_cast<size_t>(dotCount), '.');
    dotCount = dotCount + 1 > 3 ? 0 : dotCount + 1;
    display.SetLength(text);
}

void UpdateWorkflow::OnProgressTick() {
    // The queue may run two ticks at once while one waits for the window; one at a time is enough.
    if (progressTickBusy.exchange(true)) return;
    if (progressStep == 0) progressStep = display.GetProgress();
    DebugTrace("TimerProgress %d\n", progressStep);
    if (progressStep >= 100) {
        if (!launchSent.exchange(true)) {
            HANDLE queue = TakeHandle(progressTimerQueue);
            if (queue) {
                DeleteTimerQueueTimer(queue, progressTimer, nullptr);
                DeleteTimerQueueEx(queue, nullptr);
            }
            progressTimer = nullptr;
            HandOver(WM_LAUNCH_GAME);
        }
    } else {
        progressStep += kSweepStep;
        display.SetProgress(progressStep);
    }
    progressTickBusy = false;
}

void UpdateWorkflow::OnDownloadProgress(int64_t currentLen, int64_t totalLen) {
    const int64_t done = completedBytes + currentLen;
    int64_t total = totalBytes;
    if (total <= 0 && totalLen != 0) total = totalLen;  // the installer: its own size is the total

    display.SetTransferred(done, total);

    const int64_t now = TickNow();
    timeLeft.Report(now, done, total);
    int64_t elapsed = 0;
    if (lastSpeedTick == 0)
        lastSpeedTick = now;
    else
        elapsed = now - lastSpeedTick;
    if (done < lastSpeedBytes) {
        // A retry starts its file from byte 0 again: measure from here instead of showing a negative speed.
        lastSpeedTick = now;
        lastSpeedBytes = done;
    } else if (elapsed > kSpeedSampleMs) {
        float speed = static_cast<float>(done - lastSpeedBytes) / static_cast<float>(elapsed) * 1000.0f;
        if (!(speed > -9e18f && speed < 9e18f)) speed = 0;  // keeps the conversion below defined
        lastSpeedTick = now;
        lastSpeedBytes = done;
        display.SetSpeed(FormatByteSize(static_cast<int64_t>(speed)) + "/s");
    }
}

void MyDownloadCallback(const char*, int64_t currentLen, int64_t totalLen, int status) {
    DebugTrace("CMainDlg::MyDownloadCallback currentLen: %lld totalLen: %lld status: %d\n",
               static_cast<long long>(currentLen), static_cast<long long>(totalLen), status);
    if (activeDialog) activeDialog->OnDownloadProgress(currentLen, totalLen);
}

VOID CALLBACK TimerCheckVersion(PVOID dialog, BOOLEAN) { static_cast<UpdateWorkflow*>(dialog)->OnCheckVersionTick(); }

VOID CALLBACK TimerProgress(PVOID dialog, BOOLEAN) { static_cast<UpdateWorkflow*>(dialog)->OnProgressTick(); }

VOID CALLBACK TimerTimeLeft(PVOID dialog, BOOLEAN) { static_cast<UpdateWorkflow*>(dialog)->OnTimeLeftTick(); }
