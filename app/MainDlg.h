// The updater's only window: the skinned panel that runs the update procedure and shows its progress.
#pragma once
#include <windows.h>
#include "SkinUI.h"
#include "UpdateWorkflow.h"

class CMainDlg : public SkinUI::WindowImplBase, public UpdateWorkflow {
public:
    CMainDlg() = default;
    ~CMainDlg() override;

    LPCSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND window) override;
    void InitWindow() override;
    SkinUI::CUIString GetSkinDirectory() override;
    SkinUI::CUIString GetSkinLayout() override;
    SkinUI::SKIN_RESOURCETYPE GetResourceType() const override;
    // Of the control notifications only clicks matter: a skin's close and minimise buttons.
    void Notify(SkinUI::TNotifyUI& msg) override;

    void FinishUpdate();

protected:
    // The procedure's failures end like the window's own: the box, then the link channel cleared.
    void EndWithMessage(const char* text, const char* caption) override;

private:
    void LaunchInstaller();
    void OnInstallerStarted();
    void LaunchGame();
    // The skin's repair button: this updater ends and starts again with the repair switch.
    void RestartForRepair();
    // Copies the texts the other threads left in the display onto the controls.
    void ShowProgress();
    // Another updater's live heartbeat in our channel: leave the files to it.
    void OnLinkExit();
    // Clears our link channel and ends the process; used by every exit except a started game.
    [[noreturn]] void ClearLinkAndExit();
    [[noreturn]] void FailAndExit(const char* text, const char* caption);

    SkinUI::CProgressUI* progressBar = nullptr;
    SkinUI::CControlUI* speedLabel = nullptr;
    SkinUI::CControlUI* percentLabel = nullptr;
    SkinUI::CControlUI* lengthLabel = nullptr;
    // Optional: time and bytes left while files arrive.
    SkinUI::CControlUI* etaLabel = nullptr;
    // Optional: a skin may show this control (a spinner, say) while the version is checked.
    SkinUI::CControlUI* checkSpinner = nullptr;
    // Optional: a check box the player clears to have the update only, without the game started.
    SkinUI::COptionUI* startGameCheck = nullptr;
    // The handlers below can be entered again from inside themselves (a message box pumps messages,
    // and the link sends its exit message from inside its own calls).
    bool linkExitBusy = false;
    bool launching = false;
};
