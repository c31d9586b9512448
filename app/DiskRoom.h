// Room on the installation's volume. An update stages every new file whole beside its old copy (an
// assembled delta too) and gives the old copy's room back only when the new one takes its name, so
// the new files must fit beside the old ones.
#pragma once
#include <cstdint>
#include <string>

// Told to the player when the volume fills up during the transfers.
extern const char kDiskFullText[];

// Bytes the current user may still write on the volume that holds folder; -1 when it cannot be told.
int64_t FreeBytesAt(const std::string& folder);

// What an update of files bytes writes besides its files while it runs: block indexes, signatures,
// the log and the digest cache.
int64_t StagingMargin(int64_t files);

// Empty when files bytes and their margin fit into free (or free is unknown, -1); otherwise the
// player's message, naming both figures.
std::string LackOfRoom(int64_t files, int64_t free);
