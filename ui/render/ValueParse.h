#pragma once
#include <windows.h>

namespace SkinUI {

// Reads up to `count` base-10 integers; each one starts one character after the previous ends
// (any separator). Numbers missing at the end read as 0, and nothing is read past the terminator.
void ReadIntList(const char* text, int* values, int count);

// A colour text: optional blanks (codes 1..32) when `skipBlanks`, one optional "#", then hex
// digits. Overlong values saturate at 0xFFFFFFFF instead of wrapping.
DWORD ReadColor(const char* text, bool skipBlanks = false);

// Coordinates derived from skin values are computed wide and brought back into this range, far
// beyond any screen and far from overflowing when added together again.
const long long kCoordLimit = 1 << 26;
inline int ClampCoord(long long v) {
    return static_cast<int>(v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : v);
}

// Skin booleans are true only for the exact text "true".
bool IsTrueText(const char* text);

}  // namespace SkinUI
