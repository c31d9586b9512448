// The stand-ins leave a trace of how they were started, next to themselves ("<own path>.run.txt"),
// so the end-to-end tests can check the command line and folder the updater gave them.
#pragma once
#include <windows.h>
#include <string>

namespace standin {

inline std::string ToUtf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(n - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

inline std::wstring OwnPath() {
    wchar_t path[1024];
    DWORD n = GetModuleFileNameW(nullptr, path, 1024);
    return (n == 0 || n >= 1024) ? std::wstring() : std::wstring(path, n);
}

inline bool WriteAll(const std::wstring& path, const std::string& bytes, bool append) {
    HANDLE h = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

// Appends one record: the raw command line, the current folder and the program's own path.
inline void RecordStart() {
    wchar_t cwd[1024] = L"";
    GetCurrentDirectoryW(1024, cwd);
    std::wstring self = OwnPath();
    std::string record = "cmdline=" + ToUtf8(GetCommandLineW()) + "\ncwd=" + ToUtf8(cwd) +
                         "\nmodule=" + ToUtf8(self.c_str()) + "\n";
    WriteAll(self + L".run.txt", record, true);
}

}  // namespace standin
