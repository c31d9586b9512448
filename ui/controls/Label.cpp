/*
 * Draws one line of text in the control's rectangle, inset by the text padding, with DrawText
 * flags built from the align and valign attributes and from the setters. With the effect flag on,
 * text goes to a separate m_TextValue: GetText returns it, PaintText draws nothing, and the
 * stroke, shadow, gradient and transparency settings are only stored. With autocalcwidth on,
 * EstimateSize measures the text and writes its width into the fixed size, so the layout sizes the
 * label to its text.
 */
#include "controls/Label.h"

#include <cstdlib>
#include <cstring>

#include "render/ValueParse.h"

namespace SkinUI {

CLabelUI::CLabelUI() = default;

LPCSTR CLabelUI::GetClass() const { return "LabelUI"; }

LPVOID CLabelUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "Label") == 0) return this;
    return CControlUI::GetInterface(name);
}

// The flag picks the string without copying one into the other, so switching it can make a
// different text appear.
CUIString CLabelUI::GetText() const { return m_EnableEffect ? m_TextValue : m_sText; }

void CLabelUI::SetText(LPCSTR text) {
    if (!m_EnableEffect) {
        CControlUI::SetText(text);
        return;
    }
    // Null counts as an empty string, and an unchanged value skips the repaint.
    if (m_TextValue == (text ? text : "")) return;
    m_TextValue = text;
    Invalidate();
}

void CLabelUI::DoEvent(TEventUI& event) {
    // Focus changes are recorded here and not passed on to the base class.
    if (event.kind == FocusGained) {
        m_bFocused = true;
        return;
    }
    if (event.kind == FocusLost) {
        m_bFocused = false;
        return;
    }
    CControlUI::DoEvent(event);
}

void CLabelUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (!name) return;
    if (!value) value = "";
    // strtol in base 10, so text with no leading digits gives 0.
    auto integer = [value] { return static_cast<int>(strtol(value, nullptr, 10)); };
    if (strcmp(name, "align") == 0) {
        // The checks run in order on one value, so "left right" ends as right. Left and right also
        // clear DT_SINGLELINE, which a valign set earlier. Example: valign="vcenter" then
        // align="left" keeps DT_VCENTER without DT_SINGLELINE, which PaintText adds back at draw
        // time anyway.
        if (strstr(value, "left")) m_uTextStyle &= ~(DT_CENTER | DT_RIGHT | DT_SINGLELINE);
        if (strstr(value, "center")) {
            m_uTextStyle &= ~DT_RIGHT;
            m_uTextStyle |= DT_CENTER;
        }
        if (strstr(value, "right")) {
            m_uTextStyle &= ~(DT_CENTER | DT_SINGLELINE);
            m_uTextStyle |= DT_RIGHT;
        }
    } else if (strcmp(name, "valign") == 0) {
        // Each vertical choice also sets DT_SINGLELINE, because DrawText honours DT_VCENTER and
        // DT_BOTTOM only on single-line text.
        if (strstr(value, "top")) {
            m_uTextStyle &= ~(DT_VCENTER | DT_BOTTOM);
            m_uTextStyle |= DT_SINGLELINE;
        }
        if (strstr(value, "vcenter")) {
            m_uTextStyle &= ~DT_BOTTOM;
            m_uTextStyle |= DT_VCENTER | DT_SINGLELINE;
        }
        if (strstr(value, "bottom")) {
            m_uTextStyle &= ~DT_VCENTER;
            m_uTextStyle |= DT_BOTTOM | DT_SINGLELINE;
        }
    } else if (strcmp(name, "endellipsis") == 0) {
        if (IsTrueText(value))
            m_uTextStyle |= DT_END_ELLIPSIS;
        else
            m_uTextStyle &= ~DT_END_ELLIPSIS;
    } else if (strcmp(name, "font") == 0) {
        SetFont(integer());
    } else if (strcmp(name, "textcolor") == 0) {
        SetTextColor(ReadColor(value));
    } else if (strcmp(name, "disabledtextcolor") == 0) {
        SetDisabledTextColor(ReadColor(value));
    } else if (strcmp(name, "textpadding") == 0) {
        // Read as left, top, right, bottom.
        int v[4];
        ReadIntList(value, v, 4);
        SetTextPadding({v[0], v[1], v[2], v[3]});
    } else if (strcmp(name, "showhtml") == 0) {
        SetShowHtml(IsTrueText(value));
    } else if (strcmp(name, "enabledeffect") == 0) {
        SetEnabledEffect(IsTrueText(value));
    } else if (strcmp(name, "enabledstroke") == 0) {
        SetEnabledStroke(IsTrueText(value));
    } else if (strcmp(name, "enabledshadow") == 0) {
        SetEnabledShadow(IsTrueText(value));
    } else if (strcmp(name, "transshadow") == 0) {
        SetTransShadow(integer());
    } else if (strcmp(name, "transshadow1") == 0) {
        SetTransShadow1(integer());
    } else if (strcmp(name, "transtext") == 0) {
        SetTransText(integer());
    } else if (strcmp(name, "transtext1") == 0) {
        SetTransText1(integer());
    } else if (strcmp(name, "transstroke") == 0) {
        SetTransStroke(integer());
    } else if (strcmp(name, "gradientlength") == 0) {
        SetGradientLength(integer());
    } else if (strcmp(name, "gradientangle") == 0) {
        SetGradientAngle(integer());
    } else if (strcmp(name, "shadowoffset") == 0) {
        int v[2];
        ReadIntList(value, v, 2);
        SetShadowOffset(v[0], v[1]);
    } else if (strcmp(name, "textcolor1") == 0) {
        SetTextColor1(ReadColor(value));
    } else if (strcmp(name, "textshadowcolora") == 0) {
        SetTextShadowColorA(ReadColor(value));
    } else if (strcmp(name, "textshadowcolorb") == 0) {
        SetTextShadowColorB(ReadColor(value));
    } else if (strcmp(name, "strokecolor") == 0) {
        SetStrokeColor(ReadColor(value));
    } else if (strcmp(name, "autocalcwidth") == 0) {
        SetAutoCalcWidth(IsTrueText(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

SIZE CLabelUI::EstimateSize(SIZE) {
    // DrawText with DT_CALCRECT only measures, growing the empty rectangle to the text's extent.
    // Example: text 60 wide with padding 4 and 4 gives m_cxyFixed.cx = 68. The width is stored in
    // the fixed size, so it stays after the flag is turned off.
    if (m_bAutoCalcWidth && m_pManager) {
        RECT rc = {0, 0, 0, 0};
        CUIString text = GetText();
        CRenderEngine::DrawText(m_pManager->GetPaintDC(), m_pManager, rc, text, m_dwTextColor, m_iFont,
                                m_uTextStyle | DT_CALCRECT);
        m_cxyFixed.cx = m_rcTextPadding.left + m_rcTextPadding.right + (rc.right - rc.left);
    }
    // A fixed height returns the whole fixed size as it stands. Otherwise the height is the font's
    // height plus 4, for example 16 gives 20, or just 4 with no manager.
    if (m_cxyFixed.cy != 0) return m_cxyFixed;
    int textHeight = m_pManager ? m_pManager->GetFontInfo(m_iFont)->tm.tmHeight : 0;
    return {m_cxyFixed.cx, textHeight + 4};
}

void CLabelUI::PaintText(HDC hDC) {
    if (!m_pManager) return;
    // A zero colour counts as unset and is replaced, once and for good, by the manager's default.
    if (m_dwTextColor == 0) m_dwTextColor = m_pManager->GetDefaultFontColor();
    if (m_dwDisabledTextColor == 0) m_dwDisabledTextColor = m_pManager->GetDefaultDisabledColor();
    RECT rc = itemRect;
    rc.left += m_rcTextPadding.left;
    rc.right -= m_rcTextPadding.right;
    rc.top += m_rcTextPadding.top;
    rc.bottom -= m_rcTextPadding.bottom;
    // The padded rectangle is built first, but nothing is drawn in effect mode or for empty text.
    if (m_EnableEffect || m_sText.IsEmpty()) return;
    DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
    // Text is always drawn as one line, whatever the style says.
    UINT style = m_uTextStyle | DT_SINGLELINE;
    if (m_bShowHtml) {
        int links = 0;
        CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText, color, nullptr, nullptr, links, style);
    } else {
        CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, m_iFont, style);
    }
}

bool CLabelUI::GetAutoCalcWidth() const { return m_bAutoCalcWidth; }
void CLabelUI::SetAutoCalcWidth(bool autoCalcWidth) { m_bAutoCalcWidth = autoCalcWidth; }

void CLabelUI::SetTextStyle(UINT style) {
    m_uTextStyle = style;
    Invalidate();
}

UINT CLabelUI::GetTextStyle() const { return m_uTextStyle; }

void CLabelUI::SetTextColor(DWORD color) {
    m_dwTextColor = color;
    Invalidate();
}

DWORD CLabelUI::GetTextColor() const { return m_dwTextColor; }

void CLabelUI::SetDisabledTextColor(DWORD color) {
    m_dwDisabledTextColor = color;
    Invalidate();
}

DWORD CLabelUI::GetDisabledTextColor() const { return m_dwDisabledTextColor; }

void CLabelUI::SetFont(int index) {
    m_iFont = index;
    Invalidate();
}

int CLabelUI::GetFont() const { return m_iFont; }
RECT CLabelUI::GetTextPadding() const { return m_rcTextPadding; }

void CLabelUI::SetTextPadding(RECT rc) {
    // Beyond any screen, a padding would only overflow the sums that shrink the text rectangle.
    m_rcTextPadding = {ClampCoord(rc.left), ClampCoord(rc.top), ClampCoord(rc.right), ClampCoord(rc.bottom)};
    Invalidate();
}

bool CLabelUI::IsShowHtml() const { return m_bShowHtml; }

void CLabelUI::SetShowHtml(bool showHtml) {
    if (m_bShowHtml == showHtml) return;
    m_bShowHtml = showHtml;
    Invalidate();
}

// No repaint here: the change shows at the next invalidation.
void CLabelUI::SetEnabledEffect(bool enable) { m_EnableEffect = enable; }
bool CLabelUI::GetEnabledEffect() const { return m_EnableEffect; }
void CLabelUI::SetTransShadow(int value) { m_TransShadow = value; }
int CLabelUI::GetTransShadow() const { return m_TransShadow; }
void CLabelUI::SetTransShadow1(int value) { m_TransShadow1 = value; }
int CLabelUI::GetTransShadow1() const { return m_TransShadow1; }
void CLabelUI::SetTransText(int value) { m_TransText = value; }
int CLabelUI::GetTransText() const { return m_TransText; }
void CLabelUI::SetTransText1(int value) { m_TransText1 = value; }
int CLabelUI::GetTransText1() const { return m_TransText1; }
void CLabelUI::SetTransStroke(int value) { m_TransStroke = value; }
int CLabelUI::GetTransStroke() const { return m_TransStroke; }
void CLabelUI::SetGradientLength(int value) { m_GradientLength = value; }
int CLabelUI::GetGradientLength() const { return m_GradientLength; }
void CLabelUI::SetGradientAngle(int value) { m_GradientAngle = value; }
int CLabelUI::GetGradientAngle() const { return m_GradientAngle; }
void CLabelUI::SetEnabledStroke(bool enable) { m_EnabledStroke = enable; }
bool CLabelUI::GetEnabledStroke() const { return m_EnabledStroke; }
void CLabelUI::SetEnabledShadow(bool enable) { m_EnabledShadow = enable; }
bool CLabelUI::GetEnabledShadow() const { return m_EnabledShadow; }
void CLabelUI::SetTextColor1(DWORD color) { m_dwTextColor1 = color; }
DWORD CLabelUI::GetTextColor1() const { return m_dwTextColor1; }
void CLabelUI::SetTextShadowColorA(DWORD color) { m_dwTextShadowColorA = color; }
DWORD CLabelUI::GetTextShadowColorA() const { return m_dwTextShadowColorA; }
void CLabelUI::SetTextShadowColorB(DWORD color) { m_dwTextShadowColorB = color; }
DWORD CLabelUI::GetTextShadowColorB() const { return m_dwTextShadowColorB; }
void CLabelUI::SetStrokeColor(DWORD color) { m_dwStrokeColor = color; }
DWORD CLabelUI::GetStrokeColor() const { return m_dwStrokeColor; }
void CLabelUI::SetShadowOffset(int, int) {}

}  // namespace SkinUI
