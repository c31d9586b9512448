// Pictures of what is on the (Wine) screen, for checking pixels and keeping screenshots.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

namespace apptest {

// 32-bit pixels 0x00RRGGBB of a screen area, top row first.
struct Capture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Capture CaptureScreen(const RECT& area);

// A 32-bit BMP file (UTF-8 path), opaque.
bool SaveBitmap(const Capture& shot, const std::string& path);

}  // namespace apptest
