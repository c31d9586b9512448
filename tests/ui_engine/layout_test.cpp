// Vertical layout, separators of line layouts and floating placement, on a window-less manager.
#include <gtest/gtest.h>

#include <vector>

#include "controls/Label.h"
#include "controls/ScrollBar.h"
#include "controls/HorizontalLayout.h"
#include "controls/VerticalLayout.h"
#include "engine_test_support.h"

using namespace SkinUI;

namespace {

// Holds a RECT's four edges as a value type with == and <<, so that gtest can compare whole
// vectors of positions and print the rectangle that differs.
struct Rect {
    LONG l, t, r, b;
    bool operator==(const Rect& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.l << "," << r.t << "," << r.r << "," << r.b << ")";
}

Rect ToRect(const RECT& rc) { return {rc.left, rc.top, rc.right, rc.bottom}; }

Rect PosOf(const CControlUI* c) { return ToRect(c->GetPos()); }

// A layout owning the children described by attribute lists, laid out in `rc`.
class Tree {
public:
    // Attributes are applied to each child before it is added, and SetPos comes only after the
    // layout is attached to the manager, so the positions read back are the ones laid out in `rc`.
    Tree(const char* layoutAttributes, std::initializer_list<const char*> children, RECT rc) {
        layout_->ApplyAttributeList(layoutAttributes);
        for (const char* attributes : children) {
            CControlUI* child = new CControlUI;
            child->ApplyAttributeList(attributes);
            layout_->Add(child);
        }
        manager_.AttachDialog(layout_);
        layout_->SetPos(rc);
    }
    // Lists every child in index order, floating and invisible ones included; an invisible child
    // keeps the empty rectangle it was never given.
    std::vector<Rect> Positions() const {
        std::vector<Rect> out;
        for (int i = 0; i < layout_->GetCount(); ++i) out.push_back(PosOf(layout_->GetItemAt(i)));
        return out;
    }
    CVerticalLayoutUI* layout() { return layout_; }

private:
    CPaintManagerUI manager_;
    CVerticalLayoutUI* layout_ = new CVerticalLayoutUI;  // owned by the manager once attached
};

}  // namespace

TEST(VerticalLayout, SharesFreeHeightAmongChildrenWithoutOne) {
    // Worked shares: 101 split between two adjustable children gives 50 each and drops the
    // remainder; 200 minus the fixed 30 leaves 170, or 85 each, and the 20-high clamped child does
    // not pass its unused 65 on; with inset 5,6,7,8 and padding 4 the first child gets 86 minus 4
    // minus 10, which is 72 rows (6 to 78); a bottom padding of 5 starts the next child at 13 + 5.
    struct Case {
        const char* name;
        const char* layout;
        std::initializer_list<const char*> children;
        RECT rc;
        std::vector<Rect> expected;
    } cases[] = {
        {"two adjustable share 101, last pixel stays empty", "", {"", ""}, {0, 0, 80, 101},
         {{0, 0, 80, 50}, {0, 50, 80, 100}}},
        {"fixed, max-clamped and adjustable", "", {"height=\"30\"", "maxheight=\"20\"", ""}, {0, 0, 50, 200},
         {{0, 0, 50, 30}, {0, 30, 50, 50}, {0, 50, 50, 135}}},
        {"min height wins over a small share", "", {"minheight=\"90\"", "height=\"80\""}, {0, 0, 50, 100},
         {{0, 0, 50, 90}, {0, 90, 50, 170}}},
        {"inset and child padding", "inset=\"5,6,7,8\" childpadding=\"4\"", {"", "height=\"10\""}, {0, 0, 100, 100},
         {{5, 6, 93, 78}, {5, 82, 93, 92}}},
        {"bottom padding moves the next child but is not in the rectangle", "",
         {"height=\"10\" padding=\"2,3,4,5\"", "height=\"10\""}, {0, 0, 40, 100},
         {{2, 3, 36, 13}, {0, 18, 40, 28}}},
        {"fixed width and max width", "", {"width=\"30\" height=\"10\"", "maxwidth=\"25\" height=\"10\""},
         {0, 0, 60, 40}, {{0, 0, 30, 10}, {0, 10, 25, 20}}},
        {"floating children take no share", "",
         {"", "float=\"true\" pos=\"5,5,15,15\"", ""}, {0, 0, 20, 60},
         {{0, 0, 20, 30}, {5, 5, 15, 15}, {0, 30, 20, 60}}},
        {"invisible children are skipped", "", {"visible=\"false\" height=\"50\"", ""}, {0, 0, 20, 60},
         {{0, 0, 0, 0}, {0, 0, 20, 60}}},
    };
    for (const Case& c : cases) {
        Tree tree(c.layout, c.children, c.rc);
        EXPECT_EQ(c.expected, tree.Positions()) << c.name;
    }
}

TEST(FloatPlacement, PosIsRelativeToTheParentAndIgnoresTheInset) {
    // The layout's inset of 7 is applied to every case and never shows: 22 + 520 gives the right
    // edge 542, and a parent at 100,40 shifts the child by exactly that; negative offsets count
    // from the far edge, so -30 and -10 in a width of 200 give 170 and 190.
    struct Case {
        const char* name;
        const char* child;
        RECT parent;
        Rect expected;
    } cases[] = {
        {"updater progress bar", "float=\"true\" pos=\"22,250,0,0\" width=\"520\" height=\"20\"",
         {0, 0, 565, 298}, {22, 250, 542, 270}},
        {"parent away from the origin", "float=\"true\" pos=\"22,250,0,0\" width=\"520\" height=\"20\"",
         {100, 40, 665, 338}, {122, 290, 642, 310}},
        {"negative x aligns to the right edge", "float=\"true\" pos=\"-30,5,-10,25\"", {0, 0, 200, 100},
         {170, 5, 190, 25}},
        {"negative y aligns to the bottom edge", "float=\"true\" pos=\"10,-40,30,-10\"", {0, 0, 200, 100},
         {10, 60, 30, 90}},
        {"zero fixed width gives a zero-width rectangle", "float=\"true\" pos=\"10,10,0,0\" height=\"5\"",
         {0, 0, 50, 50}, {10, 10, 10, 15}},
    };
    for (const Case& c : cases) {
        Tree tree("inset=\"7,7,7,7\"", {c.child}, c.parent);
        EXPECT_EQ(std::vector<Rect>{c.expected}, tree.Positions()) << c.name;
    }
}

TEST(FloatPlacement, RelativePositionFollowsParentGrowth) {
    // The parent grows by 100 in width and 40 in height: left moves by 50% of 100 to 60, top by
    // 100% of 40 to 50, width grows by 50% of 100 to 70 (right 130), and height by 0% stays 20
    // (bottom 70).
    Tree tree("", {"float=\"true\" pos=\"10,10,30,30\" relativepos=\"50,100,50,0\""}, {0, 0, 100, 100});
    EXPECT_EQ(std::vector<Rect>({{10, 10, 30, 30}}), tree.Positions());
    // After `SetPos` the child's fixed offset and size follow its new rectangle.
    tree.layout()->SetPos({0, 0, 200, 140});
    EXPECT_EQ(std::vector<Rect>({{60, 50, 130, 70}}), tree.Positions());
}

TEST(FloatPlacement, SetPosOfAFloatingChildStoresItsNewOffset) {
    Tree tree("", {"float=\"true\" pos=\"-30,5,-10,25\""}, {0, 0, 200, 100});
    CControlUI* child = tree.layout()->GetItemAt(0);
    // The new rectangle 150..180 by 20..50 inside a 200-wide parent at the origin gives the fixed
    // size 30 by 30 and the y offset 20.
    child->SetPos({150, 20, 180, 50});
    EXPECT_EQ(-20, child->GetFixedXY().cx);  // stored offset was negative: measured from the right
    EXPECT_EQ(20, child->GetFixedXY().cy);
    EXPECT_EQ(30, child->GetFixedWidth());
    EXPECT_EQ(30, child->GetFixedHeight());
}

TEST(ContainerChildren, OwnershipIndicesAndSearch) {
    CPaintManagerUI manager;
    CVerticalLayoutUI* root = new CVerticalLayoutUI;
    manager.AttachDialog(root);
    CLabelUI* a = new CLabelUI;
    CLabelUI* b = new CLabelUI;
    a->SetName("a");
    b->SetName("b");
    // A null child is refused and the count stays unchanged, so the later count of 2 holds only a
    // and b.
    EXPECT_FALSE(root->Add(nullptr));
    EXPECT_TRUE(root->Add(a));
    EXPECT_TRUE(root->AddAt(b, 0));
    EXPECT_EQ(b, root->GetItemAt(0));
    EXPECT_EQ(nullptr, root->GetItemAt(2));
    EXPECT_EQ(1, root->GetItemIndex(a));
    EXPECT_TRUE(root->SetItemIndex(a, 0));
    EXPECT_EQ(a, root->GetItemAt(0));
    EXPECT_FALSE(root->SetItemIndex(a, 2));  // past the end: the child stays where it was
    EXPECT_EQ(0, root->GetItemIndex(a));
    EXPECT_EQ(2, root->GetCount());
    EXPECT_EQ(a, manager.FindControl("a"));
    EXPECT_EQ(b, root->FindSubControl("b"));
    EXPECT_EQ(root, root->GetInterface("VerticalLayout"));
    // The cast matters: the IContainerUI base of the layout may sit at another address than the
    // layout itself.
    EXPECT_EQ(static_cast<IContainerUI*>(root), root->GetInterface("IContainer"));
    EXPECT_EQ(nullptr, a->GetInterface("Container"));
    // Index 1 picks the second label in child order, which after the reordering above is b.
    EXPECT_EQ(b, manager.FindSubControlByClass(root, "LabelUI", 1));
    EXPECT_EQ(2, manager.FindSubControlsByClass(root, "LabelUI")->GetSize());
    // The wildcard also matches the root it starts from, hence 3 for one layout and two labels.
    EXPECT_EQ(3, manager.FindSubControlsByClass(root, "*")->GetSize());

    // Removed children are deleted (here at once) and their names forgotten.
    CControlUI* loose = new CControlUI;
    // A control that was never added is not removed, so the test still owns it and deletes it
    // itself.
    EXPECT_FALSE(root->Remove(loose));
    delete loose;
    // Delayed destruction is turned off so that Remove deletes `a` at once and the manager forgets
    // its name before the next check.
    root->SetDelayedDestroy(false);
    EXPECT_TRUE(root->Remove(a));
    EXPECT_EQ(nullptr, manager.FindControl("a"));
    EXPECT_EQ(1, root->GetCount());
}

// Every size, padding and offset is at the int limit; the check only asks that each rectangle is
// ordered and stays within plus or minus 2^27, so sums that would wrap round show as inverted or
// huge edges.
TEST(VerticalLayout, ExtremeSkinSizesStayBoundedWithoutOverflow) {
    Tree tree("childpadding=\"2147483647\"",
              {"height=\"2147483647\" padding=\"2147483647,2147483647,2147483647,2147483647\"",
               "float=\"true\" pos=\"-2147483648,-2147483648,2147483647,2147483647\"",
               "minheight=\"2147483647\" width=\"2147483647\"", "relativepos=\"2147483647,-5,100,100\""},
              {0, 0, 100, 100});
    tree.layout()->SetPos({0, 0, 300, 300});
    for (const Rect& r : tree.Positions()) {
        EXPECT_LE(r.l, r.r);
        EXPECT_LE(r.t, r.b);
        for (LONG v : {r.l, r.t, r.r, r.b}) {
            EXPECT_LE(v, 1 << 27);
            EXPECT_GE(v, -(1 << 27));
        }
    }
}

TEST(VerticalLayout, HugeInsetsBarsAndNestingNeverWrapAround) {
    // An inset beyond any screen pushes the children right and down, never round to the left.
    Tree inset("inset=\"2147483647,2147483647,0,0\"", {""}, {10, 10, 110, 110});
    const Rect child = inset.Positions()[0];
    EXPECT_GE(child.l, 10);
    EXPECT_GE(child.t, 10);

    // A scroll bar thicker than any screen, shown because the content is too tall.
    Tree bar("vscrollbar=\"true\"", {"height=\"500\""}, {-200, 0, -100, 100});
    bar.layout()->GetVerticalScrollBar()->SetAttribute("width", "2147483647");
    bar.layout()->SetPos({-200, 0, -100, 100});
    ASSERT_TRUE(bar.layout()->GetVerticalScrollBar()->IsVisible());
    const Rect thumbTrack = PosOf(bar.layout()->GetVerticalScrollBar());
    EXPECT_LE(thumbTrack.l, thumbTrack.r);
    EXPECT_LE(thumbTrack.r, -100);
    EXPECT_LE(bar.Positions()[0].r, -100);

    // Plain containers nested deeply, each growing outwards by a large negative inset.
    CPaintManagerUI manager;
    CContainerUI* root = new CContainerUI;
    CContainerUI* level = root;
    std::vector<CContainerUI*> levels{root};
    // Forty levels of -67108864 (2^26) add up to 2684354560, more than the int maximum, so the
    // outermost positions only stay ordered if each level's sum is kept in range.
    for (int i = 0; i < 40; ++i) {
        level->SetAttribute("inset", "-67108864,0,0,0");
        CContainerUI* inner = new CContainerUI;
        level->Add(inner);
        level = inner;
        levels.push_back(inner);
    }
    manager.AttachDialog(root);
    root->SetPos({0, 0, 100, 100});
    for (size_t i = 1; i < levels.size(); ++i) {
        const RECT& outer = levels[i - 1]->GetPos();
        const RECT& pos = levels[i]->GetPos();
        EXPECT_LE(pos.left, outer.left) << "level " << i;
        EXPECT_LE(pos.left, pos.right) << "level " << i;
    }
}

// The children are 120 + 180 = 300 high in a view of 100, so the scroll range is 300 - 100 = 200,
// and the visible bar takes its width from the right, leaving the children 84 pixels wide.
TEST(VerticalLayout, ScrollBarAppearsForTallContentAndScrollsByLinePageAndEnd) {
    Tree tree("vscrollbar=\"true\" scrollstepsize=\"7\"", {"height=\"120\"", "height=\"180\""}, {0, 0, 100, 100});
    CVerticalLayoutUI* layout = tree.layout();
    CScrollBarUI* bar = layout->GetVerticalScrollBar();
    ASSERT_NE(nullptr, bar);
    ASSERT_TRUE(bar->IsVisible());
    EXPECT_EQ(200, bar->GetScrollRange());
    EXPECT_EQ(0, bar->GetScrollPos());
    EXPECT_EQ((Rect{84, 0, 100, 100}), PosOf(bar));
    EXPECT_EQ(std::vector<Rect>({{0, 0, 84, 120}, {0, 120, 84, 300}}), tree.Positions());

    struct Step {
        int key;
        int wheel;  // -1: a key event
        int expectedPos;
    } steps[] = {
        {VK_DOWN, -1, 7}, {0, SB_LINEDOWN, 14}, {VK_NEXT, -1, 114}, {VK_UP, -1, 107},
        {VK_END, -1, 200}, {VK_NEXT, -1, 200}, {VK_PRIOR, -1, 100}, {VK_HOME, -1, 0}, {0, SB_LINEUP, 0},
    };
    for (const Step& s : steps) {
        TEventUI event = {};
        event.kind = s.wheel < 0 ? KeyDown : ScrollWheel;
        event.key = static_cast<char>(s.key);
        // A wheel event carries its scroll code in the low word of wParam; key events leave it 0.
        event.wParam = s.wheel < 0 ? 0 : MAKEWPARAM(s.wheel, 0);
        layout->Event(event);
        EXPECT_EQ(s.expectedPos, bar->GetScrollPos()) << "key " << s.key << " wheel " << s.wheel;
        // Scrolling moves the content up by the scroll position, so the first child's top is
        // always its negative.
        EXPECT_EQ(-s.expectedPos, PosOf(layout->GetItemAt(0)).t) << "key " << s.key << " wheel " << s.wheel;
    }

    // A step beyond any content stops at the end, however often it is taken.
    layout->SetAttribute("scrollstepsize", "2147483647");
    // A step of the int maximum is clamped to the range of 200 each time and never wraps; a single
    // line up then comes back to 0.
    for (int expected : {200, 200}) {
        layout->LineDown();
        EXPECT_EQ(expected, bar->GetScrollPos());
    }
    layout->LineUp();
    EXPECT_EQ(0, bar->GetScrollPos());

    // Content that fits again hides the bar and gives the width back.
    layout->GetItemAt(0)->SetFixedHeight(50);
    layout->GetItemAt(1)->SetFixedHeight(10);
    layout->SetPos({0, 0, 100, 100});
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(0, bar->GetScrollRange());
    EXPECT_EQ(std::vector<Rect>({{0, 0, 100, 50}, {0, 50, 100, 60}}), tree.Positions());
}

TEST(LineLayouts, SeparatorStripDragsTheFixedLength) {
    // Cases for a vertical layout; a horizontal one is checked with x and y swapped.
    struct Case {
        const char* sepSize;
        const char* sepImm;
        const char* maxLength;
        Rect strip;
        int delta;
        Rect afterDrag;
    } cases[] = {
        {"5", "false", "9999", {0, 55, 100, 60}, 10, {0, 0, 100, 70}},
        {"5", "true", "9999", {0, 55, 100, 60}, -20, {0, 0, 100, 40}},
        {"-5", "true", "9999", {0, 0, 100, 5}, 10, {0, 10, 100, 60}},
        {"5", "true", "65", {0, 55, 100, 60}, 30, {0, 0, 100, 65}},
        // A strip longer than the layout is the whole layout, whatever the sign.
        {"-2147483648", "false", "9999", {0, 0, 100, 60}, 0, {0, 0, 100, 60}},
    };
    // Transposes a rectangle so the vertical expectations also describe the horizontal layout.
    auto swap = [](Rect r) { return Rect{r.t, r.l, r.b, r.r}; };
    for (bool vertical : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (vertical ? "vertical " : "horizontal ") << c.sepSize);
            CPaintManagerUI manager;
            CContainerUI* root = vertical ? static_cast<CContainerUI*>(new CVerticalLayoutUI) : new CHorizontalLayoutUI;
            CContainerUI* sep = vertical ? static_cast<CContainerUI*>(new CVerticalLayoutUI) : new CHorizontalLayoutUI;
            sep->SetAttribute(vertical ? "height" : "width", "60");
            sep->SetAttribute(vertical ? "maxheight" : "maxwidth", c.maxLength);
            sep->SetAttribute(vertical ? "sepheight" : "sepwidth", c.sepSize);
            sep->SetAttribute("sepimm", c.sepImm);
            root->Add(sep);
            manager.AttachDialog(root);
            root->SetPos(vertical ? RECT{0, 0, 100, 200} : RECT{0, 0, 200, 100});
            const Rect strip = vertical ? c.strip : swap(c.strip);
            const RECT thumb = vertical ? static_cast<CVerticalLayoutUI*>(sep)->GetThumbRect(false)
                                        : static_cast<CHorizontalLayoutUI*>(sep)->GetThumbRect(false);
            EXPECT_EQ(strip, ToRect(thumb));
            // A layout with a separator asks for cursor handling; one without reports no flags, as
            // checked for a plain horizontal layout below.
            EXPECT_EQ(static_cast<UINT>(ControlFlagSetCursor), sep->GetControlFlags());

            TEventUI event = {};
            event.kind = ButtonDown;
            event.mousePos = {strip.l, strip.t};
            // Press, move and release all go to the separator itself, starting at the strip's
            // top-left corner so the press lands inside it.
            sep->Event(event);
            event.kind = MouseMove;
            (vertical ? event.mousePos.y : event.mousePos.x) += c.delta;
            sep->Event(event);
            event.kind = ButtonUp;
            sep->Event(event);
            const Rect after = vertical ? c.afterDrag : swap(c.afterDrag);
            EXPECT_EQ(after, PosOf(sep));
            EXPECT_EQ(c.afterDrag.b - c.afterDrag.t, vertical ? sep->GetFixedHeight() : sep->GetFixedWidth());
        }
    }
    EXPECT_EQ(0u, CHorizontalLayoutUI().GetControlFlags());

    // A minimum height beyond any screen stretches the dragged edge far, but not round the int range.
    CVerticalLayoutUI tall;
    // The strip of 5 lies at 65..70 of the 10..70 rectangle; the press at y 67 falls inside it,
    // and even a move with no delta applies the minimum height, which must stretch the bottom edge
    // without wrapping it round to a negative value.
    tall.ApplyAttributeList("sepheight=\"5\" sepimm=\"true\" minheight=\"2147483647\"");
    tall.SetPos({0, 10, 100, 70});
    TEventUI event = {};
    event.kind = ButtonDown;
    event.mousePos = {50, 67};
    tall.Event(event);
    event.kind = MouseMove;
    tall.Event(event);
    EXPECT_GT(tall.GetPos().bottom, 70);
    EXPECT_GT(tall.GetFixedHeight(), 60);
}
