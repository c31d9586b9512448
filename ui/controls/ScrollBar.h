// The small scroll bar a container shows when its content does not fit: a track and a thumb.
#pragma once
#include "controls/Control.h"

namespace SkinUI {

class CContainerUI;

class CScrollBarUI : public CControlUI {
public:
    CScrollBarUI();

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;
    void PaintStatusImage(HDC hDC) override;

    CContainerUI* GetOwner() const;
    void SetOwner(CContainerUI* owner);
    bool IsHorizontal() const;
    void SetHorizontal(bool horizontal = true);
    int GetScrollRange() const;
    void SetScrollRange(int range);
    int GetScrollPos() const;
    void SetScrollPos(int pos);
    RECT GetThumbRect() const;

protected:
    CContainerUI* m_pOwner = nullptr;
    bool m_bHorizontal = false;
    int m_nRange = 100;
    int m_nScrollPos = 0;
    DWORD m_dwThumbColor = 0xFFC0C0C0;
};

}  // namespace SkinUI
