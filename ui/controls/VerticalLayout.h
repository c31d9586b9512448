// Stacks non-floating children top to bottom, sharing the free height among those without one.
#pragma once
#include "controls/Container.h"

namespace SkinUI {

class CVerticalLayoutUI : public CContainerUI {
public:
    CVerticalLayoutUI() = default;

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    UINT GetControlFlags() const override;
    void SetPos(RECT rc) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;
    void DoPostPaint(HDC hDC, const RECT& paint) override;

    void SetSepHeight(int height);
    int GetSepHeight() const;
    void SetSepImmMode(bool immediately);
    bool IsSepImmMode() const;
    RECT GetThumbRect(bool useNew = false) const;

protected:
    TSeparatorDrag _Separator();

    // Separator height; zero means there is no separator and no cursor flag.
    int sepHeight = 0;
    // Mouse button state; its draggingSeparator bit marks a separator drag in progress.
    UINT m_uButtonState = 0;
    POINT m_ptLastMouse = {0, 0};
    RECT dragPos = {0, 0, 0, 0};
    // Immediate separator mode, changed only through SetSepImmMode.
    bool sepImmMode = false;
};

}  // namespace SkinUI
