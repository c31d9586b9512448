// Start-up: the process link, the crash handler, the UI engine and COM, then the updater window.
#include <windows.h>
#include <objbase.h>
#include <new>
#include <string>
#include "CrashDump.h"
#include "FileUtils.h"
#include "MainDlg.h"
#include "ProcessLink.h"
#include "Transfer.h"

namespace {

const char kWindowTitle[] = "微端更新器";
const DWORD kWindowStyle = 0x10CF0000;  // WS_VISIBLE | WS_OVERLAPPEDWINDOW
const DWORD kWindowExStyle = 0x80;      // WS_EX_TOOLWINDOW: no task-bar button

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    ProcessLink& link = ProcessLink::Instance();
    link.SetRole(LinkRole::Updater);
    const std::string commandLine = GetCommandLineA();
    link.ParseCommandLine(commandLine.c_str());

    InstallCrashHandler(GetInstallDir());
    // The updater keeps a support log: the transfer library's connection and header lines belong in it.
    SetTransferDiagnostics(true);
    SkinUI::CPaintManagerUI::SetInstance(instance);
    // The heartbeat runs from here on: every way out takes it out of our channel.
    if (FAILED(CoInitialize(nullptr))) {
        link.ClearOwnChannel();
        return 0;
    }
    CMainDlg* dialog = new (std::nothrow) CMainDlg();
    // Without a window nothing would ever end the message loop.
    if (dialog && dialog->Create(nullptr, kWindowTitle, kWindowStyle, kWindowExStyle, 0, 0, 800, 572, nullptr)) {
        dialog->CenterWindow();
        dialog->ShowWindow(true, true);
        SkinUI::CPaintManagerUI::MessageLoop();
    }
    CoUninitialize();
    link.ClearOwnChannel();
    return 0;
}
