/*
 * Checks the geometry wrappers, the string-or-resource-id holder and the scoped wait cursor
 * against the Win32 structures and calls they wrap. CUIRect operations run from a table that gives
 * a start rectangle, an operation and the expected result, and each result is compared with
 * EqualRect. Size and point construction, id packing and cursor restoring are checked directly.
 */
#include <gtest/gtest.h>

#include "core/StringOrId.h"
#include "core/UIRect.h"
#include "core/WaitCursor.h"

using SkinUI::CPoint;
using SkinUI::CSize;
using SkinUI::CUIRect;

namespace {

// Compares with the Win32 EqualRect. On failure it prints the case label and then the actual edges
// as left,top,right,bottom, so the failing table row can be found.
void ExpectRect(const RECT& expected, const RECT& actual, const char* what) {
    EXPECT_TRUE(EqualRect(&expected, &actual)) << what << ": got " << actual.left << "," << actual.top << ","
                                                << actual.right << "," << actual.bottom;
}

TEST(UIRect, OperationsTable) {
    struct Case {
        const char* what;
        RECT start;
        void (*op)(CUIRect&);
        RECT expected;
    };
    // Join and Union differ only when the start is empty: Join still stretches from the (0,0)
    // corner, while Union takes the other rectangle as it is. ResetOffset keeps the size, so
    // {-3,4,7,9}, which is 10 wide and 5 high, becomes {0,0,10,5}. Inflate(1,2) moves left and top
    // out by 1 and 2 and right and bottom by the same amounts, and Deflate moves them in.
    const Case cases[] = {
        {"join keeps an empty rectangle's corner", {0, 0, 0, 0}, [](CUIRect& r) { r.Join({5, 5, 10, 10}); }, {0, 0, 10, 10}},
        {"join", {2, 8, 4, 9}, [](CUIRect& r) { r.Join({5, 1, 10, 3}); }, {2, 1, 10, 9}},
        {"union skips an empty rectangle", {0, 0, 0, 0}, [](CUIRect& r) { CUIRect o(5, 5, 10, 10); r.Union(o); }, {5, 5, 10, 10}},
        {"union", {0, 0, 2, 2}, [](CUIRect& r) { CUIRect o(5, 5, 10, 10); r.Union(o); }, {0, 0, 10, 10}},
        {"normalize", {10, 20, 1, 2}, [](CUIRect& r) { r.Normalize(); }, {1, 2, 10, 20}},
        {"reset offset", {-3, 4, 7, 9}, [](CUIRect& r) { r.ResetOffset(); }, {0, 0, 10, 5}},
        {"offset", {1, 1, 2, 2}, [](CUIRect& r) { r.Offset(3, -1); }, {4, 0, 5, 1}},
        {"inflate", {5, 5, 10, 10}, [](CUIRect& r) { r.Inflate(1, 2); }, {4, 3, 11, 12}},
        {"deflate", {5, 5, 10, 10}, [](CUIRect& r) { r.Deflate(1, 2); }, {6, 7, 9, 8}},
        {"empty", {5, 5, 10, 10}, [](CUIRect& r) { r.Empty(); }, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh rectangle, so one operation's result never feeds the next.
        CUIRect r(c.start);
        c.op(r);
        ExpectRect(c.expected, r, c.what);
    }
    CUIRect r(1, 2, 11, 32);
    EXPECT_EQ(10, r.GetWidth());
    EXPECT_EQ(30, r.GetHeight());
    EXPECT_FALSE(r.IsNull());
    // A default rectangle is all zeros, and IsNull reports it as null.
    EXPECT_TRUE(CUIRect().IsNull());
    static_assert(sizeof(CUIRect) == sizeof(RECT), "same layout as RECT");
}

TEST(SizeAndPoint, ConstructionForms) {
    // A size built from a RECT takes its width and height: 15-10=5 and 60-20=40.
    CSize fromRect(RECT{10, 20, 15, 60});
    EXPECT_EQ(5, fromRect.cx);
    EXPECT_EQ(40, fromRect.cy);
    EXPECT_EQ(0, CSize().cx);

    struct PointCase {
        LPARAM packed;
        int x, y;
    };
    // The two halves are read as signed 16-bit values. In 0x8000FFFF the low word 0xFFFF gives
    // x=-1 and the high word 0x8000 gives y=-32768.
    const PointCase cases[] = {
        {MAKELPARAM(10, 20), 10, 20},
        {MAKELPARAM(-5, -7), -5, -7},
        {static_cast<LPARAM>(0x8000FFFF), -1, -32768},
    };
    for (const PointCase& c : cases) {
        CPoint p(c.packed);
        EXPECT_EQ(c.x, p.x);
        EXPECT_EQ(c.y, p.y);
    }
    CPoint two(3, 4);
    EXPECT_EQ(4, two.y);
}

TEST(StringOrId, HighBitsDecideBetweenTextAndId) {
    // A small integer is stored the way MAKEINTRESOURCEA stores it, as a pointer value with no
    // high bits. That is how IsResourceId tells an id from text.
    SkinUI::STRINGorID id(4u);
    EXPECT_TRUE(id.IsResourceId());
    EXPECT_EQ(4u, id.GetResourceId());
    EXPECT_EQ(MAKEINTRESOURCEA(4), id.m_lpstr);
    SkinUI::STRINGorID text("skin.xml");
    EXPECT_FALSE(text.IsResourceId());
    EXPECT_STREQ("skin.xml", text.m_lpstr);
    SkinUI::STRINGorID wide(0x12345u);
    // GetResourceId keeps only the low 16 bits, so 0x12345 gives 0x2345.
    EXPECT_EQ(0x2345u, wide.GetResourceId());
    // Assignment carries over the id form.
    text = id;
    EXPECT_TRUE(text.IsResourceId());
}

TEST(WaitCursor, ShowsTheWaitCursorForItsScope) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    // The two cursors must differ, or the checks below could not tell them apart.
    ASSERT_NE(arrow, wait);
    SetCursor(arrow);
    {
        SkinUI::CWaitCursor busy;
        EXPECT_EQ(wait, GetCursor());
    }
    // Leaving the scope restores the cursor that was current before.
    EXPECT_EQ(arrow, GetCursor());
}

}  // namespace
