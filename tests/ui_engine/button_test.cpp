// Buttons, options and check boxes: the picture and colours of each state, in off-screen DIBs,
// and selection with option groups kept by a window-less paint manager.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/Button.h"
#include "controls/CheckBox.h"
#include "controls/Option.h"
#include "engine_test_support.h"

using namespace SkinUI;
using enginetest::Canvas;
using enginetest::ColorNear;

namespace {

// states.png holds 10-pixel cells: red, green, blue, yellow, magenta, cyan.
const char kStateImages[] =
    "normalimage=\"file='states.png' source='0,0,10,10'\" hotimage=\"file='states.png' source='10,0,20,10'\" "
    "pushedimage=\"file='states.png' source='20,0,30,10'\" focusedimage=\"file='states.png' source='30,0,40,10'\" "
    "disabledimage=\"file='states.png' source='40,0,50,10'\"";
const DWORD kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kMagenta = 0xFF00FF,
            kCyan = 0x00FFFF;

// Builds a zeroed event and hands it straight to the control's Event, with no manager routing. The
// default point {10, 10} lies inside the 20x20 rectangle that Make gives, so presses and releases
// count as inside unless a case passes another point.
void Send(CControlUI& control, int kind, POINT pt = {10, 10}, char key = 0) {
    TEventUI event = {};
    event.kind = kind;
    event.mousePos = pt;
    event.key = key;
    control.Event(event);
}

// Each step is what the manager would deliver to the control.
using Steps = std::function<void(CButtonUI&)>;
// Leaves the button exactly as Make built it.
const Steps kNothing = [](CButtonUI&) {};
const Steps kHot = [](CButtonUI& b) { Send(b, MouseEnter); };
// Entering and then pressing makes the button both hot and pushed; the pushed picture is the one
// expected.
const Steps kPushed = [](CButtonUI& b) {
    Send(b, MouseEnter);
    Send(b, ButtonDown);
};
// {50, 50} is outside the 0..20 rectangle, so the button is still held but no longer under the
// mouse.
const Steps kPushedThenOutside = [](CButtonUI& b) {
    kPushed(b);
    Send(b, MouseMove, {50, 50});
};
const Steps kFocused = [](CButtonUI& b) { Send(b, FocusGained); };
const Steps kDisabled = [](CButtonUI& b) { b.SetEnabled(false); };
// Disabling during a press and enabling again must not bring the pushed state back; the test
// expects the normal picture.
const Steps kDisabledWhileHeld = [](CButtonUI& b) {
    kPushed(b);
    b.SetEnabled(false);
    b.SetEnabled(true);
};

// Records notifications in the order they arrive.
struct Listener : INotifyUI {
    // Each entry is "type:sender name", with "-" when there is no sender. The tests compare whole
    // vectors, so both the order and the number of notifications matter.
    void Notify(TNotifyUI& msg) override {
        log.push_back(std::string(msg.type) + ":" + (msg.sender ? msg.sender->GetName().GetData() : "-"));
    }
    std::vector<std::string> log;
};

class ButtonTest : public ::testing::Test {
protected:
    // The resource path lets "states.png" resolve in the fixture folder. The font becomes index 0
    // for font="0". The listener then receives notifications from every control attached to this
    // manager.
    void SetUp() override {
        CPaintManagerUI::SetResourcePath(enginetest::FixtureDir().c_str());
        manager.AddFont("Tahoma", 18, true, false, false);
        manager.AddNotifier(&listener);
    }
    // The resource path is set through the class rather than this manager, so it is reset here to
    // keep it out of later tests.
    void TearDown() override { CPaintManagerUI::SetResourcePath(""); }

    // The manager is attached before the attributes are applied, so a group attribute can register
    // with the manager's option group. The name is set last, so the name argument wins over any
    // name attribute.
    template <class T>
    std::unique_ptr<T> Make(const char* attributes, const char* name = "b") {
        std::unique_ptr<T> control(new T);
        control->SetManager(&manager, nullptr, false);
        control->ApplyAttributeList(attributes);
        control->SetName(name);
        control->SetPos({0, 0, 20, 20});
        return control;
    }
    // Paints onto a fresh white 20x20 canvas and reads only the centre pixel. A control that
    // paints nothing therefore reads as white.
    DWORD PaintedCentre(CControlUI& control) {
        Canvas canvas(20, 20);
        control.DoPaint(canvas.dc(), canvas.rect());
        return canvas.Pixel(10, 10);
    }

    CPaintManagerUI manager;
    Listener listener;
};

}  // namespace

// Every case builds a new button, so no state is carried from one case to the next. Tolerance 0
// demands the exact cell colour.
TEST_F(ButtonTest, EachStateShowsItsOwnPicture) {
    struct Case {
        const char* name;
        Steps steps;
        DWORD colour;
    } cases[] = {
        {"normal", kNothing, kRed},
        {"hot", kHot, kGreen},
        {"pushed", kPushed, kBlue},
        {"held but the mouse moved off: hot again", kPushedThenOutside, kGreen},
        {"focused", kFocused, kYellow},
        {"disabled", kDisabled, kMagenta},
        {"disabled while held, enabled again: normal", kDisabledWhileHeld, kRed},
    };
    for (const Case& c : cases) {
        auto button = Make<CButtonUI>(kStateImages);
        c.steps(*button);
        EXPECT_TRUE(ColorNear(PaintedCentre(*button), c.colour, 0)) << c.name;
    }
    // A state without its own picture shows the normal one.
    auto plain = Make<CButtonUI>("normalimage=\"file='states.png' source='0,0,10,10'\"");
    // This button has no pushedimage, so pressing it must still show the red normal cell.
    kPushed(*plain);
    EXPECT_TRUE(ColorNear(PaintedCentre(*plain), kRed, 0));
}

TEST_F(ButtonTest, EachStateShowsItsOwnColours) {
    const char* colours =
        "bkcolor=\"#FFFF0000\" hotbkcolor=\"#FF00FF00\" pushedbkcolor=\"#FF0000FF\" focusedbkcolor=\"#FFFFFF00\" "
        "disabledbkcolor=\"#FFFF00FF\" textcolor=\"#FF000000\" hottextcolor=\"#FFFFFFFF\" "
        "pushedtextcolor=\"#FF00FFFF\" focusedtextcolor=\"#FF0000FF\" disabledtextcolor=\"#FF808080\" "
        "text=\"WWW\" font=\"0\"";
    struct Case {
        const char* name;
        Steps steps;
        DWORD background, text;
    } cases[] = {
        {"normal", kNothing, kRed, 0x000000},      {"hot", kHot, kGreen, 0xFFFFFF},
        {"pushed", kPushed, kBlue, kCyan},         {"focused", kFocused, kYellow, kBlue},
        {"disabled", kDisabled, kMagenta, 0x808080},
    };
    for (const Case& c : cases) {
        auto button = Make<CButtonUI>(colours);
        // Widened to 60x24 to leave room for "WWW" in the 18-pixel font. The canvas below matches
        // this size.
        button->SetPos({0, 0, 60, 24});
        c.steps(*button);
        Canvas canvas(60, 24);
        button->DoPaint(canvas.dc(), canvas.rect());
        // Pixel (1, 1) is taken as background because the text is not expected to reach that
        // corner.
        EXPECT_TRUE(ColorNear(canvas.Pixel(1, 1), c.background, 0)) << c.name;
        // More than ten pixels within 30 per channel of the text colour shows the text was drawn
        // in that colour, allowing for anti-aliased edges.
        EXPECT_GT(canvas.Count(canvas.rect(), [&](DWORD px) { return ColorNear(px, c.text, 30); }), 10) << c.name;
    }
}

TEST_F(ButtonTest, ClickNeedsDownAndUpInsideAnEnabledButton) {
    struct Case {
        const char* name;
        std::function<void(CButtonUI&)> steps;
        int clicks;
    } cases[] = {
        {"down and up inside", [](CButtonUI& b) { Send(b, ButtonDown); Send(b, ButtonUp); }, 1},
        {"up outside", [](CButtonUI& b) { Send(b, ButtonDown); Send(b, ButtonUp, {30, 30}); }, 0},
        {"out and back in while held",
         [](CButtonUI& b) { Send(b, ButtonDown); Send(b, MouseMove, {30, 30}); Send(b, MouseMove); Send(b, ButtonUp); },
         1},
        {"up without down", [](CButtonUI& b) { Send(b, ButtonUp); }, 0},
        {"disabled", [](CButtonUI& b) { b.SetEnabled(false); Send(b, ButtonDown); Send(b, ButtonUp); }, 0},
        {"space and return keys", [](CButtonUI& b) { Send(b, KeyDown, {}, VK_SPACE); Send(b, KeyDown, {}, VK_RETURN); }, 2},
        {"other keys", [](CButtonUI& b) { Send(b, KeyDown, {}, 'A'); }, 0},
        {"keys with the keyboard off",
         [](CButtonUI& b) { b.SetKeyboardEnabled(false); Send(b, KeyDown, {}, VK_SPACE); }, 0},
    };
    for (const Case& c : cases) {
        listener.log.clear();
        auto button = Make<CButtonUI>("");
        c.steps(*button);
        // A plain button logs only clicks, so the expected log is the given number of copies of
        // "click:b". For example, the two keys case expects two copies.
        EXPECT_EQ(std::vector<std::string>(c.clicks, "click:b"), listener.log) << c.name;
        // After every sequence, including a release outside and a press while disabled, neither
        // the pushed nor the captured bit may remain.
        EXPECT_EQ(0u, button->GetButtonState() & (ButtonStatePushed | ButtonStateCaptured)) << c.name;
    }
    auto button = Make<CButtonUI>("");
    // A fresh button is a tab stop that sets the cursor. Turning the keyboard off and disabling it
    // clears both flags.
    EXPECT_EQ(static_cast<UINT>(ControlFlagTabStop | ControlFlagSetCursor), button->GetControlFlags());
    button->SetAttribute("keyboard", "false");
    button->SetEnabled(false);
    EXPECT_EQ(0u, button->GetControlFlags());
}

TEST_F(ButtonTest, OptionShowsItsSelectedPictureAndColours) {
    // selectedimage uses the cyan cell, and selectedhotimage reuses the yellow cell that
    // focusedimage also uses.
    const std::string images = std::string(kStateImages) +
                               " selectedimage=\"file='states.png' source='50,0,60,10'\""
                               " selectedhotimage=\"file='states.png' source='30,0,40,10'\"";
    struct Case {
        const char* name;
        bool selected;
        Steps steps;
        DWORD colour;
    } cases[] = {
        {"selected", true, kNothing, kCyan},
        {"selected and hot", true, kHot, kYellow},
        {"selected and disabled: the disabled picture", true, kDisabled, kMagenta},
        {"not selected and hot", false, kHot, kGreen},
    };
    for (const Case& c : cases) {
        auto option = Make<COptionUI>(images.c_str());
        // Selection is set before the steps, so hot and disabled are applied on top of it.
        option->Selected(c.selected);
        c.steps(*option);
        EXPECT_TRUE(ColorNear(PaintedCentre(*option), c.colour, 0)) << c.name;
    }
    // The same choice holds for plain colours: selectedbkcolor while selected, bkcolor otherwise.
    auto coloured = Make<COptionUI>("bkcolor=\"#FFFF0000\" selectedbkcolor=\"#FF00FF00\" selected=\"true\"");
    EXPECT_TRUE(ColorNear(PaintedCentre(*coloured), kGreen, 0));
    coloured->Selected(false);
    EXPECT_TRUE(ColorNear(PaintedCentre(*coloured), kRed, 0));
}

TEST_F(ButtonTest, OptionGroupKeepsOneSelectedAndNotifiesBothChanges) {
    auto a = Make<COptionUI>("group=\"g\" selected=\"true\"", "a");
    auto b = Make<COptionUI>("group=\"g\"", "b");
    auto c = Make<COptionUI>("group=\"g\"", "c");
    auto loose = Make<COptionUI>("", "loose");
    // The log starts empty, so only the activations below are compared.
    listener.log.clear();

    // Activating b deselects a first. Both changes are notified, the old option before the new
    // one, and the click comes last.
    b->Activate();
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ((std::vector<std::string>{"selectchanged:a", "selectchanged:b", "click:b"}), listener.log);

    listener.log.clear();
    b->Activate();  // a grouped option is not cleared by clicking it again
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(std::vector<std::string>{"click:b"}, listener.log);

    // Without a group it toggles on every activation, and says so each time; the group is untouched.
    for (bool selected : {true, false}) {
        listener.log.clear();
        loose->Activate();
        EXPECT_EQ(selected, loose->IsSelected());
        EXPECT_EQ((std::vector<std::string>{"selectchanged:loose", "click:loose"}), listener.log) << selected;
        EXPECT_TRUE(b->IsSelected());
    }

    // Selecting c directly also clears b. The group size counts all three grouped options, whether
    // selected or not, and leaves out loose.
    c->Selected(true, false);
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(3, manager.GetOptionGroup("g")->GetSize());

    // Moving to another group, or going away, leaves the group; an empty group is dropped.
    c->SetGroup("h");
    // After c moves to "h", only a and b remain in "g".
    EXPECT_EQ(2, manager.GetOptionGroup("g")->GetSize());
    // Destroying an option removes it from its group. Once a and b are gone, "g" is empty and the
    // manager no longer returns it.
    a.reset();
    b.reset();
    EXPECT_EQ(nullptr, manager.GetOptionGroup("g"));
    // Moving to another group did not clear c's own selection.
    EXPECT_TRUE(c->IsSelected());
}

// Both options claim selection before either joins the group. The one attached last keeps it, and
// the first is cleared.
TEST_F(ButtonTest, OptionsMeetingSelectedInOneGroupKeepTheLastToJoin) {
    // Built without a manager, as the dialog builder leaves them, then attached one after the other.
    std::unique_ptr<COptionUI> first(new COptionUI), second(new COptionUI);
    first->ApplyAttributeList("selected=\"true\" group=\"g\"");
    second->ApplyAttributeList("group=\"g\" selected=\"true\"");
    first->SetManager(&manager, nullptr, false);
    second->SetManager(&manager, nullptr, false);
    EXPECT_FALSE(first->IsSelected());
    EXPECT_TRUE(second->IsSelected());
}

// Although it has a group, a check box toggles on each click instead of staying selected.
TEST_F(ButtonTest, CheckBoxTogglesOnEveryClick) {
    auto box = Make<CCheckBoxUI>("group=\"g\" selectedimage=\"file='states.png' source='50,0,60,10'\" "
                                 "normalimage=\"file='states.png' source='0,0,10,10'\"",
                                 "box");
    Send(*box, ButtonDown);
    Send(*box, ButtonUp);
    EXPECT_TRUE(box->GetCheck());
    // Checked shows the cyan selected cell; unchecked falls back to the red normal cell.
    EXPECT_TRUE(ColorNear(PaintedCentre(*box), kCyan, 0));
    // The space key toggles the check box just as a mouse click does.
    Send(*box, KeyDown, {}, VK_SPACE);
    EXPECT_FALSE(box->GetCheck());
    EXPECT_TRUE(ColorNear(PaintedCentre(*box), kRed, 0));
    // Each toggle logs a selection change followed by a click.
    EXPECT_EQ((std::vector<std::string>{"selectchanged:box", "click:box", "selectchanged:box", "click:box"}),
              listener.log);
    EXPECT_STREQ("CheckBoxUI", box->GetClass());
    // Asking for the "Option" interface returns the same object, so a check box can be used
    // wherever an option is expected.
    EXPECT_EQ(box.get(), box->GetInterface("Option"));
}
