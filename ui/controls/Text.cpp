/*
 * Multi-line text control built on the label: it measures its wrapped height for layout, paints
 * plain or tagged text, and turns clicks on links into a "link" notification. PaintText refills
 * the link rectangles and texts on every paint, and the mouse handling hit-tests only against what
 * that paint recorded, so a link becomes clickable only after it has been painted. A button press
 * stores the link under the cursor, and the release sends the notification only when it lands on
 * that same link.
 */
#include "controls/Text.h"

#include <cstring>

#include "render/ValueParse.h"

namespace SkinUI {
namespace {

// A measured text is at most this high; a taller one is cut when painted anyway.
const int kMeasureHeight = 1 << 16;

}  // namespace

// Word breaking is on by default; EstimateSize forces it again when measuring, whatever the style
// is later set to.
CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

LPCSTR CTextUI::GetClass() const { return "TextUI"; }

LPVOID CTextUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "Text") == 0) return this;
    return CLabelUI::GetInterface(name);
}

// The cursor flag is asked for only when the control is enabled and the last paint recorded at
// least one link, so plain text never takes cursor queries.
UINT CTextUI::GetControlFlags() const { return (IsEnabled() && m_nLinks > 0) ? ControlFlagSetCursor : 0; }

int CTextUI::GetLinkCount() const { return m_nLinks; }

const CUIString* CTextUI::GetLinkContent(int index) const {
    return (index >= 0 && index < m_nLinks) ? &m_sLinks[index] : nullptr;
}

RECT CTextUI::GetLinkRect(int index) const {
    return (index >= 0 && index < m_nLinks) ? m_rcLinks[index] : RECT{0, 0, 0, 0};
}

// The first recorded rectangle containing the point wins; -1 when no link is there or nothing has
// been painted yet.
int CTextUI::LinkAt(POINT pt) const {
    for (int i = 0; i < m_nLinks; ++i)
        if (::PtInRect(&m_rcLinks[i], pt)) return i;
    return -1;
}

void CTextUI::DoEvent(TEventUI& event) {
    if (PassMouseOn(event, [&] { CLabelUI::DoEvent(event); })) return;
    if (event.kind == CursorQuery && IsEnabled() && LinkAt(event.mousePos) >= 0) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
        return;
    }
    if ((event.kind == ButtonDown || event.kind == DoubleClick) && IsEnabled()) {
        // A press outside every link stores -1, so the later button-up is not taken here and goes
        // on to the label.
        m_nPressedLink = LinkAt(event.mousePos);
        if (m_nPressedLink >= 0) return;
    }
    if (event.kind == ButtonUp && m_nPressedLink >= 0) {
        // A link counts as clicked when the button comes up over the link it went down on.
        const int link = m_nPressedLink;
        // Cleared before the comparison, so the press is used up even when the release misses the
        // link.
        m_nPressedLink = -1;
        if (LinkAt(event.mousePos) == link && m_pManager) m_pManager->SendNotify(this, "link", link);
        return;
    }
    CLabelUI::DoEvent(event);
}

// Sums are made in 64 bits and then clamped, so large padding on a rectangle near the coordinate
// limits cannot overflow an int.
RECT CTextUI::TextRect(const RECT& rc) const {
    return {ClampCoord(static_cast<long long>(rc.left) + m_rcTextPadding.left),
            ClampCoord(static_cast<long long>(rc.top) + m_rcTextPadding.top),
            ClampCoord(static_cast<long long>(rc.right) - m_rcTextPadding.right),
            ClampCoord(static_cast<long long>(rc.bottom) - m_rcTextPadding.bottom)};
}

SIZE CTextUI::EstimateSize(SIZE available) {
    // With a fixed height, or without a manager or paint DC to measure with, the label's own
    // estimate is used.
    if (m_cxyFixed.cy != 0 || !m_pManager || !m_pManager->GetPaintDC()) return CLabelUI::EstimateSize(available);
    // Without a fixed height the text is as high as its lines at the width it will get.
    const int width = m_cxyFixed.cx != 0 ? m_cxyFixed.cx : available.cx;
    // DT_CALCRECT shrinks this tall measuring rectangle down to the height the wrapped lines
    // really take.
    RECT rc = TextRect({0, 0, width, kMeasureHeight});
    // Padding that eats the whole width leaves nothing to wrap into, so the text asks for no
    // height.
    if (rc.right <= rc.left) return {m_cxyFixed.cx, 0};
    const CUIString text = GetText();
    if (text.IsEmpty()) return CLabelUI::EstimateSize(available);  // one empty line, not a share of the free room
    // Single-line mode is removed and word breaking added, so the measured height always counts
    // wrapped lines.
    const UINT style = (m_uTextStyle & ~DT_SINGLELINE) | DT_CALCRECT | DT_WORDBREAK;
    if (m_bShowHtml) {
        // No link arrays are passed, so measuring records no links and leaves the clickable ones
        // from the last paint untouched.
        int links = 0;
        CRenderEngine::DrawHtmlText(m_pManager->GetPaintDC(), m_pManager, rc, text, m_dwTextColor, nullptr, nullptr,
                                    links, style);
    } else {
        CRenderEngine::DrawText(m_pManager->GetPaintDC(), m_pManager, rc, text, m_dwTextColor, m_iFont, style);
    }
    // Padding is added back to the measured text: for example, 48 pixels of lines with top padding
    // 2 and bottom padding 3 give 53.
    const long long height = static_cast<long long>(rc.bottom) - rc.top + m_rcTextPadding.top + m_rcTextPadding.bottom;
    return {m_cxyFixed.cx, ClampCoord(height < 0 ? 0 : height)};
}

void CTextUI::PaintText(HDC hDC) {
    // Reset first, so any early return below leaves no stale links clickable.
    m_nLinks = 0;
    if (!m_pManager) return;
    // Zero colours are replaced by the manager's defaults on the first paint and then kept.
    if (m_dwTextColor == 0) m_dwTextColor = m_pManager->GetDefaultFontColor();
    if (m_dwDisabledTextColor == 0) m_dwDisabledTextColor = m_pManager->GetDefaultDisabledColor();
    if (m_EnableEffect || m_sText.IsEmpty()) return;
    RECT rc = TextRect(itemRect);
    const DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
    if (m_bShowHtml) {
        // The capacity goes in and the found count comes back; it is clamped to 0..kMaxLinks, so a
        // text with 11 links keeps 8 clickable.
        int links = kMaxLinks;
        CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText, color, m_rcLinks, m_sLinks, links, m_uTextStyle);
        m_nLinks = links < 0 ? 0 : links > kMaxLinks ? kMaxLinks : links;
    } else {
        CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, m_iFont, m_uTextStyle);
    }
}

}  // namespace SkinUI
