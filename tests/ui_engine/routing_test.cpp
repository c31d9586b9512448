// Message routing through a real window (hidden unless a test paints): mouse, capture, focus,
// timers, notifications, painting and delayed cleanup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/Label.h"
#include "controls/VerticalLayout.h"
#include "engine_test_support.h"

using namespace SkinUI;
using Log = std::vector<std::string>;

namespace {

// Maps an event kind to the short word used in log entries, so that sequences compare as plain
// strings; any kind not listed here logs as "other".
const char* KindName(int kind) {
    switch (kind) {
    case MouseMove: return "move";
    case MouseLeave: return "leave";
    case MouseEnter: return "enter";
    case ButtonDown: return "down";
    case ButtonUp: return "up";
    case FocusGained: return "focus";
    case FocusLost: return "blur";
    case KeyDown: return "keydown";
    case KeyUp: return "keyup";
    case TimerTick: return "tick";
    default: return "other";
    }
}

// Writes what a control, listener or filter sees into one shared log.
struct Recorder : INotifyUI, IMessageFilterUI {
    // The log is borrowed, not owned, so it must outlive the recorder; the fixture declares log
    // before watchA and watchB for that reason.
    Recorder(const char* name, Log* log) : name(name), log(log) {}
    // Serves as a control's event hook and appends "name:kind", e.g. "b:down".
    bool OnEvent(void* p) {
        const TEventUI* e = static_cast<const TEventUI*>(p);
        log->push_back(name + ":" + KindName(e->kind));
        return true;
    }
    // Hooked on a control's notifyHooks; the ":hook:" infix tells these entries apart from
    // listener entries in the same log.
    bool OnNotify(void* p) {
        log->push_back(name + ":hook:" + static_cast<const char*>(static_cast<TNotifyUI*>(p)->type));
        return true;
    }
    // Listener entries read "name:type:sender:wParam", with "-" for a null sender and an empty
    // part for a nameless one, e.g. "L1:click:a:5" or "L:windowinit::0".
    void Notify(TNotifyUI& msg) override {
        log->push_back(name + ":" + static_cast<const char*>(msg.type) + ":" +
                       (msg.sender ? static_cast<const char*>(msg.sender->GetName()) : "-") + ":" +
                       std::to_string(msg.wParam));
    }
    // As a message filter it records the low word of each WM_TIMER wParam, the Win32 timer id, and
    // logs WM_NULL so its place after queued notifications can be checked; it returns 0 and leaves
    // the handled flag alone.
    LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM, bool&) override {
        if (msg == WM_TIMER) timerIds.push_back(LOWORD(wParam));
        if (msg == WM_NULL) log->push_back(name + ":WM_NULL");
        return 0;
    }
    std::string name;
    Log* log;
    // Timer ids are kept apart from the log, so the ordered log is unaffected by timer traffic.
    std::vector<UINT> timerIds;
};

// Remembers the area it was last asked to paint.
struct PaintProbe : CControlUI {
    // Records the rectangle before painting, so a check can see exactly what area the manager
    // asked it to paint.
    void DoPaint(HDC hDC, const RECT& paint) override {
        lastPaint = paint;
        CControlUI::DoPaint(hDC, paint);
    }
    RECT lastPaint = {0, 0, 0, 0};
};

// A popup window whose messages go through a paint manager, with two floating labels a and b.
class HostWindow : public ::testing::Test {
protected:
    // CS_DBLCLKS makes the window receive double-click messages. The fixture pointer is stored in
    // GWLP_USERDATA only after creation, so messages sent during CreateWindowExA find no fixture
    // in Proc and go to DefWindowProcA.
    void SetUp() override {
        WNDCLASSA wc = {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "KorvaneEngineTestHost";
        ::RegisterClassA(&wc);
        hwnd = ::CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ASSERT_NE(nullptr, hwnd);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        manager.Init(hwnd);
        // root must exist before AddLabel, which adds to it. Label a spans x 10..60 and b spans x
        // 100..150, both y 10..40, so (20,20) and (30,20) fall on a and (120,20) on b.
        root = new CVerticalLayoutUI;
        a = AddLabel("a", "10,10,60,40");
        b = AddLabel("b", "100,10,150,40");
        manager.AttachDialog(root);
        // Lays the tree out over the whole 200x100 client area so hit tests find the floating
        // labels at their given positions.
        root->SetPos({0, 0, 200, 100});
    }
    void TearDown() override {
        ::DestroyWindow(hwnd);
        hwnd = nullptr;
    }

    // The recorder is chosen by the name's first letter: 'a' logs through watchA, any other name
    // through watchB.
    CLabelUI* AddLabel(const char* name, const char* pos) {
        CLabelUI* label = new CLabelUI;
        label->SetName(name);
        label->SetAttribute("float", "true");
        label->SetAttribute("pos", pos);
        Recorder* recorder = name[0] == 'a' ? &watchA : &watchB;
        label->eventHooks += MakeDelegate(recorder, &Recorder::OnEvent);
        root->Add(label);
        return label;
    }

    // Packs x and y into lParam as the mouse messages expect.
    LRESULT Send(UINT msg, int x, int y, WPARAM wParam = 0) {
        return ::SendMessageA(hwnd, msg, wParam, MAKELPARAM(x, y));
    }

    // Only when the manager reports a message as handled is its result returned; everything else,
    // including messages for other windows sharing this class, falls through to DefWindowProcA.
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
        HostWindow* self = reinterpret_cast<HostWindow*>(::GetWindowLongPtrA(h, GWLP_USERDATA));
        LRESULT result = 0;
        if (self && self->hwnd == h && self->manager.MessageHandler(msg, wParam, lParam, result)) return result;
        return ::DefWindowProcA(h, msg, wParam, lParam);
    }

    Log log;
    Recorder watchA{"a", &log}, watchB{"b", &log};
    HWND hwnd = nullptr;
    CPaintManagerUI manager;
    CVerticalLayoutUI* root = nullptr;
    CLabelUI* a = nullptr;
    CLabelUI* b = nullptr;
};

}  // namespace

TEST_F(HostWindow, MouseEventsReachTheControlUnderTheCursorAndFollowCapture) {
    // Expected trace: entering a then b gives enter and move on each, with a leave on a in
    // between; the press on b gives focus before down and takes capture. While captured, moving
    // over a makes b leave and a enter, yet the move and the release still go to b; keys follow
    // the focus to b.
    Send(WM_MOUSEMOVE, 20, 20);
    Send(WM_MOUSEMOVE, 120, 20);
    Send(WM_LBUTTONDOWN, 120, 20, MK_LBUTTON);
    EXPECT_TRUE(manager.IsCaptured());
    EXPECT_EQ(b, manager.GetFocus());
    Send(WM_MOUSEMOVE, 30, 20, MK_LBUTTON);  // over a, but b holds the button
    Send(WM_LBUTTONUP, 30, 20);
    EXPECT_FALSE(manager.IsCaptured());
    ::SendMessageA(hwnd, WM_KEYDOWN, 'K', 0);
    ::SendMessageA(hwnd, WM_KEYUP, 'K', 0);
    EXPECT_EQ(Log({"a:enter", "a:move", "a:leave", "b:enter", "b:move", "b:focus", "b:down", "b:leave", "a:enter",
                   "b:move", "b:up", "b:keydown", "b:keyup"}),
              log);
    // The mouse position follows the cursor even while another control holds the capture.
    EXPECT_EQ(30, manager.GetMousePos().x);

    // The mouse leaving the window reaches the hover control as a move to (-1, -1).
    log.clear();
    ::SendMessageA(hwnd, WM_MOUSEMOVE, 0, static_cast<LPARAM>(-1));
    // An lParam of -1 gives x and y of -1 each; only a, the hover control after the captured move,
    // gets a leave.
    EXPECT_EQ(Log({"a:leave"}), log);
}

TEST_F(HostWindow, EitherButtonDownTakesTheKeyboardFocusBackEvenOnTheFocusedControl) {
    HWND other = ::CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, other);
    // Each pass refocuses a, sends the window focus elsewhere and checks that the button press
    // brings it back; releasing capture at the end lets the next pass start uncaptured.
    for (UINT down : {WM_LBUTTONDOWN, WM_RBUTTONDOWN}) {
        manager.SetFocus(a);
        ::SetFocus(other);
        ASSERT_EQ(other, ::GetFocus());
        Send(down, 20, 20);
        EXPECT_EQ(hwnd, ::GetFocus()) << std::hex << down;
        EXPECT_EQ(a, manager.GetFocus());
        EXPECT_TRUE(manager.IsCaptured());
        manager.ReleaseCapture();
    }
    ::DestroyWindow(other);
}

// The sender of FocusLost is the control that takes the focus: a to b gives b, a to nullptr gives
// nullptr, and SetFocusNeeded(b) gives b again; the first SetFocus(a) logs nothing, as a had
// nothing to lose.
TEST_F(HostWindow, FocusLostNamesTheControlThatTakesTheFocusOrNone) {
    struct SenderLog {
        std::vector<CControlUI*> senders;
        bool OnEvent(void* p) {
            const TEventUI* e = static_cast<const TEventUI*>(p);
            if (e->kind == FocusLost) senders.push_back(e->sender);
            return true;
        }
    } lost;
    a->eventHooks += MakeDelegate(&lost, &SenderLog::OnEvent);
    manager.SetFocus(a);
    manager.SetFocus(b);
    manager.SetFocus(a);
    manager.SetFocus(nullptr);
    manager.SetFocus(a);
    manager.SetFocusNeeded(b);
    EXPECT_EQ(std::vector<CControlUI*>({b, nullptr, b}), lost.senders);
}

TEST_F(HostWindow, NotificationsReachHooksThenListenersInOrderAndQueuedOnesWaitForTheNextMessage) {
    Recorder first("L1", &log), second("L2", &log), filter("F", &log);
    manager.AddNotifier(&first);
    manager.AddNotifier(&second);
    manager.AddMessageFilter(&filter);
    a->notifyHooks += MakeDelegate(&watchA, &Recorder::OnNotify);

    // Sent at once: the control's hook first, then listeners in the order they were added.
    manager.SendNotify(a, "click", 5);
    EXPECT_EQ(Log({"a:hook:click", "L1:click:a:5", "L2:click:a:5"}), log);

    log.clear();
    // With the last argument true the notification is queued; the next message, WM_NULL here,
    // delivers it to listeners before the filter sees that message.
    manager.SendNotify(b, "later", 6, 0, true);
    EXPECT_TRUE(log.empty());
    ::SendMessageA(hwnd, WM_NULL, 0, 0);
    EXPECT_EQ(Log({"L1:later:b:6", "L2:later:b:6", "F:WM_NULL"}), log);

    log.clear();
    manager.RemoveNotifier(&first);
    Send(WM_LBUTTONDOWN, 20, 20);
    Send(WM_LBUTTONUP, 20, 20);
    Send(WM_LBUTTONDOWN, 120, 20);
    Send(WM_LBUTTONUP, 120, 20);
    // Only a carries a notify hook, so b's setfocus reaches the listener without a hook entry;
    // removing L1 leaves L2 as the only listener. Leaving a for b logs a's blur and killfocus
    // before b's focus.
    EXPECT_EQ(Log({"a:focus", "a:hook:setfocus", "L2:setfocus:a:0", "a:down", "a:up", "a:blur", "a:hook:killfocus",
                   "L2:killfocus:a:0", "b:focus", "L2:setfocus:b:0", "b:down", "b:up"}),
              log);
    manager.RemoveMessageFilter(&filter);
}

TEST_F(HostWindow, TimersFireWithTheirIdsUntilKilledAndReuseTheirWindowsTimer) {
    Recorder listener("L", &log), raw("raw", &log);
    manager.AddNotifier(&listener);
    manager.AddMessageFilter(&raw);
    auto ticks = [&](const std::string& entry) { return std::count(log.begin(), log.end(), entry); };

    ASSERT_TRUE(manager.SetTimer(a, 7, 10));
    // A second SetTimer with the same control and local id fails while the first still runs.
    EXPECT_FALSE(manager.SetTimer(a, 7, 10));  // already running
    ASSERT_TRUE(manager.SetTimer(b, 8, 10));
    ASSERT_TRUE(enginetest::PumpUntil([&] { return ticks("L:timer:a:7") >= 2 && ticks("L:timer:b:8") >= 2; }, 5000));
    // Win32 ids are handed out from 17, so a gets 17 and b gets 18.
    EXPECT_EQ(17u, raw.timerIds.front());  // the first control timer of a window
    EXPECT_NE(raw.timerIds.end(), std::find(raw.timerIds.begin(), raw.timerIds.end(), 18u));

    EXPECT_TRUE(manager.KillTimer(a, 7));
    // Killing a timer that no longer exists returns false.
    EXPECT_FALSE(manager.KillTimer(a, 7));
    const auto killedAt = ticks("L:timer:a:7");
    // The result is not checked; this only gives b time to tick on, during which a must stay
    // silent.
    enginetest::PumpUntil([&] { return ticks("L:timer:b:8") >= 6; }, 5000);
    EXPECT_EQ(killedAt, ticks("L:timer:a:7"));

    raw.timerIds.clear();
    // A timer set again after being killed gets back the Win32 id it had, 17 here.
    ASSERT_TRUE(manager.SetTimer(a, 7, 10));  // revived with its old Win32 id
    ASSERT_TRUE(enginetest::PumpUntil([&] { return ticks("L:timer:a:7") > killedAt; }, 5000));
    EXPECT_NE(raw.timerIds.end(), std::find(raw.timerIds.begin(), raw.timerIds.end(), 17u));

    // KillTimer with only a control stops all of that control's timers; an always-false predicate
    // just pumps messages for the given time.
    manager.KillTimer(b);
    manager.KillTimer(a);
    const auto stoppedA = ticks("L:timer:a:7"), stoppedB = ticks("L:timer:b:8");
    enginetest::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(stoppedA, ticks("L:timer:a:7"));
    EXPECT_EQ(stoppedB, ticks("L:timer:b:8"));
    manager.RemoveMessageFilter(&raw);
}

TEST_F(HostWindow, FirstPaintLaysOutOnceAndSettersInvalidateOnlyOnChange) {
    Recorder listener("L", &log);
    manager.AddNotifier(&listener);
    // Two paints are forced, yet windowinit must be sent only once, and the first paint lays root
    // out at the window's width of 200.
    root->NeedUpdate();
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    ::UpdateWindow(hwnd);
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::UpdateWindow(hwnd);
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "L:windowinit::0"));
    EXPECT_EQ(200, root->GetWidth());

    RECT dirty;
    // The first SetText may dirty the window since the text changes, so the window is validated
    // before checking that repeating the same text dirties nothing.
    a->SetText("same");
    ::ValidateRect(hwnd, nullptr);
    a->SetText("same");
    EXPECT_FALSE(::GetUpdateRect(hwnd, &dirty, FALSE));
    // A real change dirties the label's own rectangle, x 10..60.
    a->SetText("other");
    ASSERT_TRUE(::GetUpdateRect(hwnd, &dirty, FALSE));
    EXPECT_EQ(10, dirty.left);
    EXPECT_EQ(60, dirty.right);
    ::ShowWindow(hwnd, SW_HIDE);
}

TEST_F(HostWindow, RemovedChildrenAreDeletedWhenTheCleanupMessageArrives) {
    bool deleted = false;
    struct Flag {
        bool* flag;
        bool Set(void*) {
            *flag = true;
            return true;
        }
    } flag{&deleted};
    b->destroyHooks += MakeDelegate(&flag, &Flag::Set);
    ASSERT_TRUE(manager.SetTimer(b, 1, 10000));
    // Remove takes b out of the children at once, but deleting it waits for a cleanup message to
    // be pumped; the destroy hook marks when that happens.
    ASSERT_TRUE(root->Remove(b));
    EXPECT_FALSE(deleted);
    EXPECT_EQ(1, root->GetCount());
    ASSERT_TRUE(enginetest::PumpUntil([&] { return deleted; }, 5000));
    EXPECT_EQ(nullptr, manager.FindControl("b"));
    // Deleting b also drops its timers, so killing one returns false; b is cleared so nothing
    // touches the deleted control afterwards.
    EXPECT_FALSE(manager.KillTimer(b, 1));  // its timers went with it
    b = nullptr;
}

TEST_F(HostWindow, LayeredWindowsRepaintTheWholeClientArea) {
    PaintProbe* probe = new PaintProbe;
    probe->ApplyAttributeList("float=\"true\" pos=\"0,0,200,100\"");
    root->Add(probe);
    root->NeedUpdate();
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    ::UpdateWindow(hwnd);
    // Pending exposures are pumped and then validated, so only the small rectangle is dirty.
    enginetest::PumpUntil([] { return false; }, 300);  // let the display's own exposures arrive
    ::ValidateRect(hwnd, nullptr);
    RECT small = {10, 10, 20, 20};
    ::InvalidateRect(hwnd, &small, FALSE);
    ::UpdateWindow(hwnd);
    // An ordinary window paints just the invalidated area, x 10..20.
    EXPECT_EQ(10, probe->lastPaint.left);
    EXPECT_EQ(20, probe->lastPaint.right);

    // Once the background is transparent the window becomes layered, and the same small
    // invalidation repaints the full 0,0,200,100 client area.
    manager.SetBackgroundTransparent(true);
    ::InvalidateRect(hwnd, &small, FALSE);
    ::UpdateWindow(hwnd);
    EXPECT_EQ(0, probe->lastPaint.left);
    EXPECT_EQ(200, probe->lastPaint.right);
    EXPECT_EQ(100, probe->lastPaint.bottom);
    EXPECT_TRUE(::GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    ::ShowWindow(hwnd, SW_HIDE);
}

TEST_F(HostWindow, ControlTimerIdsWrapAfter239AndSkipTheCaretId) {
    Recorder raw("raw", &log);
    manager.AddMessageFilter(&raw);
    // 17..239 are 223 ids; the next two wrap to 0 and 1.
    for (UINT local = 0; local < 225; ++local) ASSERT_TRUE(manager.SetTimer(local % 2 ? a : b, local, 15)) << local;
    auto seen = [&](UINT id) { return std::find(raw.timerIds.begin(), raw.timerIds.end(), id) != raw.timerIds.end(); };
    EXPECT_TRUE(enginetest::PumpUntil([&] { return seen(17) && seen(239) && seen(0) && seen(1); }, 5000));
    EXPECT_EQ(raw.timerIds.end(),
              std::find_if(raw.timerIds.begin(), raw.timerIds.end(), [](UINT id) { return id >= 240; }));
    manager.KillTimer(a);
    manager.KillTimer(b);
    manager.RemoveMessageFilter(&raw);
}

namespace {

// Reports only the tab-stop flag, which puts it in the tab order; the labels are left out of the
// cycle.
struct TabStop : CControlUI {
    UINT GetControlFlags() const override { return ControlFlagTabStop; }
};

}  // namespace

TEST_F(HostWindow, TabOrderWrapsBothWaysAndShortcutsSkipPastLabels) {
    TabStop* stops[3];
    for (int i = 0; i < 3; ++i) {
        stops[i] = new TabStop;
        // Names the stops "1", "2" and "3"; all three share one position, so only tab order tells
        // them apart.
        stops[i]->SetName(std::string(1, static_cast<char>('1' + i)).c_str());
        stops[i]->ApplyAttributeList("float=\"true\" pos=\"0,60,10,70\"");
        root->Add(stops[i]);
    }
    auto focusName = [&] { return manager.GetFocus() ? std::string(manager.GetFocus()->GetName()) : "-"; };
    // While a layout is pending, moving on only waits for the paint, which then focuses the first stop.
    manager.SetNextTabControl(true);
    EXPECT_EQ("-", focusName());
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    ::UpdateWindow(hwnd);
    ::ShowWindow(hwnd, SW_HIDE);
    EXPECT_EQ("1", focusName());

    std::string order;
    // From "1", four steps forward give 2,3,1,2 and four back give 1,3,2,1, wrapping at both ends.
    for (int i = 0; i < 4; ++i) {
        manager.SetNextTabControl(true);
        order += focusName();
    }
    for (int i = 0; i < 4; ++i) {
        manager.SetNextTabControl(false);
        order += focusName();
    }
    EXPECT_EQ("23121321", order);

    // Tab through the pre-message path.
    LRESULT result = 0;
    // Tab handled before normal dispatch moves the focus from "1" to "2" and is reported as
    // handled.
    EXPECT_TRUE(manager.PreMessageHandler(WM_KEYDOWN, VK_TAB, 0, result));
    EXPECT_EQ("2", focusName());

    // Focus wanted on 3: the stop before it holds the focus until the next paint moves on.
    manager.SetFocusNeeded(stops[2]);
    EXPECT_EQ("2", focusName());

    // A label's shortcut hands the focus to the next visible control of the search (children
    // are searched from the last, so after b comes a).
    b->SetShortcut('k');
    // The uppercase 'K' matches the shortcut 'k'. Stop 1 is not a label and takes the focus
    // itself; a key with no shortcut is not handled.
    EXPECT_TRUE(manager.PreMessageHandler(WM_SYSCHAR, 'K', 0, result));
    EXPECT_EQ(a, manager.GetFocus());
    stops[0]->SetShortcut('q');
    EXPECT_TRUE(manager.PreMessageHandler(WM_SYSCHAR, 'q', 0, result));
    EXPECT_EQ("1", focusName());
    EXPECT_FALSE(manager.PreMessageHandler(WM_SYSCHAR, 'z', 0, result));
}

TEST_F(HostWindow, HoverShowsTheTooltipOfTheControlUnderTheMouse) {
    a->SetToolTip("first<n>second");
    Send(WM_MOUSEMOVE, 20, 20);
    // A hover sent through the window returns 0 and creates the standard common-controls tooltip
    // window for a's text.
    EXPECT_EQ(0, Send(WM_MOUSEHOVER, 20, 20));
    ASSERT_NE(nullptr, manager.GetTooltipWindow());
    char cls[64] = {0};
    ::GetClassNameA(manager.GetTooltipWindow(), cls, sizeof(cls));
    EXPECT_STREQ("tooltips_class32", cls);
    LRESULT result = 0;
    EXPECT_TRUE(manager.MessageHandler(WM_MOUSEHOVER, 0, MAKELPARAM(20, 20), result));
    // Hovering over a control is handled, while a point outside every control is not.
    EXPECT_FALSE(manager.MessageHandler(WM_MOUSEHOVER, 0, MAKELPARAM(500, 500), result));  // over no control
}
