// Thin wrappers of the platform's rectangle, size and point; same layout as RECT, SIZE and POINT.
#pragma once
#include <windows.h>

namespace SkinUI {

class CUIRect : public tagRECT {
public:
    CUIRect();
    CUIRect(const RECT& src);
    CUIRect(int l, int t, int r, int b);

    int GetWidth() const;
    int GetHeight() const;
    void Empty();
    bool IsNull() const;
    void Join(const RECT& rc);
    void ResetOffset();
    void Normalize();
    void Offset(int cx, int cy);
    void Inflate(int cx, int cy);
    void Deflate(int cx, int cy);
    void Union(CUIRect& rc);
};

class CSize : public tagSIZE {
public:
    CSize();
    CSize(const SIZE& src);
    CSize(const RECT rc);
    CSize(int cx, int cy);
};

class CPoint : public tagPOINT {
public:
    CPoint();
    CPoint(const POINT& src);
    CPoint(int x, int y);
    // From a mouse message's packed coordinates: signed low and high 16 bits.
    CPoint(LPARAM lParam);
};

}  // namespace SkinUI
