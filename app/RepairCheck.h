// The player's (or support's) way to have every game file digested afresh, ignoring the digest
// cache: the switch "/repair" on the command line, beside the launch parameter and outside its
// braces, or the environment variable KORVANE_REPAIR set to anything but "" or "0".
#pragma once
#include <string>

constexpr char kRepairSwitch[] = "/repair";
constexpr char kRepairVariable[] = "KORVANE_REPAIR";

// commandLine is the whole line, the program's path first (GetCommandLineA); what stands between
// the first "{" and the last "}" is the launch parameter and never a switch.
bool RepairRequested(const std::string& commandLine, const char* variable);

// For this process: its command line and environment.
bool RepairRequestedHere();
