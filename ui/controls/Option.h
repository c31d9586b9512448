// A button with a selected state. Options sharing a group name (kept by the paint manager) allow
// one selected member at a time; an option without a group toggles like a check box.
#pragma once
#include "controls/Button.h"

namespace SkinUI {

class COptionUI : public CButtonUI {
public:
    COptionUI() = default;
    ~COptionUI() override;

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    bool Activate() override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;
    void PaintStatusImage(HDC hDC) override;

    LPCSTR GetGroup() const;
    void SetGroup(LPCSTR groupName);
    bool IsSelected() const;
    // Sends "selectchanged" when the state changes and `notify` is set; selecting a grouped option
    // clears the other members of its group (each of them notifies too).
    virtual void Selected(bool selected, bool notify = true);

    LPCSTR GetSelectedImage() const;
    void SetSelectedImage(LPCSTR image);
    LPCSTR GetSelectedHotImage() const;
    void SetSelectedHotImage(LPCSTR image);
    LPCSTR GetSelectedForeImage() const;
    void SetSelectedForeImage(LPCSTR image);
    DWORD GetSelectedBkColor() const;
    void SetSelectedBkColor(DWORD color);
    DWORD GetSelectedTextColor() const;
    void SetSelectedTextColor(DWORD color);

protected:
    DWORD StateBkColor() const override;
    DWORD StateTextColor() const override;
    void JoinGroup();
    void LeaveGroup();
    void ClearOthersInGroup(bool notify);

    bool m_bSelected = false;
    CUIString m_sGroupName;
    CUIString m_sSelectedImage;
    CUIString m_sSelectedHotImage;
    CUIString m_sSelectedForeImage;
    DWORD m_dwSelectedBkColor = 0;
    DWORD m_dwSelectedTextColor = 0;
};

}  // namespace SkinUI
