// The release signing keys built into the updater.
#pragma once
#include <vector>
#include "ReleaseSignature.h"

// Empty when the build has none (or, which the build refuses, a malformed one).
std::vector<ReleaseKey> BuiltInReleaseKeys();
