// The paint manager's tables: fonts, default attribute lists, parent resources and settings.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "controls/Label.h"
#include "engine_test_support.h"

using namespace SkinUI;

TEST(ManagerFonts, IndicesFallBackToTheDefaultAndFaceNamesAreCutWithTheirTerminator) {
    CPaintManagerUI manager;
    // The first two custom fonts take indices 0 and 1.
    HFONT first = manager.AddFont("Tahoma", 15, true, false, false);
    HFONT second = manager.AddFont("Tahoma", 12, false, true, true);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2u, manager.GetCustomFontCount());
    EXPECT_EQ(first, manager.GetFont(0));
    EXPECT_EQ(second, manager.GetFont(1));
    // Any index outside the custom table returns the default font's handle instead of failing.
    for (int outside : {-1, 2, 1000}) EXPECT_EQ(manager.GetDefaultFontInfo()->hFont, manager.GetFont(outside));
    EXPECT_EQ(1, manager.GetFontIndex(second));
    EXPECT_EQ(0, manager.GetFontIndex("Tahoma", 15, true, false, false));
    // The lookup by attributes needs every one to match; here only boldness differs, and the
    // result is -1.
    EXPECT_EQ(-1, manager.GetFontIndex("Tahoma", 15, false, false, false));
    EXPECT_TRUE(manager.FindFont(second));

    LOGFONTA lf;
    ASSERT_TRUE(::GetObjectA(first, sizeof(lf), &lf));
    // The font is created with a negative height of the given size, bold weight and ClearType
    // quality.
    EXPECT_EQ(-15, lf.lfHeight);
    EXPECT_GE(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(CLEARTYPE_QUALITY, lf.lfQuality);
    EXPECT_TRUE(manager.GetFontInfo(1)->underline);

    // A 40-character face name keeps 31 characters and its terminator.
    const std::string longFace(40, 'F');
    HFONT cut = manager.AddFont(longFace.c_str(), 10, false, false, false);
    ASSERT_NE(nullptr, cut);
    ASSERT_TRUE(::GetObjectA(cut, sizeof(lf), &lf));
    EXPECT_EQ(std::string(31, 'F'), lf.lfFaceName);
    EXPECT_EQ(std::string(31, 'F'), static_cast<const char*>(manager.GetFontInfo(cut)->faceName));
    // A lookup with the full 40-character name finds the font, because the name is cut the same
    // way before comparing.
    EXPECT_EQ(cut, manager.GetFont(longFace.c_str(), 10, false, false, false));  // looked up by the same cut

    // Removing index 0 moves the second font down to index 0. An index of 5 is past the end and
    // returns false.
    EXPECT_TRUE(manager.RemoveFontAt(0));
    EXPECT_EQ(0, manager.GetFontIndex(second));
    EXPECT_FALSE(manager.RemoveFontAt(5));

    manager.SetDefaultFont("Tahoma", 20, false, false, false);
    EXPECT_EQ(20, manager.GetDefaultFontInfo()->size);

    // Sizes come from the skin: the lowest int turns into the highest height instead of overflowing.
    HFONT extreme = manager.AddFont("Tahoma", INT_MIN, false, false, false);
    ASSERT_NE(nullptr, extreme);
    ASSERT_TRUE(::GetObjectA(extreme, sizeof(lf), &lf));
    EXPECT_EQ(INT_MAX, lf.lfHeight);
    manager.SetDefaultFont("Tahoma", INT_MIN, false, false, false);
    ASSERT_TRUE(::GetObjectA(manager.GetDefaultFontInfo()->hFont, sizeof(lf), &lf));
    EXPECT_EQ(INT_MAX, lf.lfHeight);
}

TEST(ManagerResources, DefaultListsKeepTheFirstAndParentsAreSearchedWithoutCycles) {
    CPaintManagerUI parent, child, grandChild;
    // Adding a second list under the same control name keeps the first list.
    parent.AddDefaultAttributeList("Label", "textcolor=\"#FF112233\"");
    parent.AddDefaultAttributeList("Label", "textcolor=\"#FF445566\"");
    EXPECT_STREQ("textcolor=\"#FF112233\"", parent.GetDefaultAttributeList("Label"));
    EXPECT_EQ(nullptr, child.GetDefaultAttributeList("Label"));

    // Parents chain upward. Any link that would make a manager its own ancestor, directly or
    // through a chain, is refused.
    EXPECT_TRUE(child.UseParentResource(&parent));
    EXPECT_TRUE(grandChild.UseParentResource(&child));
    EXPECT_FALSE(parent.UseParentResource(&grandChild));  // would close a loop
    EXPECT_FALSE(parent.UseParentResource(&parent));
    // The grandchild finds the list two levels up.
    EXPECT_STREQ("textcolor=\"#FF112233\"", grandChild.GetDefaultAttributeList("Label"));

    parent.SetDefaultFontColor(0xFF0000AA);
    child.SetDefaultFontColor(0xFF00AA00);
    EXPECT_EQ(0xFF0000AAu, grandChild.GetDefaultFontColor());  // the topmost parent's colours count
    HFONT shared = parent.AddFont("Tahoma", 13, false, false, false);
    // Lookup by attributes searches the parents, but GetFontIndex only covers the grandchild's own
    // table, hence -1.
    EXPECT_EQ(shared, grandChild.GetFont("Tahoma", 13, false, false, false));
    EXPECT_EQ(-1, grandChild.GetFontIndex(shared));

    CLabelUI label;
    label.ApplyAttributeList(grandChild.GetDefaultAttributeList("Label"));
    EXPECT_EQ(0xFF112233u, label.GetTextColor());
    // After removal from the parent, the grandchild sees nothing. Its lookups go to the parent
    // each time rather than to a copy.
    EXPECT_TRUE(parent.RemoveDefaultAttributeList("Label"));
    EXPECT_EQ(nullptr, grandChild.GetDefaultAttributeList("Label"));
    // Passing nullptr detaches from the parent and returns true.
    EXPECT_TRUE(grandChild.UseParentResource(nullptr));
}

TEST(ManagerSettings, ResourcePathHslAndOptionGroups) {
    struct Case {
        const char* in;
        const char* out;
    } paths[] = {{"C:\\skins", "C:\\skins\\"}, {"C:\\skins\\", "C:\\skins\\"}, {"C:/skins/", "C:/skins/"}, {"", ""}};
    // A backslash is appended when the path lacks a trailing separator. A path already ending in
    // either slash, or an empty path, is kept as is. The path is static, shared by every manager.
    for (const Case& c : paths) {
        CPaintManagerUI::SetResourcePath(c.in);
        EXPECT_STREQ(c.out, CPaintManagerUI::GetResourcePath()) << c.in;
    }

    short h, s, l;
    // Values are clamped: hue 500 to 360, saturation -5 to 0, lightness 300 to 200.
    CPaintManagerUI::SetHSL(true, 500, -5, 300);
    CPaintManagerUI::GetHSL(&h, &s, &l);
    EXPECT_EQ(360, h);
    EXPECT_EQ(0, s);
    EXPECT_EQ(200, l);
    // HSL is static, so it is put back to the neutral 180,100,100 for later tests.
    CPaintManagerUI::SetHSL(true, 180, 100, 100);

    CPaintManagerUI manager;
    CControlUI one, two;
    EXPECT_TRUE(manager.AddOptionGroup("g", &one));
    // The same control is not added twice to one group.
    EXPECT_FALSE(manager.AddOptionGroup("g", &one));
    EXPECT_TRUE(manager.AddOptionGroup("g", &two));
    EXPECT_EQ(2, manager.GetOptionGroup("g")->GetSize());
    manager.RemoveOptionGroup("g", &one);
    manager.RemoveOptionGroup("g", &two);
    EXPECT_EQ(nullptr, manager.GetOptionGroup("g"));  // an emptied group is gone
}
