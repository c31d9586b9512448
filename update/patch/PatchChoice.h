// Which of a file's patch offers fits the player's old copy.
#pragma once
#include <string>
#include <vector>

#include "ModuleManifest.h"

// The offer made from the version the file at localPath is (its size, then its MD5), or null. The file
// is digested only when some offer has its size.
const PatchOffer* MatchingPatch(const std::vector<PatchOffer>& offers, const std::string& localPath);

// Whether this updater can apply the offer to an old copy of its size, for a new file of newLen bytes:
// each kind has its own bounds on memory (PatchFormat.h).
bool PatchFits(const PatchOffer& offer, int64_t newLen);
