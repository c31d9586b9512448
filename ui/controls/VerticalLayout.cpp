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
    rc = itemRect;
    rc.left += m_rcInset.left;
    rc.top += m_rcInset.top;
    rc.right -= m_rcInset.right;
    rc.bottom -= m_rcInset.bottom;
    CScrollBarUI* vbar = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? m_pVerticalScrollBar : nullptr;
    CScrollBarUI* hbar =
        m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() ? m_pHorizontalScrollBar : nullptr;
    if (vbar) rc.right -= vbar->GetFixedWidth();
    if (hbar) rc.bottom -= hbar->GetFixedHeight();

    if (m_items.IsEmpty()) {
        ProcessScrollBar(rc, 0, 0);
        return;
    }

    SIZE available = {rc.right - rc.left, rc.bottom - rc.top};
    if (hbar) available.cx = ClampCoord(static_cast<long long>(available.cx) + hbar->GetScrollRange());

    // Sums run in 64 bits: skin sizes and paddings may be extreme.
    int adjustable = 0, estimated = 0;
    long long fixedTotal = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (!child->IsVisible() || child->IsFloat()) continue;
        SIZE sz = child->EstimateSize(available);
        if (sz.cy == 0)
            ++adjustable;
        else
            sz.cy = Clamp(sz.cy, child->GetMinHeight(), child->GetMaxHeight());
        RECT padding = child->GetPadding();
        fixedTotal += static_cast<long long>(sz.cy) + padding.top + padding.bottom;
        ++estimated;
    }
    fixedTotal += static_cast<long long>(estimated - 1) * m_iChildPadding;

    int expand = 0;
    if (adjustable > 0) expand = ClampCoord(std::max(0LL, (available.cy - fixedTotal) / adjustable));

    long long y = static_cast<long long>(rc.top) - (vbar ? vbar->GetScrollPos() : 0);
    const long long x = static_cast<long long>(rc.left) - (hbar ? hbar->GetScrollPos() : 0);
    long long remaining = available.cy;
    long long needed = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (!child->IsVisible()) continue;
        if (child->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        RECT padding = child->GetPadding();
        remaining -= padding.top;
        SIZE sz = child->EstimateSize({available.cx, ClampCoord(remaining)});
        if (sz.cy == 0) sz.cy = expand;
        sz.cy = Clamp(sz.cy, child->GetMinHeight(), child->GetMaxHeight());

        long long width = child->GetFixedWidth();
        if (width == 0) width = static_cast<long long>(available.cx) - padding.left - padding.right;
        const int w = Clamp(ClampCoord(std::max(width, 0LL)), child->GetMinWidth(), child->GetMaxWidth());

        const long long left = x + padding.left, top = y + padding.top;
        child->SetPos({ClampCoord(left), ClampCoord(top), ClampCoord(left + w), ClampCoord(top + sz.cy)});

        y += static_cast<long long>(sz.cy) + m_iChildPadding + padding.top + padding.bottom;
        needed += static_cast<long long>(sz.cy) + padding.top + padding.bottom;
        remaining -= static_cast<long long>(sz.cy) + m_iChildPadding + padding.bottom;
    }
    needed += static_cast<long long>(estimated - 1) * m_iChildPadding;
    ProcessScrollBar(rc, 0, ClampCoord(needed));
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
