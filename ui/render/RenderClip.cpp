/*
 * Narrows a device context's clip to a rectangle, or to a rectangle cut by a rounded one. It keeps
 * the previous clip's bounding box as a region, which the destructor selects again.
 * UseOldClipBegin and UseOldClipEnd swap the saved clip in and the narrowed one back.
 */
#include "render/RenderEngine.h"

namespace SkinUI {
namespace {

void SaveClip(HDC hDC, RECT rc, CRenderClip& clip) {
    RECT box = {0, 0, 0, 0};
    ::GetClipBox(hDC, &box);
    clip.hOldRgn = ::CreateRectRgnIndirect(&box);
    clip.hDC = hDC;
    clip.rcItem = rc;
}

}  // namespace

CRenderClip::~CRenderClip() {
    if (hDC && hOldRgn) ::SelectClipRgn(hDC, hOldRgn);
    if (hOldRgn) ::DeleteObject(hOldRgn);
    if (hRgn) ::DeleteObject(hRgn);
}

void CRenderClip::GenerateClip(HDC hDC, RECT rc, CRenderClip& clip) {
    SaveClip(hDC, rc, clip);
    clip.hRgn = ::CreateRectRgnIndirect(&rc);
    ::ExtSelectClipRgn(hDC, clip.hRgn, RGN_AND);
}

void CRenderClip::GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip) {
    SaveClip(hDC, rc, clip);
    clip.hRgn = ::CreateRectRgnIndirect(&rc);
    // The rounded region is one pixel wider and taller than rcItem. The DC keeps its own copy once
    // the region is selected, so it is deleted right after.
    HRGN round = ::CreateRoundRectRgn(rcItem.left, rcItem.top, rcItem.right + 1, rcItem.bottom + 1, width, height);
    ::CombineRgn(clip.hRgn, clip.hRgn, round, RGN_AND);
    ::ExtSelectClipRgn(hDC, clip.hRgn, RGN_AND);
    ::DeleteObject(round);
}

void CRenderClip::UseOldClipBegin(HDC hDC, CRenderClip& clip) { ::SelectClipRgn(hDC, clip.hOldRgn); }

void CRenderClip::UseOldClipEnd(HDC hDC, CRenderClip& clip) { ::SelectClipRgn(hDC, clip.hRgn); }

}  // namespace SkinUI
