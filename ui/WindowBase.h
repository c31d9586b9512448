// A Win32 window as an object (CWindowWnd) and the base of every skinned top-level window
// (WindowImplBase): borderless, built from a skin, hit-tested from the skin's caption and size box.
#pragma once
#include <windows.h>

#include "DialogBuilder.h"
#include "PaintManager.h"
#include "core/CoreTypes.h"

namespace SkinUI {

class CControlUI;

class CWindowWnd {
public:
    CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return hwnd; }
    operator HWND() const { return hwnd; }

    bool RegisterWindowClass();
    bool RegisterSuperclass();

    HWND Create(HWND parent, LPCSTR title, DWORD style, DWORD exStyle, const RECT rc, HMENU menu = nullptr);
    HWND Create(HWND parent, LPCSTR title, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU menu = nullptr);
    // A window of size 0 by 0 at 0,0; the skin's own size resizes it.
    HWND CreateUIWindow(HWND parent, LPCSTR title, DWORD style = 0, DWORD exStyle = 0);
    HWND Subclass(HWND window);
    void Unsubclass();
    void ShowWindow(bool show = true, bool takeFocus = true);
    UINT ShowModal();
    void Close(UINT result = IDOK);
    void CenterWindow();
    void SetIcon(UINT resourceId);

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    void ResizeClient(int cx = -1, int cy = -1);

    virtual LPCSTR GetWindowClassName() const = 0;
    virtual LPCSTR GetSuperClassName() const;
    virtual UINT GetClassStyle() const;
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND window);

protected:
    // Not virtual: windows are deleted as their own class. A window that outlives its object is
    // cut loose here, so its later messages do not reach freed memory.
    ~CWindowWnd();

    static LRESULT CALLBACK __WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK __ControlProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    // Superclassed windows keep their object in a window property instead of GWL_USERDATA.
    static LRESULT _Route(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, bool superclassed);
    static void _Bind(HWND window, CWindowWnd* self, bool superclassed);
    // Lets a window that outlives this object go on with its default procedure.
    void _Unbind();

    HWND hwnd = nullptr;
    WNDPROC previousProc;
    bool subclassed = false;
};

class CNotifyPump;
typedef void (CNotifyPump::*UI_PMSG)(TNotifyUI& msg);
typedef LRESULT (CNotifyPump::*UI_PMSG_LWL)(WPARAM wParam, LPARAM lParam);

// How a message map entry's handler is called.
enum UISignature {
    UISigEnd = 0,
    UISigWParamLParam = 1,  // LRESULT handler(wParam, lParam)
    UISigNotify = 2,        // void handler(TNotifyUI&)
};

struct UI_MSGMAP_ENTRY {
    LPCSTR type;     // notification type, such as "click"
    LPCSTR control;  // control name; empty for any control
    UINT signature;
    UI_PMSG handler;           // UISigNotify
    UI_PMSG_LWL wParamLParam;  // UISigWParamLParam
};

struct UI_MSGMAP {
    const UI_MSGMAP* (*getBaseMap)();  // null for the last map of the chain
    const UI_MSGMAP_ENTRY* entries;    // ends with an entry of empty texts and UISigEnd
};

// At the end of the class (it leaves the access private): UI_DECLARE_MESSAGE_MAP().
// In one source file, with handlers of a class derived from CNotifyPump:
//   UI_BEGIN_MESSAGE_MAP(CMyWnd, WindowImplBase)
//   UI_ON_MSGTYPE("click", CMyWnd::OnClick)
//   UI_ON_MSGTYPE_CTRNAME("click", "okbtn", CMyWnd::OnOk)
//   UI_END_MESSAGE_MAP()
#define UI_DECLARE_MESSAGE_MAP()                                      \
private:                                                              \
    static const ::SkinUI::UI_MSGMAP_ENTRY messageEntries_[];         \
                                                                      \
protected:                                                            \
    static const ::SkinUI::UI_MSGMAP messageMap_;                     \
    static const ::SkinUI::UI_MSGMAP* _GetBaseMessageMap();           \
    const ::SkinUI::UI_MSGMAP* GetMessageMap() const override;        \
                                                                      \
private:

#define UI_BEGIN_MESSAGE_MAP(theClass, baseClass)                                                        \
    const ::SkinUI::UI_MSGMAP* theClass::_GetBaseMessageMap() { return &baseClass::messageMap_; }       \
    const ::SkinUI::UI_MSGMAP* theClass::GetMessageMap() const { return &theClass::messageMap_; }       \
    const ::SkinUI::UI_MSGMAP theClass::messageMap_ = {&theClass::_GetBaseMessageMap, theClass::messageEntries_}; \
    const ::SkinUI::UI_MSGMAP_ENTRY theClass::messageEntries_[] = {
#define UI_ON_MSGTYPE(type, handler) \
    {type, "", ::SkinUI::UISigNotify, static_cast<::SkinUI::UI_PMSG>(&handler), nullptr},
#define UI_ON_MSGTYPE_CTRNAME(type, name, handler) \
    {type, name, ::SkinUI::UISigNotify, static_cast<::SkinUI::UI_PMSG>(&handler), nullptr},
#define UI_ON_MSGTYPE_WPARAM_LPARAM(type, name, handler) \
    {type, name, ::SkinUI::UISigWParamLParam, nullptr, static_cast<::SkinUI::UI_PMSG_LWL>(&handler)},
#define UI_END_MESSAGE_MAP() \
    {"", "", ::SkinUI::UISigEnd, nullptr, nullptr}};

// Hands notifications to the handlers of a message map chain, or to a registered virtual window.
class CNotifyPump {
public:
    CNotifyPump() = default;
    CNotifyPump(const CNotifyPump&) = delete;
    CNotifyPump& operator=(const CNotifyPump&) = delete;

    bool AddVirtualWnd(LPCSTR name, CNotifyPump* pump);
    bool RemoveVirtualWnd(LPCSTR name);
    void NotifyPump(TNotifyUI& msg);
    bool LoopDispatch(TNotifyUI& msg);

protected:
    ~CNotifyPump() = default;
    virtual const UI_MSGMAP* GetMessageMap() const;
    static const UI_MSGMAP messageMap_;

private:
    static const UI_MSGMAP_ENTRY messageEntries_[];
    CStdStringPtrMap virtualWnds;
};

// Where WindowImplBase finds its skin.
enum SKIN_RESOURCETYPE {
    SkinFile = 1,         // GetSkinLayout names a file below the resource path
    SkinZip = 2,          // ... an item of the archive file GetZIPFileName
    SkinResource = 3,     // GetSkinLayout is the number of an "xml" resource of the program
    SkinZipResource = 4,  // ... an item of the archive in the "ZIPRES" resource GetResourceID
};

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
public:
    WindowImplBase() = default;

    UINT GetClassStyle() const override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND window) override;

    virtual ~WindowImplBase();
    virtual void InitWindow() {}
    virtual void OnClick(TNotifyUI& msg);
    virtual CUIString GetSkinDirectory() = 0;
    virtual CUIString GetSkinLayout() = 0;
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);
    virtual SKIN_RESOURCETYPE GetResourceType() const;
    virtual CUIString GetZIPFileName() const;
    virtual LPCSTR GetResourceID() const;
    virtual LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcActivate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcCalcSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcPaint(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnGetMinMaxInfo(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseWheel(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseHover(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnExitSizeMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnChar(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKillFocus(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSetFocus(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LONG GetStyle();

    void Notify(TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    CControlUI* CreateControl(LPCSTR pstrClass) override;

protected:
    CPaintManagerUI paintManager;

    UI_DECLARE_MESSAGE_MAP()

private:
    // Makes the skin's archive current for types 2 and 4; false when the resource is unusable.
    bool _SelectSkinArchive();
};

}  // namespace SkinUI
