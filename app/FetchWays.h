// The figures the plan weighs a changed file's ways with: what the manifest offers, what a delta
// found, and the rates of the player's line and machine.
#pragma once
#include <cstdint>
#include "FetchMethod.h"
#include "PackWay.h"

struct Asset;
struct DownloadTask;
struct PreparedDelta;

// The line the updater is tuned for (100 Mbit/s, 20 ms round trip): the plan runs before any file
// has been fetched, so it has no measure of its own to go by.
LineFacts AssumedLine();
// The whole file and its compressed copy where the manifest names one.
FileWays WholeFileWays(const Asset& asset);
// Before a delta is prepared: the best it could do, with nothing changed but its index to fetch and
// the old copy of oldSize bytes still to read and search.
FileWays BestDeltaWays(const Asset& asset, int64_t oldSize);
// A per-version patch of patchLen bytes from the old copy of oldSize bytes, weighed against the whole
// file, its compressed copy and, where the file has a block index, the delta at its best for a file
// that differs as much as the patch says.
FileWays PatchWays(const Asset& asset, int64_t oldSize, int64_t patchLen);
// Once prepared: what it still fetches and copies (its preparing is spent either way).
FileWays PreparedDeltaWays(const Asset& asset, const PreparedDelta& delta);
// Whether the file comes as its compressed copy, the choice logged under the file's name.
bool CompressedCopyChosen(const Asset& asset);
// Whether a task that lies in a pack comes with the pack's range (packBytes of it there, zstd frames
// when framed) rather than by the way its plan chose for it alone.
PackWayChoice PackOrOwnWay(const DownloadTask& task, int64_t packBytes, bool framed);
