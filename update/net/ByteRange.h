// A part of a file, as a range request names it. Header only: the publisher's native block tool
// uses it too.
#pragma once
#include <cstdint>

struct ByteRange {
    uint64_t offset;
    uint64_t length;
};
