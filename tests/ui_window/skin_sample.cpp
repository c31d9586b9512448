// Shows a skinned window for the window checks: "skin_sample resource [seconds]" shows the sample
// skin (titled "Korvane skin sample") until closed or for the given seconds; "skin_sample broken"
// tries a skin that cannot be built, which ends the process with code 1 after its message box;
// "skin_sample buttons [seconds]" shows a title bar with "minbtn" and "closebtn" (titled "Korvane
// skin buttons"). Closing the window ends the program with code 0, running out of time with 2.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "SkinUI.h"

using namespace SkinUI;

namespace {

class SampleWindow : public WindowImplBase {
public:
    explicit SampleWindow(const char* layout) : layout_(layout) {}
    LPCSTR GetWindowClassName() const override { return "KorvaneSkinSample"; }
    CUIString GetSkinDirectory() override { return ""; }
    CUIString GetSkinLayout() override { return layout_; }
    SKIN_RESOURCETYPE GetResourceType() const override { return SkinResource; }
    void OnFinalMessage(HWND window) override {
        WindowImplBase::OnFinalMessage(window);
        ::PostQuitMessage(0);
        delete this;
    }

private:
    const char* layout_;
};

int g_exitCode = 0;

void CALLBACK QuitLoop(HWND, UINT, UINT_PTR, DWORD) {
    g_exitCode = 2;
    ::PostQuitMessage(2);
}

}  // namespace

int main(int argc, char** argv) {
    CPaintManagerUI::SetInstance(::GetModuleHandleA(nullptr));
    bool broken = argc > 1 && std::strcmp(argv[1], "broken") == 0;
    bool buttons = argc > 1 && std::strcmp(argv[1], "buttons") == 0;
    int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    if (seconds <= 0 || seconds > 600) seconds = 30;

    SampleWindow* window = new SampleWindow(broken ? "11" : buttons ? "12" : "10");
    const char* title = buttons ? "Korvane skin buttons" : "Korvane skin sample";
    if (window->CreateUIWindow(nullptr, title, WS_OVERLAPPEDWINDOW) == nullptr) return 3;
    window->CenterWindow();
    window->ShowWindow(true);
    ::SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000u, QuitLoop);
    CPaintManagerUI::MessageLoop();
    return g_exitCode;
}
