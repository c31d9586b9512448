// The support log: every diagnostic line, time-stamped, also goes to "korvane.log" in the
// installation folder, where a support team can ask a player for it. It is kept small: at 1 MiB
// the file becomes "korvane.log.1" (replacing the one before) and a new one starts; when the one
// before cannot be replaced, the file starts over.
#pragma once
#include <cstdint>
#include <string>

constexpr char kLogFileName[] = "korvane.log";
constexpr char kPreviousLogFileName[] = "korvane.log.1";
constexpr int64_t kLogRotateBytes = 1024 * 1024;

// Starts the log in the folder (a wide path ending in a backslash). Lines traced before are written
// too, so the start of a run is not lost. False when the file cannot be opened; lines then go only
// to the debugger output.
bool OpenLogFile(const std::wstring& folder);

// Adds one line (as DebugTrace formatted it). Lines are collected in memory and written in blocks;
// a block is also written with the next line once it is a second old.
void AppendLogLine(const char* line);

// Writes what is collected. Every way out of the process reaches this (the process end writes the
// rest on its own), but a failure path about to show a box calls it first so the log is complete
// while the player reads the box.
void FlushLogFile();

// Flushes and closes; later lines are collected again until the next OpenLogFile.
void CloseLogFile();
