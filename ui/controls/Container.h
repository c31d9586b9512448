// A control owning an ordered list of children, placed inside an inset, with optional scroll bars.
#pragma once
#include <vector>

#include "controls/Control.h"

namespace SkinUI {

class CScrollBarUI;

class CContainerUI : public CControlUI, public IContainerUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;

    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int index) override;
    int GetCount() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;

    void DoEvent(TEventUI& event) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetEnabled(bool enable = true) override;
    void SetMouseEnabled(bool enable = true) override;
    void SetPos(RECT rc) override;
    void DoPaint(HDC hDC, const RECT& paint) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    CControlUI* FindControl(FindControlProc proc, LPVOID data, UINT flags) override;

    virtual RECT GetInset() const;
    virtual void SetInset(RECT rc);
    virtual int GetChildPadding() const;
    virtual void SetChildPadding(int padding);
    virtual bool IsAutoDestroy() const;
    virtual void SetAutoDestroy(bool autoDestroy);
    virtual bool IsDelayedDestroy() const;
    virtual void SetDelayedDestroy(bool delayed);
    virtual bool IsMouseChildEnabled() const;
    virtual void SetMouseChildEnabled(bool enable = true);
    virtual int FindSelectable(int index, bool forward = true) const;
    virtual SIZE GetScrollPos() const;
    virtual SIZE GetScrollRange() const;
    virtual void SetScrollPos(SIZE pos);
    virtual void SetScrollStepSize(int size);
    virtual int GetScrollStepSize() const;
    virtual void LineUp();
    virtual void LineDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual void HomeUp();
    virtual void EndDown();
    virtual void LineLeft();
    virtual void LineRight();
    virtual void PageLeft();
    virtual void PageRight();
    virtual void HomeLeft();
    virtual void EndRight();
    virtual void EnableScrollBar(bool enableVertical = true, bool enableHorizontal = false);
    virtual CScrollBarUI* GetVerticalScrollBar() const;
    virtual CScrollBarUI* GetHorizontalScrollBar() const;
    virtual bool SetFloatPos(int index);
    virtual void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);

    CControlUI* FindSubControl(LPCSTR subControlName);
    bool SetSubControlText(LPCSTR subControlName, LPCSTR text);
    bool SetSubControlFixedHeight(LPCSTR subControlName, int fixedHeight);
    bool SetSubControlFixedWdith(LPCSTR subControlName, int fixedWidth);
    bool SetSubControlUserData(LPCSTR subControlName, LPCSTR text);
    CUIString GetSubControlText(LPCSTR subControlName);
    int GetSubControlFixedHeight(LPCSTR subControlName);
    int GetSubControlFixedWdith(LPCSTR subControlName);
    CUIString GetSubControlUserData(LPCSTR subControlName);

protected:
    // Floating children take the place they ask for; the visible others are the layout's to place,
    // and come back in their order.
    std::vector<CControlUI*> PlaceFloatingChildren();
    // The inner rectangle: the item rectangle less the inset and the visible scroll bars.
    RECT _InnerRect() const;
    void _DestroyChild(CControlUI* control);
    int _LineSize() const;
    int _PageSize(bool vertical) const;
    void _ScrollBy(int dx, int dy);
    // Lines the children up in `rc` from top to bottom (vertical) or left to right, sharing the
    // free length among those without one, and sets the scroll bars to what they needed.
    void _LayoutLine(RECT rc, bool vertical);

    // A line layout's separator: a strip of |size| pixels across the line at its trailing edge
    // (size > 0) or its leading edge (size < 0), dragged to change the layout's own length.
    enum { draggingSeparator = 0x40 };
    struct TSeparatorDrag {
        int size;        // the layout's separator height or width
        bool immediate;  // resize while dragging instead of showing the strip
        UINT& buttonState;
        POINT& lastMouse;
        RECT& dragPos;
    };
    RECT _SeparatorThumb(const TSeparatorDrag& sep, bool vertical, bool useNew) const;
    // True when the event belonged to the separator.
    bool _SeparatorEvent(TEventUI& event, const TSeparatorDrag& sep, bool vertical);
    void _SeparatorPostPaint(HDC hDC, const TSeparatorDrag& sep, bool vertical);

    CStdPtrArray m_items;
    RECT m_rcInset = {0, 0, 0, 0};
    int m_iChildPadding = 0;
    bool m_bAutoDestroy = true;
    bool m_bDelayedDestroy = true;
    bool m_bMouseChildEnabled = true;
    bool scrollProcessing = false;
    int m_nScrollStepSize = 0;
    CScrollBarUI* m_pVerticalScrollBar = nullptr;
    CScrollBarUI* m_pHorizontalScrollBar = nullptr;
};

}  // namespace SkinUI
