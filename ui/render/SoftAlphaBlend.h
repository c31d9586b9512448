#pragma once
#include <windows.h>

namespace SkinUI {

using AlphaBlendProc = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
using GradientFillProc = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

// msimg32's entry points, looked up once per process from the system folder; null when missing.
AlphaBlendProc SystemAlphaBlend();
GradientFillProc SystemGradientFill();

// Stand-in for msimg32's AlphaBlend with the same parameters: premultiplied source, constant alpha.
// False when a device context or DIB cannot be made or a size is not positive.
BOOL WINAPI SoftAlphaBlend(HDC dst, int dx, int dy, int dw, int dh, HDC src, int sx, int sy, int sw, int sh,
                           BLENDFUNCTION blend);

}  // namespace SkinUI
