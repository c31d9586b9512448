/*
 * Adds a selected state to a button and links options that share a group name through the paint
 * manager's option groups. Group membership follows the manager: SetManager leaves the group under
 * the old manager before the base call and joins again afterwards. Selecting a grouped member
 * clears the others by walking a copy of the group's list. Activation toggles an ungrouped option
 * but only selects a grouped one, then runs the button's own activation. The selected state picks
 * the background, text colour and images, falling back to the button's own when they are unset.
 */
#include "controls/Option.h"

#include <cstring>
#include <vector>

#include "render/ValueParse.h"

namespace SkinUI {

// Leaving the group on destruction keeps the manager's group list from holding a pointer to a
// destroyed option.
COptionUI::~COptionUI() { LeaveGroup(); }

LPCSTR COptionUI::GetClass() const { return "OptionUI"; }

LPVOID COptionUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "Option") == 0) return this;
    return CButtonUI::GetInterface(name);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // LeaveGroup uses whatever m_pManager is at the time, so it must run before the base call
    // replaces the manager.
    if (manager != m_pManager) LeaveGroup();
    CButtonUI::SetManager(manager, parent, init);
    JoinGroup();
}

void COptionUI::JoinGroup() {
    if (!m_pManager || m_sGroupName.IsEmpty()) return;
    m_pManager->AddOptionGroup(m_sGroupName, this);
    // Two selected options meeting in one group: the one that joins last stays selected.
    if (m_bSelected) ClearOthersInGroup(false);
}

void COptionUI::LeaveGroup() {
    if (m_pManager && !m_sGroupName.IsEmpty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

void COptionUI::ClearOthersInGroup(bool notify) {
    if (!m_pManager || m_sGroupName.IsEmpty()) return;
    CStdPtrArray* group = m_pManager->GetOptionGroup(m_sGroupName);
    if (!group) return;
    // A copy: a listener of "selectchanged" may change the group while we walk it.
    std::vector<COptionUI*> members;
    for (int i = 0; i < group->GetSize(); ++i) {
        CControlUI* control = static_cast<CControlUI*>(group->GetAt(i));
        // Members are filtered through GetInterface("Option"), so a control in the list that is
        // not an option is skipped rather than cast blindly.
        if (control != this)
            if (COptionUI* option = static_cast<COptionUI*>(control->GetInterface("Option"))) members.push_back(option);
    }
    // Only selecting calls ClearOthersInGroup, so these deselections cannot start another round of
    // clearing.
    for (COptionUI* option : members) option->Selected(false, notify);
}

bool COptionUI::Activate() {
    // CLabelUI::Activate acts as a gate: when it refuses, the selection is left untouched and the
    // button's activation never runs.
    if (!CLabelUI::Activate()) return false;
    // An ungrouped option toggles on each activation; a grouped one only selects, so activating
    // the selected member leaves it selected.
    if (m_sGroupName.IsEmpty())
        Selected(!m_bSelected);
    else
        Selected(true);
    return CButtonUI::Activate();
}

LPCSTR COptionUI::GetGroup() const { return m_sGroupName; }

void COptionUI::SetGroup(LPCSTR groupName) {
    // A null name compares as empty, so SetGroup(nullptr) on an ungrouped option returns without
    // leaving or joining anything.
    if (m_sGroupName == (groupName ? groupName : "")) return;
    LeaveGroup();
    m_sGroupName = groupName;
    JoinGroup();
}

bool COptionUI::IsSelected() const { return m_bSelected; }

void COptionUI::Selected(bool selected, bool notify) {
    if (m_bSelected == selected) return;
    m_bSelected = selected;
    // The others are cleared before this option notifies, so a "selectchanged" listener for this
    // option already sees the rest of the group deselected.
    if (selected) ClearOthersInGroup(notify);
    Invalidate();
    if (notify && m_pManager) m_pManager->SendNotify(this, "selectchanged");
}

void COptionUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (!name) return;
    if (!value) value = "";
    if (strcmp(name, "group") == 0)
        SetGroup(value);
    else if (strcmp(name, "selected") == 0)
        Selected(IsTrueText(value));
    else if (strcmp(name, "selectedimage") == 0)
        SetSelectedImage(value);
    else if (strcmp(name, "selectedhotimage") == 0)
        SetSelectedHotImage(value);
    else if (strcmp(name, "selectedforeimage") == 0)
        SetSelectedForeImage(value);
    else if (strcmp(name, "selectedbkcolor") == 0)
        SetSelectedBkColor(ReadColor(value, true));
    else if (strcmp(name, "selectedtextcolor") == 0)
        SetSelectedTextColor(ReadColor(value));
    else
        CButtonUI::SetAttribute(name, value);
}

DWORD COptionUI::StateBkColor() const {
    // A colour of 0 counts as unset. Disabled options, and selected ones with no colour, use the
    // button's state colour.
    if (m_bSelected && IsEnabled() && m_dwSelectedBkColor) return m_dwSelectedBkColor;
    return CButtonUI::StateBkColor();
}

DWORD COptionUI::StateTextColor() const {
    if (m_bSelected && IsEnabled() && m_dwSelectedTextColor) return m_dwSelectedTextColor;
    return CButtonUI::StateTextColor();
}

void COptionUI::PaintStatusImage(HDC hDC) {
    bool drawn = false;
    // A disabled option shows its disabled picture when it has one, selected or not.
    if (m_bSelected && (IsEnabled() || m_sDisabledImage.IsEmpty())) {
        // A hot or pushed option tries the selected-hot picture first; when that draw fails, it
        // falls back to the plain selected picture.
        if (IsEnabled() && (m_uButtonState & (ButtonStateHot | ButtonStatePushed)))
            drawn = DrawStateImage(hDC, m_sSelectedHotImage);
        if (!drawn) drawn = DrawStateImage(hDC, m_sSelectedImage);
    }
    if (!drawn) PaintStateImage(hDC);
    // The selected fore picture replaces the normal fore picture only when the option is selected
    // and that picture actually draws.
    if (!(m_bSelected && DrawStateImage(hDC, m_sSelectedForeImage))) PaintForeImage(hDC);
}

// Each generated setter ignores a name equal to the current one (null counts as empty), which
// spares a repaint.
#define SKINUI_OPTION_IMAGE(Name, field)                   \
    LPCSTR COptionUI::Get##Name() const { return field; }  \
    void COptionUI::Set##Name(LPCSTR image) {              \
        if (field == (image ? image : "")) return;         \
        field = image;                                     \
        Invalidate();                                      \
    }
SKINUI_OPTION_IMAGE(SelectedImage, m_sSelectedImage)
SKINUI_OPTION_IMAGE(SelectedHotImage, m_sSelectedHotImage)
SKINUI_OPTION_IMAGE(SelectedForeImage, m_sSelectedForeImage)
#undef SKINUI_OPTION_IMAGE

DWORD COptionUI::GetSelectedBkColor() const { return m_dwSelectedBkColor; }

void COptionUI::SetSelectedBkColor(DWORD color) {
    m_dwSelectedBkColor = color;
    Invalidate();
}

DWORD COptionUI::GetSelectedTextColor() const { return m_dwSelectedTextColor; }

void COptionUI::SetSelectedTextColor(DWORD color) {
    m_dwSelectedTextColor = color;
    Invalidate();
}

}  // namespace SkinUI
