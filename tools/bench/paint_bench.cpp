// Paint probe for the UI engine: repaints a 565x298 window shaped like the updater's (background
// picture, progress bar, three labels, a GIF spinner) and prints frames per second, then leaves the
// window idle in the message loop, with the spinner stopped and then running, and prints the CPU
// time the process used. Prints figures, asserts nothing.
//   paint_bench <picture folder> [frames]
// The folder holds background.jpg (565x298), progress.png (518x19) and spinner.gif (40x40);
// paint_bench.sh provides them.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "PaintManager.h"
#include "controls/GifAnim.h"
#include "controls/Label.h"
#include "controls/Progress.h"
#include "controls/VerticalLayout.h"

using namespace SkinUI;

namespace {

CPaintManagerUI* g_manager = nullptr;
int g_spinnerTicks = 0;

bool CountTick(void* event) {
    if (static_cast<TEventUI*>(event)->kind == TimerTick) ++g_spinnerTicks;
    return true;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (g_manager && g_manager->MessageHandler(msg, wParam, lParam, result)) return result;
    if (msg == WM_TIMER && wParam == 1) ::PostQuitMessage(0);
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto value = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

CControlUI* BuildTree() {
    CVerticalLayoutUI* root = new CVerticalLayoutUI;
    root->ApplyAttributeList("width=\"565\" height=\"298\" bkimage=\"file='background.jpg'\"");
    CProgressUI* bar = new CProgressUI;
    bar->ApplyAttributeList("name=\"UPDATE_PPROGRESS\" float=\"true\" pos=\"22,250,0,0\" width=\"520\" height=\"20\" "
                            "textcolor=\"#FF000000\" align=\"center\" foreimage=\"file='progress.png'\" min=\"0\" "
                            "max=\"100\" value=\"37\" hor=\"true\"");
    root->Add(bar);
    const char* labels[] = {
        "name=\"LABEL_UPDATE_SPEED\" text=\"1.25 MB/s\" float=\"true\" pos=\"0,230,0,0\" width=\"520\" "
        "height=\"20\" textcolor=\"#00FFFFFF\" font=\"0\" align=\"right\"",
        "name=\"LABEL_UPDATE_LENGTH\" text=\"12.5 MB / 33.8 MB\" float=\"true\" pos=\"0,230,0,0\" width=\"565\" "
        "height=\"20\" textcolor=\"#00FFFFFF\" font=\"0\" align=\"center\"",
        "name=\"LABEL_UPDATE_PROGRESS\" text=\"37%\" float=\"true\" pos=\"0,250,0,0\" width=\"565\" height=\"20\" "
        "textcolor=\"#00FFFFFF\" font=\"0\" align=\"center\"",
    };
    for (const char* attributes : labels) {
        CLabelUI* label = new CLabelUI;
        label->ApplyAttributeList(attributes);
        root->Add(label);
    }
    CGifAnimUI* spinner = new CGifAnimUI;
    spinner->ApplyAttributeList("name=\"CHECK_SPINNER\" float=\"true\" pos=\"262,150,0,0\" width=\"40\" height=\"40\" "
                                "bkimage=\"spinner.gif\" autoplay=\"false\"");
    spinner->eventHooks += MakeDelegate(CountTick);
    root->Add(spinner);
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: paint_bench <picture folder> [frames]\n");
        return 2;
    }
    const int frames = argc > 2 ? std::max(1, atoi(argv[2])) : 500;
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    CPaintManagerUI::SetInstance(instance);
    CPaintManagerUI::SetResourcePath(argv[1]);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "KorvanePaintBench";
    ::RegisterClassA(&wc);
    HWND hwnd = ::CreateWindowExA(0, wc.lpszClassName, "paint bench", WS_POPUP, 0, 0, 565, 298, nullptr, nullptr,
                                  instance, nullptr);
    if (!hwnd) {
        fprintf(stderr, "cannot create the window (is DISPLAY set?)\n");
        return 1;
    }
    CPaintManagerUI manager;
    g_manager = &manager;
    manager.Init(hwnd);
    manager.AddFont("Tahoma", 15, true, false, false);
    manager.AttachDialog(BuildTree());
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    ::UpdateWindow(hwnd);
    if (!manager.GetImage("background.jpg") || !manager.GetImage("progress.png"))
        fprintf(stderr, "warning: pictures not found under %s\n", argv[1]);

    // Full repaints through WM_PAINT: off-screen paint of the whole tree plus the copy to the window.
    LARGE_INTEGER start, end;
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < frames; ++i) {
        ::InvalidateRect(hwnd, nullptr, FALSE);
        ::UpdateWindow(hwnd);
    }
    ::QueryPerformanceCounter(&end);
    const double full = Seconds(start, end);

    // The tree alone, painted into a memory DC: what the engine itself costs per frame.
    HDC memDC = ::CreateCompatibleDC(manager.GetPaintDC());
    HBITMAP bitmap = ::CreateCompatibleBitmap(manager.GetPaintDC(), 565, 298);
    HGDIOBJ old = ::SelectObject(memDC, bitmap);
    RECT all = {0, 0, 565, 298};
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < frames; ++i) manager.GetRoot()->DoPaint(memDC, all);
    ::GdiFlush();
    ::QueryPerformanceCounter(&end);
    const double treeOnly = Seconds(start, end);
    ::SelectObject(memDC, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memDC);

    // Idle: the message loop for ten seconds with the spinner stopped, then ten with it running (long
    // enough for the coarse process times to show a fraction of a percent).
    auto idle = [hwnd](double seconds, double* wall) {
        ::SetTimer(hwnd, 1, static_cast<UINT>(seconds * 1000), nullptr);
        LARGE_INTEGER from, to;
        const double cpuBefore = ProcessCpuSeconds();
        ::QueryPerformanceCounter(&from);
        CPaintManagerUI::MessageLoop();
        ::QueryPerformanceCounter(&to);
        ::KillTimer(hwnd, 1);
        *wall = Seconds(from, to);
        return std::max(0.0, ProcessCpuSeconds() - cpuBefore);
    };
    auto* spinner = static_cast<CGifAnimUI*>(manager.FindControl("CHECK_SPINNER"));
    double stoppedWall = 0, runningWall = 0;
    const double stoppedCpu = idle(10.0, &stoppedWall);
    spinner->PlayGif();
    const double runningCpu = idle(10.0, &runningWall);
    const int frameCount = spinner->GetFrameCount();
    spinner->StopGif();
    printf("frames                      %d\n", frames);
    printf("full repaint (WM_PAINT)     %.1f frames/s  (%.3f ms/frame)\n", frames / full, 1000.0 * full / frames);
    printf("tree paint only             %.1f frames/s  (%.3f ms/frame)\n", frames / treeOnly,
           1000.0 * treeOnly / frames);
    printf("idle, spinner stopped       %.3f s CPU in %.2f s  (%.2f%% of one core)\n", stoppedCpu, stoppedWall,
           100.0 * stoppedCpu / stoppedWall);
    printf("idle, spinner running       %.3f s CPU in %.2f s  (%.2f%% of one core; %d frame changes, %d frames)\n",
           runningCpu, runningWall, 100.0 * runningCpu / runningWall, g_spinnerTicks, frameCount);

    g_manager = nullptr;
    ::DestroyWindow(hwnd);
    return 0;
}
