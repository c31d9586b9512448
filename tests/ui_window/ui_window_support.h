// Shared pieces of the window tests: a hidden window with a paint manager, tree helpers and a
// bounded message pump.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "SkinUI.h"
#include "message_pump.h"
#include "test_env.h"
#include "test_files.h"

namespace uitest {

using namespace SkinUI;

inline void UseThisModule() {
    if (CPaintManagerUI::GetInstance() == nullptr) CPaintManagerUI::SetInstance(::GetModuleHandleA(nullptr));
}

inline std::string FixturePath(const char* name) {
    return testenv::SourcePath(std::string("tests/ui_window/fixtures/") + name);
}

using testenv::ReadFileBytes;

// The sample skin program (skin_sample.exe) started with the arguments, as a command line.
inline std::string SkinSampleCommand(const std::string& arguments) {
    std::string exe = SKIN_SAMPLE_EXE;
    for (char& c : exe)
        if (c == '/') c = '\\';
    return "\"" + exe + "\" " + arguments;
}

// Skin files are found under the resource path; each test starts from plain fixture files.
inline void UseFixtureFolder() {
    CPaintManagerUI::SetResourceZip("", false);
    CPaintManagerUI::SetResourcePath(FixturePath("").c_str());
}

// A hidden popup window with its own paint manager, for builds that set window settings.
class HostWindow {
public:
    HostWindow() {
        UseThisModule();
        hwnd = ::CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        manager.Init(hwnd);
    }
    ~HostWindow() { ::DestroyWindow(hwnd); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    SIZE WindowSize() const {
        RECT rc = {};
        ::GetWindowRect(hwnd, &rc);
        return SIZE{rc.right - rc.left, rc.bottom - rc.top};
    }

    HWND hwnd = nullptr;
    CPaintManagerUI manager;
};

// Trees built without attaching them to a manager belong to the test.
using Tree = std::unique_ptr<CControlUI>;

inline IContainerUI* AsContainer(CControlUI* control) {
    return control ? static_cast<IContainerUI*>(control->GetInterface("IContainer")) : nullptr;
}

// "Class:name" of each child, in order.
inline std::vector<std::string> Children(CControlUI* control) {
    std::vector<std::string> out;
    IContainerUI* container = AsContainer(control);
    for (int i = 0; container && i < container->GetCount(); ++i) {
        CControlUI* child = container->GetItemAt(i);
        out.push_back(std::string(child->GetClass()) + ":" + child->GetName().GetData());
    }
    return out;
}

using testenv::PumpUntil;

}  // namespace uitest
