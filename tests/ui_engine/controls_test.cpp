// Control attributes, label text painting and the progress bar's foreground, in off-screen DIBs.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "controls/Label.h"
#include "controls/Progress.h"
#include "engine_test_support.h"

using namespace SkinUI;
using enginetest::Canvas;
using enginetest::ColorNear;

namespace {

// The canvas starts white, so counting white pixels proves that nothing was painted there.
bool IsWhite(DWORD rgb) { return rgb == 0xFFFFFF; }

// Attaches a control to a window-less manager and places it, as a layout would.
template <class T>
void Place(T& control, CPaintManagerUI& manager, RECT rc) {
    // Uses a null window, as in the button tests, so painting works without a real window.
    control.SetManager(&manager, nullptr, false);
    control.SetPos(rc);
}

}  // namespace

// Here pos sets only the position, since its right and bottom are 0. The width and height given
// after it then fix the size at 520x20.
TEST(ControlAttributes, PosThenWidthAndHeightAsInTheUpdaterSkin) {
    CProgressUI bar;
    bar.ApplyAttributeList("float=\"true\" pos=\"22,250,0,0\" width=\"520\" height=\"20\"");
    EXPECT_TRUE(bar.IsFloat());
    EXPECT_EQ(22, bar.GetFixedXY().cx);
    EXPECT_EQ(250, bar.GetFixedXY().cy);
    EXPECT_EQ(520, bar.GetFixedWidth());
    EXPECT_EQ(20, bar.GetFixedHeight());

    CControlUI right;
    right.SetAttribute("pos", "-30,5,-10,25");
    EXPECT_EQ(-10, right.GetFixedXY().cx);  // a negative left takes the right edge as offset
    // Width is right minus left: -10 - (-30) = 20.
    EXPECT_EQ(20, right.GetFixedWidth());
}

TEST(ControlAttributes, ColoursBordersAndListsFollowTheirOwnParsingRules) {
    CControlUI c;
    // Leading blanks and tabs before '#' are skipped for bkcolor.
    c.SetAttribute("bkcolor", " \t#FF102030");
    c.SetAttribute("bkcolor2", "#80112233");
    c.SetAttribute("bordercolor", " #FF000000");  // no blank skipping here: reads as 0
    // A value without '#' is still read as hexadecimal.
    c.SetAttribute("focusbordercolor", "FF00FF00");
    c.SetAttribute("bordersize", "3");
    EXPECT_EQ(0xFF102030u, c.GetBkColor());
    EXPECT_EQ(0x80112233u, c.GetBkColor2());
    EXPECT_EQ(0u, c.GetBorderColor());
    EXPECT_EQ(0xFF00FF00u, c.GetFocusBorderColor());
    EXPECT_EQ(3, c.GetBorderSize());
    // With four sides given, GetBorderSize reports the third figure, 3. Left and bottom report the
    // first and fourth figures.
    c.SetAttribute("bordersize", "1,2,3,4");
    EXPECT_EQ(3, c.GetBorderSize());
    EXPECT_EQ(1, c.GetLeftBorderSize());
    EXPECT_EQ(4, c.GetBottomBorderSize());

    // Negative sizes are stored as 0.
    c.SetAttribute("minwidth", "-5");
    c.SetAttribute("width", "-1");
    EXPECT_EQ(0, c.GetMinWidth());
    EXPECT_EQ(0, c.GetFixedWidth());
    // "<n>" in a tooltip becomes a CR-LF pair.
    c.SetAttribute("tooltip", "a<n>b");
    EXPECT_STREQ("a\r\nb", c.GetToolTip());
    // Only lowercase "true" reads as true, so "True" hides the control.
    c.SetAttribute("visible", "True");
    EXPECT_FALSE(c.IsVisible());

    struct Case {
        const char* list;
        const char* name;
        const char* text;
    } lists[] = {
        {"name=\"a\" text=\"b\"", "a", "b"},
        {"name=\"a\"  text=\"b\"", "a", ""},  // two blanks end the list
        {"name=\"a\"text=\"b\"", "a", ""},    // no blank after the quote ends it too
        {"name=\"a", "", ""},                 // unterminated value: nothing applied
        {"name = \"a\"", "", ""},
        {"", "", ""},
    };
    // A new control is used for each list, so no earlier values survive.
    for (const Case& l : lists) {
        CControlUI t;
        t.ApplyAttributeList(l.list);
        EXPECT_STREQ(l.name, t.GetName()) << l.list;
        EXPECT_STREQ(l.text, t.GetText()) << l.list;
    }
}

// An opaque colour fills only the paint rectangle passed to DoPaint, so x = 15 stays white. A
// translucent colour covers the whole control even though the paint rectangle ends at 30.
// Half-alpha blue over white gives about 255 * (1 - 128/255) = 127 per red and green channel,
// hence 0x7F7FFF.
TEST(ControlPaint, OpaqueBackgroundFillsThePaintAreaTranslucentTheWholeControl) {
    CPaintManagerUI manager;
    Canvas canvas(40, 20);
    CControlUI opaque, translucent;
    opaque.SetBkColor(0xFF0000FF);
    translucent.SetBkColor(0x800000FF);
    Place(opaque, manager, {0, 0, 20, 20});
    Place(translucent, manager, {20, 0, 40, 20});
    opaque.DoPaint(canvas.dc(), {0, 0, 10, 20});
    translucent.DoPaint(canvas.dc(), {20, 0, 30, 20});
    EXPECT_TRUE(ColorNear(canvas.Pixel(5, 5), 0x0000FF, 0));
    EXPECT_TRUE(ColorNear(canvas.Pixel(15, 5), 0xFFFFFF, 0));
    EXPECT_TRUE(ColorNear(canvas.Pixel(35, 5), 0x7F7FFF, 2));
}

TEST(LabelPaint, TextColourAppearsOnlyInsideThePaddedRectangle) {
    CPaintManagerUI manager;
    manager.AddFont("Tahoma", 18, true, false, false);
    CLabelUI label;
    label.ApplyAttributeList("text=\"MMMMMMMMMMMMMMMMMMMM\" textcolor=\"#FFFF0000\" font=\"0\" "
                             "align=\"center\" textpadding=\"20,2,20,2\"");
    Canvas canvas(120, 30);
    Place(label, manager, {0, 0, 120, 30});
    label.DoPaint(canvas.dc(), canvas.rect());
    // A pixel counts as reddish when its red channel is above 150 and its green channel is below
    // 100, which allows for anti-aliasing.
    auto reddish = [](DWORD c) { return enginetest::Channel(c, 16) > 150 && enginetest::Channel(c, 8) < 100; };
    EXPECT_GT(canvas.Count({20, 2, 100, 28}, reddish), 20);
    // The 20-pixel side paddings and the 2-pixel top and bottom paddings must stay fully white.
    EXPECT_EQ(20 * 30, canvas.Count({0, 0, 20, 30}, IsWhite));
    EXPECT_EQ(20 * 30, canvas.Count({100, 0, 120, 30}, IsWhite));
    EXPECT_EQ(120 * 2, canvas.Count({0, 0, 120, 2}, IsWhite));
    EXPECT_EQ(120 * 2, canvas.Count({0, 28, 120, 30}, IsWhite));

    // A padding wider than any screen leaves no room for the text, however it is aligned.
    for (const char* padding : {"2147483647,0,0,0", "0,0,2147483647,0"}) {
        CLabelUI wide;
        wide.ApplyAttributeList("text=\"MMMM\" textcolor=\"#FFFF0000\" font=\"0\" align=\"right\"");
        wide.SetAttribute("textpadding", padding);
        Canvas blank(120, 30);
        Place(wide, manager, {10, 0, 110, 30});
        wide.DoPaint(blank.dc(), blank.rect());
        EXPECT_EQ(120 * 30, blank.Count(blank.rect(), IsWhite)) << padding;
    }
}

TEST(LabelPaint, TextColoursFallBackOnlyWhenZeroAndAlphaIsIgnoredByGdi) {
    CPaintManagerUI manager;
    manager.AddFont("Tahoma", 16, true, false, false);
    manager.SetDefaultFontColor(0xFF00FF00);
    struct Case {
        const char* attributes;
        bool enabled;
        DWORD storedAfterPaint;
        DWORD drawn;
    } cases[] = {
        {"textcolor=\"#00FFFFFF\"", true, 0x00FFFFFF, 0xFFFFFF},  // alpha 0 still draws white
        {"textcolor=\"#00000000\"", true, 0xFF00FF00, 0x00FF00},  // 0 takes the manager's default
        {"textcolor=\"#FFFFFFFF\" disabledtextcolor=\"#FF0000FF\"", false, 0xFFFFFFFF, 0x0000FF},
    };
    for (const Case& c : cases) {
        CLabelUI label;
        label.ApplyAttributeList(c.attributes);
        // The second list adds text and font without resetting the colours set by the first.
        label.ApplyAttributeList("text=\"WWWWWW\" font=\"0\"");
        label.SetEnabled(c.enabled);
        Canvas canvas(100, 24);
        // A black background makes white text visible.
        canvas.Fill(0x000000);
        Place(label, manager, {0, 0, 100, 24});
        label.DoPaint(canvas.dc(), canvas.rect());
        // A zero text colour is replaced by the manager's default when painted, so the stored
        // value changes. Any other value, even with alpha 0, is kept.
        EXPECT_EQ(c.storedAfterPaint, label.GetTextColor()) << c.attributes;
        // Tolerance 40 allows for anti-aliased text.
        EXPECT_GT(canvas.Count(canvas.rect(), [&](DWORD px) { return ColorNear(px, c.drawn, 40); }), 10)
            << c.attributes;
    }
}

// DT_LEFT and DT_TOP are zero. A fresh label therefore carries only DT_VCENTER, and valign
// replaces it with a vertical choice plus DT_SINGLELINE.
TEST(LabelAttributes, AlignmentFlagsCombineAsDocumented) {
    struct Case {
        const char* attribute;
        const char* value;
        UINT expected;
    } cases[] = {
        {"align", "center", DT_VCENTER | DT_CENTER},
        {"align", "right", DT_VCENTER | DT_RIGHT},
        {"align", "left", DT_VCENTER},
        {"valign", "top", DT_SINGLELINE},
        {"valign", "bottom", DT_BOTTOM | DT_SINGLELINE},
        {"endellipsis", "true", DT_VCENTER | DT_END_ELLIPSIS},
    };
    for (const Case& c : cases) {
        CLabelUI label;
        label.SetAttribute(c.attribute, c.value);
        EXPECT_EQ(c.expected, label.GetTextStyle()) << c.attribute << "=" << c.value;
    }
    // A second align replaces the first instead of combining with it, so no DT_RIGHT remains.
    CLabelUI label;
    label.SetAttribute("align", "right");
    label.SetAttribute("align", "center");
    EXPECT_EQ(static_cast<UINT>(DT_VCENTER | DT_CENTER), label.GetTextStyle());
}

// The fixture sets the resource path so "ramp.png" can be found, and resets it afterwards.
class ProgressPaint : public ::testing::Test {
protected:
    void SetUp() override { CPaintManagerUI::SetResourcePath(enginetest::FixtureDir().c_str()); }
    void TearDown() override { CPaintManagerUI::SetResourcePath(""); }
    CPaintManagerUI manager;
};

TEST_F(ProgressPaint, ForegroundIsCutOrStretchedToTheValueOfA518PixelBar) {
    // ramp.png is 518x19; its column x has red = x * 255 / 517.
    auto red = [](int column) { return static_cast<DWORD>(column * 255 / 517) << 16 | 0x40; };
    struct Case {
        int value;
        bool stretch;
        int lastColumn;  // last painted column, -1 for none
        int probe;
        DWORD probeColour;
    } cases[] = {
        {0, true, -1, 5, 0xFFFFFF},
        {0, false, -1, 5, 0xFFFFFF},
        {37, false, 190, 100, red(100)},        // cut: image column 100 stays at 100
        {37, true, 190, 100, red(100 * 518 / 191)},  // stretched: 518 columns squeezed into 191
        {100, false, 517, 400, red(400)},
        {100, true, 517, 400, red(400)},
    };
    // A value of 37 out of 100 on a 518-pixel bar gives 518 * 37 / 100 = 191 columns, so the last
    // column is 190. When stretched, screen column 100 shows image column 100 * 518 / 191 = 271.
    for (const Case& c : cases) {
        CProgressUI bar;
        bar.ApplyAttributeList("foreimage=\"file='ramp.png'\" min=\"0\" max=\"100\" hor=\"true\"");
        bar.SetValue(c.value);
        bar.SetStretchForeImage(c.stretch);
        // The canvas is 12 columns wider than the bar, so columns 518..529 must stay white in
        // every case.
        Canvas canvas(530, 19);
        Place(bar, manager, {0, 0, 518, 19});
        bar.DoPaint(canvas.dc(), canvas.rect());
        SCOPED_TRACE(testing::Message() << "value " << c.value << (c.stretch ? " stretched" : " cut"));
        EXPECT_TRUE(ColorNear(canvas.Pixel(c.probe, 9), c.probeColour, 6));
        // Every column from lastColumn + 1 to 529 must be white over all 19 rows. For example, 19
        // * 339 pixels for 190, or the whole 19 * 530 canvas for -1.
        EXPECT_EQ(19 * (529 - c.lastColumn), canvas.Count({c.lastColumn + 1, 0, 530, 19}, IsWhite));
        if (c.lastColumn >= 0) {
            EXPECT_FALSE(IsWhite(canvas.Pixel(c.lastColumn, 9)));
        }
    }
}

TEST(ProgressValue, RangeIsNormalisedAndOutOfRangeValuesAreIgnored) {
    CProgressUI bar;
    bar.SetPos({0, 0, 520, 20});
    bar.SetMaxValue(100);
    bar.SetValue(37);
    EXPECT_EQ(192, bar.GetForeRect().right);  // 520 * 37 / 100
    // Both 150 and -1 lie outside 0..100 and are ignored, so the value stays 37.
    bar.SetValue(150);
    bar.SetValue(-1);
    EXPECT_EQ(37, bar.GetValue());

    // min equal to max paints as if max were min + 1; no division by zero.
    bar.SetMinValue(37);
    bar.SetMaxValue(37);
    RECT rc = bar.GetForeRect();
    EXPECT_EQ(38, bar.GetMaxValue());
    EXPECT_EQ(0, rc.right);

    // A value left outside a narrowed range is clamped into it at paint time.
    bar.SetMinValue(0);
    bar.SetMaxValue(100);
    bar.SetValue(90);
    // Narrowing max below the value fills the whole bar, and GetValue reports the clamped 50.
    bar.SetMaxValue(50);
    EXPECT_EQ(520, bar.GetForeRect().right);
    EXPECT_EQ(50, bar.GetValue());

    // Extreme ranges stay within 64-bit arithmetic and the control.
    bar.SetMinValue(INT_MIN);
    bar.SetMaxValue(INT_MAX);
    bar.SetValue(0);
    rc = bar.GetForeRect();
    EXPECT_GE(rc.right, 259);
    EXPECT_LE(rc.right, 261);
    // The only check here is that the foreground stays inside the control.
    bar.SetMinValue(INT_MAX);
    bar.SetMaxValue(INT_MAX);
    rc = bar.GetForeRect();
    EXPECT_GE(rc.right, 0);
    EXPECT_LE(rc.right, 520);

    // With the default range, a value of 25 on a 100-pixel-high bar leaves the top at 75, so a
    // vertical bar fills from the bottom up.
    CProgressUI vertical;
    vertical.SetPos({0, 0, 10, 100});
    vertical.SetHorizontal(false);
    vertical.SetValue(25);
    EXPECT_EQ(75, vertical.GetForeRect().top);
    // A fresh progress bar has a fixed height of 12.
    EXPECT_EQ(12, CProgressUI().GetFixedHeight());
}

TEST(ControlPaint, BordersFollowSizeFocusAndSides) {
    CPaintManagerUI manager;
    struct Case {
        const char* attributes;
        bool focused;
        DWORD edge;  // colour at the left edge, middle row
    } cases[] = {
        {"bordercolor=\"#FF0000FF\" bordersize=\"2\"", false, 0x0000FF},
        {"bordercolor=\"#FF0000FF\" focusbordercolor=\"#FFFF0000\" bordersize=\"2\"", true, 0xFF0000},
        {"bordercolor=\"#FF0000FF\" focusbordercolor=\"#FFFF0000\" bordersize=\"2\"", false, 0x0000FF},
        {"bordercolor=\"#FF00FF00\" bordersize=\"0,0,3,0\"", false, 0xFFFFFF},  // right side only
        {"bordercolor=\"#FF00FF00\" bordersize=\"3,0,0,0\"", false, 0x00FF00},
        {"bordersize=\"2\"", false, 0xFFFFFF},  // no colour, no border
    };
    for (const Case& c : cases) {
        CControlUI control;
        control.ApplyAttributeList(c.attributes);
        Place(control, manager, {0, 0, 20, 20});
        // Focus is delivered straight to the control as a FocusGained event.
        if (c.focused) {
            TEventUI focus = {};
            focus.kind = FocusGained;
            control.Event(focus);
        }
        Canvas canvas(20, 20);
        control.DoPaint(canvas.dc(), canvas.rect());
        // The left edge pixel shows the border colour when a left border exists. The focus colour
        // is used only while the control is focused.
        EXPECT_TRUE(ColorNear(canvas.Pixel(0, 10), c.edge, 0)) << c.attributes << (c.focused ? " focused" : "");
        // The centre stays white because a border is drawn only along the edges.
        EXPECT_TRUE(ColorNear(canvas.Pixel(10, 10), 0xFFFFFF, 0)) << c.attributes;
    }
}

TEST(EventSource, DelegatesRunInOrderOnceEachAndTheFirstFalseStops) {
    struct Counter {
        std::vector<int>* calls;
        int id;
        bool answer;
        bool Call(void*) {
            calls->push_back(id);
            return answer;
        }
    };
    std::vector<int> calls;
    Counter yes1{&calls, 1, true}, no2{&calls, 2, false}, yes3{&calls, 3, true};
    CEventSource source;
    // An empty source tests false, yet calling it returns true.
    EXPECT_FALSE(static_cast<bool>(source));
    EXPECT_TRUE(source(nullptr));
    source += MakeDelegate(&yes1, &Counter::Call);
    source += MakeDelegate(&yes1, &Counter::Call);  // equal delegates are kept once
    source += MakeDelegate(&no2, &Counter::Call);
    source += MakeDelegate(&yes3, &Counter::Call);
    EXPECT_TRUE(static_cast<bool>(source));
    // yes1 runs once despite being added twice. no2 returns false, which stops the call before
    // yes3, so only 1 and 2 are recorded.
    EXPECT_FALSE(source(nullptr));
    EXPECT_EQ(std::vector<int>({1, 2}), calls);

    // Removing no2 lets the call reach yes3, and the result is true.
    source -= MakeDelegate(&no2, &Counter::Call);
    calls.clear();
    EXPECT_TRUE(source(nullptr));
    EXPECT_EQ(std::vector<int>({1, 3}), calls);

    // The counter is static because the lambda must not capture in order to convert, through unary
    // +, to a plain function pointer.
    static int plainCalls = 0;
    source += +[](void*) {
        ++plainCalls;
        return true;
    };
    EXPECT_TRUE(source(nullptr));
    EXPECT_EQ(1, plainCalls);
}
