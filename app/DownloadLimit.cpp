/*
 * Finds the player's download cap from a command-line switch or the INI file, and combines it with
 * the game team's cap. The result goes into the process's shared bandwidth budget. PlayerLimitHere
 * feeds PlayerLimitKiB this process's own command line and file; ApplyDownloadLimit turns that
 * figure and the team's into bytes per second through CapBytesPerSecond.
 */
#include "DownloadLimit.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "BandwidthBudget.h"
#include "CommandSwitches.h"
#include "DebugTrace.h"
#include "DecimalCount.h"
#include "FileUtils.h"
#include "Utf8Path.h"

namespace {

// A line of the INI file has room for this; a longer value is no count anyway.
const DWORD kIniValueRoom = 32;

int64_t IniLimitKiB(const std::string& iniPath) {
    std::wstring file;
    if (iniPath.empty() || !Utf8ToWidePath(iniPath, file)) return 0;
    wchar_t value[kIniValueRoom] = L"";
    const DWORD n = GetPrivateProfileStringW(L"qarvel", L"limit", L"", value, kIniValueRoom, file.c_str());
    std::string text;
    for (DWORD i = 0; i < n && i < kIniValueRoom; ++i)
        text += value[i] < 0x80 ? static_cast<char>(value[i]) : '?';  // a count is ASCII, anything else spoils it
    if (text.empty()) return 0;
    const int64_t kib = ReadLimitKiB(text);
    if (kib < 0) DebugTrace("DownloadLimit %s: \"%s\" is no count, ignored\n", iniPath.c_str(), text.c_str());
    return kib;
}

}  // namespace

int64_t ReadLimitKiB(const std::string& text) {
    int64_t value = 0;
    if (!ParseCount(text, value)) return -1;
    // Larger counts are cut to kMostLimitKiB, so the bytes per second worked out later stay in
    // range.
    return std::min(value, kMostLimitKiB);
}

int64_t PlayerLimitKiB(const std::string& commandLine, const std::string& iniPath) {
    const size_t prefix = strlen(kLimitSwitch);
    for (const std::string& word : SwitchesOutsideBraces(commandLine)) {
        if (!StartsWithFolded(word, kLimitSwitch)) continue;
        const int64_t kib = ReadLimitKiB(word.substr(prefix));
        // The first switch that reads as a count wins. One that does not is logged, and the search
        // goes on before falling back to the INI line, whose -1 also ends as no cap.
        if (kib >= 0) return kib;
        DebugTrace("DownloadLimit switch \"%s\" is no count, ignored\n", word.c_str());
    }
    const int64_t kib = IniLimitKiB(iniPath);
    return kib > 0 ? kib : 0;
}

int64_t PlayerLimitHere() { return PlayerLimitKiB(GetCommandLineA(), GetInstallDir() + "userdata.ini"); }

int64_t CapBytesPerSecond(int64_t playerKiB, int64_t teamKiB) {
    playerKiB = std::min(std::max<int64_t>(playerKiB, 0), kMostLimitKiB);
    teamKiB = std::min(std::max<int64_t>(teamKiB, 0), kMostLimitKiB);
    // Zero means unset. Player 500 and team 2000 give 500, so 512000 bytes per second; player 0
    // and team 2000 give 2048000.
    const int64_t kib = playerKiB == 0 ? teamKiB : teamKiB == 0 ? playerKiB : std::min(playerKiB, teamKiB);
    return kib * 1024;
}

void ApplyDownloadLimit(int64_t playerKiB, int64_t teamKiB) {
    BandwidthBudget& budget = BandwidthBudget::Shared();
    const int64_t before = budget.Cap();
    budget.SetCap(CapBytesPerSecond(playerKiB, teamKiB));
    // Logs only when the cap actually changed.
    if (budget.Cap() == before) return;
    DebugTrace("DownloadLimit %lld KiB/s (player %lld, game team %lld; 0: none)\n",
               static_cast<long long>(budget.Cap() / 1024), static_cast<long long>(playerKiB),
               static_cast<long long>(teamKiB));
}
