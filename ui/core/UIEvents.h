// What controls, the paint manager and windows hand each other: input events, notifications,
// search and control flags, and the listener and container interfaces.
#pragma once
#include <windows.h>
#include "UIString.h"

namespace SkinUI {

class CControlUI;
class CPaintManagerUI;

// Kinds of TEventUI. Gaps are kinds the engine never produces.
enum EventKind {
    KeyDown = 3,
    KeyUp = 4,
    Char = 5,
    SysKey = 6,
    MouseMove = 9,
    MouseLeave = 10,
    MouseEnter = 11,
    MouseHover = 12,
    ButtonDown = 13,
    ButtonUp = 14,
    RightButtonDown = 15,
    DoubleClick = 16,
    ContextMenu = 17,
    ScrollWheel = 18,
    FocusLost = 20,
    FocusGained = 21,
    WindowSize = 22,
    CursorQuery = 23,
    TimerTick = 24,
};

inline bool IsMouseEventKind(int kind) { return kind >= MouseMove && kind <= ScrollWheel; }

// TEventUI::keyState bits (the first four are the MK_ flags of mouse messages).
const WORD KeyStateLeftButton = 0x1;
const WORD KeyStateRightButton = 0x2;
const WORD KeyStateShift = 0x4;
const WORD KeyStateControl = 0x8;
const WORD KeyStateAlt = 0x20;

// FindControl search flags.
const UINT FindOnlyVisible = 0x00000001;
const UINT FindOnlyEnabled = 0x00000002;
const UINT FindHitTest = 0x00000004;
const UINT FindTopmostFirst = 0x00000008;
const UINT FindSelfFirst = 0x80000000;

// GetControlFlags bits.
const UINT ControlFlagTabStop = 0x00000001;
const UINT ControlFlagSetCursor = 0x00000002;

// Called for each control a FindControl search visits; a non-null result ends the search.
typedef CControlUI*(CALLBACK* FindControlProc)(CControlUI* control, LPVOID data);

struct TEventUI {
    int kind;
    CControlUI* sender;
    DWORD timestamp;
    POINT mousePos;
    char key;
    WORD keyState;
    WPARAM wParam;
    LPARAM lParam;
};

struct TNotifyUI {
    CUIString type;
    CUIString virtualWnd;
    CControlUI* sender;
    DWORD timestamp;
    POINT mousePos;
    WPARAM wParam;
    LPARAM lParam;
};

// Listeners are never deleted through these interfaces, hence the protected destructors.
class INotifyUI {
public:
    virtual void Notify(TNotifyUI& msg) = 0;

protected:
    ~INotifyUI() = default;
};

class IMessageFilterUI {
public:
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;

protected:
    ~IMessageFilterUI() = default;
};

class ITranslateAccelerator {
public:
    virtual LRESULT TranslateAccelerator(MSG* pMsg) = 0;

protected:
    ~ITranslateAccelerator() = default;
};

class IContainerUI {
public:
    virtual CControlUI* GetItemAt(int index) const = 0;
    virtual int GetItemIndex(CControlUI* control) const = 0;
    virtual bool SetItemIndex(CControlUI* control, int index) = 0;
    virtual int GetCount() const = 0;
    virtual bool Add(CControlUI* control) = 0;
    virtual bool AddAt(CControlUI* control, int index) = 0;
    virtual bool Remove(CControlUI* control) = 0;
    virtual bool RemoveAt(int index) = 0;
    virtual void RemoveAll() = 0;

protected:
    ~IContainerUI() = default;
};

}  // namespace SkinUI
