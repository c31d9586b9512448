// The stored forms of the delta code (block index, frame table) are little-endian whatever the
// machine: these write and read their fields byte by byte.
#pragma once
#include <cstdint>
#include <string>

inline void PutLE(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// bytes at `at` of in, which the caller has checked are there.
inline uint64_t GetLE(const std::string& in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return value;
}
