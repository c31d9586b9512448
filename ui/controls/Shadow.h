// A skinned window's drop shadow: a layered window of its own that sits just below the window,
// grown by the shadow size on every side and moved by the shadow position, and follows it.
// Drawn from the shadow picture (nine-grid with the shadow corners) or, without one, as the
// shadow colour fading out over the shadow size: opaque up to the darkness at the window's edge,
// falling off the faster the higher the sharpness.
#pragma once
#include <windows.h>

#include "core/UIEvents.h"
#include "core/UIString.h"

namespace SkinUI {

class CPaintManagerUI;

class CShadowUI final : public IMessageFilterUI {
public:
    CShadowUI() = default;
    ~CShadowUI();
    CShadowUI(const CShadowUI&) = delete;
    CShadowUI& operator=(const CShadowUI&) = delete;

    // Registers the shadow's window class in the module; done once per process by SetInstance.
    static bool Initialize(HINSTANCE instance);

    void SetSize(int size);
    int GetSize() const { return m_nSize; }
    void SetSharpness(int sharpness);
    int GetSharpness() const { return m_nSharpness; }
    void SetDarkness(int darkness);
    int GetDarkness() const { return m_nDarkness; }
    void SetPosition(int x, int y);
    POINT GetPosition() const { return m_ptOffset; }
    void SetColor(DWORD color) { m_dwColor = color; }
    DWORD GetColor() const { return m_dwColor; }
    void SetShadowCorner(RECT rc) { m_rcCorner = rc; }
    RECT GetShadowCorner() const { return m_rcCorner; }
    void SetImage(LPCSTR image) { m_sImage = image; }
    LPCSTR GetImage() const { return m_sImage; }
    void ShowShadow(bool show) { m_bShow = show; }
    bool IsShowShadow() const { return m_bShow; }

    // Makes the shadow window for the manager's window when the skin asked for a shadow; the
    // shadow then follows that window's moves, sizes, showing and hiding until it is destroyed.
    bool Create(CPaintManagerUI* manager);
    HWND GetHWND() const { return m_hWnd; }

    // The generated shadow for a w x h picture: premultiplied B, G, R, A pixels (top-down rows of
    // w), falling off from `inner` and left clear over `hole`, where the window itself is.
    static void RenderShadow(BYTE* bits, int w, int h, const RECT& inner, const RECT& hole, int size, int sharpness,
                             int darkness, DWORD color);

    LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    void _Update(bool repaint);

    // Values come from the skin: they are clamped where they are stored.
    int m_nSize = 0;
    int m_nSharpness = 5;
    int m_nDarkness = 150;
    POINT m_ptOffset = {0, 0};
    DWORD m_dwColor = 0;
    RECT m_rcCorner = {0, 0, 0, 0};
    CUIString m_sImage;
    bool m_bShow = false;

    CPaintManagerUI* m_pManager = nullptr;
    HWND m_hWnd = nullptr;
    SIZE m_szRendered = {0, 0};
};

}  // namespace SkinUI
