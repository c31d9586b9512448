/*
 * Turns a progress bar into a control the user can move. GetThumbRect maps the value to the
 * thumb's place on the bar, and GetValueAt maps a point back to a value. DoEvent turns mouse,
 * wheel and key input into _MoveTo calls, which clamp the target and apply it through SetValue.
 * _Changed sends the notifications. A press records the value it started from, so a whole drag
 * ends in a single "valuechanged" on release; "movevaluechanged" is sent during the drag only with
 * sendmove.
 */
#include "controls/Slider.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/ValueParse.h"

namespace SkinUI {
namespace {

// Default thumb colour for the normal state, so a thumb is drawn even without a skin picture.
const DWORD kThumbColor = 0xFF808080;

}  // namespace

CSliderUI::CSliderUI() {
    m_uTextStyle = DT_SINGLELINE | DT_CENTER;
    // Gives the control a fixed height of 18 pixels.
    SetFixedHeight(18);
    m_thumb.SetColor(CStateImages::Normal, kThumbColor);
}

LPCSTR CSliderUI::GetClass() const { return "SliderUI"; }

LPVOID CSliderUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "Slider") == 0) return this;
    return CProgressUI::GetInterface(name);
}

// Only an enabled slider is a tab stop, so a disabled one cannot take keyboard focus by tabbing.
UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? ControlFlagTabStop : 0; }

void CSliderUI::SetEnabled(bool enable) {
    // Dropping the pushed and hot flags ends any drag in progress and stops a disabled slider from
    // drawing a pressed or highlighted thumb.
    if (!enable) m_bPushed = m_bHot = false;
    CProgressUI::SetEnabled(enable);
}

SIZE CSliderUI::GetThumbSize() const { return m_szThumb; }

void CSliderUI::SetThumbSize(SIZE size) {
    // Negative sizes are ignored like other sizes; huge ones cannot overflow the sums below.
    if (size.cx < 0 || size.cy < 0) return;
    // Sizes are clamped as coordinates, so later sums with the item rectangle stay in range.
    m_szThumb = {ClampCoord(size.cx), ClampCoord(size.cy)};
    Invalidate();
}

int CSliderUI::GetChangeStep() const { return m_nStep; }

void CSliderUI::SetChangeStep(int step) {
    // Zero or negative steps are ignored, so a step never stalls or reverses the arrow keys and
    // wheel.
    if (step > 0) m_nStep = step;
}

bool CSliderUI::IsSendMove() const { return m_bSendMove; }
void CSliderUI::SetSendMove(bool send) { m_bSendMove = send; }
LPCSTR CSliderUI::GetThumbImage() const { return m_thumb.GetImage(CStateImages::Normal); }

void CSliderUI::SetThumbImage(LPCSTR image) {
    m_thumb.SetImage(CStateImages::Normal, image);
    Invalidate();
}

RECT CSliderUI::GetThumbRect() const {
    // The range as the bar paints it: max above min, value inside.
    const long long lo = m_nMin, hi = std::max(static_cast<long long>(m_nMax), lo + 1);
    const long long value = std::max(lo, std::min(static_cast<long long>(m_nValue), hi));
    const long long w = itemRect.right - itemRect.left, h = itemRect.bottom - itemRect.top;
    // A thumb larger than the bar is shrunk to the bar's size, so the free room used below is
    // never negative.
    const long long cx = std::min<long long>(m_szThumb.cx, w), cy = std::min<long long>(m_szThumb.cy, h);
    RECT rc;
    if (m_bHorizontal) {
        // Worked example: with a bar 110 wide, a thumb 10 wide, range 0..100 and value 50, left =
        // 0 + 100 * 50 / 100 = 50. The arithmetic is done in long long so the product cannot
        // overflow.
        const long long left = itemRect.left + (w - cx) * (value - lo) / (hi - lo);
        const long long top = itemRect.top + (h - cy) / 2;
        rc = {ClampCoord(left), ClampCoord(top), ClampCoord(left + cx), ClampCoord(top + cy)};
    } else {
        // A vertical slider grows upward: the minimum puts the thumb at the bottom and the maximum
        // at the top.
        const long long bottom = itemRect.bottom - (h - cy) * (value - lo) / (hi - lo);
        const long long left = itemRect.left + (w - cx) / 2;
        rc = {ClampCoord(left), ClampCoord(bottom - cy), ClampCoord(left + cx), ClampCoord(bottom)};
    }
    return rc;
}

int CSliderUI::GetValueAt(POINT pt) const {
    const long long lo = m_nMin, hi = std::max(static_cast<long long>(m_nMax), lo + 1);
    const long long w = itemRect.right - itemRect.left, h = itemRect.bottom - itemRect.top;
    const long long cx = std::min<long long>(m_szThumb.cx, w), cy = std::min<long long>(m_szThumb.cy, h);
    const long long room = m_bHorizontal ? w - cx : h - cy;
    // A thumb that fills the bar leaves no room to move, so every point maps to the minimum.
    if (room <= 0) return static_cast<int>(lo);
    // Distance of the thumb's centre from the value-min end, rounded to the nearest value.
    const long long along = m_bHorizontal ? pt.x - (itemRect.left + cx / 2) : (itemRect.bottom - cy / 2) - pt.y;
    // Adding or subtracting half the room rounds to the nearest value in either direction.
    // Example: room 100, range 0..100, pt.x 60 gives along 55, and (5500 + 50) / 100 = 55.
    long long value = lo + (along * (hi - lo) + (along >= 0 ? room / 2 : -room / 2)) / room;
    value = std::max(lo, std::min(value, hi));
    // The final min with m_nMax undoes the artificial hi when max is not above min.
    return static_cast<int>(std::min(value, static_cast<long long>(m_nMax)));
}

bool CSliderUI::_MoveTo(long long value) {
    value = std::max(static_cast<long long>(m_nMin), std::min(value, static_cast<long long>(m_nMax)));
    if (value == m_nValue) return false;
    SetValue(static_cast<int>(value));
    // True only when SetValue actually stored the clamped target.
    return m_nValue == value;
}

void CSliderUI::_Changed(LPCSTR notification) {
    if (m_pManager) m_pManager->SendNotify(this, notification, m_nValue);
}

void CSliderUI::DoEvent(TEventUI& event) {
    // A disabled slider leaves mouse input to the progress bar, so it never drags or jumps.
    if (IsMouseEventKind(event.kind) && !IsEnabled()) {
        CProgressUI::DoEvent(event);
        return;
    }
    switch (event.kind) {
    case ButtonDown:
    case DoubleClick: {
        const RECT thumb = GetThumbRect();
        // The value at press is compared on ButtonUp, so a drag that ends where it began sends no
        // "valuechanged".
        m_nValueAtPress = m_nValue;
        m_bPushed = true;
        // Grabbed off-centre, the thumb keeps its offset from the mouse; a click on the bar
        // brings the thumb's centre there first.
        if (::PtInRect(&thumb, event.mousePos)) {
            // The grab offset is subtracted from every later mouse position, so the thumb does not
            // jump to centre under the cursor.
            m_ptGrab = {event.mousePos.x - (thumb.left + thumb.right) / 2,
                        event.mousePos.y - (thumb.top + thumb.bottom) / 2};
        } else {
            m_ptGrab = {0, 0};
            // A click on the bar moves the value at once; its final "valuechanged" comes on
            // ButtonUp.
            if (_MoveTo(GetValueAt(event.mousePos)) && m_bSendMove) _Changed("movevaluechanged");
        }
        Invalidate();
        return;
    }
    case MouseMove:
        if (m_bPushed) {
            const POINT pt = {event.mousePos.x - m_ptGrab.x, event.mousePos.y - m_ptGrab.y};
            if (_MoveTo(GetValueAt(pt)) && m_bSendMove) _Changed("movevaluechanged");
        } else {
            const RECT thumb = GetThumbRect();
            // While not dragging, the hot flag follows whether the cursor is over the thumb, and a
            // repaint happens only when it flips.
            const bool hot = ::PtInRect(&thumb, event.mousePos) != FALSE;
            if (hot != m_bHot) {
                m_bHot = hot;
                Invalidate();
            }
        }
        return;
    case ButtonUp:
        if (m_bPushed) {
            m_bPushed = false;
            Invalidate();
            // One notification covers the whole press, whether it came from a click or a drag.
            if (m_nValue != m_nValueAtPress) _Changed("valuechanged");
        }
        return;
    case MouseLeave:
        if (m_bHot) {
            m_bHot = false;
            Invalidate();
        }
        return;
    case MouseEnter:
        return;
    case ScrollWheel:
        // SB_LINEUP raises the value by one step and any other wheel code lowers it; at either end
        // of the range _MoveTo returns false and nothing is sent.
        if (_MoveTo(static_cast<long long>(m_nValue) + (LOWORD(event.wParam) == SB_LINEUP ? m_nStep : -m_nStep)))
            _Changed("valuechanged");
        return;
    case KeyDown: {
        long long target = m_nValue;
        switch (event.key) {
        case VK_LEFT:
        case VK_DOWN: target -= m_nStep; break;
        case VK_RIGHT:
        case VK_UP: target += m_nStep; break;
        case VK_HOME: target = m_nMin; break;
        case VK_END: target = m_nMax; break;
        // Keys other than the arrows, Home and End go to the progress bar.
        default: CProgressUI::DoEvent(event); return;
        }
        if (_MoveTo(target)) _Changed("valuechanged");
        return;
    }
    default:
        break;
    }
    CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (!name) return;
    if (!value) value = "";
    if (strcmp(name, "thumbsize") == 0) {
        int v[2];
        ReadIntList(value, v, 2);
        // The two numbers are the thumb width and height in that order; a negative one makes
        // SetThumbSize ignore the pair.
        SetThumbSize({v[0], v[1]});
    } else if (strcmp(name, "step") == 0) {
        SetChangeStep(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "sendmove") == 0) {
        SetSendMove(IsTrueText(value));
    } else if (m_thumb.SetAttribute("thumb", name, value)) {
        Invalidate();
    } else {
        CProgressUI::SetAttribute(name, value);
    }
}

void CSliderUI::PaintStatusImage(HDC hDC) {
    CProgressUI::PaintStatusImage(hDC);
    // The thumb is drawn over the bar the progress bar painted, in the state its flags select.
    m_thumb.Paint(this, hDC, GetThumbRect(), CStateImages::StateOf(IsEnabled(), m_bPushed, m_bHot));
}

}  // namespace SkinUI
