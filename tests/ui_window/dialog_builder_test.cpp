// Skin documents built into control trees: window settings, shared resources, defaults, unknown
// elements, includes, and documents that must fail or be cut short cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui_window_support.h"

using namespace uitest;

namespace {

// Builds markup text with a fresh builder and no resource type; the returned root belongs to the
// caller, so tests wrap it in Tree.
CControlUI* Build(const std::string& xml, CPaintManagerUI* manager = nullptr,
                  IDialogBuilderCallback* callback = nullptr) {
    CDialogBuilder builder;
    return builder.Create(xml.c_str(), nullptr, callback, manager);
}

CLabelUI* FindLabel(CPaintManagerUI& manager, CControlUI* root, const char* name) {
    // The cast is unchecked, so callers pass only names they built as labels; a name that is not
    // found gives null.
    return static_cast<CLabelUI*>(manager.FindSubControlByName(root, name));
}

// Levels of the chain of first children below `control`, the control itself included.
int ChainDepth(CControlUI* control) {
    // Follows item 0 down while the control is a non-empty container; a lone control gives 1, and
    // a non-container or an empty container ends the chain.
    int depth = 0;
    for (; control != nullptr; ++depth) {
        IContainerUI* container = AsContainer(control);
        control = container && container->GetCount() > 0 ? container->GetItemAt(0) : nullptr;
    }
    return depth;
}

// Records every element name the builder asks about, in order, and builds a CLabelUI only for
// "Fancy", so tests can check both what was asked and what was made.
class RecordingCallback : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(LPCSTR name) override {
        asked.push_back(name);
        return std::string(name) == "Fancy" ? new CLabelUI : nullptr;
    }
    std::vector<std::string> asked;
};

TEST(DialogBuilder, UpdaterSkinGivesTheLayoutItsFourControlsFontAndSize) {
    HostWindow host;
    // Clears any archive a previous test set, so skin.xml is read from the source "res" folder on
    // disk.
    CPaintManagerUI::SetResourceZip("", false);
    CPaintManagerUI::SetResourcePath(testenv::SourcePath("res").c_str());
    CDialogBuilder builder;
    Tree root(builder.Create("skin.xml", nullptr, nullptr, &host.manager));
    ASSERT_TRUE(root) << "skin.xml did not build";

    EXPECT_STREQ("VerticalLayoutUI", root->GetClass());
    EXPECT_EQ((std::vector<std::string>{"ProgressUI:UPDATE_PPROGRESS", "LabelUI:LABEL_UPDATE_SPEED",
                                        "LabelUI:LABEL_UPDATE_LENGTH", "LabelUI:LABEL_UPDATE_PROGRESS"}),
              Children(root.get()));
    // The label text is compared exactly as the file gives it, so the file's text must reach the
    // control unchanged.
    EXPECT_EQ(CUIString("正在检测版本 ..."), FindLabel(host.manager, root.get(), "LABEL_UPDATE_LENGTH")->GetText());
    CControlUI* progress = AsContainer(root.get())->GetItemAt(0);
    // The progress bar is floating, with a fixed 520 x 20 size taken from its attributes.
    EXPECT_TRUE(progress->IsFloat());
    EXPECT_EQ(520, progress->GetFixedWidth());
    EXPECT_EQ(20, progress->GetFixedHeight());

    // The skin declares one custom font, and it is also the default, so the loop checks the same
    // face, size and styles through both lookups.
    ASSERT_EQ(1u, host.manager.GetCustomFontCount());
    for (TFontInfo* font : {host.manager.GetFontInfo(0), host.manager.GetDefaultFontInfo()}) {
        EXPECT_EQ(CUIString("微软雅黑"), font->faceName);
        EXPECT_EQ(15, font->size);
        EXPECT_TRUE(font->bold);
        EXPECT_FALSE(font->italic);
    }
    EXPECT_EQ(565, host.manager.GetInitSize().cx);
    EXPECT_EQ(298, host.manager.GetInitSize().cy);
    // The host's real window is resized to the init size as well, not only the manager's record of
    // it.
    EXPECT_EQ(565, host.WindowSize().cx);
    EXPECT_EQ(298, host.WindowSize().cy);
}

TEST(DialogBuilder, WindowAttributesReachTheManager) {
    struct Case {
        const char* attributes;
        std::function<void(CPaintManagerUI&)> check;
    };
    // Returns a check for the init size; cx and cy are captured by value because the check runs
    // after size() has returned.
    auto size = [](int cx, int cy) {
        return [cx, cy](CPaintManagerUI& m) {
            EXPECT_EQ(cx, m.GetInitSize().cx);
            EXPECT_EQ(cy, m.GetInitSize().cy);
        };
    };
    // Compares all four edges of a RECT, so a case fails if any single edge is read wrongly.
    auto rect = [](RECT& r, int l, int t, int rr, int b) {
        EXPECT_EQ(l, r.left);
        EXPECT_EQ(t, r.top);
        EXPECT_EQ(rr, r.right);
        EXPECT_EQ(b, r.bottom);
    };
    // The size rows follow ReadIntList: "565,,298" gives 565,0 because the second comma ends the
    // second number at 0, and non-numeric text gives 0,0. bktrans="TRUE" stays off because only
    // the exact text "true" counts, and a colour without '#' is still read as hex.
    const Case cases[] = {
        {"size=\"565,298\"", size(565, 298)},
        {"size=\"565;298\"", size(565, 298)},  // any one separator character
        {"size=\"565 298\"", size(565, 298)},
        {"size=\"565,,298\"", size(565, 0)},
        {"size=\"565\"", size(565, 0)},
        {"size=\"wide,tall\"", size(0, 0)},
        {"sizebox=\"4,5,6,7\"", [&](CPaintManagerUI& m) { rect(m.GetSizeBox(), 4, 5, 6, 7); }},
        {"caption=\"0,0,0,30\"", [&](CPaintManagerUI& m) { rect(m.GetCaptionRect(), 0, 0, 0, 30); }},
        {"roundcorner=\"5,6\"", [](CPaintManagerUI& m) { EXPECT_EQ(5, m.GetRoundCorner().cx); EXPECT_EQ(6, m.GetRoundCorner().cy); }},
        {"mininfo=\"100,80\"", [](CPaintManagerUI& m) { EXPECT_EQ(100, m.GetMinInfo().cx); EXPECT_EQ(80, m.GetMinInfo().cy); }},
        {"maxinfo=\"900,700\"", [](CPaintManagerUI& m) { EXPECT_EQ(900, m.GetMaxInfo().cx); EXPECT_EQ(700, m.GetMaxInfo().cy); }},
        {"alpha=\"200\"", [](CPaintManagerUI& m) { EXPECT_EQ(200, m.GetTransparent()); }},
        {"bktrans=\"true\"", [](CPaintManagerUI& m) { EXPECT_TRUE(m.IsBackgroundTransparent()); }},
        {"bktrans=\"TRUE\"", [](CPaintManagerUI& m) { EXPECT_FALSE(m.IsBackgroundTransparent()); }},
        {"gdiplustext=\"true\"", [](CPaintManagerUI& m) { EXPECT_TRUE(m.IsUseGdiplusText()); }},
        {"defaultfontcolor=\"#FF112233\"", [](CPaintManagerUI& m) { EXPECT_EQ(0xFF112233u, m.GetDefaultFontColor()); }},
        {"disabledfontcolor=\"80112233\"", [](CPaintManagerUI& m) { EXPECT_EQ(0x80112233u, m.GetDefaultDisabledColor()); }},
        {"linkfontcolor=\"#FF0000AA\"", [](CPaintManagerUI& m) { EXPECT_EQ(0xFF0000AAu, m.GetDefaultLinkFontColor()); }},
        {"linkhoverfontcolor=\"#FF0000BB\"", [](CPaintManagerUI& m) { EXPECT_EQ(0xFF0000BBu, m.GetDefaultLinkHoverFontColor()); }},
        {"selectedcolor=\"#FF0000CC\"", [](CPaintManagerUI& m) { EXPECT_EQ(0xFF0000CCu, m.GetDefaultSelectedBkColor()); }},
        {"shadowsize=\"6\" shadowsharpness=\"3\" shadowdarkness=\"90\" shadowposition=\"1,2\" shadowcolor=\"#FF101010\" "
         "shadowcorner=\"1,2,3,4\" shadowimage=\"shadow.png\" showshadow=\"true\"",
         [](CPaintManagerUI& m) {
             CShadowUI* s = m.GetShadow();
             ASSERT_NE(nullptr, s);
             EXPECT_EQ(6, s->GetSize());
             EXPECT_EQ(3, s->GetSharpness());
             EXPECT_EQ(90, s->GetDarkness());
             EXPECT_EQ(1, s->GetPosition().x);
             EXPECT_EQ(2, s->GetPosition().y);
             EXPECT_EQ(0xFF101010u, s->GetColor());
             EXPECT_EQ(4, s->GetShadowCorner().bottom);
             EXPECT_STREQ("shadow.png", s->GetImage());
             EXPECT_TRUE(s->IsShowShadow());
         }},
        {"unknown=\"1\" size=\"10,20\"", size(10, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // A fresh host per case, so no setting from an earlier case carries over into the next
        // manager.
        HostWindow host;
        Tree root(Build(std::string("<Window ") + c.attributes + "><Control/></Window>", &host.manager));
        ASSERT_TRUE(root);
        c.check(host.manager);
    }
}

TEST(DialogBuilder, WindowAttributesNeedTheWindowElementAndAWindow) {
    HostWindow host;
    // Window settings are applied only for a top element named Window, so a Dialog's size is
    // ignored.
    Tree other(Build("<Dialog size=\"50,60\"><Control/></Dialog>", &host.manager));
    ASSERT_TRUE(other);
    EXPECT_EQ(0, host.manager.GetInitSize().cx);

    // A manager with no window attached keeps its init size at 0 even for a Window element.
    CPaintManagerUI windowless;
    Tree root(Build("<Window size=\"50,60\"><Control/></Window>", &windowless));
    ASSERT_TRUE(root);
    EXPECT_EQ(0, windowless.GetInitSize().cx);
}

TEST(DialogBuilder, FontsPicturesAndDefaultListsAreRegistered) {
    HostWindow host;
    // Fonts without a name and fonts below the top element are not registered, so only Arial,
    // Tahoma and Verdana count toward the three custom fonts.
    Tree root(Build("<Window>"
                    "<Font name=\"Arial\"/>"
                    "<Font name=\"Tahoma\" size=\"20\" bold=\"True\" italic=\"true\" underline=\"true\"/>"
                    "<Font name=\"Verdana\" size=\"18\" bold=\"true\" default=\"true\"/>"
                    "<Font size=\"30\"/>"
                    "<Image name=\"missing.png\"/><Image name=\"77\" restype=\"png\" mask=\"#FF00FF\"/><Image/>"
                    "<Default name=\"Label\" value=\"width=&quot;33&quot; textcolor=&quot;#FF00FF00&quot;\"/>"
                    "<Default name=\"Label\" value=\"width=&quot;99&quot;\"/>"
                    "<VerticalLayout>"
                    "<Font name=\"Courier\"/>"  // only direct children of the top element count
                    "<Label name=\"plain\"/><Label name=\"own\" width=\"50\"/><Control name=\"other\"/>"
                    "<Label name=\"picture\" bkimage=\"missing.png\"/>"
                    "</VerticalLayout></Window>",
                    &host.manager));
    ASSERT_TRUE(root);
    EXPECT_EQ((std::vector<std::string>{"LabelUI:plain", "LabelUI:own", "ControlUI:other", "LabelUI:picture"}),
              Children(root.get()));

    ASSERT_EQ(3u, host.manager.GetCustomFontCount());
    TFontInfo* arial = host.manager.GetFontInfo(0);
    EXPECT_EQ(CUIString("Arial"), arial->faceName);
    // A font with no size attribute gets size 12.
    EXPECT_EQ(12, arial->size);
    TFontInfo* tahoma = host.manager.GetFontInfo(1);
    EXPECT_FALSE(tahoma->bold);  // "True" is not "true"
    EXPECT_TRUE(tahoma->italic);
    EXPECT_TRUE(tahoma->underline);
    // default="true" makes Verdana the default font, even though it is the third font declared.
    EXPECT_EQ(CUIString("Verdana"), host.manager.GetDefaultFontInfo()->faceName);
    EXPECT_EQ(18, host.manager.GetDefaultFontInfo()->size);

    // Neither the missing file nor resource 77 loads, so no image is registered under either name.
    EXPECT_EQ(nullptr, host.manager.GetImage("missing.png"));
    EXPECT_EQ(nullptr, host.manager.GetImage("77"));

    CLabelUI* plain = FindLabel(host.manager, root.get(), "plain");
    CLabelUI* own = FindLabel(host.manager, root.get(), "own");
    // The first Default for Label applies and the second (width 99) does not; "own" keeps its own
    // width of 50 but still takes the default text colour, and the Control is untouched at width
    // 0.
    EXPECT_EQ(33, plain->GetFixedWidth());
    EXPECT_EQ(0xFF00FF00u, plain->GetTextColor());
    EXPECT_EQ(50, own->GetFixedWidth());
    EXPECT_EQ(0xFF00FF00u, own->GetTextColor());
    EXPECT_EQ(0, host.manager.FindSubControlByName(root.get(), "other")->GetFixedWidth());
}

TEST(DialogBuilder, UnknownElementsGoToTheCallbackOrVanishWithTheirChildren) {
    const std::string xml =
        "<Window><VerticalLayout>"
        "<Fancy name=\"fancy\" text=\"made by the callback\"/>"
        "<Mystery name=\"mystery\"><Label name=\"inside\"/></Mystery>"
        "<Label name=\"after\"/>"
        "<TreeNode name=\"node\"/>"
        "<Window size=\"1,1\"/>"
        "</VerticalLayout></Window>";
    // Fancy comes from the callback; Mystery is asked about, builds nothing and is dropped
    // together with its child "inside"; TreeNode is not asked about and is not built; the nested
    // Window element is asked about and dropped.
    RecordingCallback callback;
    Tree withCallback(Build(xml, nullptr, &callback));
    ASSERT_TRUE(withCallback);
    EXPECT_EQ((std::vector<std::string>{"LabelUI:fancy", "LabelUI:after"}), Children(withCallback.get()));
    EXPECT_EQ(CUIString("made by the callback"), AsContainer(withCallback.get())->GetItemAt(0)->GetText());
    EXPECT_EQ((std::vector<std::string>{"Fancy", "Mystery", "Window"}), callback.asked);

    Tree without(Build(xml));
    ASSERT_TRUE(without);
    EXPECT_EQ((std::vector<std::string>{"LabelUI:after"}), Children(without.get()));

    // Plug-ins come before the callback.
    LPCREATECONTROL plugin = [](LPCSTR name) -> CControlUI* {
        // A plug-in is a plain function registered in the manager's shared list; this one builds a
        // container only for "Mystery".
        return std::string(name) == "Mystery" ? new CContainerUI : nullptr;
    };
    CStdPtrArray* plugins = CPaintManagerUI::GetPlugins();
    plugins->Add(reinterpret_cast<LPVOID>(plugin));
    RecordingCallback second;
    Tree plugged(Build(xml, nullptr, &second));
    // The plug-in is removed before any ASSERT can return early, so the shared list is restored
    // for later tests.
    plugins->Remove(plugins->Find(reinterpret_cast<LPVOID>(plugin)));
    ASSERT_TRUE(plugged);
    EXPECT_EQ((std::vector<std::string>{"LabelUI:fancy", "ContainerUI:mystery", "LabelUI:after"}),
              Children(plugged.get()));
    EXPECT_EQ((std::vector<std::string>{"LabelUI:inside"}), Children(AsContainer(plugged.get())->GetItemAt(1)));
    // Mystery is no longer asked of the callback, because the plug-in answered first; Fancy and
    // Window still reach it.
    EXPECT_EQ((std::vector<std::string>{"Fancy", "Window"}), second.asked);
}

TEST(DialogBuilder, IncludesRepeatUnderTheSameParentAndStopAtTheirLimits) {
    UseFixtureFolder();
    HostWindow host;
    // count="3" repeats the included label under the same parent, in place. Missing sources, an
    // Include with no source and a negative count add nothing, and the labels before and after
    // keep their order.
    Tree three(Build("<Window><VerticalLayout name=\"holder\">"
                     "<Label name=\"before\"/>"
                     "<Include source=\"include_label.xml\" count=\"3\"/>"
                     "<Include source=\"absent.xml\"/><Include/>"
                     "<Include source=\"include_label.xml\" count=\"-2\"/>"
                     "<Label name=\"after\"/>"
                     "</VerticalLayout></Window>",
                     &host.manager));
    ASSERT_TRUE(three);
    EXPECT_EQ((std::vector<std::string>{"LabelUI:before", "LabelUI:included", "LabelUI:included",
                                        "LabelUI:included", "LabelUI:after"}),
              Children(three.get()));
    EXPECT_EQ(CUIString("引入的标签"), AsContainer(three.get())->GetItemAt(1)->GetText());

    // An included document given as text is read up to 499 characters; beyond that it is cut.
    for (size_t length : {499u, 500u}) {
        // The source value is markup text in which each &quot; decodes to one character, so its
        // length is measured after decoding.
        const std::string head = "<Window><Label name=&quot;inline&quot; text=&quot;";
        const std::string tail = "&quot;/></Window>";
        // head is 50 characters with three &quot; (35 once decoded) and tail is 17 with one (12
        // once decoded); for 499 the filler is 499 - 35 - 12 = 452 x's, so the decoded source is
        // exactly 499 characters long.
        const size_t filler = length - (head.size() - 3 * 5) - (tail.size() - 5);  // each &quot; reads as one
        Tree inline_(Build("<Window><VerticalLayout><Include source=\"" + head + std::string(filler, 'x') + tail +
                               "\"/></VerticalLayout></Window>",
                           &host.manager));
        ASSERT_TRUE(inline_);
        // At 499 characters the label builds; at 500 the text is cut, the cut markup builds
        // nothing, and the holder stays empty.
        EXPECT_EQ(length == 499u ? 1 : 0, AsContainer(inline_.get())->GetCount()) << length;
    }

    // A document that includes itself: one level per include, up to the include limit.
    CDialogBuilder selfBuilder;
    Tree self(selfBuilder.Create("include_self.xml", nullptr, nullptr, &host.manager));
    ASSERT_TRUE(self);
    // Each include adds one layout level until kMaxIncludeDepth is reached; the chain holds those
    // levels, the top one, and one final control at the bottom.
    EXPECT_EQ(CDialogBuilder::kMaxIncludeDepth + 1 + 1, ChainDepth(self.get()));  // layouts plus the last mark

    // An absurd count ends with the build budget, even for a document that builds nothing.
    Tree many(Build("<Window><VerticalLayout>"
                    "<Include source=\"include_empty.xml\" count=\"2000000000\"/>"
                    "<Include source=\"include_label.xml\" count=\"2000000000\"/>"
                    "</VerticalLayout></Window>",
                    &host.manager));
    ASSERT_TRUE(many);
    // With a count of two billion, building stops at the step budget rather than running the full
    // count, even for include_empty.xml, which adds no controls.
    EXPECT_LT(AsContainer(many.get())->GetCount(), CDialogBuilder::kMaxBuildSteps);
}

TEST(DialogBuilder, DeepWrongAndBrokenDocumentsFailCleanly) {
    UseFixtureFolder();
    std::string deep;
    // 1000 nested containers go past the nesting limit, so the chain is cut at exactly kMaxNesting
    // levels and the build still returns a tree.
    for (int i = 0; i < 1000; ++i) deep += "<Container>";
    for (int i = 0; i < 1000; ++i) deep += "</Container>";
    Tree nested(Build("<Window>" + deep + "</Window>"));
    ASSERT_TRUE(nested);
    EXPECT_EQ(CDialogBuilder::kMaxNesting, ChainDepth(nested.get()));

    // A label holds no children: the level below it is dropped, the label stays.
    Tree label(Build("<Window><Label name=\"outer\"><Label name=\"inner\"/><Control/></Label></Window>"));
    ASSERT_TRUE(label);
    // The label's children are dropped without failing the build, and the label itself is the
    // root.
    EXPECT_STREQ("LabelUI", label->GetClass());

    // xml is either markup text, a file name or a numbered resource; type names the resource type,
    // and message is the exact error text expected afterwards, or empty when none is set.
    struct Failure {
        STRINGorID xml;
        const char* type;
        const char* message;
    } failures[] = {
        {"<Window><VerticalLayout></Label></Window>", nullptr, "Unmatched closing tag"},
        {"<!-- nothing but a comment -->", nullptr, ""},
        {"<Window><Mystery/></Window>", nullptr, ""},
        {"absent.xml", nullptr, "Error opening file"},
        {"", nullptr, "Error opening file"},
        {STRINGorID(99u), "xml", ""},
        {STRINGorID(4u), "png", ""},
    };
    for (const Failure& f : failures) {
        CDialogBuilder builder;
        // Every row must return null: an unmatched closing tag, a document holding only a comment,
        // a top level with nothing buildable, a missing or empty file name, a missing xml
        // resource, and a resource of the wrong type.
        EXPECT_EQ(nullptr, builder.Create(f.xml, f.type)) << f.message;
        // The buffer is zeroed and one byte is held back from the call, so the last byte stays 0
        // as long as the call keeps to the length it is given.
        char message[100] = {};
        builder.GetLastErrorMessage(message, sizeof(message) - 1);
        EXPECT_STREQ(f.message, message);
    }
}

// What every tree the builder hands out must be, however damaged its markup: each control appears once,
// each child sits at its own index and points back to its container, and nothing stays attached to the
// manager (the tree belongs to the caller). Empty when sound, else the first fault found.
std::string TreeFault(CControlUI* root) {
    // A root with a parent would mean part of some other tree was handed out.
    if (root->GetParent() != nullptr) return "the root has a parent";
    std::set<CControlUI*> seen;
    // An explicit stack walks the tree depth-first; the seen set catches a control reached twice,
    // whether it is shared or part of a cycle, before the walk can loop.
    std::vector<CControlUI*> todo{root};
    while (!todo.empty()) {
        CControlUI* control = todo.back();
        todo.pop_back();
        if (!seen.insert(control).second) return "a control appears twice";
        // The caller gets the tree detached from the manager, so any control that still points at
        // a manager is a fault.
        if (control->GetManager() != nullptr) return std::string(control->GetClass()) + " still has the manager";
        IContainerUI* container = AsContainer(control);
        for (int i = 0; container && i < container->GetCount(); ++i) {
            CControlUI* child = container->GetItemAt(i);
            if (child == nullptr) return "a null child";
            if (child->GetParent() != control) return std::string(child->GetClass()) + " has another parent";
            // Checks index and parent together, so the container's list and each child's back
            // pointer must agree.
            if (container->GetItemIndex(child) != i) return std::string(child->GetClass()) + " at the wrong index";
            todo.push_back(child);
        }
    }
    return std::string();
}

// Every byte of two skins replaced by each of a few troublesome characters, and every
// truncation: whatever the markup makes of it, building ends without a crash, and what it builds is a
// sound tree.
TEST(DialogBuilder, DamagedSkinsNeverCrashTheBuild) {
    UseFixtureFolder();
    HostWindow host;
    RecordingCallback callback;
    // Both counts must end above zero, so the damaged input has to produce refused builds as well
    // as built ones.
    int built = 0, refused = 0;
    std::string firstFault;
    auto build = [&](const std::string& xml) {
        CDialogBuilder builder;
        Tree root(builder.Create(xml.c_str(), nullptr, &callback, &host.manager));
        // Increments whichever counter matches the outcome; Tree frees the root either way when
        // the lambda returns.
        ++(root ? built : refused);
        // Only the first fault is kept, together with the markup that caused it; once one is
        // found, later trees are built but not walked.
        if (!root || !firstFault.empty()) return;
        const std::string fault = TreeFault(root.get());
        if (!fault.empty()) firstFault = fault + " in: " + xml;
    };
    const std::string skins[] = {
        ReadFileBytes(FixturePath("resource_skin.xml")),
        "<Window size=\"50,50\"><Font name=\"Arial\" size=\"9\"/><Default name=\"Label\" value=\"width=&quot;3&quot;\"/>"
        "<VerticalLayout><Include source=\"include_label.xml\" count=\"2\"/><Fancy/><Label text=\"x\"/>"
        "</VerticalLayout></Window>",
    };
    for (const std::string& good : skins) {
        ASSERT_FALSE(good.empty());
        // Each position gives one cut to the first `at` bytes (the full text is never a cut) and
        // eight single-byte replacements, so a skin of n bytes is built 9 * n times.
        for (size_t at = 0; at < good.size(); ++at) {
            build(good.substr(0, at));
            // '\x81' is a byte above 0x7F, so the parse also meets input that is not plain ASCII.
            for (char c : {'<', '>', '"', '/', '=', ' ', 'x', '\x81'}) {
                std::string bad = good;
                bad[at] = c;
                build(bad);
            }
        }
    }
    EXPECT_EQ("", firstFault);
    EXPECT_GT(built, 0);
    EXPECT_GT(refused, 0);
}

TEST(DialogBuilder, ResourceSkinsIncludeResourcesOfTheirOwnType) {
    UseThisModule();
    HostWindow host;
    RecordingCallback callback;
    CDialogBuilder builder;
    // Resource 4 of type "xml" builds four labels and applies its Window size of 300.
    Tree skin(builder.Create(STRINGorID(4u), "xml", &callback, &host.manager));
    ASSERT_TRUE(skin);
    EXPECT_EQ((std::vector<std::string>{"LabelUI:title", "LabelUI:body", "LabelUI:maxbtn", "LabelUI:restorebtn"}),
              Children(skin.get()));
    EXPECT_EQ(300, host.manager.GetInitSize().cx);

    CDialogBuilder includer;
    // Resource 6, asked for with the type "XML", builds its includes from resources of that same
    // type, giving two included labels.
    Tree holder(includer.Create(STRINGorID(6u), "XML", nullptr, &host.manager));
    ASSERT_TRUE(holder);
    EXPECT_EQ((std::vector<std::string>{"LabelUI:included", "LabelUI:included"}), Children(holder.get()));
}

}  // namespace
