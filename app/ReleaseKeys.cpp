#include "ReleaseKeys.h"

#include "DebugTrace.h"

#ifndef KORVANE_RELEASE_KEYS
#error "the build sets KORVANE_RELEASE_KEYS"
#endif

std::vector<ReleaseKey> BuiltInReleaseKeys() {
    std::vector<ReleaseKey> keys;
    if (!ParseReleaseKeyList(KORVANE_RELEASE_KEYS, keys)) {
        // The build meant to verify releases: a key it cannot read must not turn verification off. A key
        // of zeros matches no signature, so every release is refused.
        DebugTrace("release keys built in are malformed: every release is refused\n");
        keys.assign(1, ReleaseKey{});
    }
    return keys;
}
