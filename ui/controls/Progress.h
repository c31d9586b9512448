// A label with a foreground picture cut or stretched to the share of value in min..max.
#pragma once
#include "controls/Label.h"

namespace SkinUI {

class CProgressUI : public CLabelUI {
public:
    CProgressUI();

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;
    void PaintStatusImage(HDC hDC) override;

    bool IsHorizontal() const;
    void SetHorizontal(bool horizontal = true);
    bool IsStretchForeImage() const;
    void SetStretchForeImage(bool stretch = true);
    int GetMinValue() const;
    void SetMinValue(int min);
    int GetMaxValue() const;
    void SetMaxValue(int max);
    int GetValue() const;
    void SetValue(int value);
    LPCSTR GetForeImage() const;
    void SetForeImage(LPCSTR image);

    // The foreground part inside the control for the current range and value.
    RECT GetForeRect();

protected:
    bool m_bHorizontal = true;
    bool m_bStretchForeImage = true;
    int m_nMax = 100;
    int m_nMin = 0;
    int m_nValue = 0;
    CUIString m_sForeImage;
    CUIString m_sForeImageModify;
};

}  // namespace SkinUI
