#include "ReleaseKeys.h"

#include "DebugTrace.h"

#if !defined(KORVANE_RELEASE_KEYS) || !defined(KORVANE_MIN_RELEASE_SEQUENCE) || !defined(KORVANE_INSTALLER_SIGNER)
#error "the build sets KORVANE_RELEASE_KEYS, KORVANE_MIN_RELEASE_SEQUENCE and KORVANE_INSTALLER_SIGNER"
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

uint64_t BuiltInMinimumSequence() { return KORVANE_MIN_RELEASE_SEQUENCE; }

std::string BuiltInInstallerSigner() { return KORVANE_INSTALLER_SIGNER; }
