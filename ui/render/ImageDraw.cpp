/*
 * Draws skin pictures described by strings of key='value' items such as file, source, corner,
 * dest, fade and tiling flags. ParseImageItems reads the items into an ImageState, and DrawState
 * loads the image and hands it to DrawImage. DrawImage clamps the source and corners to the
 * bitmap, then draws a centre, four edges and four unscaled corners through PartBlitter, tiling
 * the centre on request. An opaque picture drawn at its own size with no corners is copied with
 * one BitBlt of the part inside the paint rectangle. Parts that do not meet the paint rectangle
 * are skipped.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "PaintManager.h"
#include "core/CodePage.h"
#include "render/RenderEngine.h"
#include "render/SoftAlphaBlend.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

// Empty rectangles never meet anything, because IntersectRect reports an empty result as FALSE.
bool Meets(const RECT& a, const RECT& b) {
    RECT tmp;
    return ::IntersectRect(&tmp, &a, &b) != FALSE;
}

// Copies one piece of the bitmap: blended when the picture has alpha or is faded, else plain blits.
class PartBlitter {
public:
    // fade becomes the constant alpha and AC_SRC_ALPHA adds per-pixel alpha as well. When the
    // system blend function is unavailable, the software one is used.
    PartBlitter(HDC target, HDC source, bool blend, BYTE fade) : target_(target), source_(source), blend_(blend) {
        func_ = {AC_SRC_OVER, 0, fade, AC_SRC_ALPHA};
        alphaBlend_ = SystemAlphaBlend();
        if (!alphaBlend_) alphaBlend_ = SoftAlphaBlend;
    }

    // Zero or negative sizes are skipped. Unblended pieces are copied directly when the sizes
    // match and stretched otherwise, using the HALFTONE mode DrawImage sets.
    void Draw(const RECT& dest, int sx, int sy, int sw, int sh) const {
        int dw = Width(dest), dh = Height(dest);
        if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
        if (blend_)
            alphaBlend_(target_, dest.left, dest.top, dw, dh, source_, sx, sy, sw, sh, func_);
        else if (dw == sw && dh == sh)
            ::BitBlt(target_, dest.left, dest.top, dw, dh, source_, sx, sy, SRCCOPY);
        else
            ::StretchBlt(target_, dest.left, dest.top, dw, dh, source_, sx, sy, sw, sh, SRCCOPY);
    }

private:
    HDC target_;
    HDC source_;
    bool blend_;
    BLENDFUNCTION func_;
    AlphaBlendProc alphaBlend_;
};

// Repeats a tile over `dest`; the last column/row is cut, never scaled. Only tiles that meet the
// paint area are drawn, which also bounds the work for tiny tiles over a large destination.
void DrawTiled(const PartBlitter& blit, const RECT& dest, const RECT& paint, int sx, int sy, int tileW, int tileH,
               bool xtiled, bool ytiled) {
    // Example: dest.left 0, right 100, tile 30 px, paint.left 65 gives firstColumn 2. Pieces start
    // at 60 and 90, and the last one is 10 px wide, taking 10 px of the tile. On an axis that is
    // not tiled, the step is the whole destination and the whole tile is stretched into it.
    if (tileW <= 0 || tileH <= 0) return;
    const int stepW = xtiled ? tileW : Width(dest);
    const int stepH = ytiled ? tileH : Height(dest);
    if (stepW <= 0 || stepH <= 0) return;
    // A paint area before the destination gives a negative offset, which is clamped to the first
    // row or column.
    const int firstRow = std::max(0, static_cast<int>(paint.top - dest.top) / stepH);
    const int firstColumn = std::max(0, static_cast<int>(paint.left - dest.left) / stepW);
    const int endY = std::min(dest.bottom, paint.bottom), endX = std::min(dest.right, paint.right);
    for (int top = dest.top + firstRow * stepH; top < endY; top += stepH) {
        int h = std::min(stepH, static_cast<int>(dest.bottom - top));
        int srcH = ytiled ? h : tileH;
        for (int left = dest.left + firstColumn * stepW; left < endX; left += stepW) {
            int w = std::min(stepW, static_cast<int>(dest.right - left));
            int srcW = xtiled ? w : tileW;
            RECT piece = {left, top, left + w, top + h};
            blit.Draw(piece, sx, sy, srcW, srcH);
        }
    }
}

// Parsed state of an image attribute string (and the modifier a control adds to it).
struct ImageState {
    // dest starts as the control's rectangle. An all-zero source means the whole image. fade 255
    // is opaque. mask is passed to GetImageEx together with the name and type.
    CUIString name;
    CUIString type;
    RECT dest;
    RECT source = {0, 0, 0, 0};
    RECT corners = {0, 0, 0, 0};
    DWORD mask = 0;
    BYTE fade = 255;
    bool hole = false;
    bool xtiled = false;
    bool ytiled = false;
};

// The source is clipped to the image size. Nothing is drawn unless dest meets both the item and
// the paint area. A transparent background forces blending even for images without alpha.
void DrawState(HDC hDC, CPaintManagerUI* manager, const RECT& item, const RECT& paint, const ImageState& st) {
    if (st.name.IsEmpty()) return;
    const TImageInfo* image =
        manager->GetImageEx(st.name, st.type.IsEmpty() ? nullptr : static_cast<LPCSTR>(st.type), st.mask);
    if (!image || !image->bitmap) return;
    RECT source = st.source;
    if (source.left == 0 && source.top == 0 && source.right == 0 && source.bottom == 0) {
        source.right = image->width;
        source.bottom = image->height;
    }
    source.right = std::min(static_cast<int>(source.right), image->width);
    source.bottom = std::min(static_cast<int>(source.bottom), image->height);
    if (!Meets(st.dest, item) || !Meets(st.dest, paint)) return;
    bool alpha = manager->IsBackgroundTransparent() ? true : image->alphaChannel;
    CRenderEngine::DrawImage(hDC, image->bitmap, st.dest, paint, source, st.corners, alpha, st.fade, st.hole,
                             st.xtiled, st.ytiled);
}

// Copies up to the stop character or the end of the text, stepping by whole characters, and
// returns the position of the stop character.
const char* CopyToken(const char* p, CUIString& out, bool (*stop)(unsigned char)) {
    const char* start = p;
    while (*p && !stop(static_cast<unsigned char>(*p))) {
        p += CharSize(p);
    }
    out.Assign(start, static_cast<int>(p - start));
    return p;
}

bool KeyEnd(unsigned char c) { return c == '=' || c == ' '; }
bool ValueEnd(unsigned char c) { return c == '\''; }

// Items are key='value' separated by single spaces. The first malformed item ends parsing, and
// whatever was read is kept. pending counts file and restype keys seen. Once it is positive, every
// later file, res or restype key first draws the state read so far, so one string can draw several
// pictures.
void ParseImageItems(HDC hDC, CPaintManagerUI* manager, const RECT& item, const RECT& paint, const char* text,
                     ImageState& st) {
    if (!text) return;
    int pending = 0;
    const char* p = text;
    CUIString key, value;
    while (*p) {
        while (*p >= 1 && static_cast<unsigned char>(*p) <= 32) ++p;
        p = CopyToken(p, key, KeyEnd);
        while (*p == ' ') ++p;
        if (*p++ != '=') return;
        while (*p == ' ') ++p;
        if (*p++ != '\'') return;
        p = CopyToken(p, value, ValueEnd);
        if (*p++ != '\'') return;
        // Empty values are ignored, so the earlier setting stays.
        if (!value.IsEmpty()) {
            if (key == "file" || key == "res") {
                if (pending > 0) DrawState(hDC, manager, item, paint, st);
                st.name = value;
                if (key == "file") ++pending;
            } else if (key == "restype") {
                if (pending > 0) DrawState(hDC, manager, item, paint, st);
                st.type = value;
                ++pending;
            } else if (key == "dest") {
                int v[4];
                ReadIntList(value, v, 4);
                // dest is relative to the item's top-left corner, and its right and bottom are
                // capped at the item's edges. Example: item (100,50,300,150) with dest
                // '10,10,500,40' gives (110,60,300,90).
                st.dest.left = ClampCoord(static_cast<long long>(item.left) + v[0]);
                st.dest.top = ClampCoord(static_cast<long long>(item.top) + v[1]);
                st.dest.right = std::min(item.right, static_cast<LONG>(ClampCoord(static_cast<long long>(item.left) + v[2])));
                st.dest.bottom = std::min(item.bottom, static_cast<LONG>(ClampCoord(static_cast<long long>(item.top) + v[3])));
            } else if (key == "source" || key == "corner") {
                int v[4];
                ReadIntList(value, v, 4);
                RECT& r = key == "source" ? st.source : st.corners;
                r = {v[0], v[1], v[2], v[3]};
            } else if (key == "mask") {
                st.mask = ReadColor(value);
            } else if (key == "fade") {
                // Values outside 0..255 wrap in the BYTE cast, e.g. 300 becomes 44.
                st.fade = static_cast<BYTE>(strtol(value, nullptr, 10));
            } else if (key == "hole") {
                st.hole = IsTrueText(value);
            } else if (key == "xtiled") {
                st.xtiled = IsTrueText(value);
            } else if (key == "ytiled") {
                st.ytiled = IsTrueText(value);
            }
        }
        // Anything other than a single separating space, including a trailing space, ends the
        // string.
        if (*p != ' ' || p[1] == '\0') return;
        ++p;
    }
}

}  // namespace

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* manager, const RECT& item, const RECT& paint,
                                    LPCSTR image, LPCSTR modify) {
    if (!hDC || !manager) return false;
    ImageState st;
    // The whole string starts as the name. A bare file name fails the first '=' check and is drawn
    // as it is, while a key='value' string replaces the name with its file or res item.
    st.name = image ? image : "";
    st.dest = item;
    ParseImageItems(hDC, manager, item, paint, image, st);
    // The modifier is parsed after the image string, so its items override those settings. The
    // final DrawState draws the last picture described.
    ParseImageItems(hDC, manager, item, paint, modify, st);
    DrawState(hDC, manager, item, paint, st);
    return true;
}

void CRenderEngine::DrawImage(HDC hDC, HBITMAP bitmap, const RECT& destIn, const RECT& paint, const RECT& sourceIn,
                              const RECT& cornersIn, bool alpha, BYTE fade, bool hole, bool xtiled, bool ytiled) {
    if (!hDC || !bitmap) return;
    const RECT dest = {ClampCoord(destIn.left), ClampCoord(destIn.top), ClampCoord(destIn.right),
                       ClampCoord(destIn.bottom)};
    BITMAP info;
    if (!::GetObjectA(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return;

    // Skin values are input: keep the source inside the bitmap and the corners inside the source.
    RECT source = sourceIn;
    // Example: source (-5,0,500,20) on a 100x40 bitmap becomes (0,0,100,20). The right and bottom
    // edges never end up before the left and top.
    source.left = std::max(0L, std::min(source.left, static_cast<LONG>(info.bmWidth)));
    source.top = std::max(0L, std::min(source.top, static_cast<LONG>(info.bmHeight)));
    source.right = std::max(source.left, std::min(source.right, static_cast<LONG>(info.bmWidth)));
    source.bottom = std::max(source.top, std::min(source.bottom, static_cast<LONG>(info.bmHeight)));
    const int sw = Width(source), sh = Height(source);
    if (sw <= 0 || sh <= 0 || Width(dest) <= 0 || Height(dest) <= 0) return;
    // Corners are drawn unscaled, so they must fit the picture part and the destination both.
    const LONG fitW = std::min(sw, Width(dest)), fitH = std::min(sh, Height(dest));
    RECT c;
    c.left = std::max(0L, std::min(cornersIn.left, fitW));
    c.right = std::max(0L, std::min(cornersIn.right, fitW - c.left));
    c.top = std::max(0L, std::min(cornersIn.top, fitH));
    c.bottom = std::max(0L, std::min(cornersIn.bottom, fitH - c.top));

    // The bitmap is selected into a memory DC for the whole call. The old bitmap, the stretch mode
    // and the DC are restored or deleted at the end.
    HDC memDC = ::CreateCompatibleDC(hDC);
    if (!memDC) return;
    HGDIOBJ oldBitmap = ::SelectObject(memDC, bitmap);
    int oldMode = ::SetStretchBltMode(hDC, HALFTONE);
    const bool blend = alpha || fade < 255;
    PartBlitter blit(hDC, memDC, blend, fade);

    const bool noCorners = c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0;
    // Fast path: one BitBlt of just the part of dest inside the paint area, offset into the source
    // by the same amount.
    if (!blend && noCorners && !hole && Width(dest) == sw && Height(dest) == sh) {
        RECT part;
        if (::IntersectRect(&part, &dest, &paint))
            ::BitBlt(hDC, part.left, part.top, Width(part), Height(part), memDC,
                     source.left + part.left - dest.left, source.top + part.top - dest.top, SRCCOPY);
    } else {
        // The centre is the destination and source minus the corners. It is left out for hole, and
        // tiled or stretched otherwise.
        RECT centre = {dest.left + c.left, dest.top + c.top, dest.right - c.right, dest.bottom - c.bottom};
        const int cx = source.left + c.left, cy = source.top + c.top;
        const int cw = sw - c.left - c.right, ch = sh - c.top - c.bottom;
        if (!hole && Meets(centre, paint)) {
            if (xtiled || ytiled)
                DrawTiled(blit, centre, paint, cx, cy, cw, ch, xtiled, ytiled);
            else
                blit.Draw(centre, cx, cy, cw, ch);
        }
        struct Part {
            bool wanted;
            RECT dest;
            int sx, sy, sw, sh;
        };
        // The order is top-left, top, top-right, left, right, bottom-left, bottom, bottom-right.
        // Corners are copied at their own size, and edges are stretched along their length only.
        const Part parts[] = {
            {c.left > 0 && c.top > 0, {dest.left, dest.top, dest.left + c.left, dest.top + c.top},
             source.left, source.top, c.left, c.top},
            {c.top > 0, {dest.left + c.left, dest.top, dest.right - c.right, dest.top + c.top},
             cx, source.top, cw, c.top},
            {c.right > 0 && c.top > 0, {dest.right - c.right, dest.top, dest.right, dest.top + c.top},
             source.right - c.right, source.top, c.right, c.top},
            {c.left > 0, {dest.left, dest.top + c.top, dest.left + c.left, dest.bottom - c.bottom},
             source.left, cy, c.left, ch},
            {c.right > 0, {dest.right - c.right, dest.top + c.top, dest.right, dest.bottom - c.bottom},
             source.right - c.right, cy, c.right, ch},
            {c.left > 0 && c.bottom > 0, {dest.left, dest.bottom - c.bottom, dest.left + c.left, dest.bottom},
             source.left, source.bottom - c.bottom, c.left, c.bottom},
            {c.bottom > 0, {dest.left + c.left, dest.bottom - c.bottom, dest.right - c.right, dest.bottom},
             cx, source.bottom - c.bottom, cw, c.bottom},
            {c.right > 0 && c.bottom > 0, {dest.right - c.right, dest.bottom - c.bottom, dest.right, dest.bottom},
             source.right - c.right, source.bottom - c.bottom, c.right, c.bottom},
        };
        for (const Part& part : parts)
            if (part.wanted && Meets(part.dest, paint)) blit.Draw(part.dest, part.sx, part.sy, part.sw, part.sh);
    }

    ::SetStretchBltMode(hDC, oldMode);
    ::SelectObject(memDC, oldBitmap);
    ::DeleteDC(memDC);
}

}  // namespace SkinUI
