// The soak's updater verifies releases as a release build does, with a key pair made for the soak's
// build folder: the replay floor it keeps is one of the records the soak ends runs around. Linked
// before the updater's library, these take the place of the built-in settings.
#include "ReleaseKeys.h"

#ifndef KORVANE_SOAK_RELEASE_KEY
#error "the build sets KORVANE_SOAK_RELEASE_KEY"
#endif

std::vector<ReleaseKey> BuiltInReleaseKeys() {
    std::vector<ReleaseKey> keys;
    if (!ParseReleaseKeyList(KORVANE_SOAK_RELEASE_KEY, keys)) keys.assign(1, ReleaseKey{});
    return keys;
}

uint64_t BuiltInMinimumSequence() { return 0; }

std::string BuiltInInstallerSigner() { return std::string(); }
