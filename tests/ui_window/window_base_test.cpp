// Real windows under Wine: skins from resources and archives, non-client answers, system
// commands, message maps, subclassing, and the end of a process whose skin cannot be built.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "child_process.h"
#include "ui_window_support.h"

using namespace uitest;

namespace {

// Every SkinWindow registers under this one class name, so the first test can create a second
// window of the same class and check that registering the class again does no harm.
const char kClassName[] = "KorvaneSkinTest";

// Takes the mouse itself, so the caption area leaves it alone; the class name's case is odd on purpose.
class FakeButton : public CControlUI {
public:
    LPCSTR GetClass() const override { return "buttonUI"; }
};

// A WindowImplBase whose skin source comes from the constructor. It counts InitWindow and
// OnFinalMessage calls, so a test can see whether the skin was built (initCount) and whether the
// window has ended (finalCount).
class SkinWindow : public WindowImplBase {
public:
    // The defaults build the resource skin with layout "4", which the tests expect to give a 300 x
    // 200 window. The archive tests pass SkinZip with an archive file name, or SkinZipResource
    // with a resource ID such as "#7".
    explicit SkinWindow(SKIN_RESOURCETYPE type = SkinResource, const char* layout = "4", const char* zip = "",
                        const char* resourceId = "")
        : type_(type), layout_(layout), zip_(zip), resourceId_(resourceId) {}
    // A window still open when the test object goes out of scope is destroyed here. The IsWindow
    // check skips windows the test has already closed.
    ~SkinWindow() override {
        if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }

    LPCSTR GetWindowClassName() const override { return kClassName; }
    CUIString GetSkinDirectory() override { return ""; }
    CUIString GetSkinLayout() override { return layout_.c_str(); }
    SKIN_RESOURCETYPE GetResourceType() const override { return type_; }
    CUIString GetZIPFileName() const override { return zip_.c_str(); }
    LPCSTR GetResourceID() const override { return resourceId_.c_str(); }
    void InitWindow() override { ++initCount; }
    // The skin's "FakeButton" element becomes a FakeButton. Any other name gets nullptr, which
    // leaves that name to the library.
    CControlUI* CreateControl(LPCSTR name) override {
        return std::string(name) == "FakeButton" ? new FakeButton : nullptr;
    }
    // The base class runs first and the count comes after it. Tests expect exactly 1 after
    // DestroyWindow, SC_CLOSE or the close button.
    void OnFinalMessage(HWND window) override {
        WindowImplBase::OnFinalMessage(window);
        ++finalCount;
    }

    CPaintManagerUI& Manager() { return paintManager; }
    CControlUI* Find(const char* name) { return paintManager.FindControl(name); }

    // Shown and painted once, so the tree has its layout.
    void ShowLaidOut() {
        ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        ::UpdateWindow(hwnd);
    }

    // Takes client coordinates and converts them to screen coordinates, because WM_NCHITTEST
    // carries screen coordinates packed into lParam.
    LRESULT HitTest(int x, int y) {
        POINT pt = {x, y};
        ::ClientToScreen(hwnd, &pt);
        return SendMessage(WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    }

    // Builds a throwaway label that carries only the control's name. The close and maximise tests
    // show that the window reacts to that name alone, so the real control need not be the sender.
    void Click(const char* controlName) {
        CLabelUI sender;
        sender.SetName(controlName);
        Send("click", &sender);
    }

    // Fills every TNotifyUI field and calls Notify directly. An empty virtualWnd selects the
    // window's own map, and a name selects a map added with AddVirtualWnd.
    void Send(const char* type, CControlUI* sender, WPARAM wParam = 0, LPARAM lParam = 0, const char* virtualWnd = "") {
        TNotifyUI msg;
        msg.type = type;
        msg.virtualWnd = virtualWnd;
        msg.sender = sender;
        msg.timestamp = 0;
        msg.mousePos = POINT{0, 0};
        msg.wParam = wParam;
        msg.lParam = lParam;
        Notify(msg);
    }

    int initCount = 0;
    int finalCount = 0;

private:
    SKIN_RESOURCETYPE type_;
    std::string layout_, zip_, resourceId_;
};

// Measures the outer window rectangle, frame included, not the client area.
SIZE WindowSize(HWND hwnd) {
    RECT rc = {};
    ::GetWindowRect(hwnd, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// CreateUIWindow gets no size here, so the 300 x 200 checked below comes from the skin. The style
// checks show WS_CAPTION removed and the clip flags added.
TEST(WindowImplBase, ResourceSkinGrowsAZeroSizedWindowAndDropsTheCaption) {
    UseThisModule();
    SkinWindow window;
    ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "resource skin", WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(1, window.initCount);
    ASSERT_NE(nullptr, window.Manager().GetRoot());
    EXPECT_NE(nullptr, window.Find("title"));
    EXPECT_EQ(300, WindowSize(window).cx);
    EXPECT_EQ(200, WindowSize(window).cy);

    LONG style = ::GetWindowLongA(window, GWL_STYLE);
    EXPECT_EQ(0, style & WS_CAPTION);
    EXPECT_EQ(WS_CLIPSIBLINGS | WS_CLIPCHILDREN, style & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    ::SetWindowLongA(window, GWL_STYLE, style | WS_CAPTION);
    // GetStyle still reports the style without WS_CAPTION, even though the live window style has
    // just been given the caption back.
    EXPECT_EQ(style, window.GetStyle());

    // A second window of the same class registers the class again without harm.
    SkinWindow second;
    EXPECT_NE(nullptr, second.CreateUIWindow(nullptr, "second"));

    ::DestroyWindow(window);
    // DestroyWindow runs the final message once, and after it the object no longer holds a handle.
    EXPECT_EQ(1, window.finalCount);
    EXPECT_EQ(nullptr, window.GetHWND());
}

// Worked cases: (2,2) lies within 4 pixels of both the top and left edges, so HTTOPLEFT. (4,39) is
// past the 0..3 left edge and inside the 40 caption rows, but no control is under it, so HTCLIENT.
TEST(WindowImplBase, HitTestsFollowTheSizeBoxAndCaption) {
    UseThisModule();
    SkinWindow window;
    ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "hit tests"));
    window.ShowLaidOut();
    // 300 x 200 pixels, size box 4 on every side, caption the top 40 rows; "title" is a label in
    // the caption, "button" a FakeButton in it, and the root itself does not take the mouse.
    struct Case {
        int x, y;
        LRESULT expected;
    } cases[] = {
        {2, 2, HTTOPLEFT},      {150, 1, HTTOP},       {298, 2, HTTOPRIGHT},
        {1, 100, HTLEFT},       {298, 100, HTRIGHT},   {2, 198, HTBOTTOMLEFT},
        {150, 198, HTBOTTOM},   {298, 198, HTBOTTOMRIGHT},
        {20, 20, HTCAPTION},    // over the label
        {220, 20, HTCLIENT},    // over the button
        {150, 20, HTCLIENT},    // over no control
        {150, 100, HTCLIENT},   // below the caption
        {4, 39, HTCLIENT},      // caption row, but no control under it
        {12, 39, HTCLIENT},     // the label ends at row 35
        {12, 34, HTCAPTION},
    };
    // The coordinates are streamed so that a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(c.expected, window.HitTest(c.x, c.y)) << c.x << "," << c.y;

    // Margins at the ends of the int range keep their meaning: no sizing edge, a caption over all.
    RECT box = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    RECT caption = {INT_MIN, 0, INT_MIN, 40};
    // With every size-box margin at INT_MIN, (150,100) is no longer near any edge and stays
    // client. (20,20) is still over the label inside the caption rectangle.
    window.Manager().SetSizeBox(box);
    window.Manager().SetCaptionRect(caption);
    EXPECT_EQ(HTCLIENT, window.HitTest(150, 100));
    EXPECT_EQ(HTCAPTION, window.HitTest(20, 20));
}

TEST(WindowImplBase, RoundCornersMinimumSizeAndMaximiseButtons) {
    UseThisModule();
    SkinWindow window;
    ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "corners"));
    window.ShowLaidOut();

    // An empty region receives a copy of the window's region. GetWindowRgn returns ERROR when the
    // window has none, so the assert shows that the skin set a region.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, ::GetWindowRgn(window, region));
    EXPECT_FALSE(::PtInRegion(region, 0, 0));  // cut by the 8 x 8 corner
    EXPECT_TRUE(::PtInRegion(region, 150, 100));
    EXPECT_TRUE(::PtInRegion(region, 299, 100));  // the last column stays
    ::DeleteObject(region);

    // Starts zeroed. The handler fills in the skin's minimum size, 200 x 150.
    MINMAXINFO info = {};
    window.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(200, info.ptMinTrackSize.x);
    EXPECT_EQ(150, info.ptMinTrackSize.y);

    // The pointers are taken before maximising and used afterwards, so the same controls are
    // checked before and after the tree's buttons swap visibility.
    CControlUI* maxButton = window.Find("maxbtn");
    CControlUI* restoreButton = window.Find("restorebtn");
    window.Click("maxbtn");
    ASSERT_TRUE(::IsZoomed(window));
    // Maximised, the whole work area is client area: no frame is left around it.
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT client = {};
    ::GetClientRect(window, &client);
    EXPECT_EQ(monitor.rcWork.right - monitor.rcWork.left, client.right);
    EXPECT_EQ(monitor.rcWork.bottom - monitor.rcWork.top, client.bottom);
    EXPECT_FALSE(maxButton->IsVisible());
    EXPECT_TRUE(restoreButton->IsVisible());
    EXPECT_EQ(HTCLIENT, window.HitTest(1, 100));  // no sizing edges while maximised

    window.Click("restorebtn");
    ASSERT_FALSE(::IsZoomed(window));
    EXPECT_TRUE(maxButton->IsVisible());
    EXPECT_FALSE(restoreButton->IsVisible());

    // The close is not finished when Click returns. PumpUntil delivers messages until
    // OnFinalMessage has run.
    window.Click("closebtn");
    EXPECT_TRUE(PumpUntil([&] { return window.finalCount == 1; }));
    EXPECT_FALSE(::IsWindow(window));
}

// Escape is answered with 1 and Return with 0. MessageHandler routes WM_KEYDOWN the same way, and
// handled is still false after both calls.
TEST(WindowImplBase, DefaultKeysAndSystemClose) {
    UseThisModule();
    SkinWindow window;
    ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "keys"));
    EXPECT_EQ(1, window.ResponseDefaultKeyEvent(VK_ESCAPE));
    EXPECT_EQ(0, window.ResponseDefaultKeyEvent(VK_RETURN));
    bool handled = false;
    EXPECT_EQ(1, window.MessageHandler(WM_KEYDOWN, VK_ESCAPE, 0, handled));
    EXPECT_EQ(0, window.MessageHandler(WM_KEYDOWN, 'A', 0, handled));
    EXPECT_FALSE(handled);

    // A system close sent synchronously has already ended the window when SendMessage returns,
    // unlike the close button.
    window.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(1, window.finalCount);
}

// Each block's window is destroyed at the end of its scope. Between blocks SetResourceZip("",
// false) resets the archive setting left by the previous window, and UseFixtureFolder at the end
// restores the fixture path for later tests.
TEST(WindowImplBase, ArchiveSkinsFromAFileAndFromAResource) {
    UseThisModule();
    UseFixtureFolder();
    {
        SkinWindow window(SkinZip, "skin.xml", "skin.zip");
        ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "zip file"));
        EXPECT_EQ(1, window.initCount);
        EXPECT_NE(nullptr, window.Find("line5"));
        EXPECT_EQ(320, WindowSize(window).cx);
    }
    CPaintManagerUI::SetResourceZip("", false);
    {
        // A layout path inside the archive, with a folder, loaded from the module resource "#7".
        SkinWindow window(SkinZipResource, "sub\\inner.xml", "", "#7");
        ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "zip resource"));
        EXPECT_EQ(1, window.initCount);
        EXPECT_NE(nullptr, window.Find("inner"));
    }
    CPaintManagerUI::SetResourceZip("", false);
    {
        // With no resource "#99", CreateUIWindow still returns a window, but no root is built and
        // InitWindow never runs.
        SkinWindow window(SkinZipResource, "skin.xml", "", "#99");
        ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "no zip resource"));
        EXPECT_EQ(0, window.initCount);
        EXPECT_EQ(nullptr, window.Manager().GetRoot());
    }
    UseFixtureFolder();
}

// A window whose map answers clicks itself, one control by name, and a wParam/lParam notification.
class MappedWindow : public SkinWindow {
public:
    // Records handler names in the order they ran.
    std::vector<std::string> calls;
    void OnAnyClickFirst(TNotifyUI&) { calls.push_back("first"); }
    void OnAnyClickLast(TNotifyUI&) { calls.push_back("last"); }
    void OnSpecial(TNotifyUI&) { calls.push_back("special"); }
    LRESULT OnSelect(WPARAM wParam, LPARAM lParam) {
        calls.push_back("select " + std::to_string(wParam) + " " + std::to_string(lParam));
        return 0;
    }
    UI_DECLARE_MESSAGE_MAP()
};

// The map has two general "click" entries around one named entry. The test shows the named entry
// wins for "special", and for any other sender only the last general entry runs: "last", never
// "first".
UI_BEGIN_MESSAGE_MAP(MappedWindow, WindowImplBase)
UI_ON_MSGTYPE("click", MappedWindow::OnAnyClickFirst)
UI_ON_MSGTYPE_CTRNAME("click", "special", MappedWindow::OnSpecial)
UI_ON_MSGTYPE("click", MappedWindow::OnAnyClickLast)
UI_ON_MSGTYPE_WPARAM_LPARAM("itemselect", "", MappedWindow::OnSelect)
UI_END_MESSAGE_MAP()

// A part of a window with its own map, reached through its virtual-window name.
class Panel : public CNotifyPump {
public:
    std::vector<std::string> calls;
    void OnPanelClick(TNotifyUI& msg) { calls.push_back(std::string("panel ") + msg.sender->GetName().GetData()); }
    UI_DECLARE_MESSAGE_MAP()
};

UI_BEGIN_MESSAGE_MAP(Panel, CNotifyPump)
UI_ON_MSGTYPE("click", Panel::OnPanelClick)
UI_END_MESSAGE_MAP()

TEST(NotifyPump, MessageMapsPickNamedEntriesThenTheLastGeneralOne) {
    UseThisModule();
    MappedWindow window;
    ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "maps"));
    CLabelUI special, other;
    special.SetName("special");
    other.SetName("other");
    window.Send("click", &special);
    window.Send("click", &other);
    window.Send("itemselect", &other, 7, 9);
    // "windowinit" has no entry in this map, so it adds nothing to calls.
    window.Send("windowinit", &other);
    EXPECT_EQ((std::vector<std::string>{"special", "last", "select 7 9"}), window.calls);

    Panel panel;
    // A second add under the same name fails. The lookup below finds "Panel" from "PANEL" and
    // "panel", so names are compared without case.
    EXPECT_TRUE(window.AddVirtualWnd("Panel", &panel));
    EXPECT_FALSE(window.AddVirtualWnd("Panel", &panel));
    window.Send("click", &other, 0, 0, "PANEL");
    window.Send("itemselect", &other, 1, 2, "panel");  // the panel has no entry: the window's own map
    EXPECT_EQ((std::vector<std::string>{"panel other"}), panel.calls);
    // Once the panel is removed, removing it again fails, and a click addressed to "panel" falls
    // back to the window's map, which adds "last".
    EXPECT_TRUE(window.RemoveVirtualWnd("Panel"));
    EXPECT_FALSE(window.RemoveVirtualWnd("Panel"));
    window.Send("click", &other, 0, 0, "panel");
    EXPECT_EQ((std::vector<std::string>{"special", "last", "select 7 9", "select 1 2", "last"}), window.calls);
}

// SkinWindow has no map of its own. A click on an unknown name leaves the window open, while
// "closebtn" is handled by WindowImplBase's map.
TEST(NotifyPump, BaseMapHandlesWhatTheDerivedMapLeaves) {
    UseThisModule();
    SkinWindow window;
    ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "base map"));
    window.Click("somethingelse");
    EXPECT_TRUE(::IsWindow(window));
    window.Click("closebtn");
    EXPECT_TRUE(PumpUntil([&] { return window.finalCount == 1; }));
}

// A window object that counts one private message and passes everything on.
class CountingWnd : public CWindowWnd {
public:
    // With no super name the object registers a plain class. With one, it superclasses that class
    // under "KorvaneSuperButton".
    explicit CountingWnd(const char* super = nullptr) : super_(super) {}
    ~CountingWnd() {
        if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }
    LPCSTR GetWindowClassName() const override { return super_ ? "KorvaneSuperButton" : "KorvanePlainWnd"; }
    LPCSTR GetSuperClassName() const override { return super_; }
    // Counts only WM_USER + 5, then hands every message to CWindowWnd, which passes it to the
    // previous procedure.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_USER + 5) ++counted;
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
    void OnFinalMessage(HWND) override { ++finalCount; }
    int counted = 0;
    int finalCount = 0;

private:
    const char* super_;
};

TEST(CWindowWnd, SubclassAndSuperclassPassMessagesToTheOldProcedure) {
    UseThisModule();
    HWND plain = ::CreateWindowExA(0, "STATIC", "before", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
    CountingWnd spy;
    // Subclass returns the handle it took over. The STATIC procedure still answers afterwards, as
    // the window text shows.
    ASSERT_EQ(plain, spy.Subclass(plain));
    ::SendMessageA(plain, WM_USER + 5, 0, 0);
    ::SetWindowTextA(plain, "after");
    char text[16] = {};
    ::GetWindowTextA(plain, text, sizeof(text));
    EXPECT_STREQ("after", text);
    spy.Unsubclass();
    ::SendMessageA(plain, WM_USER + 5, 0, 0);
    // Only the message sent while subclassed was counted.
    EXPECT_EQ(1, spy.counted);
    ::DestroyWindow(plain);
    EXPECT_EQ(0, spy.finalCount);  // no longer bound to the window

    CountingWnd gone;
    // For the handle value given here, Subclass returns nullptr.
    EXPECT_EQ(nullptr, gone.Subclass(reinterpret_cast<HWND>(0x1234)));

    CountingWnd button("BUTTON");
    ASSERT_NE(nullptr, button.Create(nullptr, "push", WS_POPUP, 0, 0, 0, 80, 30));
    button.SendMessage(WM_USER + 5);
    button.SendMessage(BM_SETSTATE, TRUE);
    // The superclass still uses the system button's procedure, so the button state set above reads
    // back as pushed.
    EXPECT_TRUE(button.SendMessage(BM_GETSTATE) & BST_PUSHED);  // the button's own procedure answered
    EXPECT_EQ(1, button.counted);
    ::DestroyWindow(button);
    // A window made with Create is bound to its object, so destroying it runs OnFinalMessage once.
    EXPECT_EQ(1, button.finalCount);
}

// An object deleted before its window: the window goes on with the default procedure.
TEST(CWindowWnd, WindowOutlivingItsObjectNoLongerReachesIt) {
    UseThisModule();
    // Static so that the local struct can reach it without a capture.
    static int handled = 0;
    struct ShortLived final : CWindowWnd {
        LPCSTR GetWindowClassName() const override { return "KorvaneShortLived"; }
        LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
            ++handled;
            return CWindowWnd::HandleMessage(msg, wParam, lParam);
        }
    };
    ShortLived* object = new ShortLived;
    HWND window = object->Create(nullptr, "short", WS_POPUP, 0, 0, 0, 40, 40);
    ASSERT_NE(nullptr, window);
    // After the object is deleted, the messages below are expected to leave the count unchanged
    // while the window keeps working and can still be destroyed.
    delete object;
    int before = handled;
    ::SendMessageA(window, WM_USER + 5, 0, 0);
    ::SetWindowTextA(window, "still works");
    EXPECT_TRUE(::DestroyWindow(window));
    EXPECT_EQ(before, handled);
}

TEST(CWindowWnd, ShowCentreAndResize) {
    UseThisModule();
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoA(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;

    CountingWnd window;
    ASSERT_NE(nullptr, window.Create(nullptr, "plain", WS_POPUP, 0, 5, 5, 200, 100));
    // With no owner the window centres in the primary work area. For example, a work area 1024
    // wide gives left = 512 - 100 = 412.
    window.CenterWindow();
    RECT rc = {};
    ::GetWindowRect(window, &rc);
    EXPECT_EQ((work.left + work.right) / 2 - 100, rc.left);
    EXPECT_EQ((work.top + work.bottom) / 2 - 50, rc.top);

    window.ShowWindow(true, false);
    EXPECT_TRUE(::IsWindowVisible(window));
    window.ShowWindow(false);
    EXPECT_FALSE(::IsWindowVisible(window));

    // A width of -1 keeps the current width. A popup has no frame, so the window becomes 200 x 60.
    window.ResizeClient(-1, 60);
    EXPECT_EQ(200, WindowSize(window).cx);
    EXPECT_EQ(60, WindowSize(window).cy);

    CountingWnd wide;
    // Wider than the work area, so after centring its left edge sits at the work area's left edge.
    ASSERT_NE(nullptr, wide.Create(nullptr, "wide", WS_POPUP, 0, 0, 0, 20000, 50));
    wide.CenterWindow();
    ::GetWindowRect(wide, &rc);
    EXPECT_EQ(work.left, rc.left);
}

TEST(CWindowWnd, ShowModalReturnsTheCloseCodeAndFreesTheOwner) {
    UseThisModule();
    CountingWnd owner;
    ASSERT_NE(nullptr, owner.Create(nullptr, "owner", WS_POPUP, 0, 0, 0, 100, 100));
    CountingWnd dialog;
    ASSERT_NE(nullptr, dialog.Create(owner, "dialog", WS_POPUP, 0, 10, 10, 50, 50));
    // The close comes before ShowModal, yet ShowModal still returns its code, 42, then leaves the
    // window destroyed and the owner enabled.
    dialog.Close(42);
    EXPECT_EQ(42u, dialog.ShowModal());
    EXPECT_FALSE(::IsWindow(dialog));
    EXPECT_TRUE(::IsWindowEnabled(owner));

    // A quit request ends the loop and is handed on to the outer loop.
    CountingWnd second;
    ASSERT_NE(nullptr, second.Create(owner, "second", WS_POPUP, 0, 10, 10, 50, 50));
    ::PostQuitMessage(5);
    EXPECT_EQ(0u, second.ShowModal());
    EXPECT_TRUE(::IsWindow(second));
    MSG msg = {};
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(5u, msg.wParam);
}

TEST(CWindowWnd, SetIconLoadsBothSizesFromTheResources) {
    UseThisModule();
    CountingWnd window;
    ASSERT_NE(nullptr, window.Create(nullptr, "icon", WS_POPUP, 0, 0, 0, 50, 50));
    // Loads the module's icon resource 30, and both the big and small icons are then set.
    window.SetIcon(30);
    EXPECT_NE(0, window.SendMessage(WM_GETICON, ICON_BIG));
    EXPECT_NE(0, window.SendMessage(WM_GETICON, ICON_SMALL));
}

// The sample program with a skin that cannot be built: the box, then exit code 1.
TEST(WindowImplBase, SkinThatCannotBeBuiltEndsTheProcessWithCodeOne) {
    // Runs the sample program with its "broken" argument in a separate process.
    testenv::ChildProcess sample(SkinSampleCommand("broken"));
    ASSERT_TRUE(sample.Started());

    HWND box = nullptr;
    // The lambda stores the handle in box, so it can be used after the wait, which lasts up to 20
    // seconds.
    EXPECT_TRUE(PumpUntil([&] { return (box = ::FindWindowA("#32770", "SkinUI")) != nullptr; }, 20000));
    if (box != nullptr) {
        char text[64] = {};
        ::GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        // Compares the box's static text with the library's fixed load-failure message.
        EXPECT_STREQ("加载资源文件失败", text);
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    // Once the box is answered with OK, the process is expected to exit with code 1.
    EXPECT_EQ(1, sample.Wait(20000));
}

}  // namespace
