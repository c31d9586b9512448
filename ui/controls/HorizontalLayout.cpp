/*
 * Lines children up in a row and, when sepWidth is nonzero, lets the user drag a separator. The
 * dragging, its painting and the thumb rectangle are handled by CContainerUI helpers. Each helper
 * gets the layout's separator settings and drag fields through _Separator, and false as its flag.
 */
#include "controls/HorizontalLayout.h"

#include <cstdlib>
#include <cstring>

#include "render/ValueParse.h"

namespace SkinUI {

LPCSTR CHorizontalLayoutUI::GetClass() const { return "HorizontalLayoutUI"; }

LPVOID CHorizontalLayoutUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "HorizontalLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

UINT CHorizontalLayoutUI::GetControlFlags() const {
    // The cursor flag is only asked for when the control is enabled and has a separator.
    return (IsEnabled() && sepWidth != 0) ? ControlFlagSetCursor : 0;
}

void CHorizontalLayoutUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    // The base class sets the rectangle first, then the children are laid out inside _InnerRect.
    _LayoutLine(_InnerRect(), false);
}

void CHorizontalLayoutUI::DoPostPaint(HDC hDC, const RECT&) { _SeparatorPostPaint(hDC, _Separator(), false); }

void CHorizontalLayoutUI::SetSepWidth(int width) { sepWidth = width; }
int CHorizontalLayoutUI::GetSepWidth() const { return sepWidth; }
void CHorizontalLayoutUI::SetSepImmMode(bool immediately) {
    if (sepImmMode == immediately) return;
    // When switching modes during a drag that was not immediate, the pending post-paint for that
    // drag is removed from the manager.
    if ((m_uButtonState & draggingSeparator) && !sepImmMode && m_pManager) m_pManager->RemovePostPaint(this);
    sepImmMode = immediately;
}
bool CHorizontalLayoutUI::IsSepImmMode() const { return sepImmMode; }

void CHorizontalLayoutUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (name && strcmp(name, "sepwidth") == 0)
        SetSepWidth(static_cast<int>(strtol(value ? value : "", nullptr, 10)));
    else if (name && strcmp(name, "sepimm") == 0)
        SetSepImmMode(IsTrueText(value));
    else
        CContainerUI::SetAttribute(name, value);
}

void CHorizontalLayoutUI::DoEvent(TEventUI& event) {
    if (!_SeparatorEvent(event, _Separator(), false)) CContainerUI::DoEvent(event);
}

CContainerUI::TSeparatorDrag CHorizontalLayoutUI::_Separator() {
    // Gathers the separator settings and drag fields for the shared helpers.
    return {sepWidth, sepImmMode, m_uButtonState, m_ptLastMouse, dragPos};
}

RECT CHorizontalLayoutUI::GetThumbRect(bool useNew) const {
    // The drag state is only read here.
    return _SeparatorThumb(const_cast<CHorizontalLayoutUI*>(this)->_Separator(), false, useNew);
}

}  // namespace SkinUI
