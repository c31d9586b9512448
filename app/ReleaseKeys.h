// The release signing keys built into the updater.
#pragma once
#include <vector>
#include "ReleaseSignature.h"

// Empty when the build has none; a key that matches nothing when one cannot be read (the build refuses
// malformed ones, so that is a safety net).
std::vector<ReleaseKey> BuiltInReleaseKeys();
