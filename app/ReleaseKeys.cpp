#include "ReleaseKeys.h"

#ifndef KORVANE_RELEASE_KEYS
#error "the build sets KORVANE_RELEASE_KEYS"
#endif

std::vector<ReleaseKey> BuiltInReleaseKeys() {
    std::vector<ReleaseKey> keys;
    ParseReleaseKeyList(KORVANE_RELEASE_KEYS, keys);
    return keys;
}
