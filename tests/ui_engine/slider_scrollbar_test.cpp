// Sliders and scroll bars: their parts and states painted in DIBs, and dragging, clicking and
// wheeling them through a real window.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "controls/ScrollBar.h"
#include "controls/Slider.h"
#include "controls/VerticalLayout.h"
#include "engine_test_support.h"

using namespace SkinUI;
using enginetest::Canvas;
using enginetest::ColorNear;
using enginetest::HostedWindow;

// Rectangles compare and print as values in these tests.
static bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

// Records the value and scroll notifications with the value they carry.
struct NotifyLog : INotifyUI {
    void Notify(TNotifyUI& msg) override {
        if (msg.type.Find("value") < 0 && msg.type != "scroll") return;
        entries.push_back(std::string(static_cast<const char*>(msg.type)) + "=" + std::to_string(msg.wParam));
    }
    std::vector<std::string> entries;
};

TEventUI MouseEvent(int kind, int x, int y) {
    TEventUI event = {};
    event.kind = kind;
    event.mousePos = {x, y};
    return event;
}

const char kStateColours[] =
    "thumbnormalcolor=\"#FF0000FF\" thumbhotcolor=\"#FF00FF00\" thumbpushedcolor=\"#FFFF0000\" "
    "thumbdisabledcolor=\"#FF808080\"";

}  // namespace

TEST(ScrollBarPaint, ButtonsTrackAndThumbFollowPositionAndState) {
    CPaintManagerUI manager;
    CScrollBarUI bar;
    bar.ApplyAttributeList(kStateColours);
    bar.ApplyAttributeList("button1normalcolor=\"#FF112233\" button2normalcolor=\"#FF445566\" bknormalcolor=\"#FFFFFF00\"");
    bar.SetVisible(true);
    bar.SetManager(&manager, nullptr, false);
    bar.SetScrollRange(100);
    bar.SetPos({0, 0, 16, 100});
    // Buttons of 16, a track of 68 and a thumb showing 68 of 168.
    EXPECT_EQ((RECT{0, 0, 16, 16}), bar.GetButton1Rect());
    EXPECT_EQ((RECT{0, 84, 16, 100}), bar.GetButton2Rect());

    struct Case {
        int pos;
        const char* how;  // what the mouse did before painting
        int thumbTop;
        DWORD thumbColour;
    } cases[] = {
        {0, "", 16, 0x0000FF},
        {100, "", 57, 0x0000FF},
        {50, "", 36, 0x0000FF},
        {50, "hover", 36, 0x00FF00},
        {50, "press", 36, 0xFF0000},
        {50, "disable", 36, 0x808080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + " " + c.how);
        bar.SetEnabled(true);
        bar.SetScrollPos(c.pos);
        TEventUI leave = MouseEvent(MouseLeave, 0, 0);
        bar.Event(leave);
        const std::string how = c.how;
        const RECT thumb = bar.GetThumbRect();
        EXPECT_EQ(c.thumbTop, thumb.top);
        EXPECT_EQ(27, thumb.bottom - thumb.top);
        const int midY = (thumb.top + thumb.bottom) / 2;
        if (how == "hover") {
            TEventUI move = MouseEvent(MouseMove, 8, midY);
            bar.Event(move);
        } else if (how == "press") {
            TEventUI down = MouseEvent(ButtonDown, 8, midY);
            bar.Event(down);
        } else if (how == "disable") {
            bar.SetEnabled(false);
        }
        Canvas canvas(16, 100);
        bar.DoPaint(canvas.dc(), canvas.rect());
        EXPECT_TRUE(ColorNear(canvas.Pixel(8, 8), 0x112233, 0));
        EXPECT_TRUE(ColorNear(canvas.Pixel(8, 92), 0x445566, 0));
        EXPECT_TRUE(ColorNear(canvas.Pixel(8, midY), c.thumbColour, 0));
        // The track around the thumb shows the background.
        const int outside = thumb.top > 16 ? thumb.top - 1 : thumb.bottom;
        EXPECT_TRUE(ColorNear(canvas.Pixel(8, outside), 0xFFFF00, 0));
        TEventUI up = MouseEvent(ButtonUp, 8, midY);
        bar.Event(up);
    }
}

TEST(ScrollBarPaint, StatePicturesWinOverColoursAndFallBackToTheNormalOne) {
    CPaintManagerUI::SetResourcePath(enginetest::FixtureDir().c_str());
    {
        CPaintManagerUI manager;
        CScrollBarUI bar;
        bar.SetAttribute("hor", "true");
        bar.SetAttribute("showbutton1", "false");
        bar.SetAttribute("showbutton2", "false");
        bar.ApplyAttributeList(kStateColours);
        // grid.png: a red 10x10 tile at its corner, a green one beside it.
        bar.SetAttribute("thumbnormalimage", "file='grid.png' source='0,0,10,10'");
        bar.SetAttribute("thumbpushedimage", "file='grid.png' source='10,0,20,10'");
        bar.SetVisible(true);
        bar.SetManager(&manager, nullptr, false);
        bar.SetScrollRange(0);
        bar.SetPos({0, 0, 60, 16});
        EXPECT_EQ((RECT{0, 0, 60, 16}), bar.GetThumbRect());  // nothing to scroll: the whole track

        Canvas canvas(60, 16);
        TEventUI move = MouseEvent(MouseMove, 30, 8);
        bar.Event(move);  // hot has no picture: the normal picture, not the hot colour
        bar.DoPaint(canvas.dc(), canvas.rect());
        EXPECT_TRUE(ColorNear(canvas.Pixel(30, 8), 0xFF0000, 0));
        TEventUI down = MouseEvent(ButtonDown, 30, 8);
        bar.Event(down);
        bar.DoPaint(canvas.dc(), canvas.rect());
        EXPECT_TRUE(ColorNear(canvas.Pixel(30, 8), 0x00FF00, 0));
    }
    CPaintManagerUI::SetResourcePath("");
}

TEST(SliderPaint, ThumbSitsAtTheValueAndShowsItsState) {
    CPaintManagerUI manager;
    struct Case {
        const char* attributes;
        RECT pos;
        int value;
        RECT thumb;
    } cases[] = {
        {"", {0, 0, 110, 20}, 0, {0, 5, 10, 15}},
        {"", {0, 0, 110, 20}, 50, {50, 5, 60, 15}},
        {"", {0, 0, 110, 20}, 100, {100, 5, 110, 15}},
        {"min=\"-50\" max=\"50\"", {0, 0, 110, 20}, 0, {50, 5, 60, 15}},
        {"hor=\"false\"", {0, 0, 20, 110}, 0, {5, 100, 15, 110}},
        {"hor=\"false\"", {0, 0, 20, 110}, 100, {5, 0, 15, 10}},
        {"thumbsize=\"30,40\"", {0, 0, 20, 20}, 50, {0, 0, 20, 20}},  // a thumb larger than the bar fits it
        {"max=\"-5\"", {0, 0, 110, 20}, 0, {0, 5, 10, 15}},          // an empty range paints as min..min+1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes + std::string(" value ") + std::to_string(c.value));
        CSliderUI slider;
        slider.ApplyAttributeList("thumbsize=\"10,10\"");
        slider.ApplyAttributeList(c.attributes);
        slider.SetValue(c.value);
        slider.SetManager(&manager, nullptr, false);
        slider.SetPos(c.pos);
        EXPECT_EQ(c.thumb, slider.GetThumbRect());
    }

    CSliderUI slider;
    slider.ApplyAttributeList(kStateColours);
    slider.ApplyAttributeList("thumbsize=\"10,20\" bkcolor=\"#FFFFFFFF\"");
    slider.SetManager(&manager, nullptr, false);
    slider.SetPos({0, 0, 110, 20});
    slider.SetValue(30);
    struct State {
        const char* how;
        DWORD colour;
    } states[] = {{"", 0x0000FF}, {"hover", 0x00FF00}, {"press", 0xFF0000}, {"disable", 0x808080}};
    for (const State& s : states) {
        SCOPED_TRACE(s.how);
        const std::string how = s.how;
        if (how == "hover") {
            TEventUI move = MouseEvent(MouseMove, 35, 10);
            slider.Event(move);
        } else if (how == "press") {
            TEventUI down = MouseEvent(ButtonDown, 35, 10);
            slider.Event(down);
        } else if (how == "disable") {
            TEventUI up = MouseEvent(ButtonUp, 35, 10);
            slider.Event(up);
            slider.SetEnabled(false);
        }
        Canvas canvas(110, 20);
        slider.DoPaint(canvas.dc(), canvas.rect());
        EXPECT_TRUE(ColorNear(canvas.Pixel(35, 10), s.colour, 0));
        EXPECT_TRUE(ColorNear(canvas.Pixel(25, 10), 0xFFFFFF, 0));
        EXPECT_TRUE(ColorNear(canvas.Pixel(45, 10), 0xFFFFFF, 0));
    }
}

// A slider of 0..100 with a 10 pixel thumb over 110 pixels: one pixel per step.
class SliderInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, host.hwnd());
        auto* root = new CVerticalLayoutUI;
        slider = new CSliderUI;
        slider->ApplyAttributeList("float=\"true\" pos=\"10,10,120,30\" thumbsize=\"10,20\" step=\"7\"");
        root->Add(slider);
        host.Attach(root);
        host.manager().AddNotifier(&log);
    }
    void TearDown() override { host.manager().RemoveNotifier(&log); }

    HostedWindow host{200, 100};
    CSliderUI* slider = nullptr;
    NotifyLog log;
};

TEST_F(SliderInWindow, DraggingTheThumbFollowsTheMouseAndReportsOnceAtTheEnd) {
    // Grabbed 3 pixels right of its centre at value 0 (centre x 15), dragged 40 to the right.
    host.Drag({{18, 20}, {30, 20}, {58, 22}});
    EXPECT_EQ(40, slider->GetValue());
    EXPECT_EQ(std::vector<std::string>({"valuechanged=40"}), log.entries);

    // Past the end the value stops at the maximum; back where it started nothing is reported.
    log.entries.clear();
    host.Drag({{58, 20}, {400, 20}});
    EXPECT_EQ(100, slider->GetValue());
    host.Drag({{113, 20}, {73, 20}});
    EXPECT_EQ(60, slider->GetValue());
    host.Drag({{73, 20}, {90, 20}, {73, 20}});
    EXPECT_EQ(std::vector<std::string>({"valuechanged=100", "valuechanged=60"}), log.entries);

    // With sendmove every change on the way is reported as well.
    log.entries.clear();
    slider->SetAttribute("sendmove", "true");
    host.Drag({{75, 20}, {77, 20}, {77, 21}, {76, 20}});
    EXPECT_EQ(std::vector<std::string>({"movevaluechanged=62", "movevaluechanged=61", "valuechanged=61"}),
              log.entries);
}

TEST_F(SliderInWindow, ClickWheelAndKeysMoveByTheirOwnMeasureAndADisabledSliderStaysPut) {
    host.Drag({{95, 20}});  // a click on the bar brings the thumb's centre there
    EXPECT_EQ(80, slider->GetValue());
    ::SendMessageA(host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(95, 20));
    EXPECT_EQ(87, slider->GetValue());
    ::SendMessageA(host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(95, 20));
    ::SendMessageA(host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(95, 20));
    EXPECT_EQ(73, slider->GetValue());
    ::SendMessageA(host.hwnd(), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(100, slider->GetValue());
    ::SendMessageA(host.hwnd(), WM_KEYDOWN, VK_RIGHT, 0);  // already at the end: no report
    ::SendMessageA(host.hwnd(), WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(93, slider->GetValue());
    EXPECT_EQ(std::vector<std::string>({"valuechanged=80", "valuechanged=87", "valuechanged=80", "valuechanged=73",
                                        "valuechanged=100", "valuechanged=93"}),
              log.entries);

    log.entries.clear();
    slider->SetEnabled(false);
    host.Drag({{20, 20}, {30, 20}});
    ::SendMessageA(host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(95, 20));
    EXPECT_EQ(93, slider->GetValue());
    EXPECT_TRUE(log.entries.empty());
}

// A 100 pixel layout holding 300 pixels of content: range 200, thumb 17 pixels on a 68 pixel track.
class ScrollBarInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, host.hwnd());
        layout = new CVerticalLayoutUI;
        layout->ApplyAttributeList("vscrollbar=\"true\" scrollstepsize=\"10\"");
        for (const char* height : {"120", "180"}) {
            auto* child = new CControlUI;
            child->SetAttribute("height", height);
            layout->Add(child);
        }
        host.Attach(layout);
        bar = layout->GetVerticalScrollBar();
        ASSERT_TRUE(bar && bar->IsVisible());
        ASSERT_EQ(200, bar->GetScrollRange());
        host.manager().AddNotifier(&log);
    }
    void TearDown() override { host.manager().RemoveNotifier(&log); }
    int ContentTop() const { return layout->GetItemAt(0)->GetPos().top; }

    HostedWindow host{100, 100};
    CVerticalLayoutUI* layout = nullptr;
    CScrollBarUI* bar = nullptr;
    NotifyLog log;
};

TEST_F(ScrollBarInWindow, DraggingTheThumbScrollsTheOwnerInProportion) {
    EXPECT_EQ((RECT{84, 16, 100, 33}), bar->GetThumbRect());
    // All 51 pixels the thumb can travel: the whole range.
    host.Drag({{92, 20}, {92, 30}, {92, 71}});
    EXPECT_EQ(200, bar->GetScrollPos());
    EXPECT_EQ(-200, ContentTop());
    // Dragged far beyond the track's start the content stops there, and the thumb still follows
    // the mouse on the way back: 17 pixels up from where it was grabbed are a third of the range.
    host.Drag({{92, 70}, {92, -300}, {92, 53}});
    EXPECT_EQ(134, bar->GetScrollPos());
    EXPECT_EQ(-134, ContentTop());
    EXPECT_FALSE(host.manager().IsCaptured());
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ("scroll=134", log.entries.back());
}

TEST_F(ScrollBarInWindow, ButtonsScrollByTheStepAndTheTrackByAPage) {
    struct Click {
        int y;
        int expectedPos;
    } clicks[] = {
        {92, 10},   // lower button: one step
        {92, 20},
        {8, 10},    // upper button
        {70, 110},  // track below the thumb: one page (the inner height, 100)
        {20, 10},   // track above the thumb
        {8, 0},
        {8, 0},     // at the start nothing moves
    };
    for (const Click& c : clicks) {
        host.Drag({{92, c.y}});
        EXPECT_EQ(c.expectedPos, bar->GetScrollPos()) << "click at " << c.y;
        EXPECT_EQ(-c.expectedPos, ContentTop()) << "click at " << c.y;
    }
    // A wheel turn over the bar scrolls its owner.
    ::SendMessageA(host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(92, 50));
    EXPECT_EQ(10, bar->GetScrollPos());

    // A held button repeats until released, and stops at the end of the content.
    host.Send(WM_LBUTTONDOWN, 92, 92, MK_LBUTTON);
    EXPECT_TRUE(enginetest::PumpUntil([&] { return bar->GetScrollPos() == 200; }));
    host.Send(WM_LBUTTONUP, 92, 92);
    EXPECT_EQ(-200, ContentTop());
}
