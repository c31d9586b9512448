// What the updater's threads share: the task record and the messages by which workers hand over to
// the window.
#pragma once
#include <windows.h>
#include <cstdint>
#include <memory>
#include <string>

struct PreparedDelta;
constexpr int64_t kUnknownSize = -1;

enum TaskState : uint8_t { Pending = 0, Done = 1, Running = 2, Failed = 255 };

struct DownloadTask {
    std::string name;  // relative to the installation folder, as the manifest gives it
    TaskState state = Pending;
    // What the manifest promises for the file; a transfer that differs is a failed attempt.
    // A negative len in the manifest means the size is unknown: only the digest is checked.
    // kUnknownSize and empty: nothing promised (the installer is checked by its signature instead).
    int64_t len = kUnknownSize;
    std::string md5;
    std::string sha256;
    // Set when the plan found the old copy holds much of the new file: only the rest is fetched.
    std::shared_ptr<const PreparedDelta> delta;
    // Set when the plan chose the file's compressed copy: it is fetched first, the file itself after.
    std::string zstd;  // its name on the mirror
    int64_t zstdLen = 0;
    std::string zstdSha256;
};

// Both parameters are always 0; every one is delivered with SendMessageA.
constexpr UINT WM_LAUNCH_GAME = WM_USER + 50;        // 1074
constexpr UINT WM_INSTALLER_STARTED = WM_USER + 51;  // 1075
constexpr UINT WM_UPDATE_COMPLETE = WM_USER + 52;    // 1076
constexpr UINT WM_RUN_INSTALLER = WM_USER + 53;      // 1077
// Posted when the progress texts changed; the window copies them onto its controls. Well above
// WM_APP + 1, which the UI engine posts to itself to free replaced controls.
constexpr UINT WM_SHOW_PROGRESS = WM_APP + 0x100;

constexpr char kInstallerName[] = "vostInstall.exe";
constexpr char kGameName[] = "Game.exe";
