// One paint manager per skinned window: routes window messages to controls, lays the tree out,
// paints it double-buffered and owns the window's fonts, pictures, timers and listeners.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "core/StringPtrMap.h"
#include "core/UIArrays.h"
#include "core/UIEvents.h"
#include "core/UIRect.h"
#include "core/UIString.h"
#include "render/RenderEngine.h"

namespace SkinUI {

// Control type that the manager routes events to, lays out and paints; its code is outside this
// header.
class CControlUI;
class CShadowUI;
class CZipArchive;

// Describes one created font: the requested face, size and style flags, the GDI handle and its
// text metrics.
struct TFontInfo {
    HFONT hFont = nullptr;
    CUIString faceName;
    int size = 0;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    TEXTMETRICA tm = {};
};

// Links one control timer to a Win32 timer on the paint window; a killed entry is kept so that
// SetTimer can restart the same Win32 id for the same control and local id.
struct TTimerInfo {
    CControlUI* sender = nullptr;
    // The id the control chose; tick events carry it back in wParam so the control never sees the
    // Win32 id.
    UINT localId = 0;
    HWND hWnd = nullptr;
    // Win32 timer id from m_uTimerID; WM_TIMER entries are matched on this together with hWnd.
    UINT winTimer = 0;
    // Set by KillTimer(control, id) in place of removing the entry; ticks for killed entries are
    // ignored.
    bool killed = false;
};

// A plug-in's control factory, exported as "CreateControl".
typedef CControlUI* (*LPCREATECONTROL)(LPCSTR className);

// Copying is deleted because the manager owns GDI handles, a tooltip window and heap entries in
// its arrays that a second instance would free again; most of its methods do nothing useful until
// Init has given it a window.
class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    void Init(HWND hWnd);
    // Only raises a flag; the layout itself runs inside the next WM_PAINT.
    void NeedUpdate();
    // Invalidates without erasing and keeps the rectangle in m_rcLayeredUpdate; does nothing
    // before a window is set.
    void Invalidate(RECT& rcItem);

    HDC GetPaintDC() const;
    HWND GetPaintWindow() const;
    HWND GetTooltipWindow() const;
    POINT GetMousePos() const;
    SIZE GetClientSize() const;
    SIZE GetInitSize();
    void SetInitSize(int cx, int cy);
    RECT& GetSizeBox();
    void SetSizeBox(RECT& rcSizeBox);
    RECT& GetCaptionRect();
    void SetCaptionRect(RECT& rcCaption);
    SIZE GetRoundCorner() const;
    void SetRoundCorner(int cx, int cy);
    // A zero component leaves the system's tracking limit in place when WM_GETMINMAXINFO is
    // answered.
    SIZE GetMinInfo() const;
    void SetMinInfo(int cx, int cy);
    SIZE GetMaxInfo() const;
    void SetMaxInfo(int cx, int cy);
    int GetTransparent() const;
    void SetTransparent(int opacity);
    bool IsBackgroundTransparent() const;
    void SetBackgroundTransparent(bool transparent);
    bool IsUseGdiplusText() const;
    void SetUseGdiplusText(bool use);
    bool UsedVirtualWnd() const;
    // When set, SendNotify copies the sender's virtual window into each notification.
    void UsedVirtualWnd(bool used);
    CShadowUI* GetShadow();

    // Process-wide settings.
    static HINSTANCE GetInstance();
    static CUIString GetInstancePath();
    static CUIString GetCurrentPath();
    static HINSTANCE GetResourceDll();
    static const CUIString& GetResourcePath();
    static const CUIString& GetResourceZip();
    static bool IsCachedResourceZip();
    static const CZipArchive* GetResourceZipHandle();
    static void SetInstance(HINSTANCE hInst);
    static void SetCurrentPath(LPCSTR path);
    static void SetResourceDll(HINSTANCE hInst);
    static void SetResourcePath(LPCSTR path);
    static void SetResourceZip(LPCVOID data, unsigned int size);
    static void SetResourceZip(LPCSTR zipName, bool cachedResourceZip = false);
    static void GetHSL(short* H, short* S, short* L);
    static void SetHSL(bool useHSL, short H, short S, short L);
    static void ReloadSkin();
    static bool LoadPlugin(LPCSTR moduleName);
    static CStdPtrArray* GetPlugins();
    static void SetDefaultFontName(LPCSTR faceName);

    bool UseParentResource(CPaintManagerUI* manager);
    CPaintManagerUI* GetParentResource() const;

    DWORD GetDefaultDisabledColor() const;
    void SetDefaultDisabledColor(DWORD color);
    DWORD GetDefaultFontColor() const;
    void SetDefaultFontColor(DWORD color);
    DWORD GetDefaultLinkFontColor() const;
    void SetDefaultLinkFontColor(DWORD color);
    DWORD GetDefaultLinkHoverFontColor() const;
    void SetDefaultLinkHoverFontColor(DWORD color);
    DWORD GetDefaultSelectedBkColor() const;
    void SetDefaultSelectedBkColor(DWORD color);

    TFontInfo* GetDefaultFontInfo();
    void SetDefaultFont(LPCSTR faceName, int size, bool bold, bool underline, bool italic);
    DWORD GetCustomFontCount() const;
    HFONT AddFont(LPCSTR faceName, int size, bool bold, bool underline, bool italic);
    HFONT AddFontAt(int index, LPCSTR faceName, int size, bool bold, bool underline, bool italic);
    HFONT GetFont(int index);
    HFONT GetFont(LPCSTR faceName, int size, bool bold, bool underline, bool italic);
    bool FindFont(HFONT hFont);
    bool FindFont(LPCSTR faceName, int size, bool bold, bool underline, bool italic);
    int GetFontIndex(HFONT hFont);
    int GetFontIndex(LPCSTR faceName, int size, bool bold, bool underline, bool italic);
    bool RemoveFont(HFONT hFont);
    bool RemoveFontAt(int index);
    void RemoveAllFonts();
    TFontInfo* GetFontInfo(int index);
    TFontInfo* GetFontInfo(HFONT hFont);

    const TImageInfo* GetImage(LPCSTR bitmap);
    const TImageInfo* GetImageEx(LPCSTR bitmap, LPCSTR type = nullptr, DWORD mask = 0);
    const TImageInfo* AddImage(LPCSTR bitmap, LPCSTR type = nullptr, DWORD mask = 0);
    const TImageInfo* AddImage(LPCSTR bitmap, HBITMAP hBitmap, int width, int height, bool alpha);
    bool RemoveImage(LPCSTR bitmap);
    void RemoveAllImages();
    void ReloadAllImages();

    void AddDefaultAttributeList(LPCSTR controlName, LPCSTR controlAttrList);
    LPCSTR GetDefaultAttributeList(LPCSTR controlName) const;
    bool RemoveDefaultAttributeList(LPCSTR controlName);
    const CStdStringPtrMap& GetDefaultAttribultes() const;
    void RemoveAllDefaultAttributeList();

    bool AttachDialog(CControlUI* control);
    bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
    void ReapObjects(CControlUI* control);

    bool AddOptionGroup(LPCSTR groupName, CControlUI* control);
    CStdPtrArray* GetOptionGroup(LPCSTR groupName);
    void RemoveOptionGroup(LPCSTR groupName, CControlUI* control);
    void RemoveAllOptionGroups();

    CControlUI* GetFocus() const;
    void SetFocus(CControlUI* control);
    void SetFocusNeeded(CControlUI* control);
    bool SetNextTabControl(bool forward = true);

    // Returns false if the same control already has this id running; a killed timer with that id
    // is restarted under its old Win32 id.
    bool SetTimer(CControlUI* control, UINT timerId, UINT elapse);
    // Stops the Win32 timer but keeps the entry, marked killed, for reuse.
    bool KillTimer(CControlUI* control, UINT timerId);
    // Stops and deletes every entry of the control, killed ones included.
    void KillTimer(CControlUI* control);
    // Deletes only entries that belong to this manager's window.
    void RemoveAllTimers();

    // While the capture flag is set, WM_SETCURSOR is answered as handled without asking any
    // control.
    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const;

    bool AddNotifier(INotifyUI* control);
    bool RemoveNotifier(INotifyUI* control);
    // With async true, a copy is queued and delivered the next time MessageHandler runs.
    void SendNotify(TNotifyUI& msg, bool async = false);
    void SendNotify(CControlUI* control, LPCSTR message, WPARAM wParam = 0, LPARAM lParam = 0, bool async = false);

    // Pre-message filters run in PreMessageHandler before Tab and Alt-key handling; the others run
    // in MessageHandler before routing.
    bool AddPreMessageFilter(IMessageFilterUI* filter);
    bool RemovePreMessageFilter(IMessageFilterUI* filter);
    bool AddMessageFilter(IMessageFilterUI* filter);
    bool RemoveMessageFilter(IMessageFilterUI* filter);

    int GetPostPaintCount() const;
    // Post-paint controls are drawn after the tree and the caret, in array order, only on the
    // offscreen paths.
    bool AddPostPaint(CControlUI* control);
    bool RemovePostPaint(CControlUI* control);
    // Moves a registered control to index, counted after it has been taken out; fails if it was
    // not registered.
    bool SetPostPaintIndex(CControlUI* control, int index);

    // The control is deleted later, on a message posted to the window, not during the current
    // call.
    void AddDelayedCleanup(CControlUI* control);

    bool AddTranslateAccelerator(ITranslateAccelerator* translateAccelerator);
    bool RemoveTranslateAccelerator(ITranslateAccelerator* translateAccelerator);
    // Asks the accelerators in order and stops at the first one that returns true.
    bool TranslateAccelerator(LPMSG msg);

    CControlUI* GetRoot() const;
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindControl(LPCSTR name) const;
    CControlUI* FindSubControlByPoint(CControlUI* parent, POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* parent, LPCSTR name) const;
    CControlUI* FindSubControlByClass(CControlUI* parent, LPCSTR className, int index = 0);
    CStdPtrArray* FindSubControlsByClass(CControlUI* parent, LPCSTR className);
    CStdPtrArray* GetSubControlsByClass();

    // Caret of the rich-edit control of the control library.
    bool CreateCaret(HBITMAP hBmp, int width, int height);
    // Showing starts a blink timer on the window; hiding stops it.
    bool ShowCaret(bool show);
    // Moves the caret rectangle while keeping the size set by CreateCaret, and records which
    // control owns it.
    bool SetCaretPos(CControlUI* owner, int x, int y, DWORD color = 0);
    CControlUI* GetCurrentCaretObject() const;
    // Draws only while the owner holds the focus and the window has the Win32 focus.
    void DrawCaret(HDC hDC, const RECT& paint);

    // Runs until GetMessage returns zero or an error.
    static void MessageLoop();
    // A true result means the message was consumed and must not be dispatched.
    static bool TranslateMessage(const LPMSG msg);
    static void Term();

    // A true result means the message was handled and result holds its return value.
    bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    // Callbacks passed to CControlUI::FindControl; each returns the control to stop on, or null to
    // go on searching.
    static CControlUI* CALLBACK __FindControlFromNameHash(CControlUI* control, LPVOID data);
    static CControlUI* CALLBACK __FindControlFromPoint(CControlUI* control, LPVOID data);
    // Uses a TabSearch to find the next or previous tab stop relative to a given control.
    static CControlUI* CALLBACK __FindControlFromTab(CControlUI* control, LPVOID data);
    // Uses a ShortcutSearch; a matching label passes the shortcut on to the control visited after
    // it.
    static CControlUI* CALLBACK __FindControlFromShortcut(CControlUI* control, LPVOID data);
    // Stops on the first control that reports it needs layout.
    static CControlUI* CALLBACK __FindControlFromUpdate(CControlUI* control, LPVOID data);
    static CControlUI* CALLBACK __FindControlFromName(CControlUI* control, LPVOID data);
    static CControlUI* CALLBACK __FindControlFromClass(CControlUI* control, LPVOID data);
    static CControlUI* CALLBACK __FindControlsFromClass(CControlUI* control, LPVOID data);

    // Drains the async notification queue in FIFO order.
    void _DeliverQueuedNotifications();
    void _DeleteDelayedCleanup();
    // Handles WM_PAINT: any pending layout, then layered, offscreen or direct painting.
    void _Paint();
    // Draws the tree, the caret and then the post-paint controls; m_pRoot must not be null.
    void _PaintTree(HDC hDC, const RECT& paint);
    void _ReleaseOffscreen();
    void _ShowTooltip(CControlUI* control);
    void _HideTooltip();
    void _FillFontInfo(TFontInfo* info);
    TFontInfo* _MakeFont(LPCSTR faceName, int size, bool bold, bool underline, bool italic);
    CPaintManagerUI* _TopResource() const;
    // Like FindControl, but drops controls that belong to a different manager.
    CControlUI* _FindOwnControl(POINT pt) const;
    bool _RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The sender is the target control itself.
    void _SendEvent(CControlUI* control, int kind, POINT pt, WPARAM wParam, LPARAM lParam, WORD keyState);
    // The same with the sender given, which may be null.
    void _SendEvent(CControlUI* control, int kind, POINT pt, WPARAM wParam, LPARAM lParam, WORD keyState,
                    CControlUI* sender);

    HWND m_hWndPaint = nullptr;
    HDC m_hDcPaint = nullptr;
    // Memory DC for double buffering, kept between paints and recreated when the client size
    // changes.
    HDC m_hDcOffscreen = nullptr;
    HBITMAP m_hbmpOffscreen = nullptr;
    HGDIOBJ m_hbmpOffscreenOld = nullptr;
    // Pixel bits of the 32-bit DIB; set only on the layered path, so a non-null value marks a
    // layered buffer.
    LPBYTE m_pOffscreenBits = nullptr;
    // Size the offscreen bitmap was made for, compared against the client size on each paint.
    SIZE m_szOffscreen = {0, 0};
    int m_nOpacity = 255;
    // Last rectangle passed to Invalidate.
    RECT m_rcLayeredUpdate = {0, 0, 0, 0};

    // Created lazily on the first hover over a control with a tooltip.
    HWND m_hwndTooltip = nullptr;
    // Kept as a member because the tooltip window is updated with the same tool info on every
    // hover.
    TOOLINFOA m_ToolTip = {};
    // Owns the text that m_ToolTip.lpszText points into, so it must outlive each tooltip update.
    CUIString m_sToolTipText;
    RECT m_rcCaret = {0, 0, 0, 0};
    // Blink phase toggled by the caret timer; m_bCaretActive says whether the caret is shown at
    // all.
    bool m_bCaretShowing = false;
    bool m_bCaretActive = false;
    DWORD m_dwCaretColor = 0;
    CControlUI* m_pCurrentCaretObject = nullptr;
    CShadowUI* m_pShadow = nullptr;

    bool m_bUseGdiplusText = false;
    ULONG_PTR m_gdiplusToken = 0;

    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    // Control that last received MouseEnter; it gets MouseLeave when the pointer moves on.
    CControlUI* m_pEventHover = nullptr;
    // Control under the last button press; it receives moves while held and the matching ButtonUp
    // or ContextMenu.
    CControlUI* m_pEventClick = nullptr;
    // Control that got the last KeyDown, so that KeyUp reaches it even if focus has moved since.
    CControlUI* m_pEventKey = nullptr;
    // Last client-area point seen; events without a point of their own carry it.
    POINT m_ptLastMousePos = {-1, -1};

    SIZE m_szMinWindow = {0, 0};
    SIZE m_szMaxWindow = {0, 0};
    SIZE m_szInitWindowSize = {0, 0};
    RECT m_rcSizeBox = {0, 0, 0, 0};
    SIZE m_szRoundCorner = {0, 0};
    RECT m_rcCaption = {0, 0, 0, 0};

    // Incremented modulo 0xF0 before each new timer: the first is (0x1000 + 1) % 240 = 17, so ids
    // stay below 240.
    UINT m_uTimerID = 0x1000;
    // Cleared after the first non-empty layout, when "windowinit" is sent.
    bool m_bFirstLayout = true;
    bool m_bUpdateNeeded = false;
    // Asks the next paint to move focus with SetNextTabControl once layout is done.
    bool m_bFocusNeeded = false;
    bool m_bOffscreenPaint = true;
    // Chooses the layered path in _Paint, which paints into a DIB and calls UpdateLayeredWindow.
    bool m_bLayered = false;
    // Set once TrackMouseEvent is armed; hover and leave tracking fire once, so the flag is
    // cleared when they arrive.
    bool m_bMouseTracking = false;
    bool m_bMouseCapture = false;
    bool m_bUsedVirtualWnd = false;
    // Set by SC_RESTORE and cleared after the next layered paint.
    bool m_bRestored = false;

    CStdPtrArray m_aNotifiers;
    // Owns its TTimerInfo entries.
    CStdPtrArray m_aTimers;
    CStdPtrArray m_aPreMessageFilters;
    CStdPtrArray m_aMessageFilters;
    CStdPtrArray m_aPostPaintControls;
    // Owns the controls waiting for deletion.
    CStdPtrArray m_aDelayedCleanup;
    // Owns heap copies of queued notifications until they are delivered.
    CStdPtrArray m_aAsyncNotify;
    CStdPtrArray m_aFoundControls;
    CStdPtrArray m_aTranslateAccelerator;
    CStdStringPtrMap m_mNameHash;
    CStdStringPtrMap m_mOptionGroup;
    CStdStringPtrMap m_mImageHash;
    CStdStringPtrMap m_DefaultAttrHash;

    CPaintManagerUI* m_pParentResourcePM = nullptr;
    DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
    DWORD m_dwDefaultFontColor = 0xFF000001;
    DWORD m_dwDefaultLinkFontColor = 0xFF0000FF;
    DWORD m_dwDefaultLinkHoverFontColor = 0xFFD3215F;
    DWORD m_dwDefaultSelectedBkColor = 0xFFBAE4FF;
    TFontInfo m_DefaultFontInfo;
    CStdPtrArray m_aCustomFonts;

    static HINSTANCE m_hInstance;
    static HINSTANCE m_hResourceInstance;
    static CUIString m_pStrResourcePath;
    static CUIString m_pStrResourceZip;
    static bool m_bCachedResourceZip;
    static CZipArchive* m_hResourceZip;
    static short m_H;
    static short m_S;
    static short m_L;
    static CUIString m_pStrDefaultFontName;
    // Managers that the static TranslateMessage consults for each message.
    static CStdPtrArray m_aPreMessages;
    static CStdPtrArray m_aPlugins;
};

}  // namespace SkinUI
