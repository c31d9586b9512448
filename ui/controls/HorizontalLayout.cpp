#include "controls/HorizontalLayout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "controls/ScrollBar.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

LPCSTR CHorizontalLayoutUI::GetClass() const { return "HorizontalLayoutUI"; }

LPVOID CHorizontalLayoutUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "HorizontalLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

UINT CHorizontalLayoutUI::GetControlFlags() const {
    return (IsEnabled() && sepWidth != 0) ? ControlFlagSetCursor : 0;
}

void CHorizontalLayoutUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    rc = _InnerRect();
    CScrollBarUI* vbar = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? m_pVerticalScrollBar : nullptr;
    CScrollBarUI* hbar =
        m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() ? m_pHorizontalScrollBar : nullptr;

    if (m_items.IsEmpty()) {
        ProcessScrollBar(rc, 0, 0);
        return;
    }

    SIZE available = {rc.right - rc.left, rc.bottom - rc.top};
    if (vbar) available.cy = ClampCoord(static_cast<long long>(available.cy) + vbar->GetScrollRange());

    // Sums run in 64 bits: skin sizes and paddings may be extreme.
    int adjustable = 0, estimated = 0;
    long long fixedTotal = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (!child->IsVisible() || child->IsFloat()) continue;
        SIZE sz = child->EstimateSize(available);
        if (sz.cx == 0)
            ++adjustable;
        else
            sz.cx = Clamp(sz.cx, child->GetMinWidth(), child->GetMaxWidth());
        RECT padding = child->GetPadding();
        fixedTotal += static_cast<long long>(sz.cx) + padding.left + padding.right;
        ++estimated;
    }
    fixedTotal += static_cast<long long>(estimated - 1) * m_iChildPadding;

    int expand = 0;
    if (adjustable > 0) expand = ClampCoord(std::max(0LL, (available.cx - fixedTotal) / adjustable));

    long long x = static_cast<long long>(rc.left) - (hbar ? hbar->GetScrollPos() : 0);
    const long long y = static_cast<long long>(rc.top) - (vbar ? vbar->GetScrollPos() : 0);
    long long remaining = available.cx;
    long long needed = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (!child->IsVisible()) continue;
        if (child->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        RECT padding = child->GetPadding();
        remaining -= padding.left;
        SIZE sz = child->EstimateSize({ClampCoord(remaining), available.cy});
        if (sz.cx == 0) sz.cx = expand;
        sz.cx = Clamp(sz.cx, child->GetMinWidth(), child->GetMaxWidth());

        long long height = child->GetFixedHeight();
        if (height == 0) height = static_cast<long long>(available.cy) - padding.top - padding.bottom;
        const int h = Clamp(ClampCoord(std::max(height, 0LL)), child->GetMinHeight(), child->GetMaxHeight());

        const long long left = x + padding.left, top = y + padding.top;
        child->SetPos({ClampCoord(left), ClampCoord(top), ClampCoord(left + sz.cx), ClampCoord(top + h)});

        x += static_cast<long long>(sz.cx) + m_iChildPadding + padding.left + padding.right;
        needed += static_cast<long long>(sz.cx) + padding.left + padding.right;
        remaining -= static_cast<long long>(sz.cx) + m_iChildPadding + padding.right;
    }
    needed += static_cast<long long>(estimated - 1) * m_iChildPadding;
    ProcessScrollBar(rc, ClampCoord(needed), 0);
}

void CHorizontalLayoutUI::DoPostPaint(HDC hDC, const RECT&) {
    if ((m_uButtonState & draggingSeparator) && !sepImmMode) {
        RECT thumb = GetThumbRect(true);
        CRenderEngine::DrawColor(hDC, thumb, 0xAA000000);
    }
}

void CHorizontalLayoutUI::SetSepWidth(int width) { sepWidth = width; }
int CHorizontalLayoutUI::GetSepWidth() const { return sepWidth; }
void CHorizontalLayoutUI::SetSepImmMode(bool immediately) {
    if (sepImmMode == immediately) return;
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
    if (sepWidth != 0) {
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
        if (event.kind == ButtonUp && (m_uButtonState & draggingSeparator)) {
            m_uButtonState &= ~draggingSeparator;
            itemRect = dragPos;
            if (!sepImmMode && m_pManager) m_pManager->RemovePostPaint(this);
            NeedParentUpdate();
            return;
        }
        if (event.kind == MouseMove && (m_uButtonState & draggingSeparator)) {
            const int dx = event.mousePos.x - m_ptLastMouse.x;
            m_ptLastMouse = event.mousePos;
            RECT rc = dragPos;
            // The bounds come from the skin: the moved edge is computed wide and clamped.
            if (sepWidth >= 0) {
                const int width = Clamp(ClampCoord(static_cast<long long>(rc.right) + dx - rc.left), m_cxMin, m_cxMax);
                rc.right = ClampCoord(static_cast<long long>(rc.left) + width);
            } else {
                const int width = Clamp(ClampCoord(static_cast<long long>(rc.right) - rc.left - dx), m_cxMin, m_cxMax);
                rc.left = ClampCoord(static_cast<long long>(rc.right) - width);
            }
            RECT oldThumb = GetThumbRect(true);
            dragPos = rc;
            m_cxyFixed.cx = rc.right - rc.left;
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
        if (event.kind == CursorQuery) {
            RECT thumb = GetThumbRect(false);
            if (IsEnabled() && ::PtInRect(&thumb, event.mousePos)) {
                ::SetCursor(::LoadCursorA(nullptr, IDC_SIZEWE));
                return;
            }
        }
    }
    CContainerUI::DoEvent(event);
}

RECT CHorizontalLayoutUI::GetThumbRect(bool useNew) const {
    const RECT& base = ((m_uButtonState & draggingSeparator) && useNew) ? dragPos : itemRect;
    RECT rc = base;
    // 64-bit: the magnitude of the most negative skin value does not fit an int.
    const int width = static_cast<int>(
        std::min(std::abs(static_cast<long long>(sepWidth)), static_cast<long long>(base.right - base.left)));
    if (sepWidth >= 0)
        rc.left = std::max(base.left, base.right - width);
    else
        rc.right = std::min(base.right, base.left + width);
    return rc;
}

}  // namespace SkinUI
