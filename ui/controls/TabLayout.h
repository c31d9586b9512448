// Shows one of its children at a time, chosen by index ("selectedid"); the others are hidden.
// Changing the choice sends "tabselect" with the new index in wParam and the old one in lParam.
#pragma once
#include "controls/Container.h"

namespace SkinUI {

class CTabLayoutUI : public CContainerUI {
public:
    CTabLayoutUI() = default;

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    void DoInit() override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    void RemoveAll() override;
    bool SetItemIndex(CControlUI* control, int index) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;

    int GetCurSel() const;
    // False for an index outside the children; choosing the current one again changes nothing.
    virtual bool SelectItem(int index);
    bool SelectItem(CControlUI* control);

protected:
    void ShowOnly(int index);

    int m_iCurSel = -1;
};

}  // namespace SkinUI
