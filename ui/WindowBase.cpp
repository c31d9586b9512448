// CWindowWnd: one window handle bound to one object through the window procedure.
#include "WindowBase.h"

#include <initializer_list>

namespace SkinUI {
namespace {

// Superclassed windows keep their object here: their class may already use GWL_USERDATA.
const char kObjectProperty[] = "WndX";

}  // namespace

// previousProc starts as DefWindowProcA, so HandleMessage has a procedure to forward to before any
// superclass or subclass replaces it.
CWindowWnd::CWindowWnd() : previousProc(::DefWindowProcA) {}

CWindowWnd::~CWindowWnd() { _Unbind(); }

// Each step clears only a binding that still points at this object, so a handle bound to another
// object by then keeps that binding. A subclassed window gets its old procedure back first.
void CWindowWnd::_Unbind() {
    if (hwnd == nullptr || !::IsWindow(hwnd)) return;
    if (subclassed) Unsubclass();
    if (::GetPropA(hwnd, kObjectProperty) == this) ::RemovePropA(hwnd, kObjectProperty);
    if (reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA)) == this) {
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    }
}

// Null makes Create register a class of its own rather than a superclass.
LPCSTR CWindowWnd::GetSuperClassName() const { return nullptr; }

UINT CWindowWnd::GetClassStyle() const { return 0; }

// Unhandled messages go to previousProc. That is DefWindowProcA by default, the copied class's
// procedure for a superclass, or the replaced procedure for a subclass.
LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcA(previousProc, hwnd, msg, wParam, lParam);
}

// Called last during WM_NCDESTROY, after the handle is unbound; the default does nothing.
void CWindowWnd::OnFinalMessage(HWND) {}

bool CWindowWnd::RegisterWindowClass() {
    WNDCLASSA wc = {};
    wc.style = GetClassStyle();
    wc.lpfnWndProc = CWindowWnd::__WndProc;
    wc.hInstance = CPaintManagerUI::GetInstance();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = GetWindowClassName();
    // A class already registered counts as success, so later windows of the same class can still
    // be created, with the first registration's settings.
    return ::RegisterClassA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowWnd::RegisterSuperclass() {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    // System classes are looked up first with a null instance, then the program's own classes.
    if (!::GetClassInfoExA(nullptr, GetSuperClassName(), &wc) &&
        !::GetClassInfoExA(CPaintManagerUI::GetInstance(), GetSuperClassName(), &wc)) {
        return false;
    }
    // The class's own procedure is kept so HandleMessage can pass messages on to it. The copy
    // differs only in procedure, instance and name.
    previousProc = wc.lpfnWndProc;
    wc.lpfnWndProc = CWindowWnd::__ControlProc;
    wc.hInstance = CPaintManagerUI::GetInstance();
    wc.lpszClassName = GetWindowClassName();
    return ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND parent, LPCSTR title, DWORD style, DWORD exStyle, const RECT rc, HMENU menu) {
    return Create(parent, title, style, exStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, menu);
}

HWND CWindowWnd::Create(HWND parent, LPCSTR title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                        HMENU menu) {
    bool registered = GetSuperClassName() != nullptr ? RegisterSuperclass() : RegisterWindowClass();
    if (!registered) return nullptr;
    // this is passed in lpCreateParams so _Route can bind the object at WM_NCCREATE, before
    // CreateWindowExA returns. hwnd is null when creation fails.
    hwnd = ::CreateWindowExA(exStyle, GetWindowClassName(), title, style, x, y, cx, cy, parent, menu,
                             CPaintManagerUI::GetInstance(), this);
    return hwnd;
}

HWND CWindowWnd::CreateUIWindow(HWND parent, LPCSTR title, DWORD style, DWORD exStyle) {
    return Create(parent, title, style, exStyle, 0, 0, 0, 0, nullptr);
}

HWND CWindowWnd::Subclass(HWND window) {
    ::SetLastError(0);
    // Last error is cleared first. A null previous procedure is taken as failure and leaves the
    // object unbound.
    WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CWindowWnd::__WndProc)));
    if (old == nullptr) return nullptr;
    previousProc = old;
    subclassed = true;
    hwnd = window;
    // Subclassed windows bind through GWLP_USERDATA, because __WndProc routes without the
    // property.
    _Bind(window, this, false);
    return hwnd;
}

void CWindowWnd::Unsubclass() {
    if (!::IsWindow(hwnd) || !subclassed) return;
    ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
    // Reset so a later HandleMessage forwards to the default procedure rather than the one just
    // restored.
    previousProc = ::DefWindowProcA;
    subclassed = false;
}

// Hides with SW_HIDE. It shows with activation only when takeFocus is set, and otherwise with
// SW_SHOWNOACTIVATE.
void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (!::IsWindow(hwnd)) return;
    ::ShowWindow(hwnd, !show ? SW_HIDE : takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
}

// Disables the owner and runs its own loop until the window is gone or WM_QUIT arrives. The result
// is the wParam of the last WM_CLOSE posted to this window, as Close posts it, or 0 if none came.
UINT CWindowWnd::ShowModal() {
    UINT result = 0;
    HWND owner = ::GetWindow(hwnd, GW_OWNER);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    ::EnableWindow(owner, FALSE);
    MSG msg = {};
    while (::IsWindow(hwnd) && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // The owner is re-enabled before WM_CLOSE is handled, so focus can go back to it when this
        // window closes. The message is still dispatched below.
        if (msg.message == WM_CLOSE && msg.hwnd == hwnd) {
            result = static_cast<UINT>(msg.wParam);
            ::EnableWindow(owner, TRUE);
            ::SetFocus(owner);
        }
        // The paint manager sees each message first; only messages it does not consume are
        // translated and dispatched.
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    ::EnableWindow(owner, TRUE);
    ::SetFocus(owner);
    // GetMessageA took WM_QUIT off the queue, so it is posted again so that the outer loop ends
    // too.
    if (msg.message == WM_QUIT) ::PostQuitMessage(static_cast<int>(msg.wParam));
    return result;
}

// Posted, not sent, so a running ShowModal loop receives it and records result.
void CWindowWnd::Close(UINT result) {
    if (!::IsWindow(hwnd)) return;
    ::PostMessageA(hwnd, WM_CLOSE, result, 0);
}

void CWindowWnd::CenterWindow() {
    RECT window = {};
    ::GetWindowRect(hwnd, &window);
    HWND owner = ::GetWindow(hwnd, GW_OWNER);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoA(::MonitorFromWindow(owner != nullptr ? owner : hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // With no owner the window centres on its own monitor's work area. With an owner it centres on
    // the owner's rectangle, clamped to the owner's monitor.
    RECT centre = work;
    if (owner != nullptr) ::GetWindowRect(owner, &centre);

    int width = window.right - window.left;
    int height = window.bottom - window.top;
    // Example: a 400 by 300 window over an owner at 100,100 to 900,700 gets left 500 - 200 = 300
    // and top 400 - 150 = 250.
    int left = (centre.left + centre.right) / 2 - width / 2;
    int top = (centre.top + centre.bottom) / 2 - height / 2;
    // A side that sticks out is moved back to the work area's edge. Only one side is checked per
    // axis.
    if (left < work.left) {
        left = work.left;
    } else if (left + width > work.right) {
        left = work.right - width;
    }
    if (top < work.top) {
        top = work.top;
    } else if (top + height > work.bottom) {
        top = work.bottom - height;
    }
    ::SetWindowPos(hwnd, nullptr, left, top, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT resourceId) {
    // Both icons at the large size rounded up to whole 16-pixel steps, as the taskbar shows them.
    int cx = (::GetSystemMetrics(SM_CXICON) + 15) & ~15;
    // Example: a metric of 32 stays 32, and 40 becomes 48.
    int cy = (::GetSystemMetrics(SM_CYICON) + 15) & ~15;
    // Each icon slot gets its own loaded handle.
    for (WPARAM which : {WPARAM(ICON_BIG), WPARAM(ICON_SMALL)}) {
        HANDLE icon = ::LoadImageA(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEA(resourceId), IMAGE_ICON, cx, cy,
                                   LR_DEFAULTCOLOR);
        ::SendMessageA(hwnd, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    }
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(hwnd, msg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(hwnd, msg, wParam, lParam);
}

// -1 keeps the current size of that side. GetClientRect gives left and top of 0, so right and
// bottom are the client size, and AdjustWindowRectEx then grows them by the frame.
void CWindowWnd::ResizeClient(int cx, int cy) {
    RECT rc = {};
    if (!::GetClientRect(hwnd, &rc)) return;
    if (cx != -1) rc.right = cx;
    if (cy != -1) rc.bottom = cy;
    DWORD style = static_cast<DWORD>(::GetWindowLongA(hwnd, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(::GetWindowLongA(hwnd, GWL_EXSTYLE));
    // A menu bar is counted only for a non-child window that has one.
    BOOL menu = !(style & WS_CHILD) && ::GetMenu(hwnd) != nullptr;
    if (!::AdjustWindowRectEx(&rc, style, menu, exStyle)) return;
    ::SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CALLBACK CWindowWnd::__WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    return _Route(window, msg, wParam, lParam, false);
}

LRESULT CALLBACK CWindowWnd::__ControlProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    return _Route(window, msg, wParam, lParam, true);
}

LRESULT CWindowWnd::_Route(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, bool superclassed) {
    CWindowWnd* self = nullptr;
    if (msg == WM_NCCREATE) {
        self = static_cast<CWindowWnd*>(reinterpret_cast<LPCREATESTRUCTA>(lParam)->lpCreateParams);
        if (self != nullptr) {
            self->hwnd = window;
            _Bind(window, self, superclassed);
        }
    } else {
        // Until WM_NCCREATE binds an object, this lookup gives null and the message goes to
        // DefWindowProcA.
        self = superclassed ? static_cast<CWindowWnd*>(::GetPropA(window, kObjectProperty))
                            : reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        if (msg == WM_NCDESTROY && self != nullptr) {
            // The previous procedure handles WM_NCDESTROY first. Then the handle is unbound and
            // hwnd is cleared, and OnFinalMessage runs last, with self not touched after it.
            LRESULT result = ::CallWindowProcA(self->previousProc, window, msg, wParam, lParam);
            if (self->subclassed) self->Unsubclass();
            _Bind(window, nullptr, superclassed);
            self->hwnd = nullptr;
            self->OnFinalMessage(window);
            return result;
        }
    }
    if (self != nullptr) return self->HandleMessage(msg, wParam, lParam);
    return ::DefWindowProcA(window, msg, wParam, lParam);
}

void CWindowWnd::_Bind(HWND window, CWindowWnd* self, bool superclassed) {
    // A null self sets GWLP_USERDATA to 0 for a plain window, but removes the property for a
    // superclassed one.
    if (!superclassed) {
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else if (self != nullptr) {
        ::SetPropA(window, kObjectProperty, self);
    } else {
        ::RemovePropA(window, kObjectProperty);
    }
}

}  // namespace SkinUI
