/*
 * Keeps a layered popup window behind a top-level skinned window as its drop shadow. Create makes
 * that window and registers this object as a message filter on the manager. MessageHandler then
 * calls _Update on every move, size, activation or show change. _Update hides the shadow while the
 * window is hidden, minimised or maximised. Otherwise it grows the window's rectangle by the size
 * on each side and shifts it by the position. It redraws the picture only when asked or when that
 * size changed, and places the shadow directly below the window in z-order. The setters clamp skin
 * values before they are stored.
 */
#include "controls/Shadow.h"

#include <algorithm>
#include <cmath>

#include "PaintManager.h"
#include "render/Dib32.h"
#include "render/RenderEngine.h"

namespace SkinUI {
namespace {

const char kShadowClass[] = "SkinUIShadow";
// A shadow wider than this would only cost memory; no skin needs it.
const int kMaxShadowSize = 64;

}  // namespace

CShadowUI::~CShadowUI() {
    if (m_hWnd) ::DestroyWindow(m_hWnd);
}

bool CShadowUI::Initialize(HINSTANCE instance) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = kShadowClass;
    // A class left registered by an earlier call also counts as success, so calling this more than
    // once keeps returning true.
    return ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void CShadowUI::SetSize(int size) { m_nSize = std::max(0, std::min(size, kMaxShadowSize)); }
void CShadowUI::SetSharpness(int sharpness) { m_nSharpness = std::max(0, std::min(sharpness, 100)); }
void CShadowUI::SetDarkness(int darkness) { m_nDarkness = std::max(0, std::min(darkness, 255)); }

void CShadowUI::SetPosition(int x, int y) {
    // Each axis of the offset is kept within plus or minus the largest shadow size, so the shadow
    // never slides further than it can grow.
    m_ptOffset = {std::max(-kMaxShadowSize, std::min(x, kMaxShadowSize)),
                  std::max(-kMaxShadowSize, std::min(y, kMaxShadowSize))};
}

bool CShadowUI::Create(CPaintManagerUI* manager) {
    if (!m_bShow || m_hWnd || !manager || !manager->GetPaintWindow()) return false;
    HWND parent = manager->GetPaintWindow();
    // Only a top-level window casts a shadow on the desktop.
    if (::GetWindowLongA(parent, GWL_STYLE) & WS_CHILD) return false;
    // The result is not checked here; if the class is missing, CreateWindowExA fails and the null
    // handle below returns false.
    Initialize(CPaintManagerUI::GetInstance());
    // Not owned by the window: an owned window always stays above its owner.
    m_hWnd = ::CreateWindowExA(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kShadowClass,
                               "", WS_POPUP, 0, 0, 0, 0, ::GetWindow(parent, GW_OWNER), nullptr,
                               CPaintManagerUI::GetInstance(), nullptr);
    if (!m_hWnd) return false;
    m_pManager = manager;
    // From here on the window's messages reach MessageHandler, which keeps the shadow in step with
    // the window.
    manager->AddMessageFilter(this);
    _Update(true);
    return true;
}

void CShadowUI::RenderShadow(BYTE* bits, int w, int h, const RECT& inner, const RECT& hole, int size, int sharpness,
                             int darkness, DWORD color) {
    if (!bits || w <= 0 || h <= 0) return;
    const int red = static_cast<int>((color >> 16) & 0xFF), green = static_cast<int>((color >> 8) & 0xFF),
              blue = static_cast<int>(color & 0xFF);
    // The exponent shapes the fall-off curve. Sharpness 5 gives 1 (linear), higher values drop off
    // faster, and 0 gives a hard edge at full darkness out to the size.
    const double exponent = sharpness / 5.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Distance from the window's rectangle (0 inside it).
            const int dx = x < inner.left ? inner.left - x : x >= inner.right ? x - inner.right + 1 : 0;
            const int dy = y < inner.top ? inner.top - y : y >= inner.bottom ? y - inner.bottom + 1 : 0;
            const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
            double strength = 0;
            // Worked example with size 10, sharpness 5 and darkness 150: a pixel at d = 5 gets
            // strength 0.5 and alpha 75. With size 0, only pixels inside the rectangle get
            // strength 1.
            if (size > 0 && d < size) strength = std::pow(1.0 - d / size, exponent);
            else if (d == 0) strength = 1;
            // The window covers its own part: a shadow there would only show through a round corner
            // or a translucent window.
            const POINT pt = {x, y};
            const int a = ::PtInRect(&hole, pt) ? 0 : static_cast<int>(darkness * strength + 0.5);
            BYTE* p = bits + (static_cast<size_t>(y) * w + x) * 4;
            // The colour is premultiplied by alpha, which the per-pixel alpha blend below expects.
            // For example, a red of 255 at alpha 75 is stored as 75.
            p[0] = static_cast<BYTE>(blue * a / 255);
            p[1] = static_cast<BYTE>(green * a / 255);
            p[2] = static_cast<BYTE>(red * a / 255);
            p[3] = static_cast<BYTE>(a);
        }
    }
}

void CShadowUI::_Update(bool repaint) {
    if (!m_hWnd || !m_pManager) return;
    HWND parent = m_pManager->GetPaintWindow();
    // A maximised window fills the screen, so its shadow is hidden along with that of a hidden or
    // minimised window.
    if (!parent || !::IsWindowVisible(parent) || ::IsIconic(parent) || ::IsZoomed(parent)) {
        ::ShowWindow(m_hWnd, SW_HIDE);
        return;
    }
    RECT rc;
    ::GetWindowRect(parent, &rc);
    const int w = rc.right - rc.left + 2 * m_nSize, h = rc.bottom - rc.top + 2 * m_nSize;
    if (w <= 0 || h <= 0) return;
    // The shadow's top-left corner sits one shadow size up and left of the window, then is moved
    // by the offset.
    POINT pos = {rc.left - m_nSize + m_ptOffset.x, rc.top - m_nSize + m_ptOffset.y};
    SIZE size = {w, h};
    // A plain move only repositions the existing picture; a new bitmap is drawn only on request or
    // when the width or height changed.
    if (repaint || m_szRendered.cx != w || m_szRendered.cy != h) {
        ScratchDib dib(nullptr, w, h);
        if (!dib.ok()) return;
        const RECT inner = {m_nSize, m_nSize, w - m_nSize, h - m_nSize};
        RECT hole = inner;
        ::OffsetRect(&hole, -m_ptOffset.x, -m_ptOffset.y);
        if (!m_sImage.IsEmpty()) {
            // The picture covers the whole shadow; its corners stay unscaled.
            CUIString modify;
            modify.Format("corner='%ld,%ld,%ld,%ld'", m_rcCorner.left, m_rcCorner.top, m_rcCorner.right,
                          m_rcCorner.bottom);
            const RECT all = {0, 0, w, h};
            CRenderEngine::DrawImageString(dib.dc, m_pManager, all, all, m_sImage, modify);
            ::GdiFlush();
        } else {
            RenderShadow(dib.bits, w, h, inner, hole, m_nSize, m_nSharpness, m_nDarkness, m_dwColor);
        }
        POINT origin = {0, 0};
        // Source alpha is used per pixel, with constant alpha 255, so each pixel's own alpha sets
        // its opacity.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::UpdateLayeredWindow(m_hWnd, nullptr, &pos, &size, dib.dc, &origin, 0, &blend, ULW_ALPHA);
        m_szRendered = size;
    }
    ::SetWindowPos(m_hWnd, parent, pos.x, pos.y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

LRESULT CShadowUI::MessageHandler(UINT msg, WPARAM wParam, LPARAM, bool&) {
    switch (msg) {
    case WM_WINDOWPOSCHANGED:
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
        _Update(false);
        break;
    case WM_SHOWWINDOW:
        // Hiding the window hides the shadow at once; showing it runs a normal update, which may
        // re-show it.
        if (!wParam) ::ShowWindow(m_hWnd, SW_HIDE);
        else
            _Update(false);
        break;
    case WM_DESTROY:
        // The shadow window goes with its window. Clearing the handle stops later updates, and it
        // keeps the destructor from destroying it a second time.
        if (m_hWnd) ::DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
        break;
    default:
        break;
    }
    // The handled flag is left untouched and 0 is returned, so the window still processes each of
    // these messages itself.
    return 0;
}

}  // namespace SkinUI
