// What the updater's threads share: the task record and the messages by which workers hand over to
// the window.
#pragma once
#include <windows.h>
#include <cstdint>
#include <memory>
#include <string>

struct PreparedDelta;
struct PatchPlan;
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
    // Set when the manifest offers a patch from the version the old copy is: tried before all else.
    std::shared_ptr<const PatchPlan> patch;
    // Where the file also lies in a pack on the mirror; empty and -1 when it lies in none.
    std::string pack;
    int64_t packOffset = -1;
    // Attempts already spent on it before its own download (a pack range that did not bring it).
    int attemptsSpent = 0;
    // Set when the plan chose the file's compressed copy: it is fetched first, the file itself after.
    std::string zstd;  // its name on the mirror
    int64_t zstdLen = 0;
    std::string zstdSha256;
    // Where it also lies as zstd frames in a compressed pack; empty, -1 and 0 when in none.
    std::string zstdPack;
    int64_t zstdPackOffset = -1;
    int64_t zstdPackLen = 0;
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
