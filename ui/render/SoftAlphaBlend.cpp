/*
 * Looks up msimg32's blending exports once per process and provides a software AlphaBlend with the
 * same parameters. The software path stretches the source into one scratch DIB and copies the
 * destination area into another. It then blends them pixel by pixel and copies the result back.
 */
#include "render/SoftAlphaBlend.h"

#include "render/Dib32.h"
#include "render/SystemLibrary.h"

namespace SkinUI {
namespace {

HMODULE Msimg32() {
    // Loaded on first use and kept in a static for the process.
    static HMODULE module = LoadSystemLibrary("msimg32.dll");
    return module;
}

}  // namespace

AlphaBlendProc SystemAlphaBlend() {
    static AlphaBlendProc proc = GetProcAs<AlphaBlendProc>(Msimg32(), "AlphaBlend");
    return proc;
}

GradientFillProc SystemGradientFill() {
    static GradientFillProc proc = GetProcAs<GradientFillProc>(Msimg32(), "GradientFill");
    return proc;
}

BOOL WINAPI SoftAlphaBlend(HDC dst, int dx, int dy, int dw, int dh, HDC src, int sx, int sy, int sw, int sh,
                           BLENDFUNCTION blend) {
    if (!dst || !src || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return FALSE;
    ScratchDib source(dst, dw, dh);
    ScratchDib target(dst, dw, dh);
    if (!source.ok() || !target.ok()) return FALSE;

    // COLORONCOLOR copies the 32-bit values as they are; halftoning would drop the alpha byte.
    int oldMode = ::SetStretchBltMode(source.dc, COLORONCOLOR);
    ::StretchBlt(source.dc, 0, 0, dw, dh, src, sx, sy, sw, sh, SRCCOPY);
    ::SetStretchBltMode(source.dc, oldMode);
    ::BitBlt(target.dc, 0, 0, dw, dh, dst, dx, dy, SRCCOPY);

    const unsigned constant = blend.SourceConstantAlpha;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    const size_t count = static_cast<size_t>(dw) * static_cast<size_t>(dh);
    for (size_t i = 0; i < count; ++i) {
        const BYTE* s = source.bits + i * 4;
        BYTE* d = target.bits + i * 4;
        unsigned sa = perPixel ? s[3] : 255;
        unsigned a = sa * constant / 255;
        // With premultiplied colours no larger than their alpha, each sum stays within a byte:
        // colour 100 at alpha 128 over 200, constant 255, gives 100 + 200*127/255 = 199.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>((s[c] * constant / 255) + d[c] * (255 - a) / 255);
        d[3] = static_cast<BYTE>(a + d[3] * (255 - a) / 255);
    }
    ::BitBlt(dst, dx, dy, dw, dh, target.dc, 0, 0, SRCCOPY);
    return TRUE;
}

}  // namespace SkinUI
