/*
 * Finds the desktop folder through the shell and writes a shortcut file there through the
 * shell-link COM object. Both functions use wide strings, converting between them and the UTF-8
 * paths the callers use.
 */
#include "DesktopShortcut.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include "Utf8Path.h"

namespace {

const wchar_t kShortcutName[] = L"Velmora.lnk";
const wchar_t kDescription[] = L"Velmora";

}  // namespace

std::string DesktopFolder() {
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &items)) || !items) return std::string();
    wchar_t path[MAX_PATH] = L"";
    const BOOL found = SHGetPathFromIDListW(items, path);
    // The item list is the caller's to free, and it is freed whether or not a path was found.
    CoTaskMemFree(items);
    return found ? WideToUtf8(path) : std::string();
}

bool CreateDesktopShortcut(const std::string& target, const std::string& folder) {
    // The wide interface: the installation folder is UTF-8 and may hold what GBK cannot spell.
    std::wstring wideTarget, wideFolder;
    if (!Utf8ToWidePath(target, wideTarget) || !Utf8ToWidePath(folder, wideFolder) || wideTarget.empty() ||
        wideFolder.empty())
        return false;
    const std::wstring file = wideFolder + L"\\" + kShortcutName;
    // A path that would not fit in MAX_PATH is refused before any COM object is made.
    if (file.size() >= MAX_PATH) return false;

    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* persist = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        link->Release();
        return false;
    }
    // The steps stop at the first failure, so Save runs only after every property was set; both
    // interfaces are released either way.
    const bool saved = SUCCEEDED(link->SetPath(wideTarget.c_str())) &&
                       SUCCEEDED(link->SetDescription(kDescription)) &&
                       SUCCEEDED(link->SetShowCmd(SW_SHOWNORMAL)) && SUCCEEDED(persist->Save(file.c_str(), TRUE));
    persist->Release();
    link->Release();
    return saved;
}
