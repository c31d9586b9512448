// A folder inside a test folder that is a link to one elsewhere, as a player makes with "mklink /J"
// after moving part of the game to another disk.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "test_files.h"

namespace testenv {

inline bool IsLinkedFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Runs a program of the host (Wine starts those too) and waits, bounded, until done() holds: a
// host program's end is not reported to the Windows side, its effect is.
template <typename Done>
bool RunOnHost(const char* program, const std::vector<std::string>& windowsPaths, Done done) {
    typedef char*(CDECL * UnixName)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return false;
    std::string command = program;
    for (const std::string& path : windowsPaths) {
        char* unix = unixName(Wide(path).c_str());
        if (!unix) return false;
        command += " \"" + std::string(unix) + "\"";
        HeapFree(GetProcessHeap(), 0, unix);
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    bool ok = false;
    for (const DWORD start = GetTickCount(); !(ok = done()) && GetTickCount() - start < 10000;) Sleep(20);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ok;
}

// A link at path (which must not exist) to the existing folder target, removed again with the
// object; the folder behind it is never touched. Windows makes a symbolic link (given the right
// to); Wine 8 reports success for that yet makes nothing and refuses junctions, but shows a host
// symbolic link as a linked folder, so there the host's ln makes it (and rm removes it, which
// Wine's own calls cannot).
class FolderLink {
public:
    FolderLink(const std::string& path, const std::string& target) : path_(path) {
        made_ = (CreateSymbolicLinkW(Wide(path).c_str(), Wide(target).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
                 IsLinkedFolder(path)) ||
                RunOnHost("Z:\\bin\\ln -s", {target, path}, [&] { return IsLinkedFolder(path); });
    }
    ~FolderLink() {
        if (!IsLinkedFolder(path_) || RemoveDirectoryW(Wide(path_).c_str())) return;
        RunOnHost("Z:\\bin\\rm -f", {path_}, [&] { return GetFileAttributesW(Wide(path_).c_str()) == INVALID_FILE_ATTRIBUTES; });
    }
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;

    bool Made() const { return made_; }

private:
    std::string path_;
    bool made_ = false;
};

}  // namespace testenv
