/*
 * Keeps an ordered list of child controls in m_items, plus up to two scroll bars it creates and
 * deletes itself. Adding a child initialises it with the paint manager; removing destroys it only
 * when auto-destroy is on, at once or through the manager's delayed cleanup. SetPos places
 * floating children by their fixed offsets and gives the others the inset rectangle, while
 * ProcessScrollBar, given the needed height, shows or hides the vertical bar and lays out again.
 * Scrolling moves the non-floating children by the change in bar position. Painting and hit
 * testing keep non-floating children inside the inner rectangle and let floating ones reach
 * anywhere in itemRect.
 */
#include "controls/Container.h"

#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "controls/ScrollBar.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

// IntersectRect reports false for an empty intersection, so rectangles that only touch at an edge
// do not meet.
bool Meets(const RECT& a, const RECT& b) {
    RECT tmp;
    return ::IntersectRect(&tmp, &a, &b) != FALSE;
}

// A missing bar counts as not shown, which lets callers skip their own null checks.
bool IsShown(const CScrollBarUI* bar) { return bar && bar->IsVisible(); }

}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
    // Our own destruction cannot wait for a posted cleanup message.
    m_bDelayedDestroy = false;
    // Children are deleted here only when auto-destroy is on; both bars are always deleted, since
    // EnableScrollBar created them with new.
    RemoveAll();
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

LPCSTR CContainerUI::GetClass() const { return "ContainerUI"; }

LPVOID CContainerUI::GetInterface(LPCSTR name) {
    // The explicit cast returns the IContainerUI subobject, whose address need not equal this.
    if (name && strcmp(name, "IContainer") == 0) return static_cast<IContainerUI*>(this);
    if (name && strcmp(name, "Container") == 0) return static_cast<CContainerUI*>(this);
    return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const { return static_cast<CControlUI*>(m_items.GetAt(index)); }

int CContainerUI::GetItemIndex(CControlUI* control) const { return m_items.Find(control); }

// NeedUpdate runs before the move and also when it fails.
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
    int current = m_items.Find(control);
    if (current < 0) return false;
    NeedUpdate();
    m_items.Remove(current);
    if (m_items.InsertAt(index, control)) return true;
    // A child dropped from the list would be neither painted nor ever destroyed.
    m_items.InsertAt(current, control);
    return false;
}

int CContainerUI::GetCount() const { return m_items.GetSize(); }

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, m_items.GetSize()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
    if (!control) return false;
    // The child is initialised with the manager before it is listed. Under a hidden container it
    // starts internally hidden. If InsertAt fails, false is returned and the caller still owns the
    // control.
    if (m_pManager) m_pManager->InitControls(control, this);
    if (IsVisible())
        NeedUpdate();
    else
        control->SetInternVisible(false);
    return m_items.InsertAt(index, control);
}

void CContainerUI::_DestroyChild(CControlUI* control) {
    // With auto-destroy off the container only forgets children and the caller keeps ownership.
    if (!m_bAutoDestroy) return;
    // Delayed cleanup needs a manager; without one the child is deleted at once.
    if (m_bDelayedDestroy && m_pManager)
        m_pManager->AddDelayedCleanup(control);
    else
        delete control;
}

bool CContainerUI::Remove(CControlUI* control) {
    int index = m_items.Find(control);
    // The child is destroyed before its list slot is removed; afterwards only the index is used,
    // never the pointer.
    if (index < 0 || !control) return false;
    NeedUpdate();
    _DestroyChild(control);
    return m_items.Remove(index);
}

bool CContainerUI::RemoveAt(int index) {
    CControlUI* control = GetItemAt(index);
    return control ? Remove(control) : false;
}

void CContainerUI::RemoveAll() {
    // Each child is destroyed, or merely dropped when auto-destroy is off, and the list is emptied
    // in one step.
    for (int i = 0; i < m_items.GetSize(); ++i) _DestroyChild(static_cast<CControlUI*>(m_items[i]));
    m_items.Empty();
    NeedUpdate();
}

void CContainerUI::DoEvent(TEventUI& event) {
    if (PassMouseOn(event, [&] { CControlUI::DoEvent(event); })) return;
    // Focus is only recorded, with no repaint and no passing to the base control.
    if (event.kind == FocusGained || event.kind == FocusLost) {
        m_bFocused = event.kind == FocusGained;
        return;
    }
    const bool vertical = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() &&
                          m_pVerticalScrollBar->IsEnabled();
    // The vertical bar wins; the horizontal one takes these keys only when the vertical bar is
    // missing, hidden or disabled. Up and Down then scroll left and right; Left and Right keys are
    // not handled here.
    const bool horizontal = !vertical && m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() &&
                            m_pHorizontalScrollBar->IsEnabled();
    if (vertical || horizontal) {
        if (event.kind == KeyDown) {
            switch (event.key) {
            case VK_PRIOR: vertical ? PageUp() : PageLeft(); return;
            case VK_NEXT: vertical ? PageDown() : PageRight(); return;
            case VK_END: vertical ? EndDown() : EndRight(); return;
            case VK_HOME: vertical ? HomeUp() : HomeLeft(); return;
            case VK_UP: vertical ? LineUp() : LineLeft(); return;
            case VK_DOWN: vertical ? LineDown() : LineRight(); return;
            default: break;
            }
        } else if (event.kind == ScrollWheel) {
            // Only line-up and line-down wheel codes in the low word scroll; anything else falls
            // through to the base control.
            switch (LOWORD(event.wParam)) {
            case SB_LINEUP: vertical ? LineUp() : LineLeft(); return;
            case SB_LINEDOWN: vertical ? LineDown() : LineRight(); return;
            default: break;
            }
        }
    }
    CControlUI::DoEvent(event);
}

void CContainerUI::SetVisible(bool visible) {
    // Nothing happens when the value is unchanged; otherwise each child receives the container's
    // resulting IsVisible as its inherited visibility.
    if (m_bVisible == visible) return;
    CControlUI::SetVisible(visible);
    for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetEnabled(bool enable) {
    // Children are changed only when the container's own flag flips, so a child disabled on its
    // own comes back enabled the next time the container is enabled.
    if (m_bEnabled == enable) return;
    m_bEnabled = enable;
    for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetEnabled(enable);
    Invalidate();
}

void CContainerUI::SetMouseEnabled(bool enable) {
    // The scroll bars follow the container's mouse setting.
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetMouseEnabled(enable);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetMouseEnabled(enable);
    CControlUI::SetMouseEnabled(enable);
}

// itemRect less the inset and less any shown bar's fixed size: itemRect 0,0,200,100 with insets of
// 5 and a shown 10-wide vertical bar gives 5,5,185,95.
RECT CContainerUI::_InnerRect() const {
    RECT rc = itemRect;
    rc.left += m_rcInset.left;
    rc.top += m_rcInset.top;
    rc.right -= m_rcInset.right;
    rc.bottom -= m_rcInset.bottom;
    if (IsShown(m_pVerticalScrollBar)) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
    if (IsShown(m_pHorizontalScrollBar)) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    return rc;
}

void CContainerUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    // Without children there is nothing to place.
    if (m_items.IsEmpty()) return;
    // Clamped, so that containers nested with large outward insets cannot grow past the int range.
    const RECT inner = {ClampCoord(static_cast<long long>(itemRect.left) + m_rcInset.left),
                        ClampCoord(static_cast<long long>(itemRect.top) + m_rcInset.top),
                        ClampCoord(static_cast<long long>(itemRect.right) - m_rcInset.right),
                        ClampCoord(static_cast<long long>(itemRect.bottom) - m_rcInset.bottom)};
    // Floating children are placed first, then every other visible child gets the whole inset
    // rectangle; scroll bars are not subtracted here, unlike in _InnerRect.
    for (CControlUI* child : PlaceFloatingChildren()) child->SetPos(inner);
}

std::vector<CControlUI*> CContainerUI::PlaceFloatingChildren() {
    std::vector<CControlUI*> placed;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = GetItemAt(i);
        // Hidden children are neither placed nor returned.
        if (!child->IsVisible()) continue;
        if (child->IsFloat())
            SetFloatPos(i);
        else
            placed.push_back(child);
    }
    return placed;
}

void CContainerUI::DoPaint(HDC hDC, const RECT& paint) {
    RECT visible;
    // Nothing is painted when the paint area misses itemRect.
    if (!::IntersectRect(&visible, &paint, &itemRect)) return;
    CRenderClip clip;
    CRenderClip::GenerateClip(hDC, visible, clip);
    // The container's own parts are painted first, so children draw over them.
    CControlUI::DoPaint(hDC, paint);

    if (!m_items.IsEmpty()) {
        const RECT inner = _InnerRect();
        RECT innerPaint;
        // Non-floating children are clipped to the part of the inner rectangle being painted and
        // must meet that rectangle; floating ones need only meet itemRect and are painted between
        // UseOldClipBegin and UseOldClipEnd.
        if (::IntersectRect(&innerPaint, &paint, &inner)) {
            CRenderClip childClip;
            CRenderClip::GenerateClip(hDC, innerPaint, childClip);
            for (int i = 0; i < m_items.GetSize(); ++i) {
                CControlUI* child = GetItemAt(i);
                if (!child->IsVisible() || !Meets(paint, child->GetPos())) continue;
                if (child->IsFloat()) {
                    if (!Meets(itemRect, child->GetPos())) continue;
                    CRenderClip::UseOldClipBegin(hDC, childClip);
                    child->DoPaint(hDC, paint);
                    CRenderClip::UseOldClipEnd(hDC, childClip);
                } else if (Meets(inner, child->GetPos())) {
                    child->DoPaint(hDC, paint);
                }
            }
        } else {
            // When the paint area misses the inner rectangle only floating children can still need
            // painting.
            for (int i = 0; i < m_items.GetSize(); ++i) {
                CControlUI* child = GetItemAt(i);
                if (child->IsVisible() && child->IsFloat() && Meets(paint, child->GetPos()) &&
                    Meets(itemRect, child->GetPos()))
                    child->DoPaint(hDC, paint);
            }
        }
    }

    // Bars are painted last, over the children.
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
        if (IsShown(bar) && Meets(paint, bar->GetPos())) bar->DoPaint(hDC, paint);
}

void CContainerUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (!name) return;
    if (!value) value = "";
    if (strcmp(name, "inset") == 0) {
        // Four integers in the order left, top, right, bottom.
        int v[4];
        ReadIntList(value, v, 4);
        SetInset({v[0], v[1], v[2], v[3]});
    } else if (strcmp(name, "mousechild") == 0) {
        SetMouseChildEnabled(IsTrueText(value));
    } else if (strcmp(name, "vscrollbar") == 0) {
        // Only the vertical bar changes; the horizontal bar is kept exactly as it exists now.
        EnableScrollBar(IsTrueText(value), m_pHorizontalScrollBar != nullptr);
    } else if (strcmp(name, "vscrollbarstyle") == 0) {
        // A style implies the bar, so it is created first and then given the attribute list.
        EnableScrollBar(true, m_pHorizontalScrollBar != nullptr);
        if (m_pVerticalScrollBar) m_pVerticalScrollBar->ApplyAttributeList(value);
    } else if (strcmp(name, "hscrollbar") == 0) {
        EnableScrollBar(m_pVerticalScrollBar != nullptr, IsTrueText(value));
    } else if (strcmp(name, "hscrollbarstyle") == 0) {
        EnableScrollBar(m_pVerticalScrollBar != nullptr, true);
        if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->ApplyAttributeList(value);
    } else if (strcmp(name, "childpadding") == 0) {
        // strtol reads text that is not a number as 0.
        SetChildPadding(static_cast<int>(strtol(value, nullptr, 10)));
    } else if (strcmp(name, "scrollstepsize") == 0) {
        // A step of 0 or less is ignored by SetScrollStepSize.
        SetScrollStepSize(static_cast<int>(strtol(value, nullptr, 10)));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // Children and bars receive the manager before the container itself.
    for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetManager(manager, this, init);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(manager, this, init);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetManager(manager, this, init);
    CControlUI::SetManager(manager, parent, init);
}

CControlUI* CContainerUI::FindControl(FindControlProc proc, LPVOID data, UINT flags) {
    // A hidden or disabled container hides its whole subtree from the search.
    if ((flags & FindOnlyVisible) && !IsVisible()) return nullptr;
    if ((flags & FindOnlyEnabled) && !IsEnabled()) return nullptr;
    // data is only read as a point when hit testing.
    const POINT* pt = static_cast<const POINT*>(data);
    if (flags & FindHitTest) {
        if (!::PtInRect(&itemRect, *pt)) return nullptr;
        // With mouse children off, a hit can only land on a bar or on the container itself.
        if (!m_bMouseChildEnabled) {
            CControlUI* found = nullptr;
            if (m_pVerticalScrollBar) found = m_pVerticalScrollBar->FindControl(proc, data, flags);
            if (!found && m_pHorizontalScrollBar) found = m_pHorizontalScrollBar->FindControl(proc, data, flags);
            return found ? found : CControlUI::FindControl(proc, data, flags);
        }
    }
    // Bars are tried before children, so a point over a bar finds the bar.
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
        if (bar)
            if (CControlUI* found = bar->FindControl(proc, data, flags)) return found;
    if (flags & FindSelfFirst)
        if (CControlUI* found = CControlUI::FindControl(proc, data, flags)) return found;

    const RECT inner = _InnerRect();
    const int count = m_items.GetSize();
    // Later items paint on top, so a topmost-first search walks the list backwards.
    const bool topmostFirst = (flags & FindTopmostFirst) != 0;
    for (int n = 0; n < count; ++n) {
        CControlUI* child = GetItemAt(topmostFirst ? count - 1 - n : n);
        CControlUI* found = child->FindControl(proc, data, flags);
        if (!found) continue;
        // During hit testing a non-floating child counts only if the point is inside the inner
        // rectangle; floating children count anywhere.
        if (!(flags & FindHitTest) || found->IsFloat() || ::PtInRect(&inner, *pt)) return found;
    }
    // With self-first the container was already tried above and failed.
    if (flags & FindSelfFirst) return nullptr;
    return CControlUI::FindControl(proc, data, flags);
}

RECT CContainerUI::GetInset() const { return m_rcInset; }

void CContainerUI::SetInset(RECT rc) {
    // Beyond any screen, an inset would only overflow the sums that shrink rectangles by it.
    m_rcInset = {ClampCoord(rc.left), ClampCoord(rc.top), ClampCoord(rc.right), ClampCoord(rc.bottom)};
    NeedUpdate();
}

int CContainerUI::GetChildPadding() const { return m_iChildPadding; }

// Any value is stored as given, with no check.
void CContainerUI::SetChildPadding(int padding) {
    m_iChildPadding = padding;
    NeedUpdate();
}

bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
void CContainerUI::SetAutoDestroy(bool autoDestroy) { m_bAutoDestroy = autoDestroy; }
bool CContainerUI::IsDelayedDestroy() const { return m_bDelayedDestroy; }
void CContainerUI::SetDelayedDestroy(bool delayed) { m_bDelayedDestroy = delayed; }
bool CContainerUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CContainerUI::SetMouseChildEnabled(bool enable) { m_bMouseChildEnabled = enable; }

int CContainerUI::FindSelectable(int index, bool forward) const {
    const int count = m_items.GetSize();
    if (count == 0) return -1;
    if (index < 0) index = 0;
    if (index >= count) index = count - 1;
    // Starts from the index clamped into range and walks one way: five items, index 7, backwards
    // starts at 4. Returns -1 when no visible, enabled child is found.
    for (int i = index; i >= 0 && i < count; i += forward ? 1 : -1) {
        const CControlUI* child = GetItemAt(i);
        if (child->IsVisible() && child->IsEnabled()) return i;
    }
    return -1;
}

SIZE CContainerUI::GetScrollPos() const {
    SIZE pos = {0, 0};
    // A hidden or missing bar reports 0.
    if (IsShown(m_pHorizontalScrollBar)) pos.cx = m_pHorizontalScrollBar->GetScrollPos();
    if (IsShown(m_pVerticalScrollBar)) pos.cy = m_pVerticalScrollBar->GetScrollPos();
    return pos;
}

SIZE CContainerUI::GetScrollRange() const {
    SIZE range = {0, 0};
    if (IsShown(m_pHorizontalScrollBar)) range.cx = m_pHorizontalScrollBar->GetScrollRange();
    if (IsShown(m_pVerticalScrollBar)) range.cy = m_pVerticalScrollBar->GetScrollRange();
    return range;
}

void CContainerUI::SetScrollPos(SIZE pos) {
    int dx = 0, dy = 0;
    if (IsShown(m_pVerticalScrollBar)) {
        int old = m_pVerticalScrollBar->GetScrollPos();
        m_pVerticalScrollBar->SetScrollPos(pos.cy);
        // The bar may clamp the position, so the real change is measured: asking for 50 with a
        // range of 30 moves from 0 to 30 and gives dy 30.
        dy = m_pVerticalScrollBar->GetScrollPos() - old;
    }
    if (IsShown(m_pHorizontalScrollBar)) {
        int old = m_pHorizontalScrollBar->GetScrollPos();
        m_pHorizontalScrollBar->SetScrollPos(pos.cx);
        dx = m_pHorizontalScrollBar->GetScrollPos() - old;
    }
    if (dx == 0 && dy == 0) return;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (!child->IsVisible() || child->IsFloat()) continue;
        RECT rc = child->GetPos();
        ::OffsetRect(&rc, -dx, -dy);
        child->SetPos(rc);
    }
    Invalidate();
}

void CContainerUI::SetScrollStepSize(int size) {
    // Sizes of 0 or less are ignored, so _LineSize keeps its fallback.
    if (size > 0) m_nScrollStepSize = size;
}

int CContainerUI::GetScrollStepSize() const { return m_nScrollStepSize; }

int CContainerUI::_LineSize() const {
    if (m_nScrollStepSize > 0) return m_nScrollStepSize;
    // Without a set step: the default font height plus 8, or just 8 with no manager.
    return m_pManager ? m_pManager->GetDefaultFontInfo()->tm.tmHeight + 8 : 8;
}

void CContainerUI::_ScrollBy(int dx, int dy) {
    // A skin's step size may be any int: the sum saturates, and the bars clamp it to their range.
    auto add = [](LONG a, int b) {
        const long long sum = static_cast<long long>(a) + b;
        // The sum saturates at the int limits instead of wrapping.
        return static_cast<LONG>(sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : sum);
    };
    const SIZE pos = GetScrollPos();
    SetScrollPos({add(pos.cx, dx), add(pos.cy, dy)});
}

int CContainerUI::_PageSize(bool vertical) const {
    RECT inner = _InnerRect();
    // One page is the inner rectangle's height or width.
    return vertical ? inner.bottom - inner.top : inner.right - inner.left;
}

void CContainerUI::LineUp() { _ScrollBy(0, -_LineSize()); }
void CContainerUI::LineDown() { _ScrollBy(0, _LineSize()); }
void CContainerUI::PageUp() { _ScrollBy(0, -_PageSize(true)); }
void CContainerUI::PageDown() { _ScrollBy(0, _PageSize(true)); }
// Home moves back by the whole current position to 0; End moves by range minus position, landing
// on the range.
void CContainerUI::HomeUp() { _ScrollBy(0, -GetScrollPos().cy); }
void CContainerUI::EndDown() { _ScrollBy(0, GetScrollRange().cy - GetScrollPos().cy); }
void CContainerUI::LineLeft() { _ScrollBy(-_LineSize(), 0); }
void CContainerUI::LineRight() { _ScrollBy(_LineSize(), 0); }
void CContainerUI::PageLeft() { _ScrollBy(-_PageSize(false), 0); }
void CContainerUI::PageRight() { _ScrollBy(_PageSize(false), 0); }
void CContainerUI::HomeLeft() { _ScrollBy(-GetScrollPos().cx, 0); }
void CContainerUI::EndRight() { _ScrollBy(GetScrollRange().cx - GetScrollPos().cx, 0); }

void CContainerUI::EnableScrollBar(bool enableVertical, bool enableHorizontal) {
    // Holds references to the two bar fields so one loop can create or delete either.
    struct {
        CScrollBarUI*& bar;
        bool wanted;
        bool horizontal;
        const char* defaults;
    } bars[] = {{m_pVerticalScrollBar, enableVertical, false, "VScrollBar"},
                {m_pHorizontalScrollBar, enableHorizontal, true, "HScrollBar"}};
    for (auto& b : bars) {
        // A new bar gets its owner, orientation and manager without init, then the manager's
        // default attribute list under "VScrollBar" or "HScrollBar". A bar that exists and is
        // still wanted is left as it is.
        if (b.wanted && !b.bar) {
            b.bar = new CScrollBarUI;
            b.bar->SetOwner(this);
            b.bar->SetHorizontal(b.horizontal);
            b.bar->SetManager(m_pManager, nullptr, false);
            if (m_pManager)
                if (LPCSTR list = m_pManager->GetDefaultAttributeList(b.defaults)) b.bar->ApplyAttributeList(list);
        } else if (!b.wanted && b.bar) {
            delete b.bar;
            b.bar = nullptr;
        }
    }
    NeedUpdate();
}

CScrollBarUI* CContainerUI::GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
CScrollBarUI* CContainerUI::GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }

bool CContainerUI::SetFloatPos(int index) {
    CControlUI* child = GetItemAt(index);
    if (!child || !child->IsVisible() || !child->IsFloat()) return false;
    // Skin values may be extreme: work in 64 bits and clamp the result.
    const SIZE xy = child->GetFixedXY();
    const long long w = child->GetFixedWidth(), h = child->GetFixedHeight();
    long long left, top, right, bottom;
    // A negative offset anchors to the far edge: itemRect 0 to 200, x of -30 and width 20 give
    // right 170 and left 150.
    if (xy.cx >= 0) {
        left = static_cast<long long>(itemRect.left) + xy.cx;
        right = left + w;
    } else {
        right = static_cast<long long>(itemRect.right) + xy.cx;
        left = right - w;
    }
    if (xy.cy >= 0) {
        top = static_cast<long long>(itemRect.top) + xy.cy;
        bottom = top + h;
    } else {
        bottom = static_cast<long long>(itemRect.bottom) + xy.cy;
        top = bottom - h;
    }
    if (child->IsRelativePos()) {
        const TRelativePosUI rel = child->GetRelativePos();
        const SIZE now = {itemRect.right - itemRect.left, itemRect.bottom - itemRect.top};
        // With a recorded parent width the child moves and grows by percentages of the size
        // change: a parent grown from 200 to 300 with a 50% move shifts left by 50, and a 100%
        // zoom widens the child by 100. The first time nothing is recorded, so only the size is
        // saved.
        if (rel.szParent.cx != 0) {
            const long long dW = static_cast<long long>(now.cx) - rel.szParent.cx;
            const long long dH = static_cast<long long>(now.cy) - rel.szParent.cy;
            left += dW * rel.nMoveXPercent / 100;
            top += dH * rel.nMoveYPercent / 100;
            right = left + dW * rel.nZoomXPercent / 100 + w;
            bottom = top + dH * rel.nZoomYPercent / 100 + h;
        }
        child->SetRelativeParentSize(now);
    }
    child->SetPos({ClampCoord(left), ClampCoord(top), ClampCoord(right), ClampCoord(bottom)});
    return true;
}

void CContainerUI::ProcessScrollBar(RECT rc, int, int cyRequired) {
    if (IsShown(m_pHorizontalScrollBar))
        m_pHorizontalScrollBar->SetPos(
            {rc.left, rc.bottom, rc.right, rc.bottom + m_pHorizontalScrollBar->GetFixedHeight()});
    if (!m_pVerticalScrollBar) return;

    // Positive when the content needs more height than rc offers.
    const int range = cyRequired - (rc.bottom - rc.top);
    if (!m_pVerticalScrollBar->IsVisible()) {
        if (range <= 0) return;
        m_pVerticalScrollBar->SetVisible(true);
        m_pVerticalScrollBar->SetScrollRange(range);
        m_pVerticalScrollBar->SetScrollPos(0);
        // The flag lets the nested layout keep positioning the newly shown bar even if the
        // narrower area it causes gives a range of 0 or less.
        scrollProcessing = true;
        SetPos(itemRect);
        scrollProcessing = false;
        return;
    }
    if (range > 0 || scrollProcessing) {
        m_pVerticalScrollBar->SetPos({rc.right, rc.top, rc.right + m_pVerticalScrollBar->GetFixedWidth(), rc.bottom});
        if (m_pVerticalScrollBar->GetScrollRange() != range) {
            const int oldPos = m_pVerticalScrollBar->GetScrollPos();
            m_pVerticalScrollBar->SetScrollRange(range);
            // SetScrollRange may clamp; a range of 0 hides the bar and resets its position.
            if (m_pVerticalScrollBar->GetScrollRange() == 0) {
                m_pVerticalScrollBar->SetVisible(false);
                m_pVerticalScrollBar->SetScrollPos(0);
            }
            // If the new range pulled the position back, the children are laid out again to match.
            if (oldPos > m_pVerticalScrollBar->GetScrollPos()) SetPos(itemRect);
        }
        return;
    }
    // No overflow left: the bar is hidden, reset and the children laid out again without it.
    m_pVerticalScrollBar->SetVisible(false);
    m_pVerticalScrollBar->SetScrollPos(0);
    m_pVerticalScrollBar->SetScrollRange(0);
    SetPos(itemRect);
}

CControlUI* CContainerUI::FindSubControl(LPCSTR subControlName) {
    // Found by name through the manager; with no manager nothing is found, so getters return empty
    // or 0 and setters return false.
    return m_pManager ? m_pManager->FindSubControlByName(this, subControlName) : nullptr;
}

bool CContainerUI::SetSubControlText(LPCSTR subControlName, LPCSTR text) {
    CControlUI* sub = FindSubControl(subControlName);
    if (!sub) return false;
    sub->SetText(text);
    return true;
}

bool CContainerUI::SetSubControlFixedHeight(LPCSTR subControlName, int fixedHeight) {
    CControlUI* sub = FindSubControl(subControlName);
    if (!sub) return false;
    sub->SetFixedHeight(fixedHeight);
    return true;
}

bool CContainerUI::SetSubControlFixedWdith(LPCSTR subControlName, int fixedWidth) {
    CControlUI* sub = FindSubControl(subControlName);
    if (!sub) return false;
    sub->SetFixedWidth(fixedWidth);
    return true;
}

bool CContainerUI::SetSubControlUserData(LPCSTR subControlName, LPCSTR text) {
    CControlUI* sub = FindSubControl(subControlName);
    if (!sub) return false;
    sub->SetUserData(text);
    return true;
}

CUIString CContainerUI::GetSubControlText(LPCSTR subControlName) {
    CControlUI* sub = FindSubControl(subControlName);
    return sub ? sub->GetText() : CUIString();
}

int CContainerUI::GetSubControlFixedHeight(LPCSTR subControlName) {
    CControlUI* sub = FindSubControl(subControlName);
    return sub ? sub->GetFixedHeight() : 0;
}

int CContainerUI::GetSubControlFixedWdith(LPCSTR subControlName) {
    CControlUI* sub = FindSubControl(subControlName);
    return sub ? sub->GetFixedWidth() : 0;
}

CUIString CContainerUI::GetSubControlUserData(LPCSTR subControlName) {
    CControlUI* sub = FindSubControl(subControlName);
    return sub ? sub->GetUserData() : CUIString();
}

}  // namespace SkinUI
