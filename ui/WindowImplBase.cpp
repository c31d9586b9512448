// WindowImplBase: a borderless window built from a skin, answering the non-client messages
// from the skin's caption area, size box, minimum size and round corners.
#include <windowsx.h>

#include <cstring>
#include <initializer_list>

#include "WindowBase.h"
#include "controls/Control.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

const LONG kNoCaption = static_cast<LONG>(0xFF3FFFFF);  // clears WS_CAPTION
// Shown, with the caption below, in the error box raised when the skin layout yields no root
// control, just before the process exits.
const char kSkinFailedText[] = "加载资源文件失败";
const char kSkinFailedCaption[] = "SkinUI";

// Work area of the window's monitor, in the monitor's own coordinates.
RECT MonitorWorkArea(HWND window) {
    // GetMonitorInfoA needs cbSize set first, or it fills nothing.
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    // rcWork is in virtual-screen coordinates. Subtracting the monitor origin turns, for a monitor
    // at (1920,0)-(3840,1080) with a 40-pixel taskbar, rcWork (1920,0)-(3840,1040) into
    // (0,0)-(1920,1040), the form MINMAXINFO and the maximized client size want.
    RECT work = monitor.rcWork;
    ::OffsetRect(&work, -monitor.rcMonitor.left, -monitor.rcMonitor.top);
    return work;
}

// The default of most handlers: leave the message to the paint manager and the window procedure.
LRESULT PassOn(BOOL& bHandled) {
    // With FALSE, HandleMessage goes on to HandleCustomMessage, then the paint manager, then the
    // default window procedure, and this 0 is dropped.
    bHandled = FALSE;
    return 0;
}

// Controls that take the mouse themselves keep it even inside the caption area. A check box is an
// option too: without it here, clicking one in the caption would drag the window instead.
bool IsCaptionPassThrough(LPCSTR className) {
    // Case is ignored. Any other class under the pointer, containers and labels included, counts
    // as caption and drags the window.
    for (LPCSTR name : {"ButtonUI", "OptionUI", "CheckBoxUI", "TextUI", "SliderUI"}) {
        if (::lstrcmpiA(className, name) == 0) return true;
    }
    return false;
}

}  // namespace

UI_BEGIN_MESSAGE_MAP(WindowImplBase, CNotifyPump)
UI_ON_MSGTYPE("click", WindowImplBase::OnClick)
UI_END_MESSAGE_MAP()

// Cut loose before the paint manager goes, so a window that stays never reaches a dead manager.
WindowImplBase::~WindowImplBase() { _Unbind(); }

// CS_DBLCLKS lets the window receive double-click messages.
UINT WindowImplBase::GetClassStyle() const { return CS_DBLCLKS; }

// Runs after the window's last message. Removing the filter and notifier first stops the manager
// calling back into this object while the control tree is reaped.
void WindowImplBase::OnFinalMessage(HWND) {
    paintManager.RemovePreMessageFilter(this);
    paintManager.RemoveNotifier(this);
    paintManager.ReapObjects(paintManager.GetRoot());
}

// Forwards every notification to the message map above, which routes "click" to OnClick.
void WindowImplBase::Notify(TNotifyUI& msg) { NotifyPump(msg); }

// Caption buttons are matched only by their skin names; any other name is ignored.
void WindowImplBase::OnClick(TNotifyUI& msg) {
    if (msg.sender == nullptr) return;
    CUIString name = msg.sender->GetName();
    if (name == "closebtn") {
        Close(1);
    } else if (name == "minbtn") {
        // Going through WM_SYSCOMMAND rather than ShowWindow lets OnSysCommand swap the max and
        // restore buttons.
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == "maxbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (name == "restorebtn") {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    }
}

// Escape gives 1 and Return gives 0. MessageHandler returns this for both keys, so a subclass
// changes the key behaviour here.
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) { return wParam == VK_ESCAPE ? 1 : 0; }

// These defaults describe a skin read from loose files. A subclass overrides them to name a zip
// file or a zipped resource, which _SelectSkinArchive reads.
SKIN_RESOURCETYPE WindowImplBase::GetResourceType() const { return SkinFile; }

CUIString WindowImplBase::GetZIPFileName() const { return CUIString(); }

LPCSTR WindowImplBase::GetResourceID() const { return ""; }

CControlUI* WindowImplBase::CreateControl(LPCSTR) { return nullptr; }

// The pre-message filter added in OnCreate. It leaves its bool argument unset.
LRESULT WindowImplBase::MessageHandler(UINT msg, WPARAM wParam, LPARAM, bool&) {
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) return ResponseDefaultKeyEvent(wParam);
    return 0;
}

// Same mask as OnCreate, so the reported style never carries the caption bits.
LONG WindowImplBase::GetStyle() { return ::GetWindowLongA(hwnd, GWL_STYLE) & kNoCaption; }

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    typedef LRESULT (WindowImplBase::*Handler)(UINT, WPARAM, LPARAM, BOOL&);
    static const struct {
        UINT msg;
        Handler handler;
    } kHandlers[] = {
        {WM_CREATE, &WindowImplBase::OnCreate},
        {WM_DESTROY, &WindowImplBase::OnDestroy},
        {WM_MOVE, &WindowImplBase::OnMove},
        {WM_SIZE, &WindowImplBase::OnSize},
        {WM_SETFOCUS, &WindowImplBase::OnSetFocus},
        {WM_KILLFOCUS, &WindowImplBase::OnKillFocus},
        {WM_CLOSE, &WindowImplBase::OnClose},
        {WM_GETMINMAXINFO, &WindowImplBase::OnGetMinMaxInfo},
        {WM_NCCALCSIZE, &WindowImplBase::OnNcCalcSize},
        {WM_NCHITTEST, &WindowImplBase::OnNcHitTest},
        {WM_NCPAINT, &WindowImplBase::OnNcPaint},
        {WM_NCACTIVATE, &WindowImplBase::OnNcActivate},
        {WM_KEYDOWN, &WindowImplBase::OnKeyDown},
        {WM_CHAR, &WindowImplBase::OnChar},
        {WM_SYSCOMMAND, &WindowImplBase::OnSysCommand},
        {WM_MOUSEMOVE, &WindowImplBase::OnMouseMove},
        {WM_LBUTTONDOWN, &WindowImplBase::OnLButtonDown},
        {WM_LBUTTONUP, &WindowImplBase::OnLButtonUp},
        {WM_MOUSEWHEEL, &WindowImplBase::OnMouseWheel},
        {WM_EXITSIZEMOVE, &WindowImplBase::OnExitSizeMove},
        {WM_MOUSEHOVER, &WindowImplBase::OnMouseHover},
    };
    LRESULT result = 0;
    BOOL handled = FALSE;
    // A linear search over the 21 entries. handled is set TRUE before the call, so a handler that
    // leaves it alone claims the message; most handlers reset it to FALSE.
    for (const auto& entry : kHandlers) {
        if (entry.msg == msg) {
            handled = TRUE;
            result = (this->*entry.handler)(msg, wParam, lParam, handled);
            break;
        }
    }
    if (handled) return result;

    // Same convention for the subclass hook: it must clear handled to let the message go on.
    handled = TRUE;
    result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled) return result;

    // The paint manager sees the message before the default procedure. A true return means it
    // produced the result.
    if (paintManager.MessageHandler(msg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    // The caption bits are removed and clipping is added. SWP_FRAMECHANGED makes the system send
    // WM_NCCALCSIZE again, so OnNcCalcSize's frameless layout takes effect.
    LONG style = (::GetWindowLongA(hwnd, GWL_STYLE) & kNoCaption) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    ::SetWindowLongA(hwnd, GWL_STYLE, style);
    RECT client = {};
    ::GetClientRect(hwnd, &client);
    ::SetWindowPos(hwnd, nullptr, client.left, client.top, client.right - client.left, client.bottom - client.top,
                   SWP_FRAMECHANGED);

    // Init must come before the filter is added and before the builder, which builds into this
    // manager.
    paintManager.Init(hwnd);
    paintManager.AddPreMessageFilter(this);

    // Only an empty resource path is filled in, so a path set by the application or an earlier
    // window is kept.
    if (CPaintManagerUI::GetResourcePath().IsEmpty()) {
        CUIString path = CPaintManagerUI::GetInstancePath();
        path += GetSkinDirectory();
        CPaintManagerUI::SetResourcePath(path);
    }
    // If the archive fails, OnCreate returns before building a layout, so no notifier is added and
    // InitWindow is not called.
    if (!_SelectSkinArchive()) return 0;

    CDialogBuilder builder;
    CUIString layout = GetSkinLayout();
    CControlUI* root = nullptr;
    // For SkinResource the layout string carries a numeric resource id. The first integer is
    // parsed, for example "130" gives 130, and id stays 0 unless ReadIntList writes it.
    if (GetResourceType() == SkinResource) {
        int id = 0;
        ReadIntList(layout, &id, 1);
        root = builder.Create(STRINGorID(static_cast<UINT>(id)), "xml", this, &paintManager);
    } else {
        root = builder.Create(layout.GetData(), nullptr, this, &paintManager);
    }
    if (root == nullptr) {
        ::MessageBoxA(nullptr, kSkinFailedText, kSkinFailedCaption, MB_ICONERROR);
        ::ExitProcess(1);
    }
    // The order matters: the tree is attached before notifications are enabled and before
    // InitWindow, so a subclass's InitWindow can already find its controls.
    paintManager.AttachDialog(root);
    paintManager.AddNotifier(this);
    InitWindow();
    return 0;
}

bool WindowImplBase::_SelectSkinArchive() {
    if (GetResourceType() == SkinZip) {
        CPaintManagerUI::SetResourceZip(GetZIPFileName(), true);
    } else if (GetResourceType() == SkinZipResource) {
        HINSTANCE module = CPaintManagerUI::GetResourceDll();
        // The zipped skin is a resource of type "ZIPRES", named by GetResourceID, looked up in the
        // paint manager's resource module.
        HRSRC resource = ::FindResourceA(module, GetResourceID(), "ZIPRES");
        if (resource == nullptr) return false;
        HGLOBAL loaded = ::LoadResource(module, resource);
        if (loaded == nullptr) return false;
        DWORD size = ::SizeofResource(module, resource);
        LPCVOID bytes = ::LockResource(loaded);
        // An empty or unlockable resource counts as failure, like a missing one.
        if (size == 0 || bytes == nullptr) {
            ::FreeResource(loaded);
            return false;
        }
        CPaintManagerUI::SetResourceZip(bytes, size);
        ::FreeResource(loaded);
    }
    return true;
}

// A minimized window is passed on. Otherwise handled stays TRUE, so the default procedure never
// draws the system frame. The return is TRUE when deactivating (wParam 0) and FALSE when
// activating.
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (::IsIconic(hwnd)) bHandled = FALSE;
    return wParam == 0 ? TRUE : FALSE;
}

// When not maximized, returning 0 with no frame subtracted makes the whole window rectangle client
// area. When maximized, the client becomes exactly the work-area size, for example 1920x1040.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM lParam, BOOL&) {
    if (!::IsZoomed(hwnd)) return 0;
    RECT work = MonitorWorkArea(hwnd);
    RECT* rc = reinterpret_cast<RECT*>(lParam);
    rc->left = 0;
    rc->top = 0;
    rc->right = work.right - work.left;
    rc->bottom = work.bottom - work.top;
    return WVR_REDRAW;
}

// Claiming the message with 0 suppresses the system's non-client painting.
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

// Worked example: a client of 800x600 with a size box of 4 on each side gives (2,2) as HTTOPLEFT,
// (400,598) as HTBOTTOM and (798,300) as HTRIGHT.
LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(hwnd, &pt);
    RECT client = {};
    ::GetClientRect(hwnd, &client);

    // The skin's margins are compared in 64 bits: any int value must keep its meaning.
    typedef long long Wide;
    // A maximized window cannot be resized, so the size box is skipped.
    if (!::IsZoomed(hwnd)) {
        const RECT& box = paintManager.GetSizeBox();
        bool left = pt.x < Wide(client.left) + box.left;
        bool right = pt.x > Wide(client.right) - box.right;
        if (pt.y < Wide(client.top) + box.top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (pt.y > Wide(client.bottom) - box.bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
    }

    // The caption's left and right are insets from the client edges, while top and bottom are
    // absolute. For example, (0,0,0,32) covers the full width over rows 0 to 31.
    const RECT& caption = paintManager.GetCaptionRect();
    if (pt.x >= Wide(client.left) + caption.left && pt.x < Wide(client.right) - caption.right && pt.y >= caption.top &&
        pt.y < caption.bottom) {
        CControlUI* control = paintManager.FindControl(pt);
        // A point over no control stays HTCLIENT even inside the caption.
        if (control != nullptr && !IsCaptionPassThrough(control->GetClass())) return HTCAPTION;
    }
    return HTCLIENT;
}

// The maximized position and size come from the monitor's work area, so maximizing leaves the
// taskbar visible. The minimum tracking size comes from the skin. handled FALSE passes the filled
// structure on down the chain.
LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
    RECT work = MonitorWorkArea(hwnd);
    info->ptMaxPosition.x = work.left;
    info->ptMaxPosition.y = work.top;
    info->ptMaxTrackSize.x = work.right - work.left;
    info->ptMaxTrackSize.y = work.bottom - work.top;
    SIZE minimum = paintManager.GetMinInfo();
    info->ptMinTrackSize.x = minimum.cx;
    info->ptMinTrackSize.y = minimum.cy;
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    if (!::IsIconic(hwnd)) {
        RECT rc = {};
        ::GetWindowRect(hwnd, &rc);
        ::OffsetRect(&rc, -rc.left, -rc.top);
        SIZE corner = paintManager.GetRoundCorner();
        // The region's right and bottom edges are exclusive: one more pixel keeps the last row and column.
        HRGN region = ::CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1, corner.cx, corner.cy);
        // After SetWindowRgn succeeds the system owns the region. Only on failure is it deleted
        // here.
        if (region != nullptr && !::SetWindowRgn(hwnd, region, TRUE)) ::DeleteObject(region);
    }
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (wParam == SC_CLOSE) {
        // Routing SC_CLOSE through WM_CLOSE gives the system menu, Alt+F4 and closebtn one close
        // path.
        SendMessage(WM_CLOSE);
        return 0;
    }
    // The zoom state is compared before and after default handling. Maximizing (wasZoomed FALSE)
    // hides maxbtn and shows restorebtn. Nothing changes unless the skin has both buttons.
    BOOL wasZoomed = ::IsZoomed(hwnd);
    LRESULT result = CWindowWnd::HandleMessage(msg, wParam, lParam);
    if (::IsZoomed(hwnd) != wasZoomed) {
        CControlUI* maxButton = paintManager.FindControl("maxbtn");
        CControlUI* restoreButton = paintManager.FindControl("restorebtn");
        if (maxButton != nullptr && restoreButton != nullptr) {
            maxButton->SetVisible(wasZoomed != FALSE);
            restoreButton->SetVisible(wasZoomed == FALSE);
        }
    }
    // The low four bits of a system command are used by the system, so they are masked off before
    // comparing.
    if ((wParam & 0xFFF0) == SC_RESTORE) bHandled = FALSE;
    return result;
}

// These are override points for subclasses. Each one passes its message on unchanged.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnMove(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnExitSizeMove(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) { return PassOn(bHandled); }

}  // namespace SkinUI
