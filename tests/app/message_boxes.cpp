/*
 * Lists a process's visible top-level windows of one class by walking every top-level window, and
 * answers dialog-class windows by reading their caption and message and posting an OK click. The
 * caller's answered set is shared across calls, so a box is read once but pressed on every call.
 */
#include "message_boxes.h"

#include "Utf8Path.h"

namespace apptest {

namespace {

// Carries the filter into the EnumWindows callback through its LPARAM and collects the matches.
struct Search {
    DWORD processId;
    const char* className;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    Search* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    // Class names compare case-insensitively, and hidden windows are skipped.
    if (owner == search->processId && IsWindowVisible(window) && lstrcmpiA(name, search->className) == 0)
        search->found.push_back(window);
    return TRUE;
}

std::string WindowText(HWND window) {
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return WideToUtf8(text);
}

// The box's message is its one static control with text (the icon is a static without).
BOOL CALLBACK FindMessageText(HWND child, LPARAM data) {
    char name[32] = "";
    GetClassNameA(child, name, sizeof name);
    std::string* text = reinterpret_cast<std::string*>(data);
    // A Static with empty text leaves the string empty, so the first Static child with text is the
    // one kept.
    if (lstrcmpiA(name, "Static") == 0 && text->empty()) *text = WindowText(child);
    return TRUE;
}

}  // namespace

std::vector<HWND> WindowsOfProcess(DWORD processId, const char* className) {
    Search search{processId, className, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<MessageBoxText> AnswerMessageBoxes(DWORD processId, std::set<HWND>& answered) {
    std::vector<MessageBoxText> read;
    for (HWND box : WindowsOfProcess(processId, "#32770")) {
        // insert().second is true only the first time this HWND is seen.
        if (answered.insert(box).second) {
            MessageBoxText entry;
            entry.caption = WindowText(box);
            EnumChildWindows(box, FindMessageText, reinterpret_cast<LPARAM>(&entry.text));
            read.push_back(entry);
        }
        HWND ok = GetDlgItem(box, IDOK);
        // PostMessageW queues the click without waiting for the box's thread to handle it.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    }
    return read;
}

}  // namespace apptest
