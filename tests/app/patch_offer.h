// A file's per-version patch offer as the manifest lists it under "patches".
#pragma once
#include <cstdint>
#include <string>
#include "digests.h"

namespace apptest {

inline std::string PatchOfferMembers(int64_t oldLen, const std::string& oldMd5, const std::string& path,
                                     const std::string& patch, const std::string& patchMd5) {
    return "{\"oldLen\":" + std::to_string(oldLen) + ",\"oldMd5\":\"" + oldMd5 + "\",\"patch\":\"" + path +
           "\",\"patchLen\":" + std::to_string(patch.size()) + ",\"patchMd5\":\"" + patchMd5 + "\",\"patchSha256\":\"" +
           testenv::Sha256Hex(patch) + "\"}";
}

}  // namespace apptest
