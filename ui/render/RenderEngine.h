#pragma once
#include <windows.h>

#include "core/StringOrId.h"
#include "core/UIString.h"

namespace SkinUI {

class CPaintManagerUI;
class CControlUI;

// One decoded picture: a 32-bit top-down DIB with premultiplied B, G, R, A bytes.
struct TImageInfo {
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    bool alphaChannel = false;
    CUIString resType;
    DWORD mask = 0;
};

// Narrows a device context's clip region for a scope; the destructor puts the saved one back.
class CRenderClip {
public:
    CRenderClip() = default;
    CRenderClip(const CRenderClip&) = delete;
    CRenderClip& operator=(const CRenderClip&) = delete;
    ~CRenderClip();

    RECT rcItem = {0, 0, 0, 0};
    HDC hDC = nullptr;
    HRGN hRgn = nullptr;
    HRGN hOldRgn = nullptr;

    static void GenerateClip(HDC hDC, RECT rc, CRenderClip& clip);
    static void GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip);
    static void UseOldClipBegin(HDC hDC, CRenderClip& clip);
    static void UseOldClipEnd(HDC hDC, CRenderClip& clip);
};

class CRenderEngine {
public:
    static DWORD AdjustColor(DWORD color, short H, short S, short L);

    static TImageInfo* LoadImage(STRINGorID bitmap, LPCSTR type = nullptr, DWORD mask = 0);
    // Decodes an in-memory picture (format recognised by content); null for bad data.
    static TImageInfo* LoadImageFromMemory(const void* data, int size, DWORD mask = 0);
    static void FreeImage(TImageInfo* image);

    static void DrawImage(HDC hDC, HBITMAP bitmap, const RECT& dest, const RECT& paint, const RECT& source,
                          const RECT& corners, bool alpha, BYTE fade = 255, bool hole = false,
                          bool xtiled = false, bool ytiled = false);
    static bool DrawImageString(HDC hDC, CPaintManagerUI* manager, const RECT& item, const RECT& paint,
                                LPCSTR image, LPCSTR modify = nullptr);

    static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
    static void DrawGradient(HDC hDC, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps);
    static void DrawLine(HDC hDC, const RECT& rc, int size, DWORD color, int style = PS_SOLID);
    static void DrawRect(HDC hDC, const RECT& rc, int size, DWORD color);
    static void DrawRoundRect(HDC hDC, const RECT& rc, int size, int width, int height, DWORD color);

    static void DrawText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCSTR text, DWORD color, int font,
                         UINT style);
    static void DrawHtmlText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCSTR text, DWORD color,
                             RECT* links, CUIString* linkTexts, int& linkCount, UINT style);
    static SIZE GetTextSize(HDC hDC, CPaintManagerUI* manager, LPCSTR text, int font, UINT style);

    static HBITMAP GenerateBitmap(CPaintManagerUI* manager, CControlUI* control, RECT rc);

    // Helpers for layered windows, where plain GDI output leaves the alpha byte at 0.
    static void CheckAlphaColor(DWORD& color);
    static void ClearAlphaPixel(LPBYTE bits, int rowWidth, const RECT& rc);
    static void RestoreAlphaColor(LPBYTE bits, int rowWidth, const RECT& rc);
};

}  // namespace SkinUI
