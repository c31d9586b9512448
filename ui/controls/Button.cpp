/*
 * Gives a label button behaviour: mouse and keyboard events set the hot, pushed and captured bits
 * in m_uButtonState, and a press released inside the item rectangle, or Space or Return, runs
 * Activate, which sends "click" through the manager. SetStateBits is the only writer of those bits
 * here, and it repaints only on a real change. Painting reads the bits together with the enabled
 * and focus flags to pick one picture, one background colour and one text colour per state. Skin
 * attributes and the Get/Set accessors fill the per-state strings and colours; a colour of 0
 * leaves the label's plain colour in force.
 */
#include "controls/Button.h"

#include <cstring>

#include "render/ValueParse.h"

namespace SkinUI {

// Buttons default to one line of text centred both ways; the label's other styles are replaced,
// not added to.
CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

LPCSTR CButtonUI::GetClass() const { return "ButtonUI"; }

LPVOID CButtonUI::GetInterface(LPCSTR name) {
    // A null name or any other name goes down the label's chain, so a button still answers to the
    // label's interface names.
    if (name && strcmp(name, "Button") == 0) return this;
    return CLabelUI::GetInterface(name);
}

UINT CButtonUI::GetControlFlags() const {
    // The two flags are independent: a disabled button can still be a tab stop if the keyboard is
    // enabled, but it asks for no cursor.
    return (IsKeyboardEnabled() ? ControlFlagTabStop : 0) | (IsEnabled() ? ControlFlagSetCursor : 0);
}

bool CButtonUI::Activate() {
    // The label's Activate decides whether activation may happen; when it refuses, no "click" is
    // sent. Without a manager the activation still counts as done and true is returned.
    if (!CLabelUI::Activate()) return false;
    if (m_pManager) m_pManager->SendNotify(this, "click");
    return true;
}

void CButtonUI::SetEnabled(bool enable) {
    // A button disabled while held or under the mouse must not come back hot or pushed.
    if (!enable) m_uButtonState &= ~(ButtonStateHot | ButtonStatePushed | ButtonStateCaptured);
    CLabelUI::SetEnabled(enable);
}

void CButtonUI::SetStateBits(UINT bits, bool on) {
    // Both forms only touch the given bits, so unrelated bits survive; an unchanged result returns
    // early, so repeated mouse moves that change nothing cause no repaint.
    const UINT state = on ? (m_uButtonState | bits) : (m_uButtonState & ~bits);
    if (state == m_uButtonState) return;
    m_uButtonState = state;
    Invalidate();
}

void CButtonUI::DoEvent(TEventUI& event) {
    // When PassMouseOn returns true the event is finished here; the lambda is how it reaches the
    // label's handler.
    if (PassMouseOn(event, [&] { CLabelUI::DoEvent(event); })) return;
    // Worked out once for every event kind; only the mouse cases below use it.
    const bool inside = ::PtInRect(&itemRect, event.mousePos) != FALSE;
    switch (event.kind) {
    case FocusGained:
    case FocusLost:
        // Focus changes only repaint; they are not passed to the label.
        m_bFocused = event.kind == FocusGained;
        Invalidate();
        return;
    case KeyDown:
        // Other keys, or these keys on a disabled or keyboard-disabled button, break out and reach
        // the label's DoEvent.
        if (IsKeyboardEnabled() && IsEnabled() && (event.key == VK_SPACE || event.key == VK_RETURN)) {
            Activate();
            return;
        }
        break;
    case ButtonDown:
    case DoubleClick:
        // A double click pushes like a first press, so fast repeated clicks each register. A press
        // outside or on a disabled button is swallowed with no state change.
        if (inside && IsEnabled()) SetStateBits(ButtonStatePushed | ButtonStateCaptured, true);
        return;
    case MouseMove:
        // Held down, the button looks pushed only while the mouse is over it.
        if (m_uButtonState & ButtonStateCaptured) SetStateBits(ButtonStatePushed, inside);
        return;
    case ButtonUp:
        if (m_uButtonState & ButtonStateCaptured) {
            // Read before the bits are cleared on the next line, which drops pushed. Activate runs
            // after clearing, so a "click" handler sees the button already released.
            const bool click = inside && (m_uButtonState & ButtonStatePushed);
            SetStateBits(ButtonStatePushed | ButtonStateCaptured, false);
            if (click) Activate();
        }
        return;
    case MouseEnter:
        // A disabled button never becomes hot; leaving clears hot whatever the enabled state.
        if (IsEnabled()) SetStateBits(ButtonStateHot, true);
        return;
    case MouseLeave:
        SetStateBits(ButtonStateHot, false);
        return;
    case CursorQuery:
        ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
        return;
    default:
        break;
    }
    // Key presses that did not activate and every unlisted kind end up in the label.
    CLabelUI::DoEvent(event);
}

void CButtonUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (!name) return;
    // Null is read as an empty string so strcmp, the comparisons and ReadColor below always get
    // text.
    if (!value) value = "";
    // Skin attributes that name one picture or one colour of a state.
    static const struct {
        LPCSTR name;
        // A pointer to member lets one loop set whichever string the name selects.
        CUIString CButtonUI::*field;
    } kImageAttributes[] = {
        {"normalimage", &CButtonUI::m_sNormalImage},     {"hotimage", &CButtonUI::m_sHotImage},
        {"pushedimage", &CButtonUI::m_sPushedImage},     {"focusedimage", &CButtonUI::m_sFocusedImage},
        {"disabledimage", &CButtonUI::m_sDisabledImage}, {"foreimage", &CButtonUI::m_sForeImage},
        {"hotforeimage", &CButtonUI::m_sHotForeImage},
    };
    // Background colours skip leading blanks like "bkcolor"; text colours do not, like "textcolor".
    static const struct {
        LPCSTR name;
        DWORD CButtonUI::*field;
        bool skipBlanks;
    } kColourAttributes[] = {
        {"hotbkcolor", &CButtonUI::m_dwHotBkColor, true},
        {"pushedbkcolor", &CButtonUI::m_dwPushedBkColor, true},
        {"focusedbkcolor", &CButtonUI::m_dwFocusedBkColor, true},
        {"disabledbkcolor", &CButtonUI::m_dwDisabledBkColor, true},
        {"hottextcolor", &CButtonUI::m_dwHotTextColor, false},
        {"pushedtextcolor", &CButtonUI::m_dwPushedTextColor, false},
        {"focusedtextcolor", &CButtonUI::m_dwFocusedTextColor, false},
    };
    for (const auto& image : kImageAttributes) {
        if (strcmp(name, image.name) == 0) {
            // An unchanged picture skips the repaint; colours below always repaint.
            if (this->*image.field == value) return;
            this->*image.field = value;
            Invalidate();
            return;
        }
    }
    for (const auto& colour : kColourAttributes) {
        if (strcmp(name, colour.name) == 0) {
            this->*colour.field = ReadColor(value, colour.skipBlanks);
            Invalidate();
            return;
        }
    }
    // Names in neither table are the label's to handle.
    CLabelUI::SetAttribute(name, value);
}

UINT CButtonUI::GetButtonState() const { return m_uButtonState; }

DWORD CButtonUI::StateBkColor() const {
    // Disabled wins outright, even with a disabled colour of 0, which leaves the label's
    // background. Otherwise pushed beats hot beats focused, and a state whose colour is 0 falls
    // through: pushed and hot with only a hot colour set gives the hot colour.
    if (!IsEnabled()) return m_dwDisabledBkColor;
    if ((m_uButtonState & ButtonStatePushed) && m_dwPushedBkColor) return m_dwPushedBkColor;
    if ((m_uButtonState & ButtonStateHot) && m_dwHotBkColor) return m_dwHotBkColor;
    if (IsFocused() && m_dwFocusedBkColor) return m_dwFocusedBkColor;
    return 0;
}

DWORD CButtonUI::StateTextColor() const {
    if (!IsEnabled()) return 0;  // the label's disabled text colour
    if ((m_uButtonState & ButtonStatePushed) && m_dwPushedTextColor) return m_dwPushedTextColor;
    if ((m_uButtonState & ButtonStateHot) && m_dwHotTextColor) return m_dwHotTextColor;
    if (IsFocused() && m_dwFocusedTextColor) return m_dwFocusedTextColor;
    return 0;
}

void CButtonUI::PaintBkColor(HDC hDC) {
    const DWORD color = StateBkColor();
    if (color == 0) {
        CLabelUI::PaintBkColor(hDC);
        return;
    }
    // A colour whose top byte is 0xFF fills paintRect; any other value fills the whole itemRect.
    CRenderEngine::DrawColor(hDC, color >= 0xFF000000 ? paintRect : itemRect, GetAdjustColor(color));
}

bool CButtonUI::DrawStateImage(HDC hDC, CUIString& image) {
    if (image.IsEmpty()) return false;
    // A picture that fails to draw is cleared so later paints skip it, yet true is still returned,
    // so this paint tries no fallback picture.
    if (!DrawImage(hDC, image)) image.Empty();
    return true;
}

void CButtonUI::PaintStatusImage(HDC hDC) {
    // The foreground picture is drawn after, and so over, the state picture.
    PaintStateImage(hDC);
    PaintForeImage(hDC);
}

void CButtonUI::PaintStateImage(HDC hDC) {
    // The first state that has a picture wins, in this order; the normal picture is the fallback.
    bool drawn = false;
    // Disabled with no disabled picture: the enabled-only checks below are all skipped and the
    // normal picture is drawn.
    if (!IsEnabled()) drawn = DrawStateImage(hDC, m_sDisabledImage);
    if (!drawn && IsEnabled() && (m_uButtonState & ButtonStatePushed)) drawn = DrawStateImage(hDC, m_sPushedImage);
    if (!drawn && IsEnabled() && (m_uButtonState & ButtonStateHot)) drawn = DrawStateImage(hDC, m_sHotImage);
    if (!drawn && IsEnabled() && IsFocused()) drawn = DrawStateImage(hDC, m_sFocusedImage);
    if (!drawn) DrawStateImage(hDC, m_sNormalImage);
}

void CButtonUI::PaintForeImage(HDC hDC) {
    // Pushed counts as hot here; with neither, or with no hot foreground picture, the plain
    // foreground picture is drawn.
    const bool hot = IsEnabled() && (m_uButtonState & (ButtonStateHot | ButtonStatePushed));
    if (!(hot && DrawStateImage(hDC, m_sHotForeImage))) DrawStateImage(hDC, m_sForeImage);
}

void CButtonUI::PaintText(HDC hDC) {
    const DWORD color = StateTextColor();
    if (color == 0) {
        CLabelUI::PaintText(hDC);
        return;
    }
    const DWORD plain = m_dwTextColor;
    // The label draws with m_dwTextColor, so the state colour is swapped in for one call and the
    // plain colour put back, leaving the stored value unchanged for GetTextColor-style readers and
    // later paints.
    m_dwTextColor = color;
    CLabelUI::PaintText(hDC);
    m_dwTextColor = plain;
}

// Set compares a null image as the empty string, so clearing an already empty picture causes no
// repaint.
#define SKINUI_IMAGE_ACCESSORS(Name, field)                    \
    LPCSTR CButtonUI::Get##Name() const { return field; }      \
    void CButtonUI::Set##Name(LPCSTR image) {                  \
        if (field == (image ? image : "")) return;             \
        field = image;                                         \
        Invalidate();                                          \
    }
// These seven properties are the same fields that kImageAttributes sets from a skin.
SKINUI_IMAGE_ACCESSORS(NormalImage, m_sNormalImage)
SKINUI_IMAGE_ACCESSORS(HotImage, m_sHotImage)
SKINUI_IMAGE_ACCESSORS(PushedImage, m_sPushedImage)
SKINUI_IMAGE_ACCESSORS(FocusedImage, m_sFocusedImage)
SKINUI_IMAGE_ACCESSORS(DisabledImage, m_sDisabledImage)
SKINUI_IMAGE_ACCESSORS(ForeImage, m_sForeImage)
SKINUI_IMAGE_ACCESSORS(HotForeImage, m_sHotForeImage)
#undef SKINUI_IMAGE_ACCESSORS

#define SKINUI_COLOUR_ACCESSORS(Name, field)                   \
    DWORD CButtonUI::Get##Name() const { return field; }       \
    void CButtonUI::Set##Name(DWORD color) {                   \
        field = color;                                         \
        Invalidate();                                          \
    }
SKINUI_COLOUR_ACCESSORS(HotBkColor, m_dwHotBkColor)
SKINUI_COLOUR_ACCESSORS(PushedBkColor, m_dwPushedBkColor)
SKINUI_COLOUR_ACCESSORS(FocusedBkColor, m_dwFocusedBkColor)
SKINUI_COLOUR_ACCESSORS(DisabledBkColor, m_dwDisabledBkColor)
SKINUI_COLOUR_ACCESSORS(HotTextColor, m_dwHotTextColor)
SKINUI_COLOUR_ACCESSORS(PushedTextColor, m_dwPushedTextColor)
SKINUI_COLOUR_ACCESSORS(FocusedTextColor, m_dwFocusedTextColor)
#undef SKINUI_COLOUR_ACCESSORS

}  // namespace SkinUI
