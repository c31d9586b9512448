// Whether a finished file is the one a manifest entry (or a signature) promised.
#pragma once
#include <cstdint>
#include <string>
#include "DigestSink.h"

// What is promised of a file. A negative len means the size is unknown, an empty digest that it is not
// promised: only what is given is checked.
struct ExpectedFile {
    int64_t len = -1;
    std::string md5;
    std::string sha256;
};

// Why bytes of this size and digests (fed while they arrived) are not the promised file; empty when
// they are. The sinks are asked only for the digests that are promised.
std::string DigestMismatch(const ExpectedFile& expected, int64_t size, Md5Sink& md5, const Sha256Sink& sha256);

// The file at path is the promised one, read afresh. Needs a known size and MD5: without them a
// leftover cannot be told from a file cut short. Safe on several threads at once.
bool FileMatchesExpected(const ExpectedFile& expected, const std::string& path);
