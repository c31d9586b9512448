// Lets a test thread's message queue run while it waits for something a window does.
#pragma once
#include <windows.h>

namespace testenv {

// Handles messages until done() holds (true) or about `ms` milliseconds have passed (false).
template <class Done>
bool PumpUntil(Done done, DWORD ms = 5000) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start > ms) return false;
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(1);
    }
    return true;
}

}  // namespace testenv
