// window-shot CLASS OUT.bmp [WAIT_MS]: saves what the first window of that class shows, as the
// player sees it. The demo uses it; it reads the screen through Wine, whichever X display that is.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include "window_capture.h"

namespace {

struct Search {
    const char* className;
    HWND found;
};

BOOL CALLBACK MatchClass(HWND window, LPARAM data) {
    Search* search = reinterpret_cast<Search*>(data);
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (IsWindowVisible(window) && lstrcmpA(name, search->className) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK PrintVisible(HWND window, LPARAM) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (IsWindowVisible(window)) std::fprintf(stderr, " %s", name);
    return TRUE;
}

HWND FindTopWindow(const char* className) {
    Search search{className, nullptr};
    EnumWindows(MatchClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window-shot CLASS OUT.bmp [WAIT_MS]\n");
        return 2;
    }
    const DWORD wait = argc > 3 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 10000;
    HWND window = nullptr;
    for (DWORD waited = 0; !window && waited <= wait; waited += 100) {
        window = FindTopWindow(argv[1]);
        if (!window) Sleep(100);
    }
    if (!window) {
        std::fprintf(stderr, "window-shot: no window of class %s; visible windows:", argv[1]);
        EnumWindows(PrintVisible, 0);
        std::fprintf(stderr, "\n");
        return 1;
    }
    RECT frame;
    GetWindowRect(window, &frame);
    return apptest::SaveBitmap(apptest::CaptureScreen(frame), argv[2]) ? 0 : 1;
}
