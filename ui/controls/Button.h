// A label that reacts to the mouse and the keyboard: a picture and colours per state (normal, hot,
// pushed, focused, disabled), and the "click" notification when it is activated.
#pragma once
#include "controls/Label.h"

namespace SkinUI {

// Bits of a button's state; focus and enablement are the control's own flags.
enum ButtonStateBits : UINT {
    ButtonStateHot = 0x08,
    ButtonStatePushed = 0x10,
    ButtonStateCaptured = 0x40,
};

class CButtonUI : public CLabelUI {
public:
    CButtonUI();

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    UINT GetControlFlags() const override;
    bool Activate() override;
    void SetEnabled(bool enable = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;
    void PaintBkColor(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

    UINT GetButtonState() const;

    LPCSTR GetNormalImage() const;
    void SetNormalImage(LPCSTR image);
    LPCSTR GetHotImage() const;
    void SetHotImage(LPCSTR image);
    LPCSTR GetPushedImage() const;
    void SetPushedImage(LPCSTR image);
    LPCSTR GetFocusedImage() const;
    void SetFocusedImage(LPCSTR image);
    LPCSTR GetDisabledImage() const;
    void SetDisabledImage(LPCSTR image);
    LPCSTR GetForeImage() const;
    void SetForeImage(LPCSTR image);
    LPCSTR GetHotForeImage() const;
    void SetHotForeImage(LPCSTR image);

    void SetHotBkColor(DWORD color);
    DWORD GetHotBkColor() const;
    void SetPushedBkColor(DWORD color);
    DWORD GetPushedBkColor() const;
    void SetFocusedBkColor(DWORD color);
    DWORD GetFocusedBkColor() const;
    void SetDisabledBkColor(DWORD color);
    DWORD GetDisabledBkColor() const;
    void SetHotTextColor(DWORD color);
    DWORD GetHotTextColor() const;
    void SetPushedTextColor(DWORD color);
    DWORD GetPushedTextColor() const;
    void SetFocusedTextColor(DWORD color);
    DWORD GetFocusedTextColor() const;

protected:
    // The background colour and text colour that the current state asks for; 0 means the plain one.
    virtual DWORD StateBkColor() const;
    virtual DWORD StateTextColor() const;
    // Draws an image string; a string that cannot be drawn at all (no manager) is cleared.
    bool DrawStateImage(HDC hDC, CUIString& image);
    void PaintStateImage(HDC hDC);
    void PaintForeImage(HDC hDC);
    void SetStateBits(UINT bits, bool on);

    UINT m_uButtonState = 0;

    CUIString m_sNormalImage;
    CUIString m_sHotImage;
    CUIString m_sPushedImage;
    CUIString m_sFocusedImage;
    CUIString m_sDisabledImage;
    CUIString m_sForeImage;
    CUIString m_sHotForeImage;

    DWORD m_dwHotBkColor = 0;
    DWORD m_dwPushedBkColor = 0;
    DWORD m_dwFocusedBkColor = 0;
    DWORD m_dwDisabledBkColor = 0;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    DWORD m_dwFocusedTextColor = 0;
};

}  // namespace SkinUI
