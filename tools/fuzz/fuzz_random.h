// The fuzzers' random numbers: xorshift, fast and the same sequence for the same seed on every run,
// so a run that found something can be repeated by its seed.
#pragma once
#include <cstddef>
#include <cstdint>

struct Random {
    uint32_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    size_t Below(size_t n) { return n ? Next() % n : 0; }
};
