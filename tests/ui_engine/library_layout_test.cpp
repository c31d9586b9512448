// Horizontal, tile and tab layouts and the multi-line text, on a window-less manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/HorizontalLayout.h"
#include "controls/Label.h"
#include "controls/TabLayout.h"
#include "controls/Text.h"
#include "controls/TileLayout.h"
#include "engine_test_support.h"

using namespace SkinUI;
using enginetest::Canvas;

namespace {

// Plain copy of a RECT with equality, so vectors of child positions can be compared with
// EXPECT_EQ.
struct Rect {
    LONG l, t, r, b;
    bool operator==(const Rect& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
};

// Lets gtest print a Rect as (l,t,r,b) when an expectation fails.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.l << "," << r.t << "," << r.r << "," << r.b << ")";
}

// Copies the fields in left, top, right, bottom order, matching the brace order used in the
// expected tables.
Rect ToRect(const RECT& rc) { return {rc.left, rc.top, rc.right, rc.bottom}; }

// A layout of type T owning the children described by attribute lists, laid out in `rc`.
template <class T>
class Tree {
public:
    // Each child gets its own attributes before it is added. The layout's attributes are applied
    // only once all children are in, then the layout is attached to the manager. SetPos comes
    // last, so the laid-out positions that Positions() reads use every attribute.
    Tree(const char* layoutAttributes, std::initializer_list<const char*> children, RECT rc) {
        for (const char* attributes : children) {
            CControlUI* child = new CControlUI;
            child->ApplyAttributeList(attributes);
            layout_->Add(child);
        }
        layout_->ApplyAttributeList(layoutAttributes);
        manager_.AttachDialog(layout_);
        layout_->SetPos(rc);
    }
    // Gives one entry per child in index order: its rectangle, or (-1,-1,-1,-1) when it is hidden.
    // This lets the tab tests tell a hidden child from a placed one.
    std::vector<Rect> Positions() const {
        std::vector<Rect> out;
        for (int i = 0; i < layout_->GetCount(); ++i)
            out.push_back(layout_->GetItemAt(i)->IsVisible() ? ToRect(layout_->GetItemAt(i)->GetPos()) : Rect{-1, -1, -1, -1});
        return out;
    }
    T* layout() { return layout_; }
    CPaintManagerUI& manager() { return manager_; }

private:
    CPaintManagerUI manager_;
    T* layout_ = new T;  // owned by the manager once attached
};

// Records each notification as "type wParam lParam", so a test can compare the whole sequence of
// notifications at once.
struct Listener : INotifyUI {
    void Notify(TNotifyUI& msg) override {
        log.push_back(std::string(msg.type) + " " + std::to_string(msg.wParam) + " " + std::to_string(msg.lParam));
    }
    std::vector<std::string> log;
};

// Builds a zero-initialised event with only the kind and mouse position set, and hands it straight
// to the control's Event with no window or message loop.
void Send(CControlUI& control, int kind, POINT pt) {
    TEventUI event = {};
    event.kind = kind;
    event.mousePos = pt;
    control.Event(event);
}

}  // namespace

// Worked numbers. With 101 pixels and two adjustable children, each gets 101/2 = 50, so the second
// ends at 100. In the second case the fixed 30 leaves 170, split 85 and 85. The max-clamped child
// keeps only 20 and its surplus is not passed on, so the last child runs 50..135. With inset
// 5,6,7,8 the inner box is 5..93 by 6..92; 88 - 10 - 4 padding leaves 74 for the first child.
TEST(HorizontalLayout, SharesFreeWidthAmongChildrenWithoutOne) {
    // More traces. Padding 2,3,4,5 places the first child at 2..12 by 3..35, and its right padding
    // of 4 starts the next child at 16. A floating child keeps its own pos and takes no share, so
    // the other two split 60 as 30 and 30. The huge case shows a fixed width capped at 9999 and a
    // running right edge capped at 1 << 26.
    struct Case {
        const char* name;
        const char* layout;
        std::initializer_list<const char*> children;
        RECT rc;
        std::vector<Rect> expected;
    } cases[] = {
        {"two adjustable share 101, last pixel stays empty", "", {"", ""}, {0, 0, 101, 80},
         {{0, 0, 50, 80}, {50, 0, 100, 80}}},
        {"fixed, max-clamped and adjustable", "", {"width=\"30\"", "maxwidth=\"20\"", ""}, {0, 0, 200, 50},
         {{0, 0, 30, 50}, {30, 0, 50, 50}, {50, 0, 135, 50}}},
        {"inset and child padding", "inset=\"5,6,7,8\" childpadding=\"4\"", {"", "width=\"10\""}, {0, 0, 100, 100},
         {{5, 6, 79, 92}, {83, 6, 93, 92}}},
        {"right padding moves the next child but is not in the rectangle", "",
         {"width=\"10\" padding=\"2,3,4,5\"", "width=\"10\""}, {0, 0, 100, 40},
         {{2, 3, 12, 35}, {16, 0, 26, 40}}},
        {"fixed and max height", "", {"width=\"10\" height=\"30\"", "width=\"10\" maxheight=\"25\""}, {0, 0, 40, 60},
         {{0, 0, 10, 30}, {10, 0, 20, 25}}},
        {"floating children take no share", "", {"", "float=\"true\" pos=\"5,5,15,15\"", ""}, {0, 0, 60, 20},
         {{0, 0, 30, 20}, {5, 5, 15, 15}, {30, 0, 60, 20}}},
        {"huge widths stay bounded", "", {"width=\"2147483647\"", "minwidth=\"2147483647\""}, {0, 0, 60, 20},
         {{0, 0, 9999, 20}, {9999, 0, 1 << 26, 20}}},
    };
    // Every case builds a fresh tree and manager; the case name goes into the failure message.
    for (const Case& c : cases) {
        Tree<CHorizontalLayoutUI> tree(c.layout, c.children, c.rc);
        EXPECT_EQ(c.expected, tree.Positions()) << c.name;
    }
}

// Traces. With item size 30 and padding 5, three columns fit in 100 (30+5+30+5+30); the fourth
// child wraps to y 25. Two columns with padding 4 are (100-4)/2 = 48 wide. The first row is
// max(10,16) = 16 high, so the second row starts at 20.
TEST(TileLayout, FillsRowsOfCells) {
    // More traces. Four columns in an inset 80-pixel box give 20-pixel cells, and with no heights
    // given the cells are 20x20. A 10-wide child with padding 3,2 sits at 3..13 inside its 50x20
    // cell. Columns of -3 fall back to one full-width column, with rows 5 high.
    struct Case {
        const char* name;
        const char* layout;
        std::initializer_list<const char*> children;
        std::vector<Rect> expected;
    } cases[] = {
        {"item size: as many columns as fit", "itemsize=\"30,20\" childpadding=\"5\"", {"", "", "", ""},
         {{0, 0, 30, 20}, {35, 0, 65, 20}, {70, 0, 100, 20}, {0, 25, 30, 45}}},
        {"columns share the width; rows as high as their tallest child", "columns=\"2\" childpadding=\"4\"",
         {"height=\"10\"", "height=\"16\"", "height=\"8\""},
         {{0, 0, 48, 10}, {52, 0, 100, 16}, {0, 20, 48, 28}}},
        {"no heights at all: square cells", "columns=\"4\" inset=\"10,10,10,10\"", {"", ""},
         {{10, 10, 30, 30}, {30, 10, 50, 30}}},
        {"fixed width and padding inside the cell", "itemsize=\"50,20\"", {"width=\"10\" padding=\"3,2,0,0\"", ""},
         {{3, 2, 13, 20}, {50, 0, 100, 20}}},
        {"columns that cannot be: ignored", "columns=\"-3\"", {"height=\"5\"", "height=\"5\""},
         {{0, 0, 100, 5}, {0, 5, 100, 10}}},
    };
    // All tile cases are laid out in the same 100x100 rectangle.
    for (const Case& c : cases) {
        Tree<CTileLayoutUI> tree(c.layout, c.children, {0, 0, 100, 100});
        EXPECT_EQ(c.expected, tree.Positions()) << c.name;
    }
    // Extreme item sizes and many columns stay in range.
    Tree<CTileLayoutUI> huge("itemsize=\"2147483647,2147483647\" columns=\"2147483647\"", {"", ""}, {0, 0, 100, 100});
    // Even with the largest item size and column count, both children stay in the layout. The
    // column count is held at kMaxColumns, and the second child is placed at or below 1 << 26.
    EXPECT_EQ(2, huge.layout()->GetCount());
    EXPECT_EQ(CTileLayoutUI::kMaxColumns, huge.layout()->GetColumns());
    EXPECT_GE(huge.Positions()[1].t, 1 << 26);
}

TEST(TabLayout, ShowsOneChildChosenByIndex) {
    // With an inset of 1 on a 50x40 rectangle, the shown child fills 1,1,49,39.
    Tree<CTabLayoutUI> tree("inset=\"1,1,1,1\"", {"", "", ""}, {0, 0, 50, 40});
    CTabLayoutUI* tab = tree.layout();
    Listener listener;
    tree.manager().AddNotifier(&listener);
    const Rect hidden = {-1, -1, -1, -1}, inner = {1, 1, 49, 39};
    // A new tab layout shows its first child and hides the rest.
    EXPECT_EQ(0, tab->GetCurSel());
    EXPECT_EQ((std::vector<Rect>{inner, hidden, hidden}), tree.Positions());

    EXPECT_TRUE(tab->SelectItem(2));
    // SetPos lays the children out again, so the newly shown child gets the inner rectangle.
    tab->SetPos({0, 0, 50, 40});
    EXPECT_EQ((std::vector<Rect>{hidden, hidden, inner}), tree.Positions());
    EXPECT_TRUE(tab->SelectItem(2));  // no change, no notification
    // Indices past the end, or negative, return false and leave the selection as it is.
    EXPECT_FALSE(tab->SelectItem(3));
    EXPECT_FALSE(tab->SelectItem(-1));
    // Setting selectedid selects through the attribute path, and that path also notifies.
    tab->SetAttribute("selectedid", "1");
    EXPECT_EQ(1, tab->GetCurSel());
    // wParam is the new index and lParam the previous one. Only two entries appear, so the
    // repeated select and the failed selects sent nothing.
    EXPECT_EQ((std::vector<std::string>{"tabselect 2 0", "tabselect 1 2"}), listener.log);

    // Children added before the shown one move it on; the shown one removed: its neighbour shows.
    CControlUI* shown = tab->GetItemAt(1);
    // Inserting before the shown child shifts it from 1 to 2, and the selection index follows. The
    // new child stays hidden.
    tab->AddAt(new CControlUI, 0);
    EXPECT_EQ(2, tab->GetCurSel());
    EXPECT_EQ(shown, tab->GetItemAt(tab->GetCurSel()));
    EXPECT_FALSE(tab->GetItemAt(0)->IsVisible());
    // Moving the shown child to index 3 carries the selection with it.
    tab->SetItemIndex(shown, 3);
    EXPECT_EQ(3, tab->GetCurSel());
    // Removing the shown child at 3 drops the selection to 2 and makes that child visible.
    tab->Remove(shown);
    EXPECT_EQ(2, tab->GetCurSel());
    EXPECT_TRUE(tab->GetItemAt(2)->IsVisible());
    tab->RemoveAll();
    EXPECT_EQ(-1, tab->GetCurSel());
    // The listener is declared after the tree, so it is destroyed before the tree's manager. It is
    // unregistered here while it is still alive.
    tree.manager().RemoveNotifier(&listener);
}

TEST(TextControl, WrapsOverSeveralLinesAndSizesItselfToThem) {
    // A hidden window gives the manager the device context that measuring needs.
    HWND window = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    {
        // The inner block destroys the manager before the window it was initialised with.
        CPaintManagerUI manager;
        manager.Init(window);
        // This becomes font index 0, which the attribute font="0" below refers to.
        manager.AddFont("Tahoma", 16, false, false, false);
        const char* words = "text=\"alpha beta gamma delta epsilon zeta eta theta iota\" font=\"0\" textcolor=\"#FF0000FF\"";
        CTextUI text;
        text.ApplyAttributeList(words);
        // The manager is set before any measuring, since sizes come from its font table.
        text.SetManager(&manager, nullptr, false);
        const int lineHeight = manager.GetFontInfo(0)->tm.tmHeight;
        // At 120 pixels the nine words need at least three lines. At 2000 pixels they fit on one
        // line of exactly the font's height.
        const SIZE narrow = text.EstimateSize({120, 400});
        const SIZE wide = text.EstimateSize({2000, 400});
        EXPECT_GE(narrow.cy, 3 * lineHeight);
        EXPECT_EQ(lineHeight, wide.cy);
        // A fixed height overrides the measured one, whatever width is offered.
        text.SetAttribute("height", "25");
        EXPECT_EQ(25, text.EstimateSize({120, 400}).cy);
        // Without words it is one empty line high, not a share of a layout's free room.
        CTextUI empty;
        empty.SetManager(&manager, nullptr, false);
        empty.SetAttribute("font", "0");
        // An empty text still measures as one line plus 4 pixels, instead of taking a share of a
        // layout's free room.
        EXPECT_EQ(lineHeight + 4, empty.EstimateSize({120, 400}).cy);

        text.SetPos({0, 0, 120, 200});
        Canvas canvas(120, 200);
        text.DoPaint(canvas.dc(), canvas.rect());
        // textcolor #FF0000FF has blue in its low byte, so a pixel counts as blue when the byte at
        // shift 0 is high and the byte at shift 16 is low.
        auto blue = [](DWORD px) { return enginetest::Channel(px, 0) > 150 && enginetest::Channel(px, 16) < 100; };
        int inkedLines = 0;
        // Steps down in line-high bands, leaving out 2 pixels at the top and bottom of each band.
        // Each band with any blue pixel counts as one inked line.
        for (int top = 0; top + lineHeight <= 200; top += lineHeight)
            if (canvas.Count({0, top + 2, 120, top + lineHeight - 2}, blue) > 0) ++inkedLines;
        EXPECT_GE(inkedLines, 3);
    }
    ::DestroyWindow(window);
}

TEST(TextControl, TaggedLinksSendTheirNumberWhenClicked) {
    CPaintManagerUI manager;
    Listener listener;
    manager.AddNotifier(&listener);
    CTextUI text;
    // With showhtml, each <a ...> tag becomes a link whose content is the tag's argument.
    text.ApplyAttributeList("showhtml=\"true\" text=\"see <a first>one</a> and <a second>two</a>\"");
    text.SetManager(&manager, nullptr, false);
    text.SetPos({0, 0, 300, 30});
    // No control flags are set before painting. Links are only collected by DoPaint, and once
    // there are links the control asks for the cursor flag.
    EXPECT_EQ(0u, text.GetControlFlags());
    Canvas canvas(300, 30);
    text.DoPaint(canvas.dc(), canvas.rect());
    ASSERT_EQ(2, text.GetLinkCount());
    // Link 1 holds "second"; an index equal to the count gives nullptr.
    EXPECT_STREQ("second", *text.GetLinkContent(1));
    EXPECT_EQ(nullptr, text.GetLinkContent(2));
    EXPECT_EQ(static_cast<UINT>(ControlFlagSetCursor), text.GetControlFlags());

    // Returns the centre point of a link's rectangle, as collected by the last paint.
    auto middle = [&](int link) {
        const RECT rc = text.GetLinkRect(link);
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    };
    EXPECT_LT(text.GetLinkRect(0).right, text.GetLinkRect(1).left);
    // Only the first press-and-release, both over link 1, notifies, with the link's index in
    // wParam. A press on one link released over another sends nothing, and so does a click away
    // from every link.
    Send(text, ButtonDown, middle(1));
    Send(text, ButtonUp, middle(1));
    Send(text, ButtonDown, middle(0));
    Send(text, ButtonUp, middle(1));  // let go over another link: no click
    Send(text, ButtonDown, {1, 1});
    Send(text, ButtonUp, {1, 1});
    EXPECT_EQ(std::vector<std::string>{"link 1 0"}, listener.log);
    manager.RemoveNotifier(&listener);
}
