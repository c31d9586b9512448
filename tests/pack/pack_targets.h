// A splitter's target for one file of a test pack: its staging name beside it, and what it must hold.
#pragma once
#include <string>
#include "PackSplitter.h"
#include "digests.h"

inline PackTarget TargetFor(const std::string& target, const std::string& bytes, bool withSha256) {
    PackTarget t;
    t.target = target;
    t.staging = target + ".new";
    t.expected.len = static_cast<int64_t>(bytes.size());
    t.expected.md5 = testenv::Md5Hex(bytes);
    if (withSha256) t.expected.sha256 = testenv::Sha256Hex(bytes);
    return t;
}
