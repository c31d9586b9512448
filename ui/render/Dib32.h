#pragma once
#include <windows.h>

namespace SkinUI {

// A 32-bit top-down DIB section (B, G, R, A bytes); `bits` receives its pixels. Null on failure.
HBITMAP CreateDib32(HDC like, int width, int height, void** bits);

}  // namespace SkinUI
