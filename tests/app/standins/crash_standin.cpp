// Crashes with the updater's crash handler installed, the way the updater would if it faulted.
#include <windows.h>
#include "CrashDump.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SetUnhandledExceptionFilter(WriteCrashDump);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 3;
}
