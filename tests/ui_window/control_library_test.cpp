// The control library in the builder and in real windows: every element name of the builder's
// table, child skin files, the hit test's controls that are never caption, and clicks routed to
// buttons, option groups and tabs (and through the window base to "minbtn" and "closebtn").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "DebugTrace.h"
#include "child_process.h"
#include "ui_window_support.h"

using namespace uitest;

namespace {

std::vector<std::string> g_traceLines;
void KeepTraceLine(const char* line) { g_traceLines.push_back(line); }

// Collects the builder's log lines for as long as it lives.
class TraceCapture {
public:
    TraceCapture() {
        g_traceLines.clear();
        SetDebugTraceSink(KeepTraceLine);
    }
    ~TraceCapture() { SetDebugTraceSink(nullptr); }
    std::vector<std::string> LinesNaming(const std::string& text) const {
        std::vector<std::string> out;
        for (const std::string& line : g_traceLines)
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }
};

int CountClass(CPaintManagerUI& manager, CControlUI* root, const char* className) {
    CStdPtrArray* found = manager.FindSubControlsByClass(root, className);
    return found ? found->GetSize() : 0;
}

}  // namespace

TEST(ControlLibrary, EveryElementNameIsBuiltOrSkippedWithOneLogLine) {
    enum Outcome { Built, LeftOut };
    struct Row {
        const char* element;
        const char* className;
        Outcome outcome;
    } table[] = {
        {"Control", "CControlUI", Built},          {"Container", "CContainerUI", Built},
        {"VerticalLayout", "CVerticalLayoutUI", Built}, {"HorizontalLayout", "CHorizontalLayoutUI", Built},
        {"TileLayout", "CTileLayoutUI", Built},    {"TabLayout", "CTabLayoutUI", Built},
        {"ChildLayout", "CChildLayoutUI", Built},  {"Label", "CLabelUI", Built},
        {"Text", "CTextUI", Built},                {"Button", "CButtonUI", Built},
        {"Option", "COptionUI", Built},            {"CheckBox", "CCheckBoxUI", Built},
        {"Progress", "CProgressUI", Built},        {"Slider", "CSliderUI", Built},
        {"ScrollBar", "CScrollBarUI", Built},      {"GifAnim", "CGifAnimUI", Built},
        {"Edit", "CEditUI", LeftOut},              {"RichEdit", "CRichEditUI", LeftOut},
        {"Combo", "CComboUI", LeftOut},            {"ComboBox", "CComboBoxUI", LeftOut},
        {"DateTime", "CDateTimeUI", LeftOut},      {"List", "CListUI", LeftOut},
        {"ListHeader", "CListHeaderUI", LeftOut},  {"ListHeaderItem", "CListHeaderItemUI", LeftOut},
        {"ListTextElement", "CListTextElementUI", LeftOut},
        {"ListLabelElement", "CListLabelElementUI", LeftOut},
        {"ListContainerElement", "CListContainerElementUI", LeftOut},
        {"TreeView", "CTreeViewUI", LeftOut},      {"TreeNode", "CTreeNodeUI", LeftOut},
        {"ActiveX", "CActiveXUI", LeftOut},        {"WebBrowser", "CWebBrowserUI", LeftOut},
        {"Flash", "CFlashUI", LeftOut},
    };
    std::string xml = "<Window><VerticalLayout name=\"root\">";
    for (const Row& row : table)
        xml += std::string("<") + row.element + " name=\"" + row.element + "\"><Label name=\"inside" + row.element +
               "\"/></" + row.element + ">";
    xml += "<Gadget name=\"Gadget\"/></VerticalLayout></Window>";

    CPaintManagerUI manager;
    TraceCapture trace;
    CDialogBuilder builder;
    Tree root(builder.Create(xml.c_str(), nullptr, nullptr, &manager));
    ASSERT_TRUE(root);
    std::vector<std::string> built;
    for (const std::string& child : Children(root.get())) built.push_back(child);

    size_t skipped = 0;
    for (const Row& row : table) {
        SCOPED_TRACE(row.element);
        const std::string expectedChild = std::string(row.className + 1) + ":" + row.element;
        const bool isBuilt = std::find(built.begin(), built.end(), expectedChild) != built.end();
        const std::vector<std::string> lines = trace.LinesNaming(std::string("<") + row.element + ">");
        if (row.outcome == Built) {
            EXPECT_TRUE(isBuilt);
            EXPECT_TRUE(lines.empty());
        } else {
            ++skipped;
            EXPECT_FALSE(isBuilt);
            ASSERT_EQ(1u, lines.size());
            EXPECT_NE(std::string::npos, lines[0].find(std::string(" ") + row.className + " is left out ("));
        }
    }
    EXPECT_EQ(sizeof(table) / sizeof(table[0]) - skipped, built.size());  // the unknown Gadget is not among them
    EXPECT_EQ(skipped, g_traceLines.size());                              // and is skipped silently
    EXPECT_EQ(nullptr, manager.FindSubControlByName(root.get(), "insideEdit"));  // children go with it

    // A callback may still make a left-out class; then nothing is logged.
    struct MakesEdits : IDialogBuilderCallback {
        CControlUI* CreateControl(LPCSTR name) override {
            return std::string(name) == "Edit" ? new CLabelUI : nullptr;
        }
    } callback;
    g_traceLines.clear();
    CDialogBuilder second;
    Tree edit(second.Create("<Window><Edit name=\"e\"/></Window>", nullptr, &callback, &manager));
    ASSERT_TRUE(edit);
    EXPECT_STREQ("LabelUI", edit->GetClass());
    EXPECT_TRUE(g_traceLines.empty());
}

class ChildLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseThisModule();
        UseFixtureFolder();
    }
    void TearDown() override { UseFixtureFolder(); }

    // A root holding one child layout with the given file, attached to a manager.
    static CControlUI* Attach(const char* xmlFile, CPaintManagerUI& to) {
        CVerticalLayoutUI* root = new CVerticalLayoutUI;
        CChildLayoutUI* child = new CChildLayoutUI;
        child->SetName("child");
        child->SetAttribute("xmlfile", xmlFile);
        root->Add(child);
        to.AttachDialog(root);
        return child;
    }
    CControlUI* Attach(const char* xmlFile) { return Attach(xmlFile, manager); }

    CPaintManagerUI manager;
};

TEST_F(ChildLayoutTest, BuildsItsFileFromTheResourcesThePathOrTheArchive) {
    // Resource 8 of type "xml": every control of the file's top level, names known to the manager.
    CControlUI* child = Attach("8");
    EXPECT_EQ((std::vector<std::string>{"HorizontalLayoutUI:part", "LabelUI:partsecond"}), Children(child));
    EXPECT_NE(nullptr, manager.FindControl("partbtn"));
    // Attached again (as a window may do), the file is not built a second time.
    manager.InitControls(child, child->GetParent());
    EXPECT_EQ(2, AsContainer(child)->GetCount());

    CPaintManagerUI fromFile;
    Attach("child_part.xml", fromFile);
    EXPECT_NE(nullptr, fromFile.FindControl("partlabel"));

    CPaintManagerUI::SetResourceZip("skin.zip", true);
    CPaintManagerUI fromArchive;
    Attach("sub\\inner.xml", fromArchive);
    EXPECT_NE(nullptr, fromArchive.FindControl("inner"));
}

TEST_F(ChildLayoutTest, FilesThatNameThemselvesStopAtTheLimits) {
    // child_self.xml holds a layout and three child layouts of itself: 1 + 3 + 9 + 27 files would
    // be four levels, the load limit stops it earlier.
    Attach("child_self.xml");
    EXPECT_EQ(CChildLayoutUI::kMaxLoadsPerTree + 1, CountClass(manager, manager.GetRoot(), "VerticalLayoutUI"));

    // Nothing to load: a missing file, a resource that does not exist, document text.
    for (const char* file : {"missing.xml", "99", "65536", "<Window><Label name=\"x\"/></Window>", ""}) {
        CPaintManagerUI other;
        EXPECT_EQ(0, AsContainer(Attach(file, other))->GetCount()) << file;
    }
}

namespace {

// A window whose skin is document text; it switches its tabs when an option of group "tabs" is
// selected, as a launcher would, and leaves clicks to the window base.
class LibraryWindow : public WindowImplBase {
public:
    explicit LibraryWindow(const char* xml) : xml_(xml) {}
    ~LibraryWindow() override {
        if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }
    LPCSTR GetWindowClassName() const override { return "KorvaneLibraryTest"; }
    CUIString GetSkinDirectory() override { return ""; }
    CUIString GetSkinLayout() override { return xml_.c_str(); }
    SKIN_RESOURCETYPE GetResourceType() const override { return SkinFile; }
    void OnFinalMessage(HWND window) override {
        WindowImplBase::OnFinalMessage(window);
        closed = true;
    }
    void Notify(TNotifyUI& msg) override {
        const std::string type = msg.type.GetData(), name = msg.sender ? msg.sender->GetName().GetData() : "";
        notes.push_back(type + ":" + name);
        if (type == "selectchanged" && name.compare(0, 3, "tab") == 0 &&
            static_cast<COptionUI*>(msg.sender->GetInterface("Option"))->IsSelected()) {
            static_cast<CTabLayoutUI*>(paintManager.FindControl("pages"))->SelectItem(std::atoi(name.c_str() + 3));
        }
        WindowImplBase::Notify(msg);
    }

    void ShowLaidOut() {
        ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        ::UpdateWindow(hwnd);
    }
    void Click(int x, int y) {
        SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        ::UpdateWindow(hwnd);
    }
    LRESULT HitTest(int x, int y) {
        POINT pt = {x, y};
        ::ClientToScreen(hwnd, &pt);
        return SendMessage(WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    }
    CControlUI* Find(const char* name) { return paintManager.FindControl(name); }
    bool Selected(const char* name) { return static_cast<COptionUI*>(Find(name))->IsSelected(); }

    std::vector<std::string> notes;
    bool closed = false;

private:
    std::string xml_;
};

// 300 x 200: a 40-pixel caption row of 30-pixel controls after an adjustable title, a row of three
// tab options, and the tab pages below.
const char kLibrarySkin[] =
    "<Window size=\"300,200\" caption=\"0,0,0,40\">"
    "<VerticalLayout name=\"root\" bkcolor=\"#FF336699\">"
    " <HorizontalLayout name=\"bar\" height=\"40\">"
    "  <Label name=\"title\" text=\"t\"/><Text name=\"note\" text=\"n\" width=\"30\"/>"
    "  <Option name=\"opt\" width=\"30\"/><CheckBox name=\"check\" width=\"30\"/>"
    "  <Slider name=\"slider\" width=\"30\"/><Button name=\"minbtn\" width=\"30\"/>"
    "  <Button name=\"closebtn\" width=\"30\"/>"
    " </HorizontalLayout>"
    " <HorizontalLayout height=\"30\">"
    "  <Option name=\"tab0\" group=\"tabs\" selected=\"true\" width=\"50\"/>"
    "  <Option name=\"tab1\" group=\"tabs\" width=\"50\"/><Option name=\"tab2\" group=\"tabs\" width=\"50\"/>"
    " </HorizontalLayout>"
    " <TabLayout name=\"pages\">"
    "  <Label name=\"page0\" bkcolor=\"#FFFF0000\"/><Label name=\"page1\" bkcolor=\"#FF00FF00\" visible=\"true\"/>"
    "  <Label name=\"page2\" bkcolor=\"#FF0000FF\"/>"
    " </TabLayout>"
    "</VerticalLayout></Window>";

}  // namespace

TEST(ControlLibraryWindow, ControlsThatTakeTheMouseAreNeverCaption) {
    UseThisModule();
    LibraryWindow window(kLibrarySkin);
    ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "library hit tests"));
    window.ShowLaidOut();
    struct Case {
        const char* over;
        int x;
        LRESULT expected;
    } cases[] = {
        {"label", 60, HTCAPTION},  {"text", 135, HTCLIENT},   {"option", 165, HTCLIENT}, {"check box", 195, HTCLIENT},
        {"slider", 225, HTCLIENT}, {"button", 255, HTCLIENT},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, window.HitTest(c.x, 10)) << c.over;
    EXPECT_EQ(HTCLIENT, window.HitTest(60, 100));  // below the caption
}

TEST(ControlLibraryWindow, ClicksSelectOneOptionOfAGroupAndSwitchTabs) {
    UseThisModule();
    LibraryWindow window(kLibrarySkin);
    ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "library clicks"));
    window.ShowLaidOut();
    CTabLayoutUI* pages = static_cast<CTabLayoutUI*>(window.Find("pages"));
    EXPECT_EQ(0, pages->GetCurSel());
    // Only the first page shows, even though the skin says the second is visible.
    EXPECT_TRUE(window.Find("page0")->IsVisible());
    EXPECT_FALSE(window.Find("page1")->IsVisible());

    struct Step {
        int x;
        const char* selected;
        int page;
    } steps[] = {{75, "tab1", 1}, {75, "tab1", 1}, {125, "tab2", 2}, {25, "tab0", 0}, {175, "tab0", 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        window.Click(s.x, 55);
        int selectedCount = 0;
        for (const char* tab : {"tab0", "tab1", "tab2"}) selectedCount += window.Selected(tab) ? 1 : 0;
        EXPECT_EQ(1, selectedCount);
        EXPECT_TRUE(window.Selected(s.selected));
        EXPECT_EQ(s.page, pages->GetCurSel());
        // The shown page fills the space below the option row; the others are hidden.
        const char* names[] = {"page0", "page1", "page2"};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(i == s.page, window.Find(names[i])->IsVisible()) << names[i];
        const RECT rc = window.Find(names[s.page])->GetPos();
        EXPECT_EQ(70, rc.top);
        EXPECT_EQ(300, rc.right);
    }
    // The check box in the caption row toggles; a press that leaves the button before it comes up
    // does not click.
    window.Click(195, 20);
    EXPECT_TRUE(window.Selected("check"));
    window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(195, 20));
    window.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 100));
    window.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
    EXPECT_TRUE(window.Selected("check"));
    // The first click: the old option lets go before the new one is selected, and the tab follows
    // before the click itself is reported.
    const auto first = std::find(window.notes.begin(), window.notes.end(), "selectchanged:tab0");
    ASSERT_GE(window.notes.end() - first, 4);
    EXPECT_EQ((std::vector<std::string>{"selectchanged:tab0", "selectchanged:tab1", "tabselect:pages", "click:tab1"}),
              std::vector<std::string>(first, first + 4));
}

TEST(ControlLibraryWindow, MinimiseAndCloseButtonsWorkThroughTheWindowBase) {
    UseThisModule();
    LibraryWindow window(kLibrarySkin);
    ASSERT_NE(nullptr, window.CreateUIWindow(nullptr, "library buttons"));
    window.ShowLaidOut();
    window.Click(255, 20);
    EXPECT_TRUE(PumpUntil([&] { return ::IsIconic(window) != FALSE; }));
    ::ShowWindow(window, SW_RESTORE);
    ::UpdateWindow(window);
    window.Click(285, 20);
    EXPECT_TRUE(PumpUntil([&] { return window.closed; }));
    EXPECT_FALSE(::IsWindow(window));
}

// The program's own close path: a click on "closebtn" ends the process with code 0.
TEST(ControlLibraryWindow, CloseButtonEndsTheProgramWithCodeZero) {
    testenv::ChildProcess sample(SkinSampleCommand("buttons 60"));
    ASSERT_TRUE(sample.Started());

    HWND window = nullptr;
    auto hit = [&](int x, int y) {
        RECT rc = {};
        ::GetWindowRect(window, &rc);
        DWORD_PTR result = 0;
        ::SendMessageTimeoutA(window, WM_NCHITTEST, 0, MAKELPARAM(rc.left + x, rc.top + y), SMTO_ABORTIFHUNG, 2000,
                              &result);
        return static_cast<LRESULT>(result);
    };
    // Found and laid out: the empty part of the title bar drags, the buttons do not.
    const bool ready = PumpUntil(
        [&] {
            window = ::FindWindowA("KorvaneSkinSample", "Korvane skin buttons");
            return window != nullptr && hit(20, 15) == HTCAPTION && hit(185, 15) == HTCLIENT;
        },
        20000);
    EXPECT_TRUE(ready);
    if (ready) {
        auto click = [&](int x, int y) {
            ::SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
            ::SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            ::SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        };
        click(155, 15);
        EXPECT_TRUE(PumpUntil([&] { return ::IsIconic(window) != FALSE; }));
        ::ShowWindow(window, SW_RESTORE);
        EXPECT_TRUE(PumpUntil([&] { return !::IsIconic(window) && hit(185, 15) == HTCLIENT; }));
        click(185, 15);
    }
    EXPECT_EQ(0, sample.Wait(20000));
}
