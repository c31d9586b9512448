// Which of a file's patch offers fits the player's old copy.
#pragma once
#include <string>
#include <vector>

#include "ModuleManifest.h"

// The offer made from the version the file at localPath is (its size, then its MD5), or null. The file
// is digested only when some offer has its size.
const PatchOffer* MatchingPatch(const std::vector<PatchOffer>& offers, const std::string& localPath);
