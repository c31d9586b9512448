/*
 * Parses skin attribute texts into integer lists, colours and booleans.
 */
#include "render/ValueParse.h"

#include <cstdlib>
#include <cstring>

namespace SkinUI {

void ReadIntList(const char* text, int* values, int count) {
    const char* p = text ? text : "";
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        // strtol reads 0 and does not move when no digits follow, so "1,,3" gives 1, 0, 3;
        // stepping stops at the terminator.
        values[i] = static_cast<int>(strtol(p, &end, 10));
        p = end;
        if (*p) ++p;
    }
}

DWORD ReadColor(const char* text, bool skipBlanks) {
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    if (skipBlanks)
        while (*p >= 1 && *p <= 32) ++p;
    if (*p == '#') ++p;
    // "#FF00FF00" gives 0xFF00FF00, and text without hex digits gives 0.
    return static_cast<DWORD>(strtoul(reinterpret_cast<const char*>(p), nullptr, 16));
}

bool IsTrueText(const char* text) { return text && strcmp(text, "true") == 0; }

}  // namespace SkinUI
