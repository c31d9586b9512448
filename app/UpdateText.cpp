/*
 * Small text helpers for the updater: trimming white space, a readable byte size and a bounded
 * C-string copy.
 */
#include "UpdateText.h"

#include <cctype>
#include <cstdio>
#include <cstring>

std::string TrimSpace(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string FormatByteSize(int64_t bytes) {
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    double x = static_cast<double>(bytes);
    int unit = 0;
    // Stops at TB, so larger counts show above 1024 TB, and negative counts stay in B; 1536 bytes
    // gives "1.5 KB".
    while (x >= 1024.0 && unit < 4) {
        x *= 1.0 / 1024.0;
        ++unit;
    }
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.1f %s", x, kUnits[unit]);
    return buffer;
}

bool CopyBounded(char* buffer, size_t size, const std::string& text) {
    if (size == 0) return false;
    // Text holding a zero byte would be cut short as a C string, so it is refused like text too
    // long; size 1 fits only "".
    if (text.size() >= size || std::memchr(text.data(), 0, text.size())) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}
