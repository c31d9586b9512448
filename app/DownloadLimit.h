// How fast the updater may download: the player's cap ("/limit=N" on the command line, outside the
// braces of the launch parameter, or a line "limit=N" in section [qarvel] of "userdata.ini") and the
// game team's default from the manifest, all in KiB/s. The lower of those set wins; none set, none.
#pragma once
#include <cstdint>
#include <string>

constexpr char kLimitSwitch[] = "/limit=";
constexpr char kLimitKey[] = "limit";
// Anything above this is as good as no cap (a TiB a second); it also keeps the bytes in range.
constexpr int64_t kMostLimitKiB = 1LL << 30;

// N of a "/limit=N" switch or of the INI line: a decimal count, 0 for none; -1 when the text is not
// a count (then the setting is ignored, not taken as 0).
int64_t ReadLimitKiB(const std::string& text);

// The player's cap in KiB/s: the switch wins over the INI line of iniPath (a UTF-8 path); 0: none.
int64_t PlayerLimitKiB(const std::string& commandLine, const std::string& iniPath);
// For this process: its command line and the installation's "userdata.ini".
int64_t PlayerLimitHere();

// The cap in bytes per second from the two settings (0: not set), or 0 when neither is set.
int64_t CapBytesPerSecond(int64_t playerKiB, int64_t teamKiB);

// Sets the process's shared budget from the two settings, and logs where the cap came from.
void ApplyDownloadLimit(int64_t playerKiB, int64_t teamKiB);
