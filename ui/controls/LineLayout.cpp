// What vertical and horizontal layouts share, written once for either axis: the pass that lines
// children up along the main axis (those without a size there share what is left of it, and each
// fills the cross axis unless it has a fixed size across), and the draggable separator.
#include <algorithm>
#include <cstdlib>

#include "controls/Container.h"
#include "controls/ScrollBar.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

// The low bound wins when the bounds cross, because max is applied last: Clamp(5, 10, 3) gives 10.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// One axis of sizes and rectangles: the main axis when `vertical` is the direction of the line.
struct Axis {
    // True lays the line out top to bottom, so "along" is height and "across" is width. False
    // swaps them.
    bool vertical;
    // These return references, so callers can write one component of a SIZE in place whatever the
    // direction.
    LONG& Along(SIZE& s) const { return vertical ? s.cy : s.cx; }
    LONG& Across(SIZE& s) const { return vertical ? s.cx : s.cy; }
    LONG Lead(const RECT& r) const { return vertical ? r.top : r.left; }
    LONG Trail(const RECT& r) const { return vertical ? r.bottom : r.right; }
    LONG CrossLead(const RECT& r) const { return vertical ? r.left : r.top; }
    LONG CrossTrail(const RECT& r) const { return vertical ? r.right : r.bottom; }
    int MinAlong(const CControlUI* c) const { return vertical ? c->GetMinHeight() : c->GetMinWidth(); }
    int MaxAlong(const CControlUI* c) const { return vertical ? c->GetMaxHeight() : c->GetMaxWidth(); }
    int MinAcross(const CControlUI* c) const { return vertical ? c->GetMinWidth() : c->GetMinHeight(); }
    int MaxAcross(const CControlUI* c) const { return vertical ? c->GetMaxWidth() : c->GetMaxHeight(); }
    int FixedAcross(const CControlUI* c) const { return vertical ? c->GetFixedWidth() : c->GetFixedHeight(); }
    // Builds a SIZE from parts relative to the axis. With vertical true, Make(30, 200) gives cx
    // 200, cy 30.
    SIZE Make(LONG along, LONG across) const { return vertical ? SIZE{across, along} : SIZE{along, across}; }
    // Turns main-axis and cross-axis edges back into a screen rectangle in left, top, right,
    // bottom order.
    RECT Place(int lead, int trail, int crossLead, int crossTrail) const {
        return vertical ? RECT{crossLead, lead, crossTrail, trail} : RECT{lead, crossLead, trail, crossTrail};
    }
};

}  // namespace

// Places visible, non-floating children one after another inside rc in two passes. The first pass
// sums what children ask for, to find the length given to each child without a size. The second
// pass places each child and totals the length used, for the scroll bar.
void CContainerUI::_LayoutLine(RECT rc, bool vertical) {
    const Axis axis{vertical};
    CScrollBarUI* vbar = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? m_pVerticalScrollBar : nullptr;
    CScrollBarUI* hbar =
        m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() ? m_pHorizontalScrollBar : nullptr;
    // A bar only counts when it exists and is visible. mainBar scrolls along the line, crossBar
    // across it.
    CScrollBarUI* mainBar = vertical ? vbar : hbar;
    CScrollBarUI* crossBar = vertical ? hbar : vbar;

    // Even with no children, the bars are told the content needs no room.
    if (m_items.IsEmpty()) {
        ProcessScrollBar(rc, 0, 0);
        return;
    }

    SIZE available = {rc.right - rc.left, rc.bottom - rc.top};
    // A visible cross bar widens the cross space by its range, so children fill the full scrolled
    // extent and are shifted by its position below.
    if (crossBar) axis.Across(available) = ClampCoord(static_cast<long long>(axis.Across(available)) + crossBar->GetScrollRange());

    // Sums run in 64 bits: skin sizes and paddings may be extreme.
    int adjustable = 0, estimated = 0;
    long long fixedTotal = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = GetItemAt(i);
        // Floating children take no share of the line; the second pass places them with
        // SetFloatPos.
        if (!child->IsVisible() || child->IsFloat()) continue;
        SIZE sz = child->EstimateSize(available);
        // A zero along the axis marks a child that shares the leftover. It adds only its padding
        // to fixedTotal.
        if (axis.Along(sz) == 0)
            ++adjustable;
        else
            axis.Along(sz) = Clamp(axis.Along(sz), axis.MinAlong(child), axis.MaxAlong(child));
        const RECT padding = child->GetPadding();
        fixedTotal += static_cast<long long>(axis.Along(sz)) + axis.Lead(padding) + axis.Trail(padding);
        ++estimated;
    }
    // Child padding goes between neighbours, so n placed children get n - 1 gaps.
    fixedTotal += static_cast<long long>(estimated - 1) * m_iChildPadding;

    int expand = 0;
    // Example: 300 along, two children of 100, one child without a size, gap 10 and no padding:
    // fixedTotal = 200 + 2 * 10 = 220, expand = 80. A shortfall gives 0, not a negative length.
    if (adjustable > 0) expand = ClampCoord(std::max(0LL, (axis.Along(available) - fixedTotal) / adjustable));

    // Starting points move back by the scroll positions, so scrolled content begins before rc.
    long long pos = static_cast<long long>(axis.Lead(rc)) - (mainBar ? mainBar->GetScrollPos() : 0);
    const long long crossPos = static_cast<long long>(axis.CrossLead(rc)) - (crossBar ? crossBar->GetScrollPos() : 0);
    // Space still free along the line. Each child is estimated against it, so later children see
    // less.
    long long remaining = axis.Along(available);
    long long needed = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (!child->IsVisible()) continue;
        if (child->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        const RECT padding = child->GetPadding();
        remaining -= axis.Lead(padding);
        // Estimated again with the space left, so the answer may differ from the first pass. A
        // zero still takes expand.
        SIZE sz = child->EstimateSize(axis.Make(ClampCoord(remaining), axis.Across(available)));
        if (axis.Along(sz) == 0) axis.Along(sz) = expand;
        // The min and max clamp applies to expanded lengths too, so such a child may end up longer
        // or shorter than expand.
        const int length = Clamp(axis.Along(sz), axis.MinAlong(child), axis.MaxAlong(child));

        // A fixed cross size wins. Otherwise the child fills the cross space minus its own cross
        // padding, never less than 0.
        long long across = axis.FixedAcross(child);
        if (across == 0)
            across = static_cast<long long>(axis.Across(available)) - axis.CrossLead(padding) - axis.CrossTrail(padding);
        const int thickness = Clamp(ClampCoord(std::max(across, 0LL)), axis.MinAcross(child), axis.MaxAcross(child));

        const long long lead = pos + axis.Lead(padding), crossLead = crossPos + axis.CrossLead(padding);
        child->SetPos(axis.Place(ClampCoord(lead), ClampCoord(lead + length), ClampCoord(crossLead),
                                 ClampCoord(crossLead + thickness)));

        // pos moves past the child, its paddings and one gap. needed counts the same without gaps,
        // which are added once after the loop.
        pos += static_cast<long long>(length) + m_iChildPadding + axis.Lead(padding) + axis.Trail(padding);
        needed += static_cast<long long>(length) + axis.Lead(padding) + axis.Trail(padding);
        remaining -= static_cast<long long>(length) + m_iChildPadding + axis.Trail(padding);
    }
    // Only the bar of the line's own axis gets the total; the other dimension is passed as 0.
    needed += static_cast<long long>(estimated - 1) * m_iChildPadding;
    if (vertical)
        ProcessScrollBar(rc, 0, ClampCoord(needed));
    else
        ProcessScrollBar(rc, ClampCoord(needed), 0);
}

// Returns the grip strip, |size| long and capped at the rectangle's length. It sits at the
// trailing edge when size is 0 or more, at the leading edge when negative. Example: a span of
// 0..100 with size 6 gives 94..100, and with size -6 gives 0..6. useNew measures the drag
// rectangle while a drag runs.
RECT CContainerUI::_SeparatorThumb(const TSeparatorDrag& sep, bool vertical, bool useNew) const {
    const RECT& base = ((sep.buttonState & draggingSeparator) && useNew) ? sep.dragPos : itemRect;
    RECT rc = base;
    const Axis axis{vertical};
    // 64-bit: the magnitude of the most negative skin value does not fit an int.
    const LONG length = static_cast<LONG>(std::min(std::abs(static_cast<long long>(sep.size)),
                                                   static_cast<long long>(axis.Trail(base)) - axis.Lead(base)));
    LONG& lead = vertical ? rc.top : rc.left;
    LONG& trail = vertical ? rc.bottom : rc.right;
    if (sep.size >= 0)
        lead = std::max(axis.Lead(base), axis.Trail(base) - length);
    else
        trail = std::min(axis.Trail(base), axis.Lead(base) + length);
    return rc;
}

// A size of 0 means no separator, so every event is left to the caller. A true result means the
// event was used.
bool CContainerUI::_SeparatorEvent(TEventUI& event, const TSeparatorDrag& sep, bool vertical) {
    if (sep.size == 0) return false;
    const Axis axis{vertical};
    const bool dragging = (sep.buttonState & draggingSeparator) != 0;
    if (event.kind == ButtonDown && IsEnabled()) {
        RECT thumb = _SeparatorThumb(sep, vertical, false);
        if (!::PtInRect(&thumb, event.mousePos)) return false;
        // The drag starts from the placed rectangle. Without immediate mode, the container
        // registers for post-paint so the moving grip can be drawn over the content.
        sep.buttonState |= draggingSeparator;
        sep.lastMouse = event.mousePos;
        sep.dragPos = itemRect;
        if (!sep.immediate && m_pManager) m_pManager->AddPostPaint(this);
        return true;
    }
    if (event.kind == ButtonUp && dragging) {
        sep.buttonState &= ~draggingSeparator;
        // Releasing commits the dragged rectangle and asks the parent to lay out again.
        itemRect = sep.dragPos;
        if (!sep.immediate && m_pManager) m_pManager->RemovePostPaint(this);
        NeedParentUpdate();
        return true;
    }
    if (event.kind == MouseMove && dragging) {
        // Measured from the last mouse position, so each move adds only its own step.
        const long long delta = vertical ? static_cast<long long>(event.mousePos.y) - sep.lastMouse.y
                                         : static_cast<long long>(event.mousePos.x) - sep.lastMouse.x;
        sep.lastMouse = event.mousePos;
        RECT rc = sep.dragPos;
        LONG& lead = vertical ? rc.top : rc.left;
        LONG& trail = vertical ? rc.bottom : rc.right;
        const int minLength = vertical ? m_cyMin : m_cxMin, maxLength = vertical ? m_cyMax : m_cxMax;
        // The bounds come from the skin: the moved edge is computed wide and clamped.
        if (sep.size >= 0) {
            // Size 0 or more moves the trailing edge, a negative size the leading one; the other
            // edge stays put. Example: 0..100, delta 20, max 110 gives 0..110, while delta 20 with
            // max 150 gives 0..120.
            const int length = Clamp(ClampCoord(static_cast<long long>(trail) + delta - lead), minLength, maxLength);
            trail = ClampCoord(static_cast<long long>(lead) + length);
        } else {
            const int length = Clamp(ClampCoord(static_cast<long long>(trail) - lead - delta), minLength, maxLength);
            lead = ClampCoord(static_cast<long long>(trail) - length);
        }
        // The old grip is taken before dragPos changes, so the repainted union covers both where
        // the grip was and where it is now.
        RECT oldThumb = _SeparatorThumb(sep, vertical, true);
        sep.dragPos = rc;
        (vertical ? m_cxyFixed.cy : m_cxyFixed.cx) = axis.Trail(rc) - axis.Lead(rc);
        // Immediate mode moves the control live. Otherwise only the grip area is repainted until
        // the button is released.
        if (sep.immediate) {
            itemRect = rc;
            NeedParentUpdate();
        } else if (m_pManager) {
            RECT newThumb = _SeparatorThumb(sep, vertical, true);
            RECT both;
            ::UnionRect(&both, &oldThumb, &newThumb);
            m_pManager->Invalidate(both);
        }
        return true;
    }
    if (event.kind == CursorQuery) {
        RECT thumb = _SeparatorThumb(sep, vertical, false);
        if (!IsEnabled() || !::PtInRect(&thumb, event.mousePos)) return false;
        ::SetCursor(::LoadCursorA(nullptr, vertical ? IDC_SIZENS : IDC_SIZEWE));
        return true;
    }
    return false;
}

void CContainerUI::_SeparatorPostPaint(HDC hDC, const TSeparatorDrag& sep, bool vertical) {
    // Only drags without immediate mode draw here; an immediate drag has already moved the control
    // itself.
    if (!(sep.buttonState & draggingSeparator) || sep.immediate) return;
    const RECT thumb = _SeparatorThumb(sep, vertical, true);
    CRenderEngine::DrawColor(hDC, thumb, 0xAA000000);
}

}  // namespace SkinUI
