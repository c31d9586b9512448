// The paint manager's message side: routing window messages to controls, focus, timers,
// notifications and the painting cycle.
#include <windowsx.h>

#include <cctype>
#include <cstring>

#include "PaintManager.h"
#include "controls/Control.h"
#include "render/Dib32.h"

namespace SkinUI {
namespace {

// Win32 timer id for caret blinking; managed timers get ids below 240, so they never take this
// one.
const UINT kCaretTimer = 241;
// Posted by AddDelayedCleanup; its handler deletes the queued controls.
const UINT kDelayedCleanupMessage = WM_APP + 1;
// A layout pass that keeps asking for another one must not hang the window.
const int kMaxUpdatePasses = 10000;

// GetKeyState returns a negative value while a key is down, so each test checks the sign.
WORD CurrentKeyState() {
    WORD state = 0;
    if (::GetKeyState(VK_LBUTTON) < 0) state |= KeyStateLeftButton;
    if (::GetKeyState(VK_RBUTTON) < 0) state |= KeyStateRightButton;
    if (::GetKeyState(VK_SHIFT) < 0) state |= KeyStateShift;
    if (::GetKeyState(VK_CONTROL) < 0) state |= KeyStateControl;
    if (::GetKeyState(VK_MENU) < 0) state |= KeyStateAlt;
    return state;
}

// Signed extraction keeps negative coordinates, which occur for points left of or above the
// window.
POINT PointFromLParam(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// focus is the control to search from, last the most recent tab stop seen, nextIsIt marks that
// focus has been passed going forward, collectLast makes the search walk every tab stop and only
// record the last one.
struct TabSearch {
    CControlUI* focus;
    CControlUI* last;
    bool forward;
    bool nextIsIt;
    bool collectLast;
};

// ch is the uppercase shortcut; pickNext is set once a matching label is found.
struct ShortcutSearch {
    char ch;
    bool pickNext;
};

// Asks the filters in order; the first that sets "handled" decides the result.
bool AskFilters(const CStdPtrArray& filters, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    for (int i = 0; i < filters.GetSize(); ++i) {
        // Reset for each filter so one filter's answer does not carry over to the next.
        bool handled = false;
        LRESULT r = static_cast<IMessageFilterUI*>(filters[i])->MessageHandler(msg, wParam, lParam, handled);
        if (handled) {
            result = r;
            return true;
        }
    }
    return false;
}

}  // namespace

void CPaintManagerUI::NeedUpdate() { m_bUpdateNeeded = true; }

void CPaintManagerUI::Invalidate(RECT& rcItem) {
    if (!m_hWndPaint) return;
    ::InvalidateRect(m_hWndPaint, &rcItem, FALSE);
    m_rcLayeredUpdate = rcItem;
}

// ---- events ----

void CPaintManagerUI::_SendEvent(CControlUI* control, int kind, POINT pt, WPARAM wParam, LPARAM lParam,
                                 WORD keyState) {
    // The target control is also the sender.
    _SendEvent(control, kind, pt, wParam, lParam, keyState, control);
}

void CPaintManagerUI::_SendEvent(CControlUI* control, int kind, POINT pt, WPARAM wParam, LPARAM lParam,
                                 WORD keyState, CControlUI* sender) {
    if (!control) return;
    TEventUI event = {};
    event.kind = kind;
    event.sender = sender;
    event.timestamp = ::GetTickCount();
    event.mousePos = pt;
    // Only the low byte of wParam is kept; this is meaningful for key and char messages only.
    event.key = static_cast<char>(wParam);
    event.keyState = keyState;
    event.wParam = wParam;
    event.lParam = lParam;
    control->Event(event);
}

CControlUI* CPaintManagerUI::_FindOwnControl(POINT pt) const {
    CControlUI* control = FindControl(pt);
    return control && control->GetManager() == this ? control : nullptr;
}

bool CPaintManagerUI::PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (AskFilters(m_aPreMessageFilters, msg, wParam, lParam, result)) return true;
    switch (msg) {
    case WM_KEYDOWN:
        // Tab moves focus unless the focused control is a visible, enabled rich edit, which keeps
        // Tab for itself.
        if (wParam != VK_TAB) break;
        if (m_pFocus && m_pFocus->IsVisible() && m_pFocus->IsEnabled() &&
            strstr(m_pFocus->GetClass(), "RichEditUI"))
            return false;
        // Forward unless Shift is held.
        SetNextTabControl(::GetKeyState(VK_SHIFT) >= 0);
        return true;
    case WM_SYSKEYDOWN:
        if (m_pFocus) _SendEvent(m_pFocus, SysKey, m_ptLastMousePos, wParam, lParam, CurrentKeyState());
        break;
    case WM_SYSCHAR: {
        if (!m_pRoot) break;
        // Shortcut letters are compared in uppercase; for example Alt+n and Alt+N both find a
        // control whose shortcut is 'n'.
        ShortcutSearch search = {static_cast<char>(toupper(static_cast<unsigned char>(wParam))), false};
        CControlUI* control = m_pRoot->FindControl(__FindControlFromShortcut, &search,
                                                   FindOnlyEnabled | FindTopmostFirst | FindSelfFirst);
        if (!control) break;
        // The control found is both focused and activated, as if clicked.
        control->SetFocus();
        control->Activate();
        return true;
    }
    default:
        break;
    }
    return false;
}

bool CPaintManagerUI::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (!m_hWndPaint) return false;
    // Delivers queued notifications before filtering; the second drain runs only when the message
    // is not handled, so anything queued by a handled message waits for the next one.
    _DeliverQueuedNotifications();
    if (AskFilters(m_aMessageFilters, msg, wParam, lParam, result)) return true;
    if (_RouteMessage(msg, wParam, lParam, result)) return true;
    _DeliverQueuedNotifications();
    return false;
}

bool CPaintManagerUI::_RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
    // Returns false so the message still gets default processing.
    case kDelayedCleanupMessage:
        _DeleteDelayedCleanup();
        return false;
    // Ends any hover and pressed state so controls do not stay highlighted, drops focus and gives
    // the Win32 focus back to the owner window.
    case WM_CLOSE: {
        if (m_pEventHover) _SendEvent(m_pEventHover, MouseLeave, m_ptLastMousePos, 0, 0, 0);
        if (m_pEventClick) _SendEvent(m_pEventClick, ButtonUp, m_ptLastMousePos, 0, 0, 0);
        SetFocus(nullptr);
        if (HWND owner = ::GetWindow(m_hWndPaint, GW_OWNER)) ::SetFocus(owner);
        return false;
    }
    // Claims the erase so the background is never cleared before painting, which would flicker.
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_PAINT:
        _Paint();
        return true;
    // Only marks the root for layout; the next _Paint resizes it to the client area.
    case WM_SIZE:
        if (m_pFocus) _SendEvent(m_pFocus, WindowSize, m_ptLastMousePos, wParam, lParam, 0);
        if (m_pRoot) m_pRoot->NeedUpdate();
        return true;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (!info) return false;
        // Each limit applies only where a positive value was set; with a minimum of 400×0, only
        // the minimum width changes.
        if (m_szMinWindow.cx > 0) info->ptMinTrackSize.x = m_szMinWindow.cx;
        if (m_szMinWindow.cy > 0) info->ptMinTrackSize.y = m_szMinWindow.cy;
        if (m_szMaxWindow.cx > 0) info->ptMaxTrackSize.x = m_szMaxWindow.cx;
        if (m_szMaxWindow.cy > 0) info->ptMaxTrackSize.y = m_szMaxWindow.cy;
        return false;
    }
    case WM_TIMER: {
        // The caret timer only flips the blink phase and repaints the caret rectangle.
        if (LOWORD(wParam) == kCaretTimer) {
            m_bCaretShowing = !m_bCaretShowing;
            ::InvalidateRect(m_hWndPaint, &m_rcCaret, FALSE);
            return false;
        }
        // Finds the live entry for this window whose Win32 id matches and sends its sender a tick
        // carrying the local id.
        for (int i = 0; i < m_aTimers.GetSize(); ++i) {
            TTimerInfo* timer = static_cast<TTimerInfo*>(m_aTimers[i]);
            if (timer->hWnd == m_hWndPaint && timer->winTimer == LOWORD(wParam) && !timer->killed) {
                _SendEvent(timer->sender, TimerTick, {0, 0}, timer->localId, 0, 0);
                break;
            }
        }
        return false;
    }
    case WM_MOUSEHOVER: {
        // Hover tracking fires once; clearing the flag lets the next mouse move arm it again.
        m_bMouseTracking = false;
        POINT pt = PointFromLParam(lParam);
        CControlUI* hover = FindControl(pt);
        if (!hover) return false;
        // The hover event goes to the control that got MouseEnter, while the tooltip is taken from
        // the control under the hover point.
        if (m_pEventHover) _SendEvent(m_pEventHover, MouseHover, pt, wParam, lParam, 0);
        if (!hover->GetToolTip().IsEmpty()) _ShowTooltip(hover);
        return true;
    }
    case WM_MOUSELEAVE:
        _HideTooltip();
        // lParam -1 decodes to the point (-1, -1), outside the client area, so the move handler
        // gets a chance to send MouseLeave to the hovered control.
        if (m_bMouseTracking) ::SendMessageA(m_hWndPaint, WM_MOUSEMOVE, 0, static_cast<LPARAM>(-1));
        m_bMouseTracking = false;
        return false;
    case WM_MOUSEMOVE: {
        if (!m_bMouseTracking) {
            // Hover fires after 400 ms, or after the tooltip's initial delay when a tooltip
            // exists, so tooltips appear with the usual delay.
            TRACKMOUSEEVENT tme = {sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWndPaint, 400};
            if (m_hwndTooltip)
                tme.dwHoverTime = static_cast<DWORD>(::SendMessageA(m_hwndTooltip, TTM_GETDELAYTIME, TTDT_INITIAL, 0));
            ::TrackMouseEvent(&tme);
            m_bMouseTracking = true;
        }
        POINT pt = PointFromLParam(lParam);
        m_ptLastMousePos = pt;
        CControlUI* hover = FindControl(pt);
        // A point over a control of another manager is left to that manager.
        if (hover && hover->GetManager() != this) return false;
        const WORD keys = LOWORD(wParam);
        // MouseLeave goes to the old control before MouseEnter goes to the new one.
        if (hover != m_pEventHover && m_pEventHover) {
            _SendEvent(m_pEventHover, MouseLeave, pt, wParam, lParam, keys);
            _HideTooltip();
            m_pEventHover = nullptr;
        }
        if (hover != m_pEventHover && hover) {
            _SendEvent(hover, MouseEnter, pt, wParam, lParam, keys);
            m_pEventHover = hover;
        }
        // While a button is held, the pressed control receives the moves even when the pointer is
        // over another control.
        if (m_pEventClick)
            _SendEvent(m_pEventClick, MouseMove, pt, wParam, lParam, keys);
        else if (hover)
            _SendEvent(hover, MouseMove, pt, wParam, lParam, keys);
        return false;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        // A double-click does not move keyboard focus; single presses take the Win32 focus and
        // then focus the control.
        if (msg != WM_LBUTTONDBLCLK) ::SetFocus(m_hWndPaint);
        POINT pt = PointFromLParam(lParam);
        m_ptLastMousePos = pt;
        CControlUI* control = _FindOwnControl(pt);
        if (!control) return false;
        m_pEventClick = control;
        if (msg != WM_LBUTTONDBLCLK) control->SetFocus();
        // Capture makes the release reach this window even when the pointer is outside it.
        SetCapture();
        const int kind = msg == WM_LBUTTONDOWN ? ButtonDown : msg == WM_RBUTTONDOWN ? RightButtonDown : DoubleClick;
        _SendEvent(control, kind, pt, wParam, lParam, LOWORD(wParam));
        return false;
    }
    case WM_LBUTTONUP: {
        POINT pt = PointFromLParam(lParam);
        m_ptLastMousePos = pt;
        // A release with no pressed control is ignored.
        if (!m_pEventClick) return false;
        ReleaseCapture();
        CControlUI* clicked = m_pEventClick;
        // The pressed control is cleared before the event, so a handler that starts a new press
        // does not see a stale one.
        m_pEventClick = nullptr;
        _SendEvent(clicked, ButtonUp, pt, wParam, lParam, LOWORD(wParam));
        return false;
    }
    // The context-menu point comes in screen coordinates; the pressed control is passed in lParam.
    case WM_CONTEXTMENU: {
        POINT pt = PointFromLParam(lParam);
        ::ScreenToClient(m_hWndPaint, &pt);
        m_ptLastMousePos = pt;
        if (!m_pEventClick) return false;
        ReleaseCapture();
        CControlUI* clicked = m_pEventClick;
        m_pEventClick = nullptr;
        _SendEvent(clicked, ContextMenu, pt, 0, reinterpret_cast<LPARAM>(clicked), LOWORD(wParam));
        return false;
    }
    case WM_MOUSEWHEEL: {
        POINT pt = PointFromLParam(lParam);
        ::ScreenToClient(m_hWndPaint, &pt);
        m_ptLastMousePos = pt;
        CControlUI* control = _FindOwnControl(pt);
        if (!control) return false;
        // Each wheel notch becomes one line step: a delta of -120 gives SB_LINEDOWN, +120 gives
        // SB_LINEUP.
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        _SendEvent(control, ScrollWheel, pt, delta < 0 ? SB_LINEDOWN : SB_LINEUP, lParam, CurrentKeyState());
        ::SendMessageA(m_hWndPaint, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
        // A synthetic move updates hover for whatever is now under the pointer after scrolling.
        return false;
    }
    case WM_SETCURSOR: {
        // Only the client area is handled; borders and captions keep their system cursors.
        if (LOWORD(lParam) != HTCLIENT) return false;
        // During capture the cursor is left unchanged.
        if (m_bMouseCapture) return true;
        POINT pt;
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_hWndPaint, &pt);
        CControlUI* control = FindControl(pt);
        // Only controls with ControlFlagSetCursor are asked; others get the default cursor.
        if (!control || !(control->GetControlFlags() & ControlFlagSetCursor)) return false;
        _SendEvent(control, CursorQuery, pt, wParam, lParam, CurrentKeyState());
        return true;
    }
    case WM_KEYDOWN:
        if (!m_pFocus) return false;
        _SendEvent(m_pFocus, KeyDown, m_ptLastMousePos, wParam, lParam, CurrentKeyState());
        // Remembered so that KeyUp goes to the same control even if focus moves in between.
        m_pEventKey = m_pFocus;
        return false;
    case WM_KEYUP: {
        if (!m_pEventKey) return false;
        CControlUI* key = m_pEventKey;
        m_pEventKey = nullptr;
        _SendEvent(key, KeyUp, m_ptLastMousePos, wParam, lParam, CurrentKeyState());
        return false;
    }
    case WM_CHAR:
        if (m_pFocus) _SendEvent(m_pFocus, Char, m_ptLastMousePos, wParam, lParam, CurrentKeyState());
        return false;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are used by the system, so they are masked off
        // before comparing.
        if ((wParam & 0xFFF0) == SC_RESTORE) m_bRestored = true;
        return true;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // Reflects the notification, offset by 0x2000, back to the child window that sent it, so
        // that child handles its own notifications.
        if (header) result = ::SendMessageA(header->hwndFrom, msg + 0x2000, wParam, lParam);
        return true;
    }
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        // A zero lParam means no child window sent it, as with menu commands, so there is nothing
        // to reflect.
        if (lParam == 0) return false;
        result = ::SendMessageA(reinterpret_cast<HWND>(lParam), msg + 0x2000, wParam, lParam);
        return true;
    default:
        return false;
    }
}

void CPaintManagerUI::_ShowTooltip(CControlUI* control) {
    m_sToolTipText = control->GetToolTip();
    m_ToolTip = {};
    m_ToolTip.cbSize = 48;
    // The whole paint window is the tool; the rectangle limits the tooltip to the control's area.
    m_ToolTip.uFlags = TTF_IDISHWND;
    m_ToolTip.hwnd = m_hWndPaint;
    m_ToolTip.uId = reinterpret_cast<UINT_PTR>(m_hWndPaint);
    m_ToolTip.hinst = m_hInstance;
    m_ToolTip.lpszText = const_cast<LPSTR>(static_cast<LPCSTR>(m_sToolTipText));
    m_ToolTip.rect = control->GetPos();
    // The tool is added once, when the tooltip window is made; later hovers only update its text,
    // width and rectangle.
    if (!m_hwndTooltip) {
        m_hwndTooltip = ::CreateWindowExA(0, "tooltips_class32", nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWndPaint,
                                          nullptr, m_hInstance, nullptr);
        // If the tooltip window cannot be created, no tooltip is shown.
        if (!m_hwndTooltip) return;
        ::SendMessageA(m_hwndTooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&m_ToolTip));
    }
    ::SendMessageA(m_hwndTooltip, TTM_SETMAXTIPWIDTH, 0, control->GetToolTipWidth());
    ::SendMessageA(m_hwndTooltip, TTM_SETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&m_ToolTip));
    ::SendMessageA(m_hwndTooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&m_ToolTip));
}

void CPaintManagerUI::_HideTooltip() {
    // The tooltip window is kept and only deactivated.
    if (m_hwndTooltip) ::SendMessageA(m_hwndTooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&m_ToolTip));
}

// ---- painting ----

void CPaintManagerUI::_PaintTree(HDC hDC, const RECT& paint) {
    // Post-paint controls are drawn last, so they appear above the tree and the caret.
    m_pRoot->DoPaint(hDC, paint);
    DrawCaret(hDC, paint);
    for (int i = 0; i < m_aPostPaintControls.GetSize(); ++i)
        static_cast<CControlUI*>(m_aPostPaintControls[i])->DoPostPaint(hDC, paint);
}

void CPaintManagerUI::_Paint() {
    RECT update = {0, 0, 0, 0};
    // Nothing is invalid, so there is nothing to paint.
    if (!::GetUpdateRect(m_hWndPaint, &update, FALSE)) return;
    PAINTSTRUCT ps = {};
    // Begin and end painting even without a root, so the region is validated and WM_PAINT is not
    // sent again.
    if (!m_pRoot) {
        ::BeginPaint(m_hWndPaint, &ps);
        ::EndPaint(m_hWndPaint, &ps);
        return;
    }
    ::BeginPaint(m_hWndPaint, &ps);
    RECT client = {0, 0, 0, 0};
    ::GetClientRect(m_hWndPaint, &client);
    if (m_bUpdateNeeded) {
        // Cleared before layout, so a NeedUpdate raised during layout causes another full repaint
        // at the end.
        m_bUpdateNeeded = false;
        if (!::IsRectEmpty(&client)) {
            if (m_pRoot->IsUpdateNeeded()) {
                // A full layout sizes the root to the client area, except when minimized, and
                // drops the offscreen buffer since the size may have changed.
                if (!::IsIconic(m_hWndPaint)) m_pRoot->SetPos(client);
                _ReleaseOffscreen();
            } else {
                // Otherwise each visible control that needs layout is laid out again at its
                // current position, one per pass, up to kMaxUpdatePasses passes.
                for (int pass = 0; pass < kMaxUpdatePasses; ++pass) {
                    CControlUI* control =
                        m_pRoot->FindControl(__FindControlFromUpdate, nullptr, FindOnlyVisible | FindSelfFirst);
                    if (!control) break;
                    control->SetPos(control->GetPos());
                }
            }
            if (m_bFirstLayout) {
                m_bFirstLayout = false;
                // Sent once, synchronously, after the first layout of a non-empty client area.
                SendNotify(m_pRoot, "windowinit", 0, 0, false);
            }
        }
    }
    // Focus requested before layout is applied now that positions are known.
    if (m_bFocusNeeded) SetNextTabControl();

    const int width = client.right - client.left, height = client.bottom - client.top;
    if (m_bLayered && width > 0 && height > 0) {
        // The layered style is added on demand, because UpdateLayeredWindow needs it.
        LONG exStyle = ::GetWindowLongA(m_hWndPaint, GWL_EXSTYLE);
        if (!(exStyle & WS_EX_LAYERED)) ::SetWindowLongA(m_hWndPaint, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
        // The layered path needs a DIB with bits of exactly the client size; any other buffer is
        // replaced.
        if (m_hDcOffscreen && (!m_pOffscreenBits || m_szOffscreen.cx != width || m_szOffscreen.cy != height))
            _ReleaseOffscreen();
        if (!m_hDcOffscreen) {
            m_hDcOffscreen = ::CreateCompatibleDC(m_hDcPaint);
            void* bits = nullptr;
            m_hbmpOffscreen = CreateDib32(m_hDcPaint, width, height, &bits);
            m_pOffscreenBits = static_cast<LPBYTE>(bits);
            if (m_hDcOffscreen && m_hbmpOffscreen) m_hbmpOffscreenOld = ::SelectObject(m_hDcOffscreen, m_hbmpOffscreen);
            m_szOffscreen = {width, height};
        }
        if (m_hDcOffscreen && m_pOffscreenBits) {
            // The alpha channel is prepared before GDI draws and fixed up after; GdiFlush makes
            // sure all GDI drawing has reached the bits first.
            CRenderEngine::ClearAlphaPixel(m_pOffscreenBits, width, client);
            // The whole client area is painted, not only the invalid part, because
            // UpdateLayeredWindow pushes the whole surface each time.
            _PaintTree(m_hDcOffscreen, client);
            ::GdiFlush();
            CRenderEngine::RestoreAlphaColor(m_pOffscreenBits, width, client);
            RECT window;
            ::GetWindowRect(m_hWndPaint, &window);
            // The layered surface is placed at the window's screen position and size.
            POINT pos = {window.left, window.top};
            SIZE size = {window.right - window.left, window.bottom - window.top};
            POINT origin = {0, 0};
            // Per-pixel alpha with a constant alpha of 255, so only the pixels' own alpha makes
            // them see-through.
            BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            ::UpdateLayeredWindow(m_hWndPaint, nullptr, &pos, &size, m_hDcOffscreen, &origin, 0, &blend, ULW_ALPHA);
        }
        m_bRestored = false;
    } else if (m_bOffscreenPaint && width > 0 && height > 0) {
        // A buffer left from the layered path (it has bits) or one of the wrong size is replaced
        // with a compatible bitmap.
        if (m_hDcOffscreen && (m_pOffscreenBits || m_szOffscreen.cx != width || m_szOffscreen.cy != height))
            _ReleaseOffscreen();
        if (!m_hDcOffscreen) {
            m_hDcOffscreen = ::CreateCompatibleDC(m_hDcPaint);
            m_hbmpOffscreen = ::CreateCompatibleBitmap(m_hDcPaint, width, height);
            if (m_hDcOffscreen && m_hbmpOffscreen) m_hbmpOffscreenOld = ::SelectObject(m_hDcOffscreen, m_hbmpOffscreen);
            m_szOffscreen = {width, height};
        }
        // The saved old bitmap shows that selecting the buffer succeeded.
        if (m_hDcOffscreen && m_hbmpOffscreenOld) {
            // Only the invalid part is painted and then copied to the screen.
            _PaintTree(m_hDcOffscreen, ps.rcPaint);
            ::BitBlt(ps.hdc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                     ps.rcPaint.bottom - ps.rcPaint.top, m_hDcOffscreen, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        }
    } else {
        // Without buffering, the tree and caret are painted straight to the window; post-paint
        // controls are not drawn on this path.
        m_pRoot->DoPaint(ps.hdc, ps.rcPaint);
        DrawCaret(ps.hdc, ps.rcPaint);
    }
    ::EndPaint(m_hWndPaint, &ps);
    // Layout during this paint asked for more, so the whole window is invalidated and painted
    // again.
    if (m_bUpdateNeeded) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromUpdate(CControlUI* control, LPVOID) {
    return control->IsUpdateNeeded() ? control : nullptr;
}

// ---- focus ----

CControlUI* CPaintManagerUI::GetFocus() const { return m_pFocus; }

void CPaintManagerUI::SetFocus(CControlUI* control) {
    // The window takes the Win32 focus first so that key messages reach it.
    if (m_hWndPaint && ::GetFocus() != m_hWndPaint && control != m_pFocus) ::SetFocus(m_hWndPaint);
    // Refocusing the same control sends no events.
    if (control == m_pFocus) return;
    if (m_pFocus) {
        CControlUI* old = m_pFocus;
        // FocusLost names the new control as its sender, which may be null.
        _SendEvent(old, FocusLost, m_ptLastMousePos, 0, 0, 0, control);
        SendNotify(old, "killfocus");
        m_pFocus = nullptr;
    }
    // Only a visible, enabled control of this manager can take focus; otherwise focus ends up
    // empty.
    if (control && control->GetManager() == this && control->IsVisible() && control->IsEnabled()) {
        m_pFocus = control;
        _SendEvent(control, FocusGained, m_ptLastMousePos, 0, 0, 0);
        SendNotify(control, "setfocus");
    }
}

void CPaintManagerUI::SetFocusNeeded(CControlUI* control) {
    if (m_hWndPaint) ::SetFocus(m_hWndPaint);
    if (!control) return;
    if (m_pFocus) {
        CControlUI* old = m_pFocus;
        _SendEvent(old, FocusLost, m_ptLastMousePos, 0, 0, 0, control);
        SendNotify(old, "killfocus");
        m_pFocus = nullptr;
    }
    // With forward false, the search stops at control and returns the tab stop before it; with tab
    // stops A, B and C and control B, m_pFocus becomes A, and the next paint moves focus forward
    // from A to B.
    TabSearch search = {control, nullptr, false, false, false};
    m_pFocus = m_pRoot ? m_pRoot->FindControl(__FindControlFromTab, &search,
                                              FindOnlyVisible | FindOnlyEnabled | FindSelfFirst)
                       : nullptr;
    // The actual focus change is left to the next paint, after layout.
    m_bFocusNeeded = true;
    if (m_pRoot) m_pRoot->NeedUpdate();
}

bool CPaintManagerUI::SetNextTabControl(bool forward) {
    // While layout is pending, a forward move is put off until the paint has laid out the tree.
    if (m_bUpdateNeeded && forward) {
        m_bFocusNeeded = true;
        if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
        return true;
    }
    if (!m_pRoot) return false;
    const UINT flags = FindOnlyVisible | FindOnlyEnabled | FindSelfFirst;
    // Forward returns the first tab stop after the focus; backward returns the last tab stop
    // before it; with no focus, the first tab stop is returned.
    TabSearch search = {m_pFocus, nullptr, forward, false, false};
    CControlUI* next = m_pRoot->FindControl(__FindControlFromTab, &search, flags);
    // Wraps around when the focus is at an end: forward takes the first tab stop, backward walks
    // every tab stop and takes the last. With A, B and C and focus on A, Shift+Tab finds nothing
    // before A and wraps to C.
    if (!next && m_pFocus) {
        TabSearch wrap = {nullptr, nullptr, true, false, !forward};
        next = m_pRoot->FindControl(__FindControlFromTab, &wrap, flags);
        if (!forward) next = wrap.last;
    }
    if (next) SetFocus(next);
    // Returns true whether or not focus moved.
    m_bFocusNeeded = false;
    return true;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromTab(CControlUI* control, LPVOID data) {
    TabSearch* search = static_cast<TabSearch*>(data);
    // Reaching the focused control either arms the forward search or ends the backward one with
    // the tab stop seen just before it.
    if (search->focus && control == search->focus) {
        if (search->forward) {
            search->nextIsIt = true;
            return nullptr;
        }
        return search->last;
    }
    // Only controls with ControlFlagTabStop count as tab stops.
    if (!(control->GetControlFlags() & ControlFlagTabStop)) return nullptr;
    if (search->collectLast) {
        search->last = control;
        return nullptr;
    }
    search->last = control;
    // Returns the first tab stop after the focus, or the first tab stop at all when there is no
    // focus.
    if (search->nextIsIt || !search->focus) return control;
    return nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromShortcut(CControlUI* control, LPVOID data) {
    if (!control->IsVisible()) return nullptr;
    ShortcutSearch* search = static_cast<ShortcutSearch*>(data);
    // After a matching label, the next visible control visited is taken, whatever its shortcut.
    if (search->pickNext) return control;
    if (toupper(static_cast<unsigned char>(control->GetShortcut())) != static_cast<unsigned char>(search->ch))
        return nullptr;
    // A label with the shortcut passes focus on to the control after it, since a label itself does
    // not take input.
    if (strstr(control->GetClass(), "LabelUI")) {
        search->pickNext = true;
        return nullptr;
    }
    return control;
}

// ---- timers ----

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT timerId, UINT elapse) {
    if (!control || !m_hWndPaint) return false;
    for (int i = 0; i < m_aTimers.GetSize(); ++i) {
        TTimerInfo* timer = static_cast<TTimerInfo*>(m_aTimers[i]);
        // An existing entry for the same control, window and id is reused rather than duplicated.
        if (timer->sender == control && timer->hWnd == m_hWndPaint && timer->localId == timerId) {
            if (!timer->killed) return false;
            if (!::SetTimer(m_hWndPaint, timer->winTimer, elapse, nullptr)) return false;
            timer->killed = false;
            return true;
        }
    }
    // New Win32 ids cycle below 240; starting from 0x1000, the first is 17.
    m_uTimerID = (m_uTimerID + 1) % 0xF0;
    if (!::SetTimer(m_hWndPaint, m_uTimerID, elapse, nullptr)) return false;
    TTimerInfo* timer = new TTimerInfo;
    timer->sender = control;
    timer->localId = timerId;
    timer->hWnd = m_hWndPaint;
    timer->winTimer = m_uTimerID;
    // If the entry cannot be stored, the Win32 timer is stopped again so no tick arrives without
    // an entry.
    if (!m_aTimers.Add(timer)) {
        ::KillTimer(m_hWndPaint, m_uTimerID);
        delete timer;
        return false;
    }
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT timerId) {
    for (int i = 0; i < m_aTimers.GetSize(); ++i) {
        TTimerInfo* timer = static_cast<TTimerInfo*>(m_aTimers[i]);
        if (timer->sender == control && timer->hWnd == m_hWndPaint && timer->localId == timerId && !timer->killed) {
            // During window teardown the window may already be gone, so the Win32 call is skipped.
            if (::IsWindow(m_hWndPaint)) ::KillTimer(timer->hWnd, timer->winTimer);
            timer->killed = true;
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
    // Walks backwards so that removing index i does not skip the entry after it.
    for (int i = m_aTimers.GetSize() - 1; i >= 0; --i) {
        TTimerInfo* timer = static_cast<TTimerInfo*>(m_aTimers[i]);
        if (timer->sender != control) continue;
        if (!timer->killed && ::IsWindow(timer->hWnd)) ::KillTimer(timer->hWnd, timer->winTimer);
        delete timer;
        m_aTimers.Remove(i);
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    for (int i = m_aTimers.GetSize() - 1; i >= 0; --i) {
        TTimerInfo* timer = static_cast<TTimerInfo*>(m_aTimers[i]);
        // Entries of other windows are left in place.
        if (timer->hWnd != m_hWndPaint) continue;
        if (!timer->killed && ::IsWindow(m_hWndPaint)) ::KillTimer(timer->hWnd, timer->winTimer);
        delete timer;
        m_aTimers.Remove(i);
    }
}

// ---- capture, listeners, notifications ----

void CPaintManagerUI::SetCapture() {
    ::SetCapture(m_hWndPaint);
    // Tracked separately so WM_SETCURSOR can tell that this manager holds the capture.
    m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture() {
    ::ReleaseCapture();
    m_bMouseCapture = false;
}

bool CPaintManagerUI::IsCaptured() const { return m_bMouseCapture; }

namespace {

// Removes only the first occurrence; false when the item is not in the list.
bool RemoveFirst(CStdPtrArray& list, LPVOID item) {
    int index = list.Find(item);
    return index >= 0 && list.Remove(index);
}

}  // namespace

bool CPaintManagerUI::AddNotifier(INotifyUI* control) { return m_aNotifiers.Add(control); }
bool CPaintManagerUI::RemoveNotifier(INotifyUI* control) { return RemoveFirst(m_aNotifiers, control); }
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { return m_aPreMessageFilters.Add(filter); }

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
    return RemoveFirst(m_aPreMessageFilters, filter);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { return m_aMessageFilters.Add(filter); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) { return RemoveFirst(m_aMessageFilters, filter); }
int CPaintManagerUI::GetPostPaintCount() const { return m_aPostPaintControls.GetSize(); }
bool CPaintManagerUI::AddPostPaint(CControlUI* control) { return m_aPostPaintControls.Add(control); }
bool CPaintManagerUI::RemovePostPaint(CControlUI* control) { return RemoveFirst(m_aPostPaintControls, control); }

bool CPaintManagerUI::SetPostPaintIndex(CControlUI* control, int index) {
    if (!RemoveFirst(m_aPostPaintControls, control)) return false;
    // index is taken after the control has been removed from the list.
    return m_aPostPaintControls.InsertAt(index, control);
}

bool CPaintManagerUI::AddTranslateAccelerator(ITranslateAccelerator* translateAccelerator) {
    return m_aTranslateAccelerator.Add(translateAccelerator);
}

bool CPaintManagerUI::RemoveTranslateAccelerator(ITranslateAccelerator* translateAccelerator) {
    return RemoveFirst(m_aTranslateAccelerator, translateAccelerator);
}

bool CPaintManagerUI::TranslateAccelerator(LPMSG msg) {
    for (int i = 0; i < m_aTranslateAccelerator.GetSize(); ++i)
        if (static_cast<ITranslateAccelerator*>(m_aTranslateAccelerator[i])->TranslateAccelerator(msg)) return true;
    return false;
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
    if (!control) return;
    // Rebinds the control to this manager with a null parent before it is queued.
    control->SetManager(this, nullptr, false);
    m_aDelayedCleanup.Add(control);
    // Without a window nothing is posted and the control waits in the list.
    if (m_hWndPaint) ::PostMessageA(m_hWndPaint, kDelayedCleanupMessage, 0, 0);
}

void CPaintManagerUI::_DeleteDelayedCleanup() {
    // Deleting a control can queue more cleanup; take the current list first.
    CStdPtrArray pending(m_aDelayedCleanup);
    // Emptied before deleting, so cleanup queued by a destructor goes to the next posted message.
    m_aDelayedCleanup.Empty();
    for (int i = 0; i < pending.GetSize(); ++i) delete static_cast<CControlUI*>(pending[i]);
}

void CPaintManagerUI::SendNotify(CControlUI* control, LPCSTR message, WPARAM wParam, LPARAM lParam, bool async) {
    TNotifyUI msg = {};
    msg.type = message;
    msg.sender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, async);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
    msg.mousePos = m_ptLastMousePos;
    msg.timestamp = ::GetTickCount();
    // With virtual windows in use, each notification carries the sender's virtual window.
    if (m_bUsedVirtualWnd && msg.sender) msg.virtualWnd = msg.sender->GetVirtualWnd();
    if (async) {
        TNotifyUI* copy = new TNotifyUI(msg);
        // If the copy cannot be queued, it is deleted and the notification is dropped.
        if (!m_aAsyncNotify.Add(copy)) delete copy;
        return;
    }
    // The sender's own hooks run first, then each notifier in the order it was added.
    if (msg.sender) msg.sender->notifyHooks(&msg);
    for (int i = 0; i < m_aNotifiers.GetSize(); ++i) static_cast<INotifyUI*>(m_aNotifiers[i])->Notify(msg);
}

void CPaintManagerUI::_DeliverQueuedNotifications() {
    while (!m_aAsyncNotify.IsEmpty()) {
        TNotifyUI* msg = static_cast<TNotifyUI*>(m_aAsyncNotify[0]);
        // Each entry is taken off before delivery, so handlers that queue more or re-enter
        // MessageHandler do not receive it twice; the loop also delivers those added meanwhile.
        m_aAsyncNotify.Remove(0);
        if (msg->sender) msg->sender->notifyHooks(msg);
        for (int i = 0; i < m_aNotifiers.GetSize(); ++i) static_cast<INotifyUI*>(m_aNotifiers[i])->Notify(*msg);
        delete msg;
    }
}

// ---- caret ----

bool CPaintManagerUI::CreateCaret(HBITMAP, int width, int height) {
    // The bitmap is ignored; only the size is kept, and the top-left corner stays where it is.
    m_rcCaret.right = m_rcCaret.left + width;
    m_rcCaret.bottom = m_rcCaret.top + height;
    return true;
}

bool CPaintManagerUI::ShowCaret(bool show) {
    // Showing resets the blink phase to visible.
    m_bCaretActive = show;
    m_bCaretShowing = show;
    if (m_hWndPaint) {
        if (show)
            ::SetTimer(m_hWndPaint, kCaretTimer, ::GetCaretBlinkTime(), nullptr);
        else
            ::KillTimer(m_hWndPaint, kCaretTimer);
        ::InvalidateRect(m_hWndPaint, &m_rcCaret, FALSE);
    }
    return true;
}

bool CPaintManagerUI::SetCaretPos(CControlUI* owner, int x, int y, DWORD color) {
    // The old position is invalidated before the move and the new one after, so both are redrawn.
    if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, &m_rcCaret, FALSE);
    m_pCurrentCaretObject = owner;
    // A 2×16 caret at (10, 5) moved to (40, 5) is offset by (30, 0) to the rectangle (40, 5, 42,
    // 21).
    m_dwCaretColor = color;
    ::OffsetRect(&m_rcCaret, x - m_rcCaret.left, y - m_rcCaret.top);
    if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, &m_rcCaret, FALSE);
    return true;
}

CControlUI* CPaintManagerUI::GetCurrentCaretObject() const { return m_pCurrentCaretObject; }

void CPaintManagerUI::DrawCaret(HDC hDC, const RECT& paint) {
    if (!m_pCurrentCaretObject || !m_bCaretActive || !m_bCaretShowing) return;
    // Any other focused control, or another window holding the focus, hides the caret.
    if (m_pCurrentCaretObject != m_pFocus || ::GetFocus() != m_hWndPaint) return;
    RECT visible;
    if (!::IntersectRect(&visible, &paint, &m_rcCaret)) return;
    DWORD color = m_dwCaretColor ? m_dwCaretColor : GetDefaultFontColor();
    // With no color set, the default font color is used, and the top byte is forced so the caret
    // is always opaque.
    CRenderEngine::DrawColor(hDC, m_rcCaret, color | 0xFF000000);
}

// ---- the process's message loop ----

void CPaintManagerUI::MessageLoop() {
    MSG msg = {};
    // GetMessage returns 0 on WM_QUIT and -1 on error; both end the loop.
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
}

bool CPaintManagerUI::TranslateMessage(const LPMSG msg) {
    if (!msg) return false;
    const LONG style = ::GetWindowLongA(msg->hwnd, GWL_STYLE);
    LRESULT result = 0;
    // Messages for child windows go to every manager whose window is the target or one of its
    // ancestors.
    if (style & WS_CHILD) {
        for (int i = 0; i < m_aPreMessages.GetSize(); ++i) {
            CPaintManagerUI* manager = static_cast<CPaintManagerUI*>(m_aPreMessages[i]);
            for (HWND w = msg->hwnd; w; w = ::GetParent(w)) {
                if (w != manager->GetPaintWindow()) continue;
                if (manager->TranslateAccelerator(msg)) return true;
                // The result of the pre-handler is ignored here, so the child window still
                // receives the message.
                manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam, result);
                break;
            }
        }
        // A child window's message is never reported as consumed unless an accelerator took it.
        return false;
    }
    for (int i = 0; i < m_aPreMessages.GetSize(); ++i) {
        CPaintManagerUI* manager = static_cast<CPaintManagerUI*>(m_aPreMessages[i]);
        if (msg->hwnd != manager->GetPaintWindow()) continue;
        if (manager->TranslateAccelerator(msg)) return true;
        // For a top-level window, only the manager of that exact window is asked, and its answer
        // decides.
        return manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam, result);
    }
    return false;
}

}  // namespace SkinUI
