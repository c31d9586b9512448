// Lines non-floating children up left to right, sharing the free width among those without one.
#pragma once
#include "controls/Container.h"

namespace SkinUI {

// The separator fields below are used only through the CContainerUI helpers.
class CHorizontalLayoutUI : public CContainerUI {
public:
    CHorizontalLayoutUI() = default;

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    UINT GetControlFlags() const override;
    void SetPos(RECT rc) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;
    void DoPostPaint(HDC hDC, const RECT& paint) override;

    void SetSepWidth(int width);
    int GetSepWidth() const;
    void SetSepImmMode(bool immediately);
    bool IsSepImmMode() const;
    RECT GetThumbRect(bool useNew = false) const;

protected:
    TSeparatorDrag _Separator();

    // Zero means no separator, and then the cursor flag is not asked for.
    int sepWidth = 0;
    // Holds bit flags such as draggingSeparator while the separator is dragged.
    UINT m_uButtonState = 0;
    POINT m_ptLastMouse = {0, 0};
    RECT dragPos = {0, 0, 0, 0};
    // Chosen by the "sepimm" attribute; off by default.
    bool sepImmMode = false;
};

}  // namespace SkinUI
