// The pass that vertical and horizontal layouts share, written once for either axis: children are
// lined up along the main axis, those without a size there share what is left of it, and each
// fills the cross axis unless it has a fixed size across.
#include <algorithm>

#include "controls/Container.h"
#include "controls/ScrollBar.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// One axis of sizes and rectangles: the main axis when `vertical` is the direction of the line.
struct Axis {
    bool vertical;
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
    SIZE Make(LONG along, LONG across) const { return vertical ? SIZE{across, along} : SIZE{along, across}; }
    RECT Place(int lead, int trail, int crossLead, int crossTrail) const {
        return vertical ? RECT{crossLead, lead, crossTrail, trail} : RECT{lead, crossLead, trail, crossTrail};
    }
};

}  // namespace

void CContainerUI::_LayoutLine(RECT rc, bool vertical) {
    const Axis axis{vertical};
    CScrollBarUI* vbar = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? m_pVerticalScrollBar : nullptr;
    CScrollBarUI* hbar =
        m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() ? m_pHorizontalScrollBar : nullptr;
    CScrollBarUI* mainBar = vertical ? vbar : hbar;
    CScrollBarUI* crossBar = vertical ? hbar : vbar;

    if (m_items.IsEmpty()) {
        ProcessScrollBar(rc, 0, 0);
        return;
    }

    SIZE available = {rc.right - rc.left, rc.bottom - rc.top};
    if (crossBar) axis.Across(available) = ClampCoord(static_cast<long long>(axis.Across(available)) + crossBar->GetScrollRange());

    // Sums run in 64 bits: skin sizes and paddings may be extreme.
    int adjustable = 0, estimated = 0;
    long long fixedTotal = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (!child->IsVisible() || child->IsFloat()) continue;
        SIZE sz = child->EstimateSize(available);
        if (axis.Along(sz) == 0)
            ++adjustable;
        else
            axis.Along(sz) = Clamp(axis.Along(sz), axis.MinAlong(child), axis.MaxAlong(child));
        const RECT padding = child->GetPadding();
        fixedTotal += static_cast<long long>(axis.Along(sz)) + axis.Lead(padding) + axis.Trail(padding);
        ++estimated;
    }
    fixedTotal += static_cast<long long>(estimated - 1) * m_iChildPadding;

    int expand = 0;
    if (adjustable > 0) expand = ClampCoord(std::max(0LL, (axis.Along(available) - fixedTotal) / adjustable));

    long long pos = static_cast<long long>(axis.Lead(rc)) - (mainBar ? mainBar->GetScrollPos() : 0);
    const long long crossPos = static_cast<long long>(axis.CrossLead(rc)) - (crossBar ? crossBar->GetScrollPos() : 0);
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
        SIZE sz = child->EstimateSize(axis.Make(ClampCoord(remaining), axis.Across(available)));
        if (axis.Along(sz) == 0) axis.Along(sz) = expand;
        const int length = Clamp(axis.Along(sz), axis.MinAlong(child), axis.MaxAlong(child));

        long long across = axis.FixedAcross(child);
        if (across == 0)
            across = static_cast<long long>(axis.Across(available)) - axis.CrossLead(padding) - axis.CrossTrail(padding);
        const int thickness = Clamp(ClampCoord(std::max(across, 0LL)), axis.MinAcross(child), axis.MaxAcross(child));

        const long long lead = pos + axis.Lead(padding), crossLead = crossPos + axis.CrossLead(padding);
        child->SetPos(axis.Place(ClampCoord(lead), ClampCoord(lead + length), ClampCoord(crossLead),
                                 ClampCoord(crossLead + thickness)));

        pos += static_cast<long long>(length) + m_iChildPadding + axis.Lead(padding) + axis.Trail(padding);
        needed += static_cast<long long>(length) + axis.Lead(padding) + axis.Trail(padding);
        remaining -= static_cast<long long>(length) + m_iChildPadding + axis.Trail(padding);
    }
    needed += static_cast<long long>(estimated - 1) * m_iChildPadding;
    if (vertical)
        ProcessScrollBar(rc, 0, ClampCoord(needed));
    else
        ProcessScrollBar(rc, ClampCoord(needed), 0);
}

}  // namespace SkinUI
