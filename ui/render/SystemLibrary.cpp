/*
 * Loads a DLL by its full path in the system folder.
 */
#include "render/SystemLibrary.h"

#include <cstring>

namespace SkinUI {

HMODULE LoadSystemLibrary(const char* fileName) {
    if (!fileName || !*fileName) return nullptr;
    char path[MAX_PATH];
    UINT dirLen = ::GetSystemDirectoryA(path, MAX_PATH);
    size_t nameLen = strlen(fileName);
    // GetSystemDirectoryA returns the needed size when MAX_PATH is too small; the last test leaves
    // room for the backslash, the name and its terminator.
    if (dirLen == 0 || dirLen >= MAX_PATH || dirLen + 1 + nameLen + 1 > MAX_PATH) return nullptr;
    path[dirLen] = '\\';
    memcpy(path + dirLen + 1, fileName, nameLen + 1);
    return ::LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace SkinUI
