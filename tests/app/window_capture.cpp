/*
 * Copies a screen area into top-down 32-bit pixels, and writes such a capture as an uncompressed
 * BMP file. CaptureScreen blits the screen DC into a compatible bitmap and reads it back with
 * GetDIBits. SaveBitmap builds the file and info headers by hand and appends the pixels after
 * them.
 */
#include "window_capture.h"

#include "test_files.h"

namespace apptest {

Capture CaptureScreen(const RECT& area) {
    Capture shot;
    shot.width = area.right - area.left;
    shot.height = area.bottom - area.top;
    // An empty, inverted or oversized area gives an empty Capture with width and height 0, never a
    // partial one. The 16384 limit caps the pixel buffer at 1 GiB.
    if (shot.width <= 0 || shot.height <= 0 || shot.width > 16384 || shot.height > 16384) return Capture();
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, shot.width, shot.height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, area.left, area.top, SRCCOPY);
    // The bitmap is deselected first because GetDIBits requires that it not be selected into a DC.
    SelectObject(memory, old);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    // A negative height asks for the top row first, as Capture::At expects; with a positive
    // height, row 0 would be the bottom.
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    GetDIBits(memory, bitmap, 0, shot.height, shot.pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

bool SaveBitmap(const Capture& shot, const std::string& path) {
    BITMAPFILEHEADER fileHeader = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = shot.width;
    header.biHeight = -shot.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    // 32-bit rows never need padding, so the size is four bytes per pixel: 100x50 pixels give
    // 20000 bytes.
    const DWORD bytes = static_cast<DWORD>(shot.pixels.size() * 4);
    fileHeader.bfType = 0x4D42;
    // The pixels start right after the two headers, 14 + 40 = 54 bytes into the file.
    fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
    fileHeader.bfSize = fileHeader.bfOffBits + bytes;
    std::string out(reinterpret_cast<const char*>(&fileHeader), sizeof fileHeader);
    out.append(reinterpret_cast<const char*>(&header), sizeof header);
    // Opaque: the screen's fourth byte is undefined, and viewers would take it for transparency.
    std::vector<uint32_t> opaque(shot.pixels);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    out.append(reinterpret_cast<const char*>(opaque.data()), bytes);
    return !path.empty() && testenv::WriteFileBytes(path, out);
}

}  // namespace apptest
