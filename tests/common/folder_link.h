// A folder inside a test folder that is a link to one elsewhere, as a player makes with "mklink /J"
// after moving part of the game to another disk.
#pragma once
#include <windows.h>
#include <string>
#include "test_files.h"

namespace testenv {

inline bool IsLinkedFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Makes link (which must not exist) point at the existing folder target; false when no link came.
// Windows makes a symbolic link (given the right to); Wine 8 reports success for that yet makes
// nothing and refuses junctions, but shows a host symbolic link as a linked folder, so there the
// host's ln makes it. The link is removed like any entry by RemoveTree, which never follows it.
inline bool MakeFolderLink(const std::string& link, const std::string& target) {
    if (CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
        IsLinkedFolder(link))
        return true;
    typedef char*(CDECL * UnixName)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return false;
    char* unixLink = unixName(Wide(link).c_str());
    char* unixTarget = unixName(Wide(target).c_str());
    std::string command;
    if (unixLink && unixTarget) command = "Z:\\bin\\ln -s \"" + std::string(unixTarget) + "\" \"" + unixLink + "\"";
    HeapFree(GetProcessHeap(), 0, unixLink);
    HeapFree(GetProcessHeap(), 0, unixTarget);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (command.empty() || !CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                           &process))
        return false;
    // A host program's end is not reported to the Windows side: the link's arrival is.
    bool linked = false;
    for (const DWORD start = GetTickCount(); !(linked = IsLinkedFolder(link)) && GetTickCount() - start < 10000;)
        Sleep(20);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return linked;
}

}  // namespace testenv
