// Turning an old copy and a zstd frame made with it as prefix into the new file (limits in PatchFormat.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ByteFile.h"
#include "DigestSink.h"
#include "PatchFormat.h"

struct PrefixPatchLimits {
    int64_t oldMax = kPrefixPatchOldMax;
    int64_t newMax = kPrefixPatchNewMax;
};

// Writes the new file of exactly newLen bytes into out, from offset 0 on and strictly in order, feeding
// digests every byte. The patch must be exactly one zstd frame that says newLen as its content size and
// asks for no window over the limit; these and the sizes of old and the new file are checked before old
// is read. False with the reason in error on any fault; what was written is then to be thrown away.
bool ApplyPrefixPatch(ByteFile& old, ByteFile& patch, int64_t newLen, ByteFile& out,
                      const std::vector<DigestSink*>& digests, std::string& error,
                      const PrefixPatchLimits& limits = PrefixPatchLimits());
