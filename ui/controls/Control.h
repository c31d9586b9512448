// Base of every control: common skin attributes, position (also floating), repaint and re-layout
// requests, background/border painting and the basic events.
#pragma once
#include <windows.h>

#include "PaintManager.h"
#include "controls/EventSource.h"
#include "core/UIEvents.h"
#include "core/UIString.h"

namespace SkinUI {

// Move and zoom percentages together with the parent size they are measured against. A
// default-built one has bRelative false and all values zero.
struct TRelativePosUI {
    bool bRelative = false;
    SIZE szParent = {0, 0};
    int nMoveXPercent = 0;
    int nMoveYPercent = 0;
    int nZoomXPercent = 0;
    int nZoomYPercent = 0;
};

// Not copyable: its hook lists own their delegates and cannot be copied either.
class CControlUI {
public:
    CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;
    virtual ~CControlUI();

    virtual CUIString GetName() const;
    virtual void SetName(LPCSTR name);
    virtual LPCSTR GetClass() const;
    virtual LPVOID GetInterface(LPCSTR name);
    virtual UINT GetControlFlags() const;
    virtual bool Activate();
    virtual CPaintManagerUI* GetManager() const;
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    virtual CControlUI* GetParent() const;
    virtual CUIString GetText() const;
    virtual void SetText(LPCSTR text);
    virtual const RECT& GetPos() const;
    virtual void SetPos(RECT rc);
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    virtual int GetX() const;
    virtual int GetY() const;
    virtual RECT GetPadding() const;
    virtual void SetPadding(RECT padding);
    virtual SIZE GetFixedXY() const;
    virtual void SetFixedXY(SIZE xy);
    virtual int GetFixedWidth() const;
    virtual void SetFixedWidth(int cx);
    virtual int GetFixedHeight() const;
    virtual void SetFixedHeight(int cy);
    virtual int GetMinWidth() const;
    virtual void SetMinWidth(int cx);
    virtual int GetMaxWidth() const;
    virtual void SetMaxWidth(int cx);
    virtual int GetMinHeight() const;
    virtual void SetMinHeight(int cy);
    virtual int GetMaxHeight() const;
    virtual void SetMaxHeight(int cy);
    virtual void SetRelativePos(SIZE move, SIZE zoom);
    virtual void SetRelativeParentSize(SIZE size);
    virtual TRelativePosUI GetRelativePos() const;
    virtual bool IsRelativePos() const;
    virtual CUIString GetToolTip() const;
    virtual void SetToolTip(LPCSTR text);
    virtual void SetToolTipWidth(int width);
    virtual int GetToolTipWidth();
    virtual char GetShortcut() const;
    virtual void SetShortcut(char ch);
    virtual bool IsContextMenuUsed() const;
    virtual void SetContextMenuUsed(bool menuUsed);
    virtual const CUIString& GetUserData();
    virtual void SetUserData(LPCSTR text);
    virtual UINT_PTR GetTag() const;
    virtual void SetTag(UINT_PTR tag);
    virtual bool IsVisible() const;
    virtual void SetVisible(bool visible = true);
    virtual void SetInternVisible(bool visible = true);
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool enable = true);
    virtual bool IsMouseEnabled() const;
    virtual void SetMouseEnabled(bool enable = true);
    virtual bool IsKeyboardEnabled() const;
    virtual void SetKeyboardEnabled(bool enable = true);
    virtual bool IsFocused() const;
    virtual void SetFocus();
    virtual bool IsFloat() const;
    virtual void SetFloat(bool isFloat = true);
    virtual CControlUI* FindControl(FindControlProc proc, LPVOID data, UINT flags);
    virtual void Init();
    virtual void DoInit();
    // Derived classes override DoEvent for their own handling, as the animation and the label do;
    // PassMouseOn hands events straight to the parent's DoEvent.
    virtual void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);
    virtual void SetAttribute(LPCSTR name, LPCSTR value);
    virtual SIZE EstimateSize(SIZE available);
    virtual void DoPaint(HDC hDC, const RECT& paint);
    virtual void PaintBkColor(HDC hDC);
    virtual void PaintBkImage(HDC hDC);
    virtual void PaintStatusImage(HDC hDC);
    virtual void PaintText(HDC hDC);
    virtual void PaintBorder(HDC hDC);
    virtual void DoPostPaint(HDC hDC, const RECT& paint);

    DWORD GetBkColor() const;
    void SetBkColor(DWORD color);
    DWORD GetBkColor2() const;
    void SetBkColor2(DWORD color);
    DWORD GetBkColor3() const;
    void SetBkColor3(DWORD color);
    LPCSTR GetBkImage();
    void SetBkImage(LPCSTR image);
    DWORD GetBorderColor() const;
    void SetBorderColor(DWORD color);
    DWORD GetFocusBorderColor() const;
    void SetFocusBorderColor(DWORD color);
    bool IsColorHSL() const;
    void SetColorHSL(bool colorHSL);
    int GetBorderSize() const;
    void SetBorderSize(int size);
    void SetBorderSize(RECT rc);
    SIZE GetBorderRound() const;
    void SetBorderRound(SIZE round);
    int GetLeftBorderSize() const;
    void SetLeftBorderSize(int size);
    int GetTopBorderSize() const;
    void SetTopBorderSize(int size);
    int GetRightBorderSize() const;
    void SetRightBorderSize(int size);
    int GetBottomBorderSize() const;
    void SetBottomBorderSize(int size);
    int GetBorderStyle() const;
    void SetBorderStyle(int style);
    bool DrawImage(HDC hDC, LPCSTR image, LPCSTR modify = nullptr);

    void Invalidate();
    bool IsUpdateNeeded() const;
    void NeedUpdate();
    void NeedParentUpdate();
    DWORD GetAdjustColor(DWORD color);
    void SetVirtualWnd(LPCSTR value);
    CUIString GetVirtualWnd() const;
    CControlUI* ApplyAttributeList(LPCSTR list);

    // Each hook list calls its delegates in the order they were added, and the first that answers
    // false stops the rest.
    CEventSource initHooks;
    CEventSource destroyHooks;
    CEventSource sizeHooks;
    CEventSource eventHooks;
    CEventSource notifyHooks;

protected:
    // A control that takes no mouse lets mouse events through to its parent, as if the pointer were
    // over the parent; without one, ownHandling (the class's base handling) gets them. True when the
    // event went on so and the caller is done with it.
    template <typename OwnHandling>
    bool PassMouseOn(TEventUI& event, OwnHandling ownHandling) {
        // False, leaving the caller to handle the event, when the control takes mouse input or the
        // event is not a mouse kind.
        if (IsMouseEnabled() || !IsMouseEventKind(event.kind)) return false;
        // With a parent, the event goes to the parent's DoEvent unchanged; a top-level control
        // falls back on ownHandling.
        if (m_pParent)
            m_pParent->DoEvent(event);
        else
            ownHandling();
        return true;
    }

    // Null while the control is not attached; derived code checks it before each use, as GifAnim
    // and Label do.
    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CUIString m_sVirtualWnd;
    CUIString m_sName;
    // Starts true, so a new control counts as needing an update.
    bool updateNeeded = true;
    bool m_bMenuUsed = false;
    // The control's rectangle: the label insets it by its text padding, and the animation
    // stretches each frame over it.
    RECT itemRect = {0, 0, 0, 0};
    RECT m_rcPadding = {0, 0, 0, 0};
    SIZE fixedXY = {0, 0};
    // Label writes a measured width into cx here when it sizes itself to its text.
    SIZE m_cxyFixed = {0, 0};
    int m_cxMin = 0;
    int m_cyMin = 0;
    // The upper size limits default to 9999, the lower ones to 0.
    int m_cxMax = 9999;
    int m_cyMax = 9999;
    bool m_bVisible = true;
    // Kept apart from m_bVisible; the animation re-checks its timer when either one changes.
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bKeyboardEnabled = true;
    bool m_bFocused = false;
    bool m_bFloat = false;
    bool inSetPos = false;
    TRelativePosUI m_tRelativePos;

    CUIString m_sText;
    CUIString m_sToolTip;
    char m_chShortcut = '\0';
    CUIString m_sUserData;
    UINT_PTR m_pTag = 0;

    DWORD m_dwBackColor = 0;
    DWORD m_dwBackColor2 = 0;
    DWORD m_dwBackColor3 = 0;
    CUIString m_sBkImage;
    DWORD m_dwBorderColor = 0;
    DWORD m_dwFocusBorderColor = 0;
    bool m_bColorHSL = false;
    int m_nBorderSize = 0;
    // A GDI pen style, solid by default.
    int m_nBorderStyle = PS_SOLID;
    // Tooltip width defaults to 300.
    int m_nTooltipWidth = 300;
    SIZE m_cxyBorderRound = {0, 0};
    // The area being repainted; the animation passes it to DrawImage along with itemRect.
    RECT paintRect = {0, 0, 0, 0};
    // Separate sizes for each side, next to the single size in m_nBorderSize.
    RECT m_rcBorderSize = {0, 0, 0, 0};
};

}  // namespace SkinUI
