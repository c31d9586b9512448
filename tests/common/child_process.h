// A child process of a test: started from a UTF-8 command line, ended by the test if still running
// when it goes out of scope, so a failing case never leaves a process behind.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "test_files.h"

namespace testenv {

class ChildProcess {
public:
    enum Output { InheritOutput, CaptureOutput };

    // workingDir empty: the test's own. CaptureOutput collects the child's standard output for Output().
    explicit ChildProcess(const std::string& commandLine, const std::string& workingDir = std::string(),
                          Output output = InheritOutput) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        HANDLE write = nullptr;
        if (output == CaptureOutput) {
            SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
            if (!CreatePipe(&output_, &write, &inherit, 0)) return;
            SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = write;
            startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
            startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        }
        std::wstring line = Wide(commandLine);
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(L'\0');
        const std::wstring folder = Wide(workingDir);
        PROCESS_INFORMATION info = {};
        if (CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, output == CaptureOutput, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
            process_ = info.hProcess;
            id_ = info.dwProcessId;
            CloseHandle(info.hThread);
        }
        if (write) CloseHandle(write);
    }
    ~ChildProcess() {
        if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) Kill();
        if (process_) CloseHandle(process_);
        if (output_) CloseHandle(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return process_ != nullptr; }
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_; }
    bool Ended() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

    // The exit code, or -1 when it has not ended within ms.
    int Wait(DWORD ms) {
        if (!process_ || WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }
    void Kill(UINT code = 99) {
        if (!process_) return;
        TerminateProcess(process_, code);
        WaitForSingleObject(process_, 10000);
    }
    // Everything the child wrote to its standard output (CaptureOutput), read up to its end.
    std::string Output() {
        std::string text;
        char chunk[512];
        DWORD n = 0;
        while (output_ && ReadFile(output_, chunk, sizeof chunk, &n, nullptr) && n > 0) text.append(chunk, n);
        return text;
    }

private:
    HANDLE process_ = nullptr;
    HANDLE output_ = nullptr;
    DWORD id_ = 0;
};

}  // namespace testenv
