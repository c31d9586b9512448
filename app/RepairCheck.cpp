/*
 * Decides whether a repair was asked for: RepairRequestedHere hands this process's environment
 * value and command line to RepairRequested, where a set variable answers before any switch is
 * read.
 */
#include "RepairCheck.h"

#include <windows.h>

#include <cstring>

#include "CommandSwitches.h"

bool RepairRequested(const std::string& commandLine, const char* variable) {
    if (variable && *variable && std::string(variable) != "0") return true;
    for (const std::string& word : SwitchesOutsideBraces(commandLine))
        if (word.size() == strlen(kRepairSwitch) && StartsWithFolded(word, kRepairSwitch)) return true;
    return false;
}

bool RepairRequestedHere() {
    char value[16] = "";
    // Zero means unset or empty; a value too long returns the size it needs, which is at least 16.
    const DWORD n = GetEnvironmentVariableA(kRepairVariable, value, sizeof value);
    // A value too long for the buffer is still a value.
    return RepairRequested(GetCommandLineA(), n >= sizeof value ? "1" : value);
}
