/*
 * A container that shows one child at a time. m_iCurSel holds the shown child's index, or -1 when
 * none is shown. AddAt, Remove and SetItemIndex keep that index on the same child as children
 * move, and hide newly added children unless they become the shown one. SelectItem switches the
 * shown child and sends "tabselect" with the new and old index; DoInit restores a single visible
 * page once the skin is loaded.
 */
#include "controls/TabLayout.h"

#include <cstdlib>
#include <cstring>

namespace SkinUI {

LPCSTR CTabLayoutUI::GetClass() const { return "TabLayoutUI"; }

LPVOID CTabLayoutUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "TabLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

void CTabLayoutUI::DoInit() {
    // A skin applies a child's own "visible" after the child joined this layout: one page again.
    if (m_iCurSel < 0 && GetCount() > 0) m_iCurSel = 0;
    if (m_iCurSel >= 0) ShowOnly(m_iCurSel);
}

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) return false;
    const int at = GetItemIndex(control);
    // Worked example: if child 2 is shown and a child is inserted at 1, the shown child is now at
    // 3 and the new one is hidden.
    if (m_iCurSel >= 0 && at <= m_iCurSel) {
        ++m_iCurSel;  // the shown child moved one place on
        control->SetVisible(false);
    } else if (m_iCurSel < 0 && control->IsVisible()) {
        m_iCurSel = at;  // the first visible child is shown
    } else {
        control->SetVisible(false);
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control) {
    // The index is looked up before removal, since the child has none afterwards.
    const int at = GetItemIndex(control);
    if (at < 0 || !CContainerUI::Remove(control)) return false;
    if (at < m_iCurSel) {
        --m_iCurSel;
    } else if (at == m_iCurSel) {
        // The shown child went: its neighbour takes its place.
        m_iCurSel = -1;
        if (GetCount() > 0) {
            // The child that slid into the removed place is shown, or the new last child when the
            // last one went. For example, removing shown child 2 of 3 shows child 1.
            const int next = at < GetCount() ? at : GetCount() - 1;
            ShowOnly(next);
            m_iCurSel = next;
        }
    }
    return true;
}

void CTabLayoutUI::RemoveAll() {
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SetItemIndex(CControlUI* control, int index) {
    CControlUI* shown = GetItemAt(m_iCurSel);
    if (!CContainerUI::SetItemIndex(control, index)) return false;
    // The shown child is tracked by pointer across the move, so m_iCurSel follows it wherever it
    // lands.
    m_iCurSel = GetItemIndex(shown);
    return true;
}

int CTabLayoutUI::GetCurSel() const { return m_iCurSel; }

void CTabLayoutUI::ShowOnly(int index) {
    // An index outside the children hides them all; the parent then lays out again.
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
    NeedParentUpdate();
}

bool CTabLayoutUI::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) return false;
    // Selecting the shown child again succeeds without another notification.
    if (index == m_iCurSel) return true;
    const int old = m_iCurSel;
    m_iCurSel = index;
    ShowOnly(index);
    if (m_pManager) m_pManager->SendNotify(this, "tabselect", static_cast<WPARAM>(index), static_cast<LPARAM>(old));
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control) { return SelectItem(GetItemIndex(control)); }

void CTabLayoutUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (name && strcmp(name, "selectedid") == 0)
        SelectItem(static_cast<int>(strtol(value ? value : "", nullptr, 10)));
    else
        CContainerUI::SetAttribute(name, value);
}

}  // namespace SkinUI
