#include "controls/VerticalLayout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "controls/ScrollBar.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

LPCSTR CVerticalLayoutUI::GetClass() const { return "VerticalLayoutUI"; }

LPVOID CVerticalLayoutUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "VerticalLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

UINT CVerticalLayoutUI::GetControlFlags() const {
    return (IsEnabled() && sepHeight != 0) ? ControlFlagSetCursor : 0;
}

void CVerticalLayoutUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    _LayoutLine(_InnerRect(), true);
}

void CVerticalLayoutUI::DoPostPaint(HDC hDC, const RECT&) {
    if ((m_uButtonState & draggingSeparator) && !sepImmMode) {
        RECT thumb = GetThumbRect(true);
        CRenderEngine::DrawColor(hDC, thumb, 0xAA000000);
    }
}

void CVerticalLayoutUI::SetSepHeight(int height) { sepHeight = height; }
int CVerticalLayoutUI::GetSepHeight() const { return sepHeight; }
void CVerticalLayoutUI::SetSepImmMode(bool immediately) {
    if (sepImmMode == immediately) return;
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
    if (sepHeight != 0) {
        if (event.kind == ButtonDown && IsEnabled()) {
            RECT thumb = GetThumbRect(false);
            if (::PtInRect(&thumb, event.mousePos)) {
                m_uButtonState |= draggingSeparator;
                m_ptLastMouse = event.mousePos;
                dragPos = itemRect;
                if (!sepImmMode && m_pManager) m_pManager->AddPostPaint(this);
                return;
            }
        }
        if (event.kind == ButtonUp) {
            if (m_uButtonState & draggingSeparator) {
                m_uButtonState &= ~draggingSeparator;
                itemRect = dragPos;
                if (!sepImmMode && m_pManager) m_pManager->RemovePostPaint(this);
                NeedParentUpdate();
                return;
            }
        }
        if (event.kind == MouseMove) {
            if (m_uButtonState & draggingSeparator) {
                const int dy = event.mousePos.y - m_ptLastMouse.y;
                m_ptLastMouse = event.mousePos;
                RECT rc = dragPos;
                // The bounds come from the skin: the moved edge is computed wide and clamped.
                if (sepHeight >= 0) {
                    const int height = Clamp(rc.bottom + dy - rc.top, m_cyMin, m_cyMax);
                    rc.bottom = ClampCoord(static_cast<long long>(rc.top) + height);
                } else {
                    const int height = Clamp(rc.bottom - (rc.top + dy), m_cyMin, m_cyMax);
                    rc.top = ClampCoord(static_cast<long long>(rc.bottom) - height);
                }
                RECT oldThumb = GetThumbRect(true);
                dragPos = rc;
                m_cxyFixed.cy = rc.bottom - rc.top;
                if (sepImmMode) {
                    itemRect = rc;
                    NeedParentUpdate();
                } else if (m_pManager) {
                    RECT newThumb = GetThumbRect(true);
                    RECT both;
                    ::UnionRect(&both, &oldThumb, &newThumb);
                    m_pManager->Invalidate(both);
                }
                return;
            }
        }
        if (event.kind == CursorQuery) {
            RECT thumb = GetThumbRect(false);
            if (IsEnabled() && ::PtInRect(&thumb, event.mousePos)) {
                ::SetCursor(::LoadCursorA(nullptr, IDC_SIZENS));
                return;
            }
        }
    }
    CContainerUI::DoEvent(event);
}

RECT CVerticalLayoutUI::GetThumbRect(bool useNew) const {
    const RECT& base = ((m_uButtonState & draggingSeparator) && useNew) ? dragPos : itemRect;
    RECT rc = base;
    // 64-bit: the magnitude of the most negative skin value does not fit an int.
    const int height = static_cast<int>(
        std::min(std::abs(static_cast<long long>(sepHeight)), static_cast<long long>(base.bottom - base.top)));
    if (sepHeight >= 0)
        rc.top = std::max(base.top, base.bottom - height);
    else
        rc.bottom = std::min(base.bottom, base.top + height);
    return rc;
}

}  // namespace SkinUI
