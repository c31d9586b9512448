#pragma once
#include <windows.h>

namespace SkinUI {

// A 32-bit top-down DIB section (B, G, R, A bytes); `bits` receives its pixels. Null on failure.
HBITMAP CreateDib32(HDC like, int width, int height, void** bits);

// A 32-bit top-down DIB selected into its own memory DC, both freed with the object.
struct ScratchDib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    BYTE* bits = nullptr;

    ScratchDib(HDC like, int w, int h);
    ~ScratchDib();
    ScratchDib(const ScratchDib&) = delete;
    ScratchDib& operator=(const ScratchDib&) = delete;
    bool ok() const { return dc && bitmap && bits; }
    // Hands the bitmap to the caller, who then deletes it.
    HBITMAP Detach();
};

}  // namespace SkinUI
