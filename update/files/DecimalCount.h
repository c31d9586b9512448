// Counts read from text others wrote (a server's header, a release's signed comment): a value that
// could wrap or be read two ways (a sign, a blank inside, more than 18 digits) is no value.
#pragma once
#include <cstdint>
#include <string>

inline bool ParseCount(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}
