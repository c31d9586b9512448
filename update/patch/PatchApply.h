// Turning an old copy and a per-version patch into the new file (format in PatchFormat.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ByteFile.h"
#include "DigestSink.h"
#include "ModuleManifest.h"
#include "PatchFormat.h"

// Writes the new file of exactly newLen bytes into out, from offset 0 on and strictly in order,
// feeding digests every byte, from old and the patch. False with the reason in error on any fault of
// the patch (wrong header, a stream that is damaged, too long or too short, a record out of bounds)
// or of a file; what was written is then to be thrown away. old is only read: into memory once when
// it is at most oldInMemoryMax bytes, else through a window as the records ask.
bool ApplyPatch(ByteFile& old, ByteFile& patch, int64_t newLen, ByteFile& out, const std::vector<DigestSink*>& digests,
                std::string& error, int64_t oldInMemoryMax = kOldInMemoryMax);

// The same by paths (UTF-8), for a patch of either kind: outPath is created or emptied, and flushed when
// the patch applied.
bool ApplyPatchFiles(const std::string& oldPath, const std::string& patchPath, int64_t newLen,
                     const std::string& outPath, const std::vector<DigestSink*>& digests, std::string& error,
                     PatchKind kind = PatchKind::kRecords);
