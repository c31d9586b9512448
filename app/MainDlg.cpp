#include "MainDlg.h"

#include <clocale>
#include <cstdio>
#include "DebugTrace.h"
#include "DesktopShortcut.h"
#include "FileUtils.h"
#include "Md5OfFile.h"
#include "Heartbeat.h"
#include "LogFile.h"
#include "LocalFiles.h"
#include "ProcessLink.h"
#include "ProgramLaunch.h"
#include "ReleaseKeys.h"
#include "RepairCheck.h"
#include "RepairRestart.h"
#include "Utf8Path.h"

namespace {

const char kSpreadPage[] = "https://www.velmora.example/";
const char kInstallerBroken[] = "游戏安装器损坏！无法启动！";
const char kGameBroken[] = "游戏损坏！无法启动！";
const DWORD kInstallerGraceMs = 1000;
// A skin's button of this name starts the updater again with the repair switch.
const char kRepairButtonName[] = "repairbtn";

bool AnotherUpdaterIsLive() {
    ProcessLink& link = ProcessLink::Instance();
    // Without a channel there is no heartbeat to find, and Read would only ask us to end again.
    if (!link.HasChannel(LinkRole::Updater)) return false;
    const std::string text = link.Read(LinkRole::Updater);
    return ClassifyHeartbeat(text, GetCurrentProcessId(), HeartbeatTime()).state == HeartbeatState::Live;
}

// Whether this process holds the run: the first updater holds it until the process ends (which frees
// it, a crash too). A second updater started without a launch parameter clears every link channel,
// the running one's heartbeat included, so the heartbeat alone cannot keep it out.
bool holdsRun = false;

// False when another updater holds the run. Without the lock object only the heartbeat decides.
bool ClaimTheRun() {
    HANDLE running = CreateMutexA(nullptr, FALSE, "Global\\KorvaneUpdaterRun");
    if (!running) return true;
    holdsRun = GetLastError() != ERROR_ALREADY_EXISTS;
    return holdsRun;
}

}  // namespace

CMainDlg::~CMainDlg() { PostQuitMessage(0); }

LPCSTR CMainDlg::GetWindowClassName() const { return "GameUpdate"; }

SkinUI::CUIString CMainDlg::GetSkinDirectory() { return SkinUI::CUIString(); }

SkinUI::CUIString CMainDlg::GetSkinLayout() {
    SkinUI::CUIString layout;
    layout.Format("%d", 4);
    return layout;
}

SkinUI::SKIN_RESOURCETYPE CMainDlg::GetResourceType() const { return SkinUI::SkinResource; }

void CMainDlg::Notify(SkinUI::TNotifyUI& msg) {
    if (msg.type != "click") return;
    if (msg.sender && msg.sender->GetName() == kRepairButtonName)
        RestartForRepair();
    else
        WindowImplBase::Notify(msg);
}

LRESULT CMainDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_NCLBUTTONDBLCLK:
            return 0;
        case WM_LAUNCH_GAME:
            LaunchGame();
            return 0;
        case WM_INSTALLER_STARTED:
            OnInstallerStarted();
            return 0;
        case WM_UPDATE_COMPLETE:
            FinishUpdate();
            return WindowImplBase::HandleMessage(msg, wParam, lParam);
        case WM_RUN_INSTALLER:
            LaunchInstaller();
            return 0;
        case WM_SHOW_PROGRESS:
            ShowProgress();
            return 0;
        case WM_LINK_EXIT:
            OnLinkExit();
            return 0;
        default:
            return WindowImplBase::HandleMessage(msg, wParam, lParam);
    }
}

void CMainDlg::OnFinalMessage(HWND window) {
    WindowImplBase::OnFinalMessage(window);
    // The window went away in the middle of a run (Alt+F4, the system menu): the worker threads and
    // timers still point at this object, so the process ends before it could be freed. No waiting: a
    // timer callback may itself be waiting for this thread.
    StopTimers(false);
    ClearLinkAndExit();
}

void CMainDlg::InitWindow() {
    // Registered before any file is touched, so a second updater ends before it writes anything.
    ProcessLink::Instance().SetNotifyWindow(GetHWND());
    WaitForTheUpdaterBefore();
    if (!ClaimTheRun()) {
        // The channel is the running updater's: only a heartbeat of ours that got in is taken out.
        DebugTrace("CMainDlg another updater is running, leaving the update to it\n");
        ProcessLink::Instance().WithdrawOwnHeartbeat();
        ExitProcess(0);
    }
    if (AnotherUpdaterIsLive()) OnLinkExit();

    const std::string installDir = GetInstallDir();
    if (!installDir.empty()) {
        MakeDirectory(installDir);
        std::wstring folder;
        if (Utf8ToWidePath(installDir, folder)) OpenLogFile(folder);
        WriteUserData("spreadid", kSpreadPage);
    }
    activeDialog = this;

    progressBar = static_cast<SkinUI::CProgressUI*>(paintManager.FindControl("UPDATE_PPROGRESS"));
    speedLabel = paintManager.FindControl("LABEL_UPDATE_SPEED");
    percentLabel = paintManager.FindControl("LABEL_UPDATE_PROGRESS");
    lengthLabel = paintManager.FindControl("LABEL_UPDATE_LENGTH");
    etaLabel = paintManager.FindControl("LABEL_UPDATE_ETA");
    checkSpinner = paintManager.FindControl("CHECK_SPINNER");
    if (SkinUI::CControlUI* check = paintManager.FindControl("START_GAME_CHECK"))
        startGameCheck = static_cast<SkinUI::COptionUI*>(check->GetInterface("Option"));
    if (progressBar) {
        progressBar->SetMaxValue(100);
        progressBar->SetMinValue(0);
        progressBar->SetValue(0);
    }
    setlocale(LC_CTYPE, "");

    if (!LoadMd5Provider()) FailAndExit(kMd5MissingText, kMd5MissingCaption);

    timerWindow = GetHWND();
    display.SetReceiver(GetHWND(), WM_SHOW_PROGRESS);
    if (!StartChecking()) FailAndExit(kCheckVersionFailedText, kPromptCaption);
}

void CMainDlg::ShowProgress() {
    const ProgressDisplay::Values values = display.Take();
    if (lengthLabel) lengthLabel->SetText(values.length.c_str());
    if (speedLabel) speedLabel->SetText(values.speed.c_str());
    if (percentLabel) percentLabel->SetText(values.percent.c_str());
    if (etaLabel) etaLabel->SetText(values.eta.c_str());
    if (progressBar) progressBar->SetValue(values.progress);
    if (checkSpinner && !values.checking) checkSpinner->SetVisible(false);
}

void CMainDlg::FinishUpdate() {
    const std::string desktop = DesktopFolder();
    if (!desktop.empty() && CreateDesktopShortcut(GetInstallDir() + "Korvane.exe", desktop)) printf("创建成功\n");
    StopCheckVersionTimer();
    StartFinalSweep();
}

void CMainDlg::LaunchInstaller() {
    if (launching) return;
    launching = true;
    const std::string installDir = GetInstallDir();
    const std::string installer = installDir + kInstallerName;
    const std::wstring commandLine = BuildInstallerCommandLine(installDir);
    // It runs with our administrator rights: only a correctly signed installer is started (by the
    // built-in signer, where the build names one), and with release keys only the very file the game
    // team signed. A refused one is not left beside the game where someone might start it by hand.
    const LaunchResult started =
        installDir.empty() || commandLine.empty()
            ? LaunchResult::NotStarted
            : StartCheckedProgram(installer, commandLine, installDir, [&] {
                  return IsTrustedProgram(installer, BuiltInInstallerSigner()) &&
                         release.InstallerStillPinned(installer);
              });
    if (started == LaunchResult::Refused) RemoveFile(installer);
    if (started != LaunchResult::Started) FailAndExit(kInstallerBroken, kPromptCaption);
    ::SendMessageA(GetHWND(), WM_INSTALLER_STARTED, 0, 0);
}

void CMainDlg::OnInstallerStarted() {
    ProcessLink::Instance().ClearOwnChannel();
    Sleep(kInstallerGraceMs);
    ExitProcess(0);
}

void CMainDlg::LaunchGame() {
    if (launching) return;
    launching = true;
    // The installation is up to date either way; the player asked not to play now.
    if (startGameCheck && !startGameCheck->IsSelected()) ClearLinkAndExit();
    const std::string installDir = GetInstallDir();
    const std::wstring commandLine = BuildGameCommandLine(installDir, ProcessLink::Instance().GetLaunchParam());
    if (installDir.empty() || !StartProgram(installDir + kGameName, commandLine, std::string()))
        FailAndExit(kGameBroken, kPromptCaption);
    // The game keeps our last heartbeat company; the channel is not cleared on this exit.
    ExitProcess(0);
}

void CMainDlg::RestartForRepair() {
    if (launching) return;
    launching = true;
    DebugTrace("CMainDlg repair asked for: the updater starts again with %s\n", kRepairSwitch);
    FlushLogFile();
    // Should it not start, the player starts the updater again as ever.
    if (!StartAgainForRepair())
        DebugTrace("CMainDlg the updater could not be started again (%d)\n", static_cast<int>(GetLastError()));
    ClearLinkAndExit();
}

void CMainDlg::OnLinkExit() {
    if (linkExitBusy) return;
    linkExitBusy = true;
    // Holding the run, another heartbeat is a second updater on its way out.
    if (!holdsRun && AnotherUpdaterIsLive()) {
        DebugTrace("CMainDlg another updater is running, leaving the update to it\n");
        ClearLinkAndExit();
    }
    // A channel that could not be opened is no reason to stop an update.
    DebugTrace("CMainDlg link exit request ignored\n");
    linkExitBusy = false;
}

void CMainDlg::ClearLinkAndExit() {
    ProcessLink::Instance().ClearOwnChannel();
    ExitProcess(0);
}

void CMainDlg::FailAndExit(const char* text, const char* caption) {
    DebugTrace("CMainDlg run ends with the message: %s\n", text);
    FlushLogFile();
    MessageBoxA(nullptr, text, caption, MB_OK);
    ClearLinkAndExit();
}

void CMainDlg::EndWithMessage(const char* text, const char* caption) { FailAndExit(text, caption); }
