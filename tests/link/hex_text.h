#pragma once
#include <string>

// Texts cross the peer's command line and output as hex, so quotes, spaces and GBK bytes arrive intact.
inline std::string ToHex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

inline std::string FromHex(const std::string& hex) {
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
    return text;
}
