/*
 * Finds the offer built from the local file's version, comparing size first and hashing the file
 * at most once, only when a size matches; PatchFits applies each kind's bounds.
 */
#include "PatchChoice.h"

#include "FileUtils.h"
#include "Md5OfFile.h"
#include "PatchFormat.h"

const PatchOffer* MatchingPatch(const std::vector<PatchOffer>& offers, const std::string& localPath) {
    const int64_t size = FileSize64(localPath);
    if (size <= 0) return nullptr;
    std::string md5;
    for (const PatchOffer& offer : offers) {
        if (offer.oldLen != size) continue;
        if (md5.empty()) md5 = Md5OfFile(localPath);
        // An empty MD5 counts as an unreadable file and ends the search.
        if (md5.empty()) return nullptr;
        if (offer.oldMd5 == md5) return &offer;
    }
    return nullptr;
}

bool PatchFits(const PatchOffer& offer, int64_t newLen) {
    if (newLen < 0 || newLen > kMaxPatchableBytes) return false;
    if (offer.kind == PatchKind::kZstdPrefix) return offer.oldLen <= kPrefixPatchOldMax && newLen <= kPrefixPatchNewMax;
    return true;
}
