/*
 * A scroll bar made of two end buttons, a track and a thumb. The thumb's length and place follow
 * the range and the position. Hit testing splits the bar into these parts. Pressing a button or
 * the track steps once and starts a repeat timer that keeps stepping after a delay, while pressing
 * the thumb drags it. With an owner container, steps and drags go through the owner's scroll
 * methods; without one, the bar moves its own position. A change in this bar's position, compared
 * before and after each move, is sent as a "scroll" notification.
 */
#include "controls/ScrollBar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "controls/Container.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

// Thickness of a new bar across its length, in both orientations.
const int kBarThickness = 16;
// Shortest thumb, so it stays large enough to grab when the range is huge, unless the track itself
// is shorter.
const int kMinThumb = 8;
const UINT kRepeatTimer = 10;
const UINT kRepeatPeriodMs = 50;
// Ticks a held button waits before it repeats, as a keyboard does before its auto-repeat.
const int kRepeatDelayTicks = 6;
const DWORD kThumbColor = 0xFFC0C0C0;
const DWORD kButtonColor = 0xFFE0E0E0;

// Reads base 10. Text that is not a number gives 0.
int ReadInt(LPCSTR value) { return static_cast<int>(strtol(value, nullptr, 10)); }

}  // namespace

CScrollBarUI::CScrollBarUI() {
    m_cxyFixed = {kBarThickness, 0};
    // Bars start hidden; the line layout only takes a scroll bar into account while it is visible.
    m_bVisible = false;
    m_thumb.SetColor(CStateImages::Normal, kThumbColor);
    m_button1.SetColor(CStateImages::Normal, kButtonColor);
    m_button2.SetColor(CStateImages::Normal, kButtonColor);
}

LPCSTR CScrollBarUI::GetClass() const { return "ScrollBarUI"; }

LPVOID CScrollBarUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "ScrollBar") == 0) return this;
    return CControlUI::GetInterface(name);
}

void CScrollBarUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (!name) return;
    if (!value) value = "";
    if (strcmp(name, "thumbcolor") == 0)
        m_thumb.SetColor(CStateImages::Normal, ReadColor(value, true));
    else if (strcmp(name, "range") == 0)
        SetScrollRange(ReadInt(value));
    else if (strcmp(name, "value") == 0)
        SetScrollPos(ReadInt(value));
    else if (strcmp(name, "linesize") == 0)
        SetLineSize(ReadInt(value));
    else if (strcmp(name, "hor") == 0)
        SetHorizontal(IsTrueText(value));
    else if (strcmp(name, "showbutton1") == 0)
        SetShowButton1(IsTrueText(value));
    else if (strcmp(name, "showbutton2") == 0)
        SetShowButton2(IsTrueText(value));
    else if (!m_bk.SetAttribute("bk", name, value) && !m_button1.SetAttribute("button1", name, value) &&
             !m_button2.SetAttribute("button2", name, value) && !m_thumb.SetAttribute("thumb", name, value))
        CControlUI::SetAttribute(name, value);
    // Any name containing "image" or "color" repaints, whichever branch above handled it.
    if (strstr(name, "image") || strstr(name, "color")) Invalidate();
}

void CScrollBarUI::SetEnabled(bool enable) {
    // Stopping the repeat here kills the timer, so a disabled or hidden bar does not keep
    // stepping.
    if (!enable) _StopRepeat();
    CControlUI::SetEnabled(enable);
}

void CScrollBarUI::SetVisible(bool visible) {
    if (!visible) _StopRepeat();
    CControlUI::SetVisible(visible);
}

CContainerUI* CScrollBarUI::GetOwner() const { return m_pOwner; }
void CScrollBarUI::SetOwner(CContainerUI* owner) { m_pOwner = owner; }
bool CScrollBarUI::IsHorizontal() const { return m_bHorizontal; }

void CScrollBarUI::SetHorizontal(bool horizontal) {
    if (m_bHorizontal == horizontal) return;
    m_bHorizontal = horizontal;
    // The thickness moves to the other dimension, and the parent lays out again because the bar's
    // shape changed.
    m_cxyFixed = horizontal ? SIZE{0, kBarThickness} : SIZE{kBarThickness, 0};
    NeedParentUpdate();
}

int CScrollBarUI::GetScrollRange() const { return m_nRange; }

void CScrollBarUI::SetScrollRange(int range) {
    // A negative range becomes 0, and a position past the new range is pulled back to it.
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

int CScrollBarUI::GetLineSize() const { return m_nLineSize; }

void CScrollBarUI::SetLineSize(int size) {
    // Zero and negative sizes are ignored, so a line step always moves by at least 1.
    if (size > 0) m_nLineSize = size;
}

bool CScrollBarUI::IsShowButton1() const { return m_bShowButton1; }

void CScrollBarUI::SetShowButton1(bool show) {
    m_bShowButton1 = show;
    Invalidate();
}

bool CScrollBarUI::IsShowButton2() const { return m_bShowButton2; }

void CScrollBarUI::SetShowButton2(bool show) {
    m_bShowButton2 = show;
    Invalidate();
}

// Buttons are square, as thick as the bar; a bar too short for both shares its length between them.
RECT CScrollBarUI::_ButtonRect(bool first) const {
    RECT rc = itemRect;
    const bool shown = first ? m_bShowButton1 : m_bShowButton2;
    const bool other = first ? m_bShowButton2 : m_bShowButton1;
    const int length = m_bHorizontal ? rc.right - rc.left : rc.bottom - rc.top;
    const int thick = m_bHorizontal ? rc.bottom - rc.top : rc.right - rc.left;
    // Example: a vertical bar 16 wide and 20 tall with both buttons shown gets buttons of min(16,
    // 20 / 2) = 10 each. A hidden button has size 0.
    const int size = shown ? std::max(0, std::min(thick, other ? length / 2 : length)) : 0;
    LONG& start = m_bHorizontal ? rc.left : rc.top;
    LONG& end = m_bHorizontal ? rc.right : rc.bottom;
    if (first)
        end = start + size;
    else
        start = end - size;
    return rc;
}

RECT CScrollBarUI::GetButton1Rect() const { return _ButtonRect(true); }
RECT CScrollBarUI::GetButton2Rect() const { return _ButtonRect(false); }

RECT CScrollBarUI::_TrackRect() const {
    RECT rc = itemRect;
    const RECT b1 = GetButton1Rect(), b2 = GetButton2Rect();
    if (m_bHorizontal) {
        rc.left = b1.right;
        // When the buttons overlap, the track collapses to zero length instead of turning inside
        // out.
        rc.right = std::max(rc.left, b2.left);
    } else {
        rc.top = b1.bottom;
        rc.bottom = std::max(rc.top, b2.top);
    }
    return rc;
}

RECT CScrollBarUI::GetThumbRect() const {
    RECT rc = _TrackRect();
    const int track = m_bHorizontal ? rc.right - rc.left : rc.bottom - rc.top;
    if (track <= 0) return rc;
    // The thumb shows the visible share of track + range, at the position's share of the rest.
    const long long total = static_cast<long long>(track) + m_nRange;
    // Example: track 100, range 300: total 400, thumb = 100 * 100 / 400 = 25. At position 150 the
    // offset is (100 - 25) * 150 / 300 = 37.
    int thumb = static_cast<int>(static_cast<long long>(track) * track / total);
    thumb = std::min(track, std::max(thumb, kMinThumb));
    const int offset =
        m_nRange > 0 ? static_cast<int>(static_cast<long long>(track - thumb) * m_nScrollPos / m_nRange) : 0;
    if (m_bHorizontal) {
        rc.left += offset;
        rc.right = rc.left + thumb;
    } else {
        rc.top += offset;
        rc.bottom = rc.top + thumb;
    }
    return rc;
}

CScrollBarUI::Part CScrollBarUI::_PartAt(POINT pt) const {
    // Buttons are tested before the thumb, so where they overlap, the button wins.
    if (!::PtInRect(&itemRect, pt)) return PartNone;
    const RECT b1 = GetButton1Rect(), b2 = GetButton2Rect(), thumb = GetThumbRect();
    if (::PtInRect(&b1, pt)) return PartButton1;
    if (::PtInRect(&b2, pt)) return PartButton2;
    if (::PtInRect(&thumb, pt)) return PartThumb;
    const bool before = m_bHorizontal ? pt.x < thumb.left : pt.y < thumb.top;
    return before ? PartTrackBefore : PartTrackAfter;
}

void CScrollBarUI::_ScrollTo(int pos) {
    const int old = m_nScrollPos;
    // Only this bar's axis changes; the owner's position on the other axis is passed back
    // unchanged.
    if (m_pOwner) {
        SIZE sz = m_pOwner->GetScrollPos();
        (m_bHorizontal ? sz.cx : sz.cy) = pos;
        m_pOwner->SetScrollPos(sz);
    } else {
        SetScrollPos(pos);
    }
    if (m_nScrollPos != old && m_pManager) m_pManager->SendNotify(this, "scroll", m_nScrollPos);
}

bool CScrollBarUI::_Step(Part part) {
    const int old = m_nScrollPos;
    const RECT track = _TrackRect();
    // An ownerless bar pages by its track length, never by less than 1. With an owner, the owner's
    // page methods decide the step.
    const int page = m_pOwner ? 0 : std::max(1, static_cast<int>(m_bHorizontal ? track.right - track.left
                                                                               : track.bottom - track.top));
    switch (part) {
    case PartButton1:
        if (m_pOwner) {
            m_bHorizontal ? m_pOwner->LineLeft() : m_pOwner->LineUp();
            if (m_nScrollPos != old && m_pManager) m_pManager->SendNotify(this, "scroll", m_nScrollPos);
        } else {
            _ScrollTo(m_nScrollPos - m_nLineSize);
        }
        break;
    case PartButton2:
        if (m_pOwner) {
            m_bHorizontal ? m_pOwner->LineRight() : m_pOwner->LineDown();
            if (m_nScrollPos != old && m_pManager) m_pManager->SendNotify(this, "scroll", m_nScrollPos);
        } else {
            // The sum is formed in 64 bits, so a large line size cannot overflow int before it is
            // capped at the range.
            _ScrollTo(static_cast<int>(std::min<long long>(static_cast<long long>(m_nScrollPos) + m_nLineSize, m_nRange)));
        }
        break;
    case PartTrackBefore:
    case PartTrackAfter: {
        // A held track pages only until the thumb reaches the mouse.
        const RECT thumb = GetThumbRect();
        const POINT pt = m_ptLastMouse;
        // Paging stops once the thumb has reached the point held on the track, so it does not jump
        // past the mouse.
        if (part == PartTrackBefore ? (m_bHorizontal ? pt.x >= thumb.left : pt.y >= thumb.top)
                                    : (m_bHorizontal ? pt.x < thumb.right : pt.y < thumb.bottom))
            return false;
        if (m_pOwner) {
            if (part == PartTrackBefore)
                m_bHorizontal ? m_pOwner->PageLeft() : m_pOwner->PageUp();
            else
                m_bHorizontal ? m_pOwner->PageRight() : m_pOwner->PageDown();
            if (m_nScrollPos != old && m_pManager) m_pManager->SendNotify(this, "scroll", m_nScrollPos);
        } else {
            const long long next = static_cast<long long>(m_nScrollPos) + (part == PartTrackBefore ? -page : page);
            _ScrollTo(static_cast<int>(std::max(0LL, std::min<long long>(next, m_nRange))));
        }
        break;
    }
    default:
        return false;
    }
    // True only when the position actually moved; a refused or capped step returns false.
    return m_nScrollPos != old;
}

void CScrollBarUI::_StopRepeat() {
    // Returns early when nothing is pressed, so the timer is killed and a repaint asked for only
    // once per press.
    if (m_pressed == PartNone) return;
    m_pressed = PartNone;
    if (m_pManager) m_pManager->KillTimer(this, kRepeatTimer);
    Invalidate();
}

void CScrollBarUI::_SetHot(Part part) {
    if (m_hot == part) return;
    m_hot = part;
    Invalidate();
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    // A disabled bar ignores the mouse, but still hands wheel events to its owner, so the
    // container keeps scrolling.
    if (IsMouseEventKind(event.kind) && !IsEnabled()) {
        if (event.kind == ScrollWheel && m_pOwner) m_pOwner->DoEvent(event);
        return;
    }
    switch (event.kind) {
    case ButtonDown:
    case DoubleClick: {
        m_ptLastMouse = event.mousePos;
        const Part part = _PartAt(event.mousePos);
        if (part == PartNone) return;
        // A thumb press records where the drag started. Any other part steps at once, resets the
        // delay count and starts the repeat timer.
        m_pressed = part;
        if (part == PartThumb) {
            m_ptDragStart = event.mousePos;
            m_nDragStartPos = m_nScrollPos;
        } else {
            _Step(part);
            m_nRepeatTicks = 0;
            if (m_pManager) m_pManager->SetTimer(this, kRepeatTimer, kRepeatPeriodMs);
        }
        Invalidate();
        return;
    }
    case ButtonUp:
        _StopRepeat();
        _SetHot(_PartAt(event.mousePos));
        return;
    case MouseMove:
        m_ptLastMouse = event.mousePos;
        if (m_pressed == PartThumb) {
            const RECT track = _TrackRect(), thumb = GetThumbRect();
            // The thumb's free travel maps onto the whole range. Example: room 75, range 300,
            // mouse moved 10 gives a position 40 past the start.
            const long long room = m_bHorizontal ? (track.right - track.left) - (thumb.right - thumb.left)
                                                 : (track.bottom - track.top) - (thumb.bottom - thumb.top);
            if (room <= 0) return;
            const long long moved = m_bHorizontal ? static_cast<long long>(event.mousePos.x) - m_ptDragStart.x
                                                  : static_cast<long long>(event.mousePos.y) - m_ptDragStart.y;
            long long pos = m_nDragStartPos + moved * m_nRange / room;
            pos = std::max(0LL, std::min<long long>(pos, m_nRange));
            _ScrollTo(static_cast<int>(pos));
        } else if (m_pressed == PartNone) {
            _SetHot(_PartAt(event.mousePos));
        }
        return;
    case MouseLeave:
        _SetHot(PartNone);
        return;
    case MouseEnter:
        _SetHot(_PartAt(event.mousePos));
        return;
    case TimerTick:
        if (event.wParam != kRepeatTimer) break;
        // A tick that arrives with nothing pressed, or during a thumb drag, kills the timer
        // instead of stepping.
        if (m_pressed == PartNone || m_pressed == PartThumb) {
            if (m_pManager) m_pManager->KillTimer(this, kRepeatTimer);
            return;
        }
        if (++m_nRepeatTicks > kRepeatDelayTicks) _Step(m_pressed);
        return;
    case ScrollWheel:
        if (m_pOwner) {
            m_pOwner->DoEvent(event);
        } else {
            // SB_LINEUP in the low word scrolls back one line; any other value scrolls forward.
            const long long next = static_cast<long long>(m_nScrollPos) +
                                   (LOWORD(event.wParam) == SB_LINEUP ? -m_nLineSize : m_nLineSize);
            _ScrollTo(static_cast<int>(std::max(0LL, std::min<long long>(next, m_nRange))));
        }
        return;
    default:
        break;
    }
    // Events not handled above, including timers with other ids, go to the base control.
    CControlUI::DoEvent(event);
}

void CScrollBarUI::PaintStatusImage(HDC hDC) {
    const bool enabled = IsEnabled();
    // The background looks pressed or hot when any part is. Each part below takes its look only
    // from its own press and hover state.
    m_bk.Paint(this, hDC, itemRect,
               CStateImages::StateOf(enabled, m_pressed != PartNone, m_hot != PartNone));
    const struct {
        const CStateImages& images;
        RECT rc;
        Part part;
    } parts[] = {
        {m_button1, GetButton1Rect(), PartButton1},
        {m_button2, GetButton2Rect(), PartButton2},
        {m_thumb, GetThumbRect(), PartThumb},
    };
    for (const auto& p : parts)
        p.images.Paint(this, hDC, p.rc, CStateImages::StateOf(enabled, m_pressed == p.part, m_hot == p.part));
}

}  // namespace SkinUI
