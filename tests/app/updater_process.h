// Runs "Korvane.exe" as the player would and watches it: its exit code, the message boxes it shows
// (answered with OK), its window.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "child_process.h"
#include "message_boxes.h"

namespace apptest {

struct UpdaterOutcome {
    bool exited = false;  // false: still running at the deadline, then ended by the test
    DWORD exitCode = STILL_ACTIVE;
    std::vector<MessageBoxText> boxes;
};

class UpdaterProcess {
public:
    // Starts exe with arguments after its quoted path, in workingDir (all UTF-8).
    UpdaterProcess(const std::string& exe, const std::string& arguments, const std::string& workingDir);
    UpdaterProcess(const UpdaterProcess&) = delete;
    UpdaterProcess& operator=(const UpdaterProcess&) = delete;

    bool Started() const { return process_.Started(); }
    DWORD Id() const { return process_.Id(); }
    // Waits for the end, answering message boxes; past the deadline the process is killed.
    UpdaterOutcome Wait(DWORD timeoutMs);
    // The updater's window ("GameUpdate"), waiting for it up to timeoutMs; null when none came.
    HWND FindWindowOf(DWORD timeoutMs);

private:
    testenv::ChildProcess process_;
    std::vector<MessageBoxText> boxes_;
};

// Starts, waits, answers: the whole run.
UpdaterOutcome RunUpdater(const std::string& exe, const std::string& arguments, const std::string& workingDir,
                          DWORD timeoutMs);

}  // namespace apptest
