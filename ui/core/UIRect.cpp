/*
 * Constructors and helpers for rectangle, size and point classes that derive from the platform
 * structs. Most rectangle operations pass this straight to the platform's rectangle functions.
 */
#include "UIRect.h"

#include <algorithm>

namespace SkinUI {

CUIRect::CUIRect() { left = top = right = bottom = 0; }

CUIRect::CUIRect(const RECT& src) {
    left = src.left;
    top = src.top;
    right = src.right;
    bottom = src.bottom;
}

CUIRect::CUIRect(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
}

int CUIRect::GetWidth() const { return right - left; }

int CUIRect::GetHeight() const { return bottom - top; }

void CUIRect::Empty() { left = top = right = bottom = 0; }

// True only when all four edges are zero; an empty rectangle elsewhere, such as (5,5,5,5), is not
// null.
bool CUIRect::IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }

// Takes plain minima and maxima even when either rectangle is empty: Join of (0,0,0,0) with
// (5,5,10,10) gives (0,0,10,10). UnionRect, used by Union, would ignore the empty one.
void CUIRect::Join(const RECT& rc) {
    left = std::min(left, rc.left);
    top = std::min(top, rc.top);
    right = std::max(right, rc.right);
    bottom = std::max(bottom, rc.bottom);
}

// Moves the rectangle so its top-left corner is at the origin while keeping its size.
void CUIRect::ResetOffset() { ::OffsetRect(this, -left, -top); }

void CUIRect::Normalize() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

void CUIRect::Offset(int cx, int cy) { ::OffsetRect(this, cx, cy); }

void CUIRect::Inflate(int cx, int cy) { ::InflateRect(this, cx, cy); }

void CUIRect::Deflate(int cx, int cy) { ::InflateRect(this, -cx, -cy); }

void CUIRect::Union(CUIRect& rc) { ::UnionRect(this, this, &rc); }

CSize::CSize() { cx = cy = 0; }

CSize::CSize(const SIZE& src) {
    cx = src.cx;
    cy = src.cy;
}

CSize::CSize(const RECT rc) {
    cx = rc.right - rc.left;
    cy = rc.bottom - rc.top;
}

CSize::CSize(int cx_, int cy_) {
    cx = cx_;
    cy = cy_;
}

CPoint::CPoint() { x = y = 0; }

CPoint::CPoint(const POINT& src) {
    x = src.x;
    y = src.y;
}

CPoint::CPoint(int x_, int y_) {
    x = x_;
    y = y_;
}

CPoint::CPoint(LPARAM lParam) {
    // The casts keep the sign, so a low word of 0xFFFF becomes x = -1, as with positions on
    // monitors left of the primary one.
    x = static_cast<short>(LOWORD(lParam));
    y = static_cast<short>(HIWORD(lParam));
}

}  // namespace SkinUI
