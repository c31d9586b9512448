// The scroll bar a container shows when its content does not fit: two arrow buttons, a track and
// a thumb that can be dragged. It scrolls its owner; a bar without one keeps its own position.
#pragma once
#include "controls/Control.h"
#include "controls/StateImages.h"

namespace SkinUI {

class CContainerUI;

class CScrollBarUI : public CControlUI {
public:
    CScrollBarUI();

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;
    void SetEnabled(bool enable = true) override;
    void SetVisible(bool visible = true) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(HDC hDC) override;

    CContainerUI* GetOwner() const;
    void SetOwner(CContainerUI* owner);
    bool IsHorizontal() const;
    void SetHorizontal(bool horizontal = true);
    int GetScrollRange() const;
    void SetScrollRange(int range);
    int GetScrollPos() const;
    void SetScrollPos(int pos);
    // What an arrow button scrolls when the bar has no owner (an owner uses its own step).
    int GetLineSize() const;
    void SetLineSize(int size);
    bool IsShowButton1() const;
    void SetShowButton1(bool show);
    bool IsShowButton2() const;
    void SetShowButton2(bool show);

    RECT GetButton1Rect() const;
    RECT GetButton2Rect() const;
    RECT GetThumbRect() const;

protected:
    enum Part { PartNone, PartButton1, PartButton2, PartThumb, PartTrackBefore, PartTrackAfter };

    RECT _ButtonRect(bool first) const;
    RECT _TrackRect() const;
    Part _PartAt(POINT pt) const;
    // One step of what a held button or track does; false when it can go no further.
    bool _Step(Part part);
    // Moves the owner (or this bar) to pos along the bar's own axis.
    void _ScrollTo(int pos);
    void _StopRepeat();
    void _SetHot(Part part);

    CContainerUI* m_pOwner = nullptr;
    bool m_bHorizontal = false;
    int m_nRange = 100;
    int m_nScrollPos = 0;
    int m_nLineSize = 8;
    bool m_bShowButton1 = true;
    bool m_bShowButton2 = true;

    Part m_pressed = PartNone;
    Part m_hot = PartNone;
    POINT m_ptDragStart = {0, 0};
    int m_nDragStartPos = 0;
    POINT m_ptLastMouse = {0, 0};
    int m_nRepeatTicks = 0;

    CStateImages m_bk;
    CStateImages m_button1;
    CStateImages m_button2;
    CStateImages m_thumb;
};

}  // namespace SkinUI
