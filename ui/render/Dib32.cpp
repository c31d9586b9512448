/*
 * Creates 32-bit top-down DIB sections and wraps one in a memory DC that lives as long as a
 * ScratchDib. CreateDib32 reports failure as a null bitmap and null bits. ScratchDib selects the
 * bitmap only when both handles exist, and it restores, deletes and frees in reverse order.
 */
#include "render/Dib32.h"

namespace SkinUI {

HBITMAP CreateDib32(HDC like, int width, int height, void** bits) {
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top row, so pixel (x, y) sits at byte (y*width+x)*4.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(like, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    if (bitmap && !p) {
        ::DeleteObject(bitmap);
        bitmap = nullptr;
    }
    if (bits) *bits = bitmap ? p : nullptr;
    return bitmap;
}

ScratchDib::ScratchDib(HDC like, int w, int h) {
    dc = ::CreateCompatibleDC(like);
    void* p = nullptr;
    bitmap = CreateDib32(like, w, h, &p);
    bits = static_cast<BYTE*>(p);
    if (dc && bitmap) old = ::SelectObject(dc, bitmap);
}

ScratchDib::~ScratchDib() {
    if (old) ::SelectObject(dc, old);
    if (bitmap) ::DeleteObject(bitmap);
    if (dc) ::DeleteDC(dc);
}

HBITMAP ScratchDib::Detach() {
    if (old) ::SelectObject(dc, old);
    old = nullptr;
    HBITMAP detached = bitmap;
    bitmap = nullptr;
    bits = nullptr;
    return detached;
}

}  // namespace SkinUI
