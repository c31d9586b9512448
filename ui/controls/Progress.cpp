/*
 * Draws a progress bar as a label with a foreground picture that covers the share of value within
 * min..max. GetForeRect first repairs the range and value in place, then computes the covered
 * rectangle in control-local coordinates, using 64-bit arithmetic. PaintStatusImage passes that
 * rectangle to DrawImage as the destination, and also as the source when the picture is cut rather
 * than stretched. The setters store their numbers and repaint.
 */
#include "controls/Progress.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "render/ValueParse.h"

namespace SkinUI {

CProgressUI::CProgressUI() {
    // This replaces the label's whole text style instead of adding flags to it. The height starts
    // fixed at 12.
    m_uTextStyle = DT_SINGLELINE | DT_CENTER;
    SetFixedHeight(12);
}

LPCSTR CProgressUI::GetClass() const { return "ProgressUI"; }

LPVOID CProgressUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "Progress") == 0) return this;
    return CLabelUI::GetInterface(name);
}

void CProgressUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (!name) return;
    if (!value) value = "";
    if (strcmp(name, "foreimage") == 0)
        SetForeImage(value);
    else if (strcmp(name, "hor") == 0)
        SetHorizontal(IsTrueText(value));
    else if (strcmp(name, "min") == 0)
        SetMinValue(static_cast<int>(strtol(value, nullptr, 10)));
    else if (strcmp(name, "max") == 0)
        SetMaxValue(static_cast<int>(strtol(value, nullptr, 10)));
    else if (strcmp(name, "value") == 0)
        SetValue(static_cast<int>(strtol(value, nullptr, 10)));
    else if (strcmp(name, "isstretchfore") == 0)
        SetStretchForeImage(IsTrueText(value));
    else
        CLabelUI::SetAttribute(name, value);
}

RECT CProgressUI::GetForeRect() {
    // The repairs are stored, so later getters see them. Keeping min below INT_MAX lets max = min
    // + 1 fit. Example: min 50, max 50, value 80 becomes max 51, value 51.
    if (m_nMin == INT_MAX) m_nMin = INT_MAX - 1;
    if (m_nMin >= m_nMax) m_nMax = m_nMin + 1;
    if (m_nValue > m_nMax) m_nValue = m_nMax;
    if (m_nValue < m_nMin) m_nValue = m_nMin;
    // 64-bit products: a skin may give a range or size large enough to overflow 32 bits.
    const long long range = static_cast<long long>(m_nMax) - m_nMin;
    const long long w = itemRect.right - itemRect.left, h = itemRect.bottom - itemRect.top;
    RECT rc = {0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    // Horizontal bars fill from the left by moving right; vertical bars fill from the bottom by
    // moving top down. Example: width 200 and height 200, range 0..100, value 25 give right = 50
    // when horizontal and top = 150 when vertical.
    if (m_bHorizontal)
        rc.right = static_cast<LONG>(w * (static_cast<long long>(m_nValue) - m_nMin) / range);
    else
        rc.top = static_cast<LONG>(h * (static_cast<long long>(m_nMax) - m_nValue) / range);
    return rc;
}

void CProgressUI::PaintStatusImage(HDC hDC) {
    RECT rc = GetForeRect();
    if (m_sForeImage.IsEmpty()) return;
    // A stretched picture gets only a destination, so it is scaled into it. Otherwise the source
    // equals the destination, so the picture is cut at the same place instead.
    if (m_bStretchForeImage)
        m_sForeImageModify.SmallFormat("dest='%d,%d,%d,%d'", rc.left, rc.top, rc.right, rc.bottom);
    else
        m_sForeImageModify.Format("dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", rc.left, rc.top, rc.right, rc.bottom,
                                  rc.left, rc.top, rc.right, rc.bottom);
    // A failed draw empties the picture name, so later paints return early without trying again.
    if (!DrawImage(hDC, m_sForeImage, m_sForeImageModify)) m_sForeImage.Empty();
}

bool CProgressUI::IsHorizontal() const { return m_bHorizontal; }

void CProgressUI::SetHorizontal(bool horizontal) {
    if (m_bHorizontal == horizontal) return;
    m_bHorizontal = horizontal;
    Invalidate();
}

bool CProgressUI::IsStretchForeImage() const { return m_bStretchForeImage; }

void CProgressUI::SetStretchForeImage(bool stretch) {
    if (m_bStretchForeImage == stretch) return;
    m_bStretchForeImage = stretch;
    Invalidate();
}

int CProgressUI::GetMinValue() const { return m_nMin; }

void CProgressUI::SetMinValue(int min) {
    m_nMin = min;
    Invalidate();
}

int CProgressUI::GetMaxValue() const { return m_nMax; }

void CProgressUI::SetMaxValue(int max) {
    m_nMax = max;
    Invalidate();
}

int CProgressUI::GetValue() const { return m_nValue; }

void CProgressUI::SetValue(int value) {
    // Values outside the current min..max are dropped rather than clamped. Set the range before
    // the value, including in the order of skin attributes.
    if (value == m_nValue || value > m_nMax || value < m_nMin) return;
    m_nValue = value;
    Invalidate();
}

LPCSTR CProgressUI::GetForeImage() const { return m_sForeImage; }

void CProgressUI::SetForeImage(LPCSTR image) {
    if (m_sForeImage == (image ? image : "")) return;
    m_sForeImage = image;
    Invalidate();
}

}  // namespace SkinUI
