/*
 * Holds the base control's state (geometry, fixed and min/max sizes, flags, colours, border and
 * text) and turns each change into a repaint or a layout request. Setters that affect layout call
 * NeedUpdate or NeedParentUpdate, and look setters call Invalidate; both clip the dirty area
 * through every ancestor's rectangle before passing it to the manager. SetPos stores the placed
 * rectangle and repaints the union of the old and new areas. DoPaint draws in a fixed order:
 * background colour, background image, status image, text, then border. DoEvent handles a few
 * event kinds and passes the rest to the parent, while SetAttribute and ApplyAttributeList map
 * skin attribute names onto the setters.
 */
#include "controls/Control.h"

#include <cstdlib>
#include <cstring>

#include "core/CodePage.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

// A rectangle with zero or negative width or height counts as empty, so {0,0,0,5} is empty.
bool IsEmptyRect(const RECT& rc) { return rc.left >= rc.right || rc.top >= rc.bottom; }

}  // namespace

CControlUI::CControlUI() = default;

// Destroy hooks run before the manager reaps the objects it holds for this control.
CControlUI::~CControlUI() {
    destroyHooks(this);
    if (m_pManager) m_pManager->ReapObjects(this);
}

CUIString CControlUI::GetName() const { return m_sName; }
void CControlUI::SetName(LPCSTR name) { m_sName = name; }
LPCSTR CControlUI::GetClass() const { return "ControlUI"; }

LPVOID CControlUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "Control") == 0) return this;
    return nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }
CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }

// Init runs only when a parent is given, so a control attached with no parent is not initialized
// here.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    m_pManager = manager;
    m_pParent = parent;
    if (init && m_pParent) Init();
}

CControlUI* CControlUI::GetParent() const { return m_pParent; }
CUIString CControlUI::GetText() const { return m_sText; }

// A null text compares equal to the empty string, so clearing a text that is already empty does
// not repaint.
void CControlUI::SetText(LPCSTR text) {
    if (m_sText == (text ? text : "")) return;
    m_sText = text;
    Invalidate();
}

const RECT& CControlUI::GetPos() const { return itemRect; }

// An inverted rectangle collapses to zero width or height rather than being rejected.
void CControlUI::SetPos(RECT rc) {
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;

    // The repaint area starts from the old rectangle so the area the control leaves is also
    // redrawn; when the old rectangle is empty, it starts from the new one.
    CUIRect repaint = IsEmptyRect(itemRect) ? rc : itemRect;
    itemRect = rc;
    // Without a manager only the rectangle is stored: no hooks, no float bookkeeping and no
    // repaint.
    if (!m_pManager) return;

    // The inSetPos guard stops a size hook that calls SetPos again from running the hooks
    // recursively.
    if (!inSetPos) {
        inSetPos = true;
        sizeHooks(this);
        inSetPos = false;
    }

    // A floating control records where it now sits relative to its parent. A non-negative fixed X
    // or Y is an offset from the parent's left or top edge, and a negative one is kept as an
    // offset from the right or bottom edge. For example, with the parent's right edge at 500, the
    // item's right edge at 480 and a fixed X of -10, the fixed X becomes -20. The differences are
    // computed in long long and clamped.
    if (m_bFloat && m_pParent) {
        const RECT& parent = m_pParent->GetPos();
        auto offset = [](LONG a, LONG b) { return ClampCoord(static_cast<long long>(a) - b); };
        fixedXY.cx = fixedXY.cx >= 0 ? offset(itemRect.left, parent.left) : offset(itemRect.right, parent.right);
        fixedXY.cy = fixedXY.cy >= 0 ? offset(itemRect.top, parent.top) : offset(itemRect.bottom, parent.bottom);
        m_cxyFixed.cx = offset(itemRect.right, itemRect.left);
        m_cxyFixed.cy = offset(itemRect.bottom, itemRect.top);
    }

    // This placement satisfies any pending update request for the control.
    updateNeeded = false;
    repaint.Join(itemRect);

    // The repaint area is narrowed by each ancestor in turn; once it falls wholly outside one,
    // nothing is invalidated.
    for (CControlUI* parent = m_pParent; parent; parent = parent->GetParent()) {
        RECT clipped;
        const RECT& parentRect = parent->GetPos();
        if (!::IntersectRect(&clipped, &repaint, &parentRect)) return;
        repaint = clipped;
    }
    m_pManager->Invalidate(repaint);
}

int CControlUI::GetWidth() const { return itemRect.right - itemRect.left; }
int CControlUI::GetHeight() const { return itemRect.bottom - itemRect.top; }
int CControlUI::GetX() const { return itemRect.left; }
int CControlUI::GetY() const { return itemRect.top; }
RECT CControlUI::GetPadding() const { return m_rcPadding; }

void CControlUI::SetPadding(RECT padding) {
    m_rcPadding = padding;
    NeedParentUpdate();
}

SIZE CControlUI::GetFixedXY() const { return fixedXY; }

// A floating control is placed by its own rectangle; others are placed by their parent's layout.
#define SKINUI_LAYOUT_CHANGED() \
    do {                        \
        if (m_bFloat)           \
            NeedUpdate();       \
        else                    \
            NeedParentUpdate(); \
    } while (0)

void CControlUI::SetFixedXY(SIZE xy) {
    fixedXY = xy;
    SKINUI_LAYOUT_CHANGED();
}

int CControlUI::GetFixedWidth() const { return m_cxyFixed.cx; }

void CControlUI::SetFixedWidth(int cx) {
    // Negative widths are ignored; an unchanged width still triggers a layout request, unlike the
    // min and max setters.
    if (cx < 0) return;
    // Sizes beyond any screen would only overflow the sums that subtract them (scroll bars).
    m_cxyFixed.cx = ClampCoord(cx);
    SKINUI_LAYOUT_CHANGED();
}

int CControlUI::GetFixedHeight() const { return m_cxyFixed.cy; }

void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0) return;
    m_cxyFixed.cy = ClampCoord(cy);
    SKINUI_LAYOUT_CHANGED();
}

int CControlUI::GetMinWidth() const { return m_cxMin; }

void CControlUI::SetMinWidth(int cx) {
    // Negative and unchanged values are ignored, so no needless layout pass is requested.
    if (cx < 0 || m_cxMin == cx) return;
    m_cxMin = cx;
    SKINUI_LAYOUT_CHANGED();
}

int CControlUI::GetMaxWidth() const { return m_cxMax; }

void CControlUI::SetMaxWidth(int cx) {
    if (cx < 0 || m_cxMax == cx) return;
    m_cxMax = cx;
    SKINUI_LAYOUT_CHANGED();
}

int CControlUI::GetMinHeight() const { return m_cyMin; }

void CControlUI::SetMinHeight(int cy) {
    if (cy < 0 || m_cyMin == cy) return;
    m_cyMin = cy;
    SKINUI_LAYOUT_CHANGED();
}

int CControlUI::GetMaxHeight() const { return m_cyMax; }

void CControlUI::SetMaxHeight(int cy) {
    if (cy < 0 || m_cyMax == cy) return;
    m_cyMax = cy;
    SKINUI_LAYOUT_CHANGED();
}

#undef SKINUI_LAYOUT_CHANGED

// Only the percentages and the relative flag are stored; no layout is requested here.
void CControlUI::SetRelativePos(SIZE move, SIZE zoom) {
    m_tRelativePos.bRelative = true;
    m_tRelativePos.nMoveXPercent = move.cx;
    m_tRelativePos.nMoveYPercent = move.cy;
    m_tRelativePos.nZoomXPercent = zoom.cx;
    m_tRelativePos.nZoomYPercent = zoom.cy;
}

void CControlUI::SetRelativeParentSize(SIZE size) { m_tRelativePos.szParent = size; }
TRelativePosUI CControlUI::GetRelativePos() const { return m_tRelativePos; }
bool CControlUI::IsRelativePos() const { return m_tRelativePos.bRelative; }
CUIString CControlUI::GetToolTip() const { return m_sToolTip; }

void CControlUI::SetToolTip(LPCSTR text) {
    // Each "<n>" in the tooltip text becomes a CR LF line break.
    CUIString tip(text);
    tip.Replace("<n>", "\r\n");
    m_sToolTip = tip;
}

void CControlUI::SetToolTipWidth(int width) { m_nTooltipWidth = width; }
int CControlUI::GetToolTipWidth() { return m_nTooltipWidth; }
char CControlUI::GetShortcut() const { return m_chShortcut; }
void CControlUI::SetShortcut(char ch) { m_chShortcut = ch; }
bool CControlUI::IsContextMenuUsed() const { return m_bMenuUsed; }
void CControlUI::SetContextMenuUsed(bool menuUsed) { m_bMenuUsed = menuUsed; }
const CUIString& CControlUI::GetUserData() { return m_sUserData; }
void CControlUI::SetUserData(LPCSTR text) { m_sUserData = text; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR tag) { m_pTag = tag; }
bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

void CControlUI::SetVisible(bool visible) {
    // The focus flag is cleared on any change, and the manager's focus is dropped when the focused
    // control is hidden. A re-layout is asked for only when the effective visibility (own flag and
    // intern flag together) changes.
    if (m_bVisible == visible) return;
    bool wasVisible = IsVisible();
    m_bVisible = visible;
    m_bFocused = false;
    if (!visible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
    if (IsVisible() != wasVisible) NeedParentUpdate();
}

// Unlike SetVisible, this neither compares the old value nor asks for a layout.
void CControlUI::SetInternVisible(bool visible) {
    m_bInternVisible = visible;
    if (!visible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return m_bEnabled; }

void CControlUI::SetEnabled(bool enable) {
    if (m_bEnabled == enable) return;
    m_bEnabled = enable;
    Invalidate();
}

bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool enable) { m_bMouseEnabled = enable; }
bool CControlUI::IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
void CControlUI::SetKeyboardEnabled(bool enable) { m_bKeyboardEnabled = enable; }
bool CControlUI::IsFocused() const { return m_bFocused; }

void CControlUI::SetFocus() {
    if (m_pManager) m_pManager->SetFocus(this);
}

bool CControlUI::IsFloat() const { return m_bFloat; }

void CControlUI::SetFloat(bool isFloat) {
    if (m_bFloat == isFloat) return;
    m_bFloat = isFloat;
    NeedParentUpdate();
}

// The flags filter out hidden or disabled controls first. For a hit test, data is read as a POINT,
// and the control must be mouse-enabled and contain that point; otherwise proc decides the result.
CControlUI* CControlUI::FindControl(FindControlProc proc, LPVOID data, UINT flags) {
    if ((flags & FindOnlyVisible) && !IsVisible()) return nullptr;
    if ((flags & FindOnlyEnabled) && !IsEnabled()) return nullptr;
    if ((flags & FindHitTest) &&
        (!m_bMouseEnabled || !::PtInRect(&itemRect, *static_cast<const POINT*>(data))))
        return nullptr;
    return proc(this, data);
}

// DoInit runs before the init hooks, so the hooks see a control that has already initialized
// itself.
void CControlUI::Init() {
    DoInit();
    initHooks(this);
}

void CControlUI::DoInit() {}

void CControlUI::Event(TEventUI& event) {
    // An event hook returning false swallows the event before DoEvent sees it.
    if (eventHooks(&event)) DoEvent(event);
}

// Cursor, focus and timer events end here. A context menu is reported as "menu" only when menus
// are used for this control; that case and every unhandled kind bubble up to the parent's DoEvent.
void CControlUI::DoEvent(TEventUI& event) {
    switch (event.kind) {
    case CursorQuery:
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
        return;
    case FocusGained:
        m_bFocused = true;
        Invalidate();
        return;
    case FocusLost:
        m_bFocused = false;
        Invalidate();
        return;
    case TimerTick:
        if (m_pManager) m_pManager->SendNotify(this, "timer", event.wParam, event.lParam);
        return;
    case ContextMenu:
        if (IsContextMenuUsed()) {
            if (m_pManager) m_pManager->SendNotify(this, "menu", event.wParam, event.lParam);
            return;
        }
        break;
    default:
        break;
    }
    if (m_pParent) m_pParent->DoEvent(event);
}

void CControlUI::SetAttribute(LPCSTR name, LPCSTR value) {
    // A null name is ignored, a null value is treated as empty, and unknown names do nothing.
    if (!name) return;
    if (!value) value = "";
    int v[4];
    // The four numbers are left, top, right and bottom. The fixed X and Y take left and top when
    // they are non-negative, otherwise right and bottom, and the size is right minus left by
    // bottom minus top. For example, "10,20,110,50" gives XY (10,20) and a size of 100x30.
    if (strcmp(name, "pos") == 0) {
        ReadIntList(value, v, 4);
        SetFixedXY({v[0] >= 0 ? v[0] : v[2], v[1] >= 0 ? v[1] : v[3]});
        SetFixedWidth(ClampCoord(static_cast<long long>(v[2]) - v[0]));
        SetFixedHeight(ClampCoord(static_cast<long long>(v[3]) - v[1]));
    } else if (strcmp(name, "relativepos") == 0) {
        ReadIntList(value, v, 4);
        SetRelativePos({v[0], v[1]}, {v[2], v[3]});
    } else if (strcmp(name, "padding") == 0) {
        ReadIntList(value, v, 4);
        SetPadding({v[0], v[1], v[2], v[3]});
    } else if (strcmp(name, "bkcolor") == 0 || strcmp(name, "bkcolor1") == 0) {
        SetBkColor(ReadColor(value, true));
    } else if (strcmp(name, "bkcolor2") == 0) {
        SetBkColor2(ReadColor(value, true));
    } else if (strcmp(name, "bkcolor3") == 0) {
        SetBkColor3(ReadColor(value, true));
    } else if (strcmp(name, "bordercolor") == 0) {
        SetBorderColor(ReadColor(value));
    } else if (strcmp(name, "focusbordercolor") == 0) {
        SetFocusBorderColor(ReadColor(value));
    } else if (strcmp(name, "colorhsl") == 0) {
        SetColorHSL(IsTrueText(value));
    } else if (strcmp(name, "bordersize") == 0) {
        // A comma list sets the per-side sizes; a single number sets the uniform size and zeroes
        // the per-side sizes, so PaintBorder draws one rectangle.
        if (strchr(value, ',')) {
            ReadIntList(value, v, 4);
            SetBorderSize(RECT{v[0], v[1], v[2], v[3]});
        } else {
            SetBorderSize(static_cast<int>(strtol(value, nullptr, 10)));
            SetBorderSize(RECT{0, 0, 0, 0});
        }
    } else if (strcmp(name, "leftbordersize") == 0) {
        SetLeftBorderSize(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "topbordersize") == 0) {
        SetTopBorderSize(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "rightbordersize") == 0) {
        SetRightBorderSize(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "bottombordersize") == 0) {
        SetBottomBorderSize(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "borderstyle") == 0) {
        SetBorderStyle(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "borderround") == 0) {
        ReadIntList(value, v, 2);
        SetBorderRound({v[0], v[1]});
    } else if (strcmp(name, "bkimage") == 0) {
        SetBkImage(value);
    } else if (strcmp(name, "width") == 0) {
        SetFixedWidth(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "height") == 0) {
        SetFixedHeight(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "minwidth") == 0) {
        SetMinWidth(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "minheight") == 0) {
        SetMinHeight(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "maxwidth") == 0) {
        SetMaxWidth(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "maxheight") == 0) {
        SetMaxHeight(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "name") == 0) {
        SetName(value);
    } else if (strcmp(name, "text") == 0) {
        SetText(value);
    } else if (strcmp(name, "tooltip") == 0) {
        SetToolTip(value);
    } else if (strcmp(name, "userdata") == 0) {
        SetUserData(value);
    } else if (strcmp(name, "enabled") == 0) {
        SetEnabled(IsTrueText(value));
    } else if (strcmp(name, "mouse") == 0) {
        SetMouseEnabled(IsTrueText(value));
    } else if (strcmp(name, "keyboard") == 0) {
        SetKeyboardEnabled(IsTrueText(value));
    } else if (strcmp(name, "visible") == 0) {
        SetVisible(IsTrueText(value));
    } else if (strcmp(name, "float") == 0) {
        SetFloat(IsTrueText(value));
    } else if (strcmp(name, "shortcut") == 0) {
        SetShortcut(value[0]);
    } else if (strcmp(name, "menu") == 0) {
        SetContextMenuUsed(IsTrueText(value));
    } else if (strcmp(name, "virtualwnd") == 0) {
        SetVirtualWnd(value);
    }
}

// The available size is ignored; a plain control always asks for its fixed size.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::DoPaint(HDC hDC, const RECT& paint) {
    // paintRect keeps the overlap of the dirty area and the control for the paint steps below;
    // nothing is drawn when there is no overlap.
    if (!::IntersectRect(&paintRect, &paint, &itemRect)) return;
    CRenderClip roundClip;
    // A rounded clip is built only when a corner radius is set; the steps below run while
    // roundClip exists.
    if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0)
        CRenderClip::GenerateRoundClip(hDC, paintRect, itemRect, m_cxyBorderRound.cx, m_cxyBorderRound.cy,
                                       roundClip);
    // Each step paints over the previous one, so the border always ends up on top.
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
}

void CControlUI::PaintBkColor(HDC hDC) {
    // A zero background colour means no background.
    if (m_dwBackColor == 0) return;
    if (m_dwBackColor2 == 0) {
        DWORD color = GetAdjustColor(m_dwBackColor);
        // A fully opaque colour (alpha 0xFF) fills only the dirty part; a translucent one fills
        // the whole item rectangle.
        CRenderEngine::DrawColor(hDC, m_dwBackColor >= 0xFF000000 ? paintRect : itemRect, color);
        return;
    }
    // With a third colour, the top half fades from colour 1 to colour 2 and the bottom half from 2
    // to 3. For example, with top 10 and bottom 31 the split falls at 20.
    if (m_dwBackColor3 != 0) {
        RECT rc = itemRect;
        rc.bottom = (itemRect.top + itemRect.bottom) / 2;
        CRenderEngine::DrawGradient(hDC, rc, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2), true, 8);
        rc.top = rc.bottom;
        rc.bottom = itemRect.bottom;
        CRenderEngine::DrawGradient(hDC, rc, GetAdjustColor(m_dwBackColor2), GetAdjustColor(m_dwBackColor3), true,
                                    8);
    } else {
        CRenderEngine::DrawGradient(hDC, itemRect, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2),
                                    true, 16);
    }
}

void CControlUI::PaintBkImage(HDC hDC) {
    if (m_sBkImage.IsEmpty()) return;
    // An image that fails to draw is forgotten, so later paints do not retry it.
    if (!DrawImage(hDC, m_sBkImage)) m_sBkImage.Empty();
}

void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
    // The border is chosen in priority order: a rounded uniform border, then a focused uniform
    // rectangle, then a plain uniform rectangle when no per-side size is set, and finally per-side
    // lines, which always use the normal border colour.
    if (m_dwBorderColor == 0 && m_dwFocusBorderColor == 0) return;
    const bool focusColor = IsFocused() && m_dwFocusBorderColor != 0;
    if (m_nBorderSize > 0 && (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0)) {
        DWORD color = GetAdjustColor(focusColor ? m_dwFocusBorderColor : m_dwBorderColor);
        CRenderEngine::DrawRoundRect(hDC, itemRect, m_nBorderSize, m_cxyBorderRound.cx, m_cxyBorderRound.cy, color);
        return;
    }
    if (focusColor && m_nBorderSize > 0) {
        CRenderEngine::DrawRect(hDC, itemRect, m_nBorderSize, GetAdjustColor(m_dwFocusBorderColor));
        return;
    }
    const RECT& b = m_rcBorderSize;
    if (b.left <= 0 && b.top <= 0 && b.right <= 0 && b.bottom <= 0) {
        if (m_nBorderSize > 0) CRenderEngine::DrawRect(hDC, itemRect, m_nBorderSize, GetAdjustColor(m_dwBorderColor));
        return;
    }
    const DWORD color = GetAdjustColor(m_dwBorderColor);
    const RECT& r = itemRect;
    const struct {
        int size;
        RECT line;
    } sides[] = {
        {b.left, {r.left, r.top, r.left, r.bottom}},
        {b.top, {r.left, r.top, r.right, r.top}},
        {b.right, {r.right, r.top, r.right, r.bottom}},
        {b.bottom, {r.left, r.bottom, r.right, r.bottom}},
    };
    // Only sides with a positive size are drawn, each as a line along that edge using the border
    // style.
    for (const auto& side : sides)
        if (side.size > 0) CRenderEngine::DrawLine(hDC, side.line, side.size, color, m_nBorderStyle);
}

void CControlUI::DoPostPaint(HDC, const RECT&) {}

DWORD CControlUI::GetBkColor() const { return m_dwBackColor; }

// Colour and look setters repaint only when the value changes.
#define SKINUI_SET_AND_INVALIDATE(field, value) \
    do {                                        \
        if ((field) == (value)) return;         \
        (field) = (value);                      \
        Invalidate();                           \
    } while (0)

void CControlUI::SetBkColor(DWORD color) { SKINUI_SET_AND_INVALIDATE(m_dwBackColor, color); }
DWORD CControlUI::GetBkColor2() const { return m_dwBackColor2; }
void CControlUI::SetBkColor2(DWORD color) { SKINUI_SET_AND_INVALIDATE(m_dwBackColor2, color); }
DWORD CControlUI::GetBkColor3() const { return m_dwBackColor3; }
void CControlUI::SetBkColor3(DWORD color) { SKINUI_SET_AND_INVALIDATE(m_dwBackColor3, color); }
LPCSTR CControlUI::GetBkImage() { return m_sBkImage; }

void CControlUI::SetBkImage(LPCSTR image) {
    if (m_sBkImage == (image ? image : "")) return;
    m_sBkImage = image;
    Invalidate();
}

DWORD CControlUI::GetBorderColor() const { return m_dwBorderColor; }
void CControlUI::SetBorderColor(DWORD color) { SKINUI_SET_AND_INVALIDATE(m_dwBorderColor, color); }
DWORD CControlUI::GetFocusBorderColor() const { return m_dwFocusBorderColor; }
void CControlUI::SetFocusBorderColor(DWORD color) { SKINUI_SET_AND_INVALIDATE(m_dwFocusBorderColor, color); }
bool CControlUI::IsColorHSL() const { return m_bColorHSL; }
void CControlUI::SetColorHSL(bool colorHSL) { SKINUI_SET_AND_INVALIDATE(m_bColorHSL, colorHSL); }
int CControlUI::GetBorderSize() const { return m_nBorderSize; }
void CControlUI::SetBorderSize(int size) { SKINUI_SET_AND_INVALIDATE(m_nBorderSize, size); }

#undef SKINUI_SET_AND_INVALIDATE

// Unlike the int overload, this always repaints, even when the sizes are unchanged.
void CControlUI::SetBorderSize(RECT rc) {
    m_rcBorderSize = rc;
    Invalidate();
}

SIZE CControlUI::GetBorderRound() const { return m_cxyBorderRound; }

void CControlUI::SetBorderRound(SIZE round) {
    m_cxyBorderRound = round;
    Invalidate();
}

int CControlUI::GetLeftBorderSize() const { return m_rcBorderSize.left; }
int CControlUI::GetTopBorderSize() const { return m_rcBorderSize.top; }
int CControlUI::GetRightBorderSize() const { return m_rcBorderSize.right; }
int CControlUI::GetBottomBorderSize() const { return m_rcBorderSize.bottom; }

void CControlUI::SetLeftBorderSize(int size) {
    m_rcBorderSize.left = size;
    Invalidate();
}

void CControlUI::SetTopBorderSize(int size) {
    m_rcBorderSize.top = size;
    Invalidate();
}

void CControlUI::SetRightBorderSize(int size) {
    m_rcBorderSize.right = size;
    Invalidate();
}

void CControlUI::SetBottomBorderSize(int size) {
    m_rcBorderSize.bottom = size;
    Invalidate();
}

int CControlUI::GetBorderStyle() const { return m_nBorderStyle; }

void CControlUI::SetBorderStyle(int style) {
    m_nBorderStyle = style;
    Invalidate();
}

bool CControlUI::DrawImage(HDC hDC, LPCSTR image, LPCSTR modify) {
    // The item rectangle is the image's destination and paintRect limits what is drawn.
    return CRenderEngine::DrawImageString(hDC, m_pManager, itemRect, paintRect, image, modify);
}

void CControlUI::Invalidate() {
    // Hidden controls never invalidate; the area is clipped through the ancestors, as in SetPos.
    if (!IsVisible()) return;
    RECT rc = itemRect;
    for (CControlUI* parent = m_pParent; parent; parent = parent->GetParent()) {
        RECT clipped;
        const RECT& parentRect = parent->GetPos();
        if (!::IntersectRect(&clipped, &rc, &parentRect)) return;
        rc = clipped;
    }
    if (m_pManager) m_pManager->Invalidate(rc);
}

bool CControlUI::IsUpdateNeeded() const { return updateNeeded; }

void CControlUI::NeedUpdate() {
    // A hidden control neither marks itself nor asks the manager for a layout pass.
    if (!IsVisible()) return;
    updateNeeded = true;
    Invalidate();
    if (m_pManager) m_pManager->NeedUpdate();
}

// With a parent, the parent is re-laid out and repainted; a control without one re-lays itself
// out.
void CControlUI::NeedParentUpdate() {
    if (m_pParent) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    if (m_pManager) m_pManager->NeedUpdate();
}

DWORD CControlUI::GetAdjustColor(DWORD color) {
    // When HSL is on, the colour is shifted by the manager's global hue, saturation and lightness.
    if (!m_bColorHSL) return color;
    short H, S, L;
    CPaintManagerUI::GetHSL(&H, &S, &L);
    return CRenderEngine::AdjustColor(color, H, S, L);
}

void CControlUI::SetVirtualWnd(LPCSTR value) {
    m_sVirtualWnd = value;
    // Setting any virtual window tells the manager that virtual windows are in use.
    if (m_pManager) m_pManager->UsedVirtualWnd(true);
}

CUIString CControlUI::GetVirtualWnd() const {
    // An empty value is inherited from the nearest ancestor that has one, or ends as an empty
    // string.
    if (!m_sVirtualWnd.IsEmpty()) return m_sVirtualWnd;
    return m_pParent ? m_pParent->GetVirtualWnd() : CUIString();
}

// Parses name="value" pairs separated by exactly one space, calling SetAttribute for each. Any
// break in that form stops parsing, but pairs already applied stay applied. For example, text="a
// b" width="20" sets the text to "a b" and then the width to 20.
CControlUI* CControlUI::ApplyAttributeList(LPCSTR list) {
    if (!list) return this;
    CUIString name, value;
    const char* p = list;
    while (*p) {
        const char* start = p;
        while (*p && *p != '=' && *p != ' ') p += CharSize(p);
        name.Assign(start, static_cast<int>(p - start));
        if (*p++ != '=') return this;
        if (*p++ != '"') return this;
        start = p;
        while (*p && *p != '"') p += CharSize(p);
        if (*p != '"') return this;
        value.Assign(start, static_cast<int>(p - start));
        ++p;
        SetAttribute(name, value);
        // Only a single space may follow a closing quote; the end of the string or any other
        // character ends the list.
        if (*p++ != ' ') return this;
    }
    return this;
}

}  // namespace SkinUI
