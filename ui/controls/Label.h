// One line of text in the manager's font table, with colour, alignment and padding.
#pragma once
#include "controls/Control.h"

namespace SkinUI {

// Overrides CControlUI's class name, interface lookup, text, event, attribute, size estimate and
// text paint hooks, and holds the format, colour and effect settings behind the setters below.
class CLabelUI : public CControlUI {
public:
    CLabelUI();

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    CUIString GetText() const override;
    void SetText(LPCSTR text) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;
    // The line layout treats a zero along its axis in the returned size as "no size there" and
    // gives the control a share of the leftover space instead.
    SIZE EstimateSize(SIZE available) override;
    void PaintText(HDC hDC) override;

    // Virtual, so a subclass may change how the auto-width flag is read or applied.
    virtual bool GetAutoCalcWidth() const;
    virtual void SetAutoCalcWidth(bool autoCalcWidth);

    void SetTextStyle(UINT style);
    UINT GetTextStyle() const;
    void SetTextColor(DWORD color);
    DWORD GetTextColor() const;
    void SetDisabledTextColor(DWORD color);
    DWORD GetDisabledTextColor() const;
    void SetFont(int index);
    int GetFont() const;
    RECT GetTextPadding() const;
    void SetTextPadding(RECT rc);
    bool IsShowHtml() const;
    // Called with no argument, it turns the flag on.
    void SetShowHtml(bool showHtml = true);

    // Text effects are stored; enabling them only suppresses the plain text.
    void SetEnabledEffect(bool enable);
    bool GetEnabledEffect() const;
    void SetTransShadow(int value);
    int GetTransShadow() const;
    void SetTransShadow1(int value);
    int GetTransShadow1() const;
    void SetTransText(int value);
    int GetTransText() const;
    void SetTransText1(int value);
    int GetTransText1() const;
    void SetTransStroke(int value);
    int GetTransStroke() const;
    void SetGradientLength(int value);
    int GetGradientLength() const;
    void SetGradientAngle(int value);
    int GetGradientAngle() const;
    void SetEnabledStroke(bool enable);
    bool GetEnabledStroke() const;
    void SetEnabledShadow(bool enable);
    bool GetEnabledShadow() const;
    void SetTextColor1(DWORD color);
    DWORD GetTextColor1() const;
    void SetTextShadowColorA(DWORD color);
    DWORD GetTextShadowColorA() const;
    void SetTextShadowColorB(DWORD color);
    DWORD GetTextShadowColorB() const;
    void SetStrokeColor(DWORD color);
    DWORD GetStrokeColor() const;
    void SetShadowOffset(int offset, int angle);

protected:
    DWORD m_dwTextColor = 0;
    DWORD m_dwDisabledTextColor = 0;
    int m_iFont = -1;
    // DrawText flags. DT_VCENTER only takes effect together with DT_SINGLELINE. Subclasses may
    // replace the whole value, as CProgressUI's constructor does with DT_SINGLELINE | DT_CENTER.
    UINT m_uTextStyle = DT_VCENTER;
    // One inset per side, held in a RECT's four fields rather than as a position.
    RECT m_rcTextPadding = {0, 0, 0, 0};
    bool m_bShowHtml = false;
    bool m_bAutoCalcWidth = false;

    // Starting values for the effect settings. They sit alongside the plain colours above and do
    // not replace them.
    int m_TransShadow = 60;
    int m_TransShadow1 = 60;
    int m_TransText = 168;
    int m_TransText1 = 168;
    int m_TransStroke = 255;
    int m_GradientLength = 0;
    int m_GradientAngle = 0;
    bool m_EnableEffect = false;
    bool m_EnabledStroke = false;
    bool m_EnabledShadow = false;
    DWORD m_dwTextColor1 = 0xFFFFFFFF;
    DWORD m_dwTextShadowColorA = 0xFF000000;
    DWORD m_dwTextShadowColorB = 0xFFFFFFFF;
    DWORD m_dwStrokeColor = 0;
    // Kept apart from the fields above; GetText and SetText are overridden for subclasses to
    // change.
    CUIString m_TextValue;
};

}  // namespace SkinUI
