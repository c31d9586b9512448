// Crashes with the updater's crash handler installed, the way the updater would if it faulted.
#include <windows.h>
#include "CrashDump.h"
#include "FileUtils.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    InstallCrashHandler(GetInstallDir());
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 3;
}
