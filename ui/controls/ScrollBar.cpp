#include "controls/ScrollBar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "controls/Container.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

const int kBarThickness = 16;
const int kMinThumb = 8;

}  // namespace

CScrollBarUI::CScrollBarUI() {
    m_cxyFixed = {kBarThickness, 0};
    m_bVisible = false;
}

LPCSTR CScrollBarUI::GetClass() const { return "ScrollBarUI"; }

LPVOID CScrollBarUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "ScrollBar") == 0) return this;
    return CControlUI::GetInterface(name);
}

void CScrollBarUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (name && strcmp(name, "thumbcolor") == 0)
        m_dwThumbColor = ReadColor(value, true);
    else if (name && strcmp(name, "range") == 0)
        SetScrollRange(static_cast<int>(strtol(value ? value : "", nullptr, 10)));
    else if (name && strcmp(name, "hor") == 0)
        SetHorizontal(IsTrueText(value));
    else
        CControlUI::SetAttribute(name, value);
}

CContainerUI* CScrollBarUI::GetOwner() const { return m_pOwner; }
void CScrollBarUI::SetOwner(CContainerUI* owner) { m_pOwner = owner; }
bool CScrollBarUI::IsHorizontal() const { return m_bHorizontal; }

void CScrollBarUI::SetHorizontal(bool horizontal) {
    if (m_bHorizontal == horizontal) return;
    m_bHorizontal = horizontal;
    m_cxyFixed = horizontal ? SIZE{0, kBarThickness} : SIZE{kBarThickness, 0};
    NeedParentUpdate();
}

int CScrollBarUI::GetScrollRange() const { return m_nRange; }

void CScrollBarUI::SetScrollRange(int range) {
    range = std::max(range, 0);
    if (m_nRange == range) return;
    m_nRange = range;
    if (m_nScrollPos > m_nRange) m_nScrollPos = m_nRange;
    Invalidate();
}

int CScrollBarUI::GetScrollPos() const { return m_nScrollPos; }

void CScrollBarUI::SetScrollPos(int pos) {
    pos = std::max(0, std::min(pos, m_nRange));
    if (m_nScrollPos == pos) return;
    m_nScrollPos = pos;
    Invalidate();
}

RECT CScrollBarUI::GetThumbRect() const {
    RECT rc = itemRect;
    const int track = m_bHorizontal ? rc.right - rc.left : rc.bottom - rc.top;
    if (track <= 0) return rc;
    // The thumb shows the visible share of track + range, at the position's share of the rest.
    const long long total = static_cast<long long>(track) + m_nRange;
    int thumb = static_cast<int>(static_cast<long long>(track) * track / total);
    thumb = std::min(track, std::max(thumb, kMinThumb));
    const int offset = m_nRange > 0 ? static_cast<int>(static_cast<long long>(track - thumb) * m_nScrollPos / m_nRange) : 0;
    if (m_bHorizontal) {
        rc.left += offset;
        rc.right = rc.left + thumb;
    } else {
        rc.top += offset;
        rc.bottom = rc.top + thumb;
    }
    return rc;
}

void CScrollBarUI::PaintStatusImage(HDC hDC) {
    RECT thumb = GetThumbRect();
    CRenderEngine::DrawColor(hDC, thumb, m_dwThumbColor);
}

}  // namespace SkinUI
