/*
 * Draws and measures text on a device context, with GDI or, for a transparent background or when
 * the paint manager asks, with GDI+ through its flat API. The GDI+ path converts the ANSI text to
 * UTF-16 and builds a font from the manager's HFONT. It also maps the DrawText style flags onto a
 * string format, so callers pass the same arguments to either path.
 */
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <vector>

#include "PaintManager.h"
#include "render/RenderEngine.h"

namespace SkinUI {
namespace {

namespace Gp = Gdiplus::DllExports;

// The skin's texts are in the ANSI code page; the C runtime's "C" locale would not convert GBK.
std::vector<wchar_t> ToWide(LPCSTR text) {
    // The first call returns the length including the terminator; on failure the vector holds one
    // L'\0', so data() is always a valid empty string.
    int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::vector<wchar_t> wide(n > 0 ? n : 1, L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    return wide;
}

void DrawTextGdiplus(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCSTR text, DWORD color, int font,
                     UINT style) {
    Gdiplus::GpGraphics* graphics = nullptr;
    if (Gp::GdipCreateFromHDC(hDC, &graphics) != Gdiplus::Ok) return;
    Gp::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAlias);

    Gdiplus::GpFont* gpFont = nullptr;
    LOGFONTA lf;
    HFONT hFont = manager->GetFont(font);
    // Without a font from the manager or its LOGFONT, the font selected in the DC is used; if
    // neither is made, nothing is measured or drawn.
    if (hFont && ::GetObjectA(hFont, sizeof(lf), &lf))
        Gp::GdipCreateFontFromLogfontA(hDC, &lf, &gpFont);
    else
        Gp::GdipCreateFontFromDC(hDC, &gpFont);

    Gdiplus::GpStringFormat* generic = nullptr;
    Gdiplus::GpStringFormat* format = nullptr;
    Gp::GdipStringFormatGetGenericTypographic(&generic);
    // Only the clone receives this call's settings, and only the clone is deleted at the end.
    if (generic) Gp::GdipCloneStringFormat(generic, &format);
    if (format) {
        if (style & DT_END_ELLIPSIS) Gp::GdipSetStringFormatTrimming(format, Gdiplus::StringTrimmingEllipsisCharacter);
        INT flags = 0;
        if (style & DT_NOCLIP) flags |= Gdiplus::StringFormatFlagsNoClip;
        if (style & DT_SINGLELINE) flags |= Gdiplus::StringFormatFlagsNoWrap;
        // These flags replace the ones the generic typographic format starts with.
        Gp::GdipSetStringFormatFlags(format, flags);
        // DT_CENTER wins over DT_RIGHT when both are set, as DT_VCENTER wins over DT_BOTTOM below.
        Gp::GdipSetStringFormatAlign(format, (style & DT_CENTER)  ? Gdiplus::StringAlignmentCenter
                                             : (style & DT_RIGHT) ? Gdiplus::StringAlignmentFar
                                                                  : Gdiplus::StringAlignmentNear);
        Gp::GdipSetStringFormatLineAlign(format, (style & DT_VCENTER)  ? Gdiplus::StringAlignmentCenter
                                                 : (style & DT_BOTTOM) ? Gdiplus::StringAlignmentFar
                                                                       : Gdiplus::StringAlignmentNear);
    }

    std::vector<wchar_t> wide = ToWide(text);
    Gdiplus::RectF layout(static_cast<float>(rc.left), static_cast<float>(rc.top),
                          static_cast<float>(rc.right - rc.left), static_cast<float>(rc.bottom - rc.top));
    if (gpFont) {
        if (style & DT_CALCRECT) {
            Gdiplus::RectF bounds;
            if (Gp::GdipMeasureString(graphics, wide.data(), -1, gpFont, &layout, format, &bounds, nullptr,
                                      nullptr) == Gdiplus::Ok) {
                // The +1 and truncation round a fractional size up: a measured width of 57.4 gives
                // right = left + 58.
                rc.right = rc.left + static_cast<LONG>(bounds.Width + 1);
                rc.bottom = rc.top + static_cast<LONG>(bounds.Height + 1);
            }
        } else {
            Gdiplus::GpSolidFill* brush = nullptr;
            // The brush always takes alpha 0xFE with the colour's RGB, whatever alpha byte the
            // colour carries.
            if (Gp::GdipCreateSolidFill(0xFE000000 | (color & 0x00FFFFFF), &brush) == Gdiplus::Ok) {
                Gp::GdipDrawString(graphics, wide.data(), -1, gpFont, &layout, format, brush);
                Gp::GdipDeleteBrush(brush);
            }
        }
        Gp::GdipDeleteFont(gpFont);
    }
    if (format) Gp::GdipDeleteStringFormat(format);
    Gp::GdipDeleteGraphics(graphics);
}

}  // namespace

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCSTR text, DWORD color, int font,
                             UINT style) {
    if (!hDC || !manager || !text) return;
    if (manager->IsBackgroundTransparent() || manager->IsUseGdiplusText()) {
        DrawTextGdiplus(hDC, manager, rc, text, color, font, style);
        return;
    }
    // Background mode, colour and font are set for this call and restored in reverse order;
    // DT_NOPREFIX makes '&' print literally.
    int oldMode = ::SetBkMode(hDC, TRANSPARENT);
    // color is 0xAARRGGBB; RGB() repacks its red, green and blue as a COLORREF and drops the alpha
    // byte.
    COLORREF oldColor = ::SetTextColor(hDC, RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
    HGDIOBJ oldFont = ::SelectObject(hDC, manager->GetFont(font));
    ::DrawTextA(hDC, text, -1, &rc, style | DT_NOPREFIX);
    ::SelectObject(hDC, oldFont);
    ::SetTextColor(hDC, oldColor);
    ::SetBkMode(hDC, oldMode);
}

// The style is ignored: the result is the single-line extent of the whole text in the chosen font,
// with no wrapping.
SIZE CRenderEngine::GetTextSize(HDC hDC, CPaintManagerUI* manager, LPCSTR text, int font, UINT) {
    SIZE size = {0, 0};
    if (!hDC || !manager || !text) return size;
    HGDIOBJ oldFont = ::SelectObject(hDC, manager->GetFont(font));
    ::GetTextExtentPoint32A(hDC, text, static_cast<int>(strlen(text)), &size);
    ::SelectObject(hDC, oldFont);
    return size;
}

}  // namespace SkinUI
