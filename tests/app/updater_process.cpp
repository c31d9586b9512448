#include "updater_process.h"

#include "Utf8Path.h"

namespace apptest {

namespace {

const DWORD kPollMs = 50;

std::wstring Wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], n);
    out.resize(out.size() - 1);
    return out;
}

}  // namespace

UpdaterProcess::UpdaterProcess(const std::string& exe, const std::string& arguments, const std::string& workingDir) {
    std::wstring line = L"\"" + Wide(exe) + L"\" " + Wide(arguments);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    const std::wstring folder = Wide(workingDir);
    if (!CreateProcessW(Wide(exe).c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process_))
        process_ = PROCESS_INFORMATION{};
}

UpdaterProcess::~UpdaterProcess() {
    if (!process_.hProcess) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

UpdaterOutcome UpdaterProcess::Wait(DWORD timeoutMs) {
    UpdaterOutcome outcome;
    if (!process_.hProcess) return outcome;
    const DWORD start = GetTickCount();
    std::set<HWND> answered;
    for (;;) {
        for (const MessageBoxText& box : AnswerMessageBoxes(process_.dwProcessId, answered)) boxes_.push_back(box);
        if (WaitForSingleObject(process_.hProcess, kPollMs) == WAIT_OBJECT_0) {
            outcome.exited = true;
            GetExitCodeProcess(process_.hProcess, &outcome.exitCode);
            break;
        }
        if (GetTickCount() - start > timeoutMs) {
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, 5000);
            break;
        }
    }
    outcome.boxes = boxes_;
    return outcome;
}

HWND UpdaterProcess::FindWindowOf(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (process_.hProcess && GetTickCount() - start <= timeoutMs) {
        std::vector<HWND> windows = WindowsOfProcess(process_.dwProcessId, "GameUpdate");
        if (!windows.empty()) return windows[0];
        if (WaitForSingleObject(process_.hProcess, kPollMs) == WAIT_OBJECT_0) break;
    }
    return nullptr;
}

UpdaterOutcome RunUpdater(const std::string& exe, const std::string& arguments, const std::string& workingDir,
                          DWORD timeoutMs) {
    UpdaterProcess updater(exe, arguments, workingDir);
    return updater.Wait(timeoutMs);
}

}  // namespace apptest
