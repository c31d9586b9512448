/*
 * Drives a testenv::ChildProcess of the updater in rounds of up to 50 ms each. Each round first
 * collects what AnswerMessageBoxes reports for the process, then checks whether the process has
 * ended. Wait and FindWindowOf both stop as soon as the process ends, and Wait kills the process
 * at its deadline.
 */
#include "updater_process.h"

namespace apptest {

namespace {

// The length of each round's wait, so boxes are answered and windows looked for about twenty times
// a second.
const DWORD kPollMs = 50;

}  // namespace

UpdaterProcess::UpdaterProcess(const std::string& exe, const std::string& arguments, const std::string& workingDir)
    : process_("\"" + exe + "\" " + arguments, workingDir) {}

UpdaterOutcome UpdaterProcess::Wait(DWORD timeoutMs) {
    UpdaterOutcome outcome;
    if (!process_.Started()) return outcome;
    const DWORD start = GetTickCount();
    std::set<HWND> answered;
    for (;;) {
        // boxes_ is a member, so the boxes from an earlier Wait on the same object are also part
        // of this outcome.
        for (const MessageBoxText& box : AnswerMessageBoxes(process_.Id(), answered)) boxes_.push_back(box);
        if (process_.Wait(kPollMs) != -1 || process_.Ended()) {
            outcome.exited = true;
            outcome.exitCode = static_cast<DWORD>(process_.Wait(0));  // it may have ended just after the wait
            break;
        }
        // The unsigned tick difference stays right when GetTickCount wraps. With a deadline of 0,
        // one round still runs before the kill.
        if (GetTickCount() - start > timeoutMs) {
            process_.Kill();
            break;
        }
    }
    outcome.boxes = boxes_;
    return outcome;
}

HWND UpdaterProcess::FindWindowOf(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (process_.Started() && GetTickCount() - start <= timeoutMs) {
        std::vector<HWND> windows = WindowsOfProcess(process_.Id(), "GameUpdate");
        if (!windows.empty()) return windows[0];
        if (process_.Wait(kPollMs) != -1 || process_.Ended()) break;
    }
    return nullptr;
}

UpdaterOutcome RunUpdater(const std::string& exe, const std::string& arguments, const std::string& workingDir,
                          DWORD timeoutMs) {
    UpdaterProcess updater(exe, arguments, workingDir);
    return updater.Wait(timeoutMs);
}

}  // namespace apptest
