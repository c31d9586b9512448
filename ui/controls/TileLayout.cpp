/*
 * Lays out the tile grid. SetPos derives the column count and cell width from the inner width,
 * walks the children returned by PlaceFloatingChildren row by row, places each inside its cell,
 * and finally reports the total row height to the scroll bar. The attributes go through
 * SetItemSize and SetColumns, which clamp their input and call NeedUpdate so the next layout uses
 * the new values. Coordinates are summed in 64 bits and clamped only when they are stored, so
 * large sizes or many rows cannot overflow an int.
 */
#include "controls/TileLayout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "controls/ScrollBar.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

// Clamps in 64 bits before narrowing, so values far outside an int's range still end up at a
// bound.
int Clamp(long long v, int lo, int hi) { return static_cast<int>(std::max<long long>(lo, std::min<long long>(v, hi))); }

}  // namespace

LPCSTR CTileLayoutUI::GetClass() const { return "TileLayoutUI"; }

LPVOID CTileLayoutUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "TileLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

SIZE CTileLayoutUI::GetItemSize() const { return m_szItem; }

void CTileLayoutUI::SetItemSize(SIZE size) {
    // Negative sizes mean nothing; sizes beyond any screen would only overflow the sums below.
    m_szItem = {Clamp(size.cx, 0, static_cast<int>(kCoordLimit)), Clamp(size.cy, 0, static_cast<int>(kCoordLimit))};
    NeedUpdate();
}

int CTileLayoutUI::GetColumns() const { return m_nColumns; }

void CTileLayoutUI::SetColumns(int columns) {
    // Zero or negative counts are ignored and the previous value stays; counts above kMaxColumns
    // are capped.
    if (columns <= 0) return;
    m_nColumns = std::min(columns, kMaxColumns);
    NeedUpdate();
}

void CTileLayoutUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (name && strcmp(name, "itemsize") == 0) {
        int v[2];
        ReadIntList(value ? value : "", v, 2);
        SetItemSize({v[0], v[1]});
    } else if (name && strcmp(name, "columns") == 0) {
        // Text that is not a number gives 0, which SetColumns ignores.
        SetColumns(static_cast<int>(strtol(value ? value : "", nullptr, 10)));
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

void CTileLayoutUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    rc = _InnerRect();
    // With no children, the scroll bar is still told there is no content, so its range resets.
    if (m_items.IsEmpty()) {
        ProcessScrollBar(rc, 0, 0);
        return;
    }
    const long long width = std::max(0L, rc.right - rc.left);
    const long long gap = m_iChildPadding;
    int columns = m_nColumns;
    // With an item width, as many columns fit as cells plus gaps allow: width 330, gap 10 and item
    // width 100 give (330 + 10) / 110 = 3 columns, and never fewer than one.
    if (m_szItem.cx > 0) columns = Clamp((width + gap) / std::max(1LL, m_szItem.cx + gap), 1, kMaxColumns);
    const long long cellWidth =
        m_szItem.cx > 0 ? m_szItem.cx : std::max(0LL, (width - gap * (columns - 1)) / columns);

    const std::vector<CControlUI*> tiles = PlaceFloatingChildren();

    CScrollBarUI* vbar = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? m_pVerticalScrollBar : nullptr;
    // The rows move up by the scroll position only while the vertical bar is shown.
    const long long top = static_cast<long long>(rc.top) - (vbar ? vbar->GetScrollPos() : 0);
    long long y = top;
    // Children estimate their height against the cell width and the whole inner height.
    const SIZE cell = {ClampCoord(cellWidth), ClampCoord(rc.bottom - rc.top)};
    for (size_t row = 0; row < tiles.size(); row += columns) {
        const size_t end = std::min(tiles.size(), row + columns);
        long long rowHeight = m_szItem.cy;
        // Without an item height, the row takes the tallest child's estimate plus that child's
        // vertical padding.
        if (rowHeight == 0) {
            for (size_t i = row; i < end; ++i) {
                const RECT padding = tiles[i]->GetPadding();
                const long long h = static_cast<long long>(tiles[i]->EstimateSize(cell).cy) + padding.top + padding.bottom;
                rowHeight = std::max(rowHeight, h);
            }
            if (rowHeight == 0) rowHeight = cellWidth;  // nothing asks for a height: square cells
        }
        long long x = rc.left;
        for (size_t i = row; i < end; ++i) {
            CControlUI* child = tiles[i];
            const RECT padding = child->GetPadding();
            long long w = child->GetFixedWidth();
            // A child's fixed size wins; otherwise it fills its cell less its padding, and in
            // either case it is held within its own minimum and maximum.
            if (w == 0) w = cellWidth - padding.left - padding.right;
            long long h = child->GetFixedHeight();
            if (h == 0) h = rowHeight - padding.top - padding.bottom;
            const int cw = Clamp(ClampCoord(std::max(w, 0LL)), child->GetMinWidth(), child->GetMaxWidth());
            const int ch = Clamp(ClampCoord(std::max(h, 0LL)), child->GetMinHeight(), child->GetMaxHeight());
            const long long left = x + padding.left, tileTop = y + padding.top;
            child->SetPos({ClampCoord(left), ClampCoord(tileTop), ClampCoord(left + cw), ClampCoord(tileTop + ch)});
            // The next column starts a whole cell further on, not after the child's width, so
            // columns stay aligned.
            x += cellWidth + gap;
        }
        y += rowHeight + gap;
    }
    // The trailing gap after the last row is dropped: two rows of 50 with gap 10 leave y - top =
    // 120, so 110 is needed.
    const long long needed = tiles.empty() ? 0 : y - top - gap;
    ProcessScrollBar(rc, 0, ClampCoord(needed));
}

}  // namespace SkinUI
