// The skin's repair button: the updater starts itself again with the repair switch and ends; the new
// one waits until the old one has ended, so that only one of them ever works on the files.
#pragma once

// Set in the new updater's environment: the process id of the updater it waits for.
constexpr char kRestartedFromVariable[] = "KORVANE_RESTARTED_FROM";
// How long the new updater waits at most; one that has not ended by then holds the run, and the new
// one leaves the update to it as to any running updater.
constexpr unsigned long kRestartWaitMs = 30000;

// Starts this program again with this command line (the launch parameter kept) and the repair
// switch after it, unless repair was already asked for. False when it could not be started.
bool StartAgainForRepair();

// In a restarted updater: waits for the one that started it to end; returns at once otherwise.
void WaitForTheUpdaterBefore();
