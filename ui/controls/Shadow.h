// Settings of a skinned window's drop shadow; the skin may set them, nothing draws them yet.
#pragma once
#include <windows.h>

#include "core/UIString.h"

namespace SkinUI {

class CShadowUI {
public:
    void SetSize(int size) { m_nSize = size; }
    int GetSize() const { return m_nSize; }
    void SetSharpness(int sharpness) { m_nSharpness = sharpness; }
    int GetSharpness() const { return m_nSharpness; }
    void SetDarkness(int darkness) { m_nDarkness = darkness; }
    int GetDarkness() const { return m_nDarkness; }
    void SetPosition(int x, int y) { m_ptOffset = {x, y}; }
    POINT GetPosition() const { return m_ptOffset; }
    void SetColor(DWORD color) { m_dwColor = color; }
    DWORD GetColor() const { return m_dwColor; }
    void SetShadowCorner(RECT rc) { m_rcCorner = rc; }
    RECT GetShadowCorner() const { return m_rcCorner; }
    void SetImage(LPCSTR image) { m_sImage = image; }
    LPCSTR GetImage() const { return m_sImage; }
    void ShowShadow(bool show) { m_bShow = show; }
    bool IsShowShadow() const { return m_bShow; }

private:
    int m_nSize = 0;
    int m_nSharpness = 5;
    int m_nDarkness = 150;
    POINT m_ptOffset = {0, 0};
    DWORD m_dwColor = 0;
    RECT m_rcCorner = {0, 0, 0, 0};
    CUIString m_sImage;
    bool m_bShow = false;
};

}  // namespace SkinUI
