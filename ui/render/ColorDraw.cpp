/*
 * Fills, lines, frames and colour math for the render engine over GDI, GDI+ and 32-bit DIBs. Solid
 * fills go through GDI+ so that the alpha byte of an ARGB colour is honoured. Gradients use the
 * system GradientFill when SystemGradientFill finds one and otherwise paint up to 64 solid bands;
 * translucent gradients are painted opaque into a scratch DIB and then alpha-blended. AdjustColor
 * shifts a colour through HSL space, the alpha-pixel helpers work on raw BGRA rows, and
 * GenerateBitmap paints a control into a detached bitmap through two ScratchDib canvases.
 */
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>

#include "PaintManager.h"
#include "controls/Control.h"
#include "render/Dib32.h"
#include "render/RenderEngine.h"
#include "render/SoftAlphaBlend.h"

namespace SkinUI {
namespace {

// Extracts one 8-bit channel of a 0xAARRGGBB value: shift 24 gives alpha, 16 red, 8 green and 0
// blue.
BYTE Channel(DWORD color, int shift) { return static_cast<BYTE>((color >> shift) & 0xFF); }
// Drops alpha and reorders the channels for COLORREF, which keeps red in its low byte: 0xFF112233
// becomes RGB(0x11, 0x22, 0x33).
COLORREF ToColorRef(DWORD argb) { return RGB(Channel(argb, 16), Channel(argb, 8), Channel(argb, 0)); }

void FillSolid(HDC hDC, const RECT& rc, COLORREF color) {
    HBRUSH brush = ::CreateSolidBrush(color);
    ::FillRect(hDC, &rc, brush);
    ::DeleteObject(brush);
}

// steps only sets the band count of the fallback path; the system GradientFill path ignores it and
// shades smoothly.
void PaintGradient(HDC hDC, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps) {
    if (GradientFillProc gradientFill = SystemGradientFill()) {
        auto vertex = [](LONG x, LONG y, DWORD c) {
            // TRIVERTEX channels are 16-bit, so each 8-bit channel moves into the high byte: 0xFF
            // becomes 0xFF00.
            return TRIVERTEX{x, y, static_cast<COLOR16>(Channel(c, 16) << 8), static_cast<COLOR16>(Channel(c, 8) << 8),
                             static_cast<COLOR16>(Channel(c, 0) << 8), 0xFF00};
        };
        TRIVERTEX v[2] = {vertex(rc.left, rc.top, first), vertex(rc.right, rc.bottom, second)};
        GRADIENT_RECT gr = {0, 1};
        gradientFill(hDC, v, 2, &gr, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
        return;
    }
    // Rounds steps down to a power of two from 2 to 64: steps 10 gives 8 bands, 0 or less gives 2,
    // and 100 gives 64.
    int n = steps < 4 ? 2 : steps < 8 ? 4 : steps < 16 ? 8 : steps < 32 ? 16 : steps < 64 ? 32 : 64;
    const int size = vertical ? rc.bottom - rc.top : rc.right - rc.left;
    // Bands are laid from the far edge backwards. With size 10, edge 10 and n 4, bands 0 to 3 span
    // 8–10, 5–8, 3–5 and 0–3.
    const int edge = vertical ? rc.bottom : rc.right;
    for (int i = 0; i < n; ++i) {
        auto mix = [&](int shift) {
            // Band i weights second by n−i and first by i. Band 0 at the bottom or right edge is
            // pure second, and band n−1 at the top or left still keeps 1/n of second.
            return static_cast<BYTE>((Channel(second, shift) * (n - i) + Channel(first, shift) * i) / n);
        };
        RECT band = rc;
        // Wide products: a control may be 2^27 pixels wide, and 64 bands of that overflow an int.
        const int from = edge - static_cast<int>(static_cast<long long>(size) * (i + 1) / n);
        const int to = edge - static_cast<int>(static_cast<long long>(size) * i / n);
        if (vertical) {
            band.top = from;
            band.bottom = to;
        } else {
            band.left = from;
            band.right = to;
        }
        FillSolid(hDC, band, RGB(mix(16), mix(8), mix(0)));
    }
}

}  // namespace

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
    // Alpha 0 (any value below 0x01000000) draws nothing; other alphas pass straight to GDI+,
    // which blends partial alpha over the existing pixels.
    if (!hDC || color < 0x01000000) return;
    Gdiplus::GpGraphics* graphics = nullptr;
    if (Gdiplus::DllExports::GdipCreateFromHDC(hDC, &graphics) != Gdiplus::Ok) return;
    Gdiplus::GpSolidFill* brush = nullptr;
    if (Gdiplus::DllExports::GdipCreateSolidFill(color, &brush) == Gdiplus::Ok) {
        Gdiplus::DllExports::GdipFillRectangleI(graphics, brush, rc.left, rc.top, rc.right - rc.left,
                                                rc.bottom - rc.top);
        Gdiplus::DllExports::GdipDeleteBrush(brush);
    }
    Gdiplus::DllExports::GdipDeleteGraphics(graphics);
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps) {
    // The two alphas are averaged into one opacity for the whole gradient, so 0x80 and 0xFF give
    // 191 everywhere rather than a fading alpha.
    const int opacity = (Channel(first, 24) + Channel(second, 24)) / 2;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (!hDC || opacity == 0 || w <= 0 || h <= 0) return;
    // Only when both alphas are 255 does the gradient go straight onto the target.
    if (opacity >= 255) {
        PaintGradient(hDC, rc, first, second, vertical, steps);
        return;
    }
    // A translucent gradient is painted opaque off-screen and then blended with the mean alpha.
    void* pixels = nullptr;
    HDC memDC = ::CreateCompatibleDC(hDC);
    HBITMAP bitmap = memDC ? CreateDib32(hDC, w, h, &pixels) : nullptr;
    BYTE* bits = static_cast<BYTE*>(pixels);
    if (bitmap && bits) {
        HGDIOBJ old = ::SelectObject(memDC, bitmap);
        RECT local = {0, 0, w, h};
        PaintGradient(memDC, local, first, second, vertical, steps);
        ::GdiFlush();
        // GDI drawing does not set a usable alpha byte. Each pixel's alpha is forced to 255 so
        // that AC_SRC_ALPHA applies only the constant opacity.
        for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) bits[i * 4 + 3] = 255;
        AlphaBlendProc blend = SystemAlphaBlend();
        // SoftAlphaBlend is used when the system AlphaBlend is not available; both take the same
        // arguments.
        if (!blend) blend = SoftAlphaBlend;
        BLENDFUNCTION bf = {AC_SRC_OVER, 0, static_cast<BYTE>(opacity), AC_SRC_ALPHA};
        blend(hDC, rc.left, rc.top, w, h, memDC, 0, 0, w, h, bf);
        ::SelectObject(memDC, old);
    }
    // Cleanup runs on every path, including when the DC or DIB could not be made and nothing was
    // drawn.
    if (bitmap) ::DeleteObject(bitmap);
    if (memDC) ::DeleteDC(memDC);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int size, DWORD color, int style) {
    if (!hDC) return;
    LOGBRUSH lb = {BS_SOLID, ToColorRef(color), 0};
    // PS_GEOMETRIC with a solid LOGBRUSH lets style carry dash, end-cap and join flags; negative
    // sizes become 0.
    HPEN pen = ::ExtCreatePen(PS_GEOMETRIC | static_cast<DWORD>(style), std::max(size, 0), &lb, 0, nullptr);
    if (!pen) return;
    HGDIOBJ old = ::SelectObject(hDC, pen);
    ::MoveToEx(hDC, rc.left, rc.top, nullptr);
    ::LineTo(hDC, rc.right, rc.bottom);
    ::SelectObject(hDC, old);
    ::DeleteObject(pen);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int size, DWORD color) {
    // Zero corner sizes make DrawRoundRect take its plain Rectangle branch.
    DrawRoundRect(hDC, rc, size, 0, 0, color);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int size, int width, int height, DWORD color) {
    if (!hDC) return;
    // PS_INSIDEFRAME keeps a frame wider than one pixel inside rc; any alpha in color is ignored.
    HPEN pen = ::CreatePen(PS_INSIDEFRAME, size, ToColorRef(color));
    if (!pen) return;
    HGDIOBJ oldPen = ::SelectObject(hDC, pen);
    // The null brush leaves the interior unpainted, so only the outline is drawn.
    HGDIOBJ oldBrush = ::SelectObject(hDC, ::GetStockObject(NULL_BRUSH));
    if (width > 0 || height > 0)
        ::RoundRect(hDC, rc.left, rc.top, rc.right, rc.bottom, width, height);
    else
        ::Rectangle(hDC, rc.left, rc.top, rc.right, rc.bottom);
    ::SelectObject(hDC, oldBrush);
    ::SelectObject(hDC, oldPen);
    ::DeleteObject(pen);
}

// H is a hue shift in degrees offset by 180, and S and L are percentages applied to the current
// saturation and lightness; 180, 100, 100 returns color unchanged.
DWORD CRenderEngine::AdjustColor(DWORD color, short H, short S, short L) {
    if (H == 180 && S == 100 && L == 100) return color;
    double r = Channel(color, 16) / 255.0, g = Channel(color, 8) / 255.0, b = Channel(color, 0) / 255.0;
    double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    double hue = 0, sat = 0, light = (hi + lo) / 2;
    if (hi > lo) {
        double d = hi - lo;
        sat = light > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
        if (hi == r)
            hue = (g - b) / d + (g < b ? 6 : 0);
        else if (hi == g)
            hue = (b - r) / d + 2;
        else
            hue = (r - g) / d + 4;
        hue *= 60;
    }
    // Example: pure red (hue 0) with H 300 gets hue 120, which fromHue turns into pure green (p 0,
    // q 1).
    hue += H - 180;
    // One wrap back into (0, 360]. Hue 0 is stored as 360, which fromHue wraps to the same colour.
    if (hue <= 0) hue += 360;
    if (hue > 360) hue -= 360;
    // Scaled values are capped at 1: lightness 0.6 with L 200 becomes 1.0, which is white.
    sat = std::min(1.0, sat * S / 100);
    light = std::min(1.0, light * L / 100);

    // HSL-to-RGB helper: t is the hue fraction, shifted by a third for red and blue and wrapped
    // into 0..1.
    auto fromHue = [](double p, double q, double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    if (sat <= 0) {
        r = g = b = light;
    } else {
        double q = light < 0.5 ? light * (1 + sat) : light + sat - light * sat;
        double p = 2 * light - q;
        double t = hue / 360;
        r = fromHue(p, q, t + 1.0 / 3);
        g = fromHue(p, q, t);
        b = fromHue(p, q, t - 1.0 / 3);
    }
    auto byte = [](double v) { return static_cast<DWORD>(std::lround(std::min(1.0, std::max(0.0, v)) * 255)); };
    // Alpha is carried over untouched; only the RGB bytes are recomputed.
    return (color & 0xFF000000) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

void CRenderEngine::CheckAlphaColor(DWORD& color) {
    // Black of any alpha gets blue 1, so a drawn black pixel still has nonzero RGB and
    // RestoreAlphaColor can tell it from a cleared one.
    if ((color & 0x00FFFFFF) == 0) color += 1;
}

// Zeroes all four bytes of every pixel in rc within a buffer rowWidth pixels wide; rc is not
// clipped, so it has to lie inside the buffer.
void CRenderEngine::ClearAlphaPixel(LPBYTE bits, int rowWidth, const RECT& rc) {
    if (!bits || rowWidth <= 0) return;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            BYTE* p = bits + (static_cast<size_t>(y) * rowWidth + x) * 4;
            p[0] = p[1] = p[2] = p[3] = 0;
        }
}

void CRenderEngine::RestoreAlphaColor(LPBYTE bits, int rowWidth, const RECT& rc) {
    if (!bits || rowWidth <= 0) return;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            BYTE* p = bits + (static_cast<size_t>(y) * rowWidth + x) * 4;
            // A pixel with colour but alpha 0 counts as drawn since the clear and becomes opaque;
            // all-zero pixels stay transparent.
            if (p[3] == 0 && (p[0] || p[1] || p[2])) p[3] = 255;
        }
}

HBITMAP CRenderEngine::GenerateBitmap(CPaintManagerUI* manager, CControlUI* control, RECT rc) {
    if (!manager || !control) return nullptr;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return nullptr;
    HDC paintDC = manager->GetPaintDC();
    ScratchDib result(paintDC, w, h);
    if (!result.ok()) return nullptr;
    // Clip regions are kept in device units, so the control paints at its own place in a bitmap
    // that starts at the origin, and its rectangle is cut out afterwards.
    if (rc.right > 0 && rc.bottom > 0) {
        // Sized rc.right by rc.bottom so that the control can paint at its own coordinates.
        ScratchDib canvas(paintDC, rc.right, rc.bottom);
        if (!canvas.ok()) return nullptr;
        control->DoPaint(canvas.dc, rc);
        // Negative origins are clamped. For rc {−10, 5, 30, 25}, the result is 40×20, the canvas
        // is 30×25, and 30×20 pixels from canvas (0, 5) go to result (10, 0).
        const int left = std::max(0, static_cast<int>(rc.left)), top = std::max(0, static_cast<int>(rc.top));
        ::BitBlt(result.dc, left - rc.left, top - rc.top, rc.right - left, rc.bottom - top, canvas.dc, left, top,
                 SRCCOPY);
    }
    // Detach deselects the bitmap and hands it over, and the caller deletes it.
    return result.Detach();
}

}  // namespace SkinUI
