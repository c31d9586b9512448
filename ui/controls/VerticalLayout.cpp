/*
 * Vertical box that hands its layout, separator events and separator painting to shared container
 * helpers, passing true for the vertical direction each time. _Separator bundles the separator
 * settings and the drag state these helpers work on.
 */
#include "controls/VerticalLayout.h"

#include <cstdlib>
#include <cstring>

#include "render/ValueParse.h"

namespace SkinUI {

LPCSTR CVerticalLayoutUI::GetClass() const { return "VerticalLayoutUI"; }

LPVOID CVerticalLayoutUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "VerticalLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

UINT CVerticalLayoutUI::GetControlFlags() const {
    // The cursor flag is asked for only when the control is enabled and a separator height is set.
    return (IsEnabled() && sepHeight != 0) ? ControlFlagSetCursor : 0;
}

void CVerticalLayoutUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    _LayoutLine(_InnerRect(), true);
}

void CVerticalLayoutUI::DoPostPaint(HDC hDC, const RECT&) { _SeparatorPostPaint(hDC, _Separator(), true); }

void CVerticalLayoutUI::SetSepHeight(int height) { sepHeight = height; }
int CVerticalLayoutUI::GetSepHeight() const { return sepHeight; }
void CVerticalLayoutUI::SetSepImmMode(bool immediately) {
    if (sepImmMode == immediately) return;
    // Leaving the non-immediate mode in the middle of a separator drag removes the post-paint
    // entry the manager holds for this control.
    if ((m_uButtonState & draggingSeparator) && !sepImmMode && m_pManager) m_pManager->RemovePostPaint(this);
    sepImmMode = immediately;
}
bool CVerticalLayoutUI::IsSepImmMode() const { return sepImmMode; }

void CVerticalLayoutUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (name && strcmp(name, "sepheight") == 0)
        SetSepHeight(static_cast<int>(strtol(value ? value : "", nullptr, 10)));
    else if (name && strcmp(name, "sepimm") == 0)
        SetSepImmMode(IsTrueText(value));
    else
        CContainerUI::SetAttribute(name, value);
}

void CVerticalLayoutUI::DoEvent(TEventUI& event) {
    // The container's own event handling runs only when the separator helper did not take the
    // event.
    if (!_SeparatorEvent(event, _Separator(), true)) CContainerUI::DoEvent(event);
}

CContainerUI::TSeparatorDrag CVerticalLayoutUI::_Separator() {
    return {sepHeight, sepImmMode, m_uButtonState, m_ptLastMouse, dragPos};
}

RECT CVerticalLayoutUI::GetThumbRect(bool useNew) const {
    // The drag state is only read here.
    return _SeparatorThumb(const_cast<CVerticalLayoutUI*>(this)->_Separator(), true, useNew);
}

}  // namespace SkinUI
