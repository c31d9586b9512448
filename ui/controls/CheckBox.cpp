#include "controls/CheckBox.h"

#include <cstring>

namespace SkinUI {

CCheckBoxUI::CCheckBoxUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER; }

LPCSTR CCheckBoxUI::GetClass() const { return "CheckBoxUI"; }

LPVOID CCheckBoxUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "CheckBox") == 0) return this;
    return COptionUI::GetInterface(name);
}

bool CCheckBoxUI::Activate() {
    if (!CLabelUI::Activate()) return false;
    // Even inside a group a check box can be cleared again by a click.
    Selected(!m_bSelected);
    return CButtonUI::Activate();
}

void CCheckBoxUI::SetCheck(bool check, bool notify) { Selected(check, notify); }
bool CCheckBoxUI::GetCheck() const { return m_bSelected; }

}  // namespace SkinUI
