/*
 * Tests CUIString, the code-page string type, with the system on the GBK code page so that
 * double-byte characters can be built from their bytes. It covers the switch between an inline
 * buffer and the heap, use of the string's own text as a source, and assignment from narrow, wide
 * and null input. It also covers slicing, searching, replacing, comparing and case mapping, all of
 * which must treat each two-byte character as one unit, and the two formatting calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/UIString.h"

using SkinUI::CUIString;

namespace {

// Texts below hold GBK double-byte characters whose trail byte is also an ASCII character:
// "\x95\x5C" ends in a backslash, "\x81\x61" in "a", "\x81\x41" in "A".
const char kTrailBackslash[] = "\x95\x5C";

// True when the data pointer lies inside the object itself, meaning the text uses the inline
// buffer rather than the heap.
bool IsInline(const CUIString& s) {
    const char* p = s.GetData();
    const char* self = reinterpret_cast<const char*>(&s);
    return p >= self && p < self + sizeof(CUIString);
}

// Every test below that builds characters from bytes depends on code page 936.
TEST(UIString, RunsOnTheGbkCodePage) { ASSERT_EQ(936u, GetACP()) << "tests expect LANG=zh_CN.UTF-8 (tools/env.sh)"; }

TEST(UIString, ShortTextsStayInlineAndLongOnesMoveToTheHeapAndBack) {
    // 62 bytes still fit inline and 63 move to the heap. A short text assigned afterwards returns
    // inline.
    CUIString s(std::string(62, 'x').c_str());
    EXPECT_TRUE(IsInline(s));
    s = std::string(63, 'y').c_str();
    EXPECT_FALSE(IsInline(s));
    EXPECT_EQ(63, s.GetLength());
    s = "0123456789";
    EXPECT_TRUE(IsInline(s));
    EXPECT_STREQ("0123456789", s);

    CUIString grown(std::string(62, 'a').c_str());
    // Appending one byte to 62 crosses the same limit as assigning 63.
    grown.Append("b");
    EXPECT_FALSE(IsInline(grown));
    EXPECT_EQ(std::string(62, 'a') + "b", grown.GetData());
    for (int i = 0; i < 100; ++i) grown += 'c';
    EXPECT_EQ(std::string(62, 'a') + "b" + std::string(100, 'c'), grown.GetData());
    // Emptying goes back to the inline buffer.
    grown.Empty();
    EXPECT_TRUE(IsInline(grown));
    EXPECT_TRUE(grown.IsEmpty());
}

TEST(UIString, OwnTextAsSourceSurvivesReallocation) {
    CUIString s(std::string(40, 'a').c_str());
    s += s;  // crosses the inline limit while reading itself
    EXPECT_EQ(std::string(80, 'a'), s.GetData());
    // Appends a pointer into its own buffer, the last 10 of 80 bytes, giving 90.
    s += s.GetData() + 70;
    EXPECT_EQ(std::string(90, 'a'), s.GetData());
    // Assigning from byte 85 of its own 90 keeps the last five.
    s.Assign(s.GetData() + 85);
    EXPECT_STREQ("aaaaa", s);
    s = s;
    EXPECT_STREQ("aaaaa", s);
    CUIString formatted("abc");
    // Both arguments point into the text that Format replaces, yet the result must hold both
    // copies.
    formatted.Format("%s-%s", formatted.GetData(), formatted.GetData());
    EXPECT_STREQ("abc-abc", formatted);
}

TEST(UIString, AssignCopiesAtMostTheSourceText) {
    CUIString s;
    s.Assign("abcdef", 3);
    EXPECT_STREQ("abc", s);
    s.Assign("ab", 50);  // a length past the source's end stops at its terminator
    EXPECT_STREQ("ab", s);
    s.Assign(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    // A null operand on the right adds nothing.
    EXPECT_STREQ("xy", CUIString("xy") + static_cast<const char*>(nullptr));
    s = 'q';
    EXPECT_STREQ("q", s);
}

TEST(UIString, WideTextIsConvertedToTheCodePage) {
    CUIString s;
    s = L"\u4E2D\u6587";  // 中文
    EXPECT_STREQ("中文", s);
    s += L"ok";
    EXPECT_STREQ("中文ok", s);
    std::wstring longWide(100, L'\u4E2D');
    s = longWide.c_str();
    // Each of the 100 wide characters becomes two code-page bytes, 200 in all, which is past the
    // inline limit.
    EXPECT_EQ(200, s.GetLength());
    s = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

struct SliceCase {
    const char* text;
    char op;
    int a, b;
    const char* expected;
};

TEST(UIString, LeftMidRightClampToTheText) {
    // Mid with count -1 runs to the end. A negative start clamps to 0, a count past the end clamps
    // to the end, and a start at or past the length gives empty. Left and Right give empty for a
    // negative count and the whole text for a count past the length.
    const SliceCase cases[] = {
        {"abcdef", 'M', 2, -1, "cdef"}, {"abcdef", 'M', 2, 2, "cd"},  {"abcdef", 'M', 4, 10, "ef"},
        {"abcdef", 'M', 6, 1, ""},      {"abcdef", 'M', 9, 1, ""},    {"abcdef", 'M', -3, 2, "ab"},
        {"abcdef", 'L', -3, 0, ""},     {"abcdef", 'L', 2, 0, "ab"},  {"abc", 'L', 10, 0, "abc"},
        {"abc", 'R', 10, 0, "abc"},     {"abc", 'R', 2, 0, "bc"},     {"abc", 'R', -1, 0, ""},
    };
    for (const SliceCase& c : cases) {
        CUIString s(c.text);
        CUIString result = c.op == 'M' ? s.Mid(c.a, c.b) : c.op == 'L' ? s.Left(c.a) : s.Right(c.a);
        EXPECT_STREQ(c.expected, result) << c.op << "(" << c.a << "," << c.b << ") of " << c.text;
    }
}

struct FindCase {
    std::string text;
    std::string needle;  // one character searches with Find(char)
    bool asChar;
    int start;
    int expected;
};

TEST(UIString, FindMatchesWholeCharactersOnly) {
    // Find(char) skips trail bytes: in 0x95 0x5C followed by a backslash, the 0x5C at index 1 is
    // passed over and the match is at 2. Likewise, x 0x81 0x61 b holds no whole-character "ab". An
    // empty needle matches at the start position, here the end. A start below zero or past the end
    // returns -1.
    const FindCase cases[] = {
        {"abcabc", "b", true, 0, 1},
        {"abcabc", "b", true, 2, 4},
        {"abc", "a", true, 5, -1},
        {"abc", "a", true, -1, -1},
        {std::string(kTrailBackslash) + "\\", "\\", true, 0, 2},
        {"\x81\x61" "a", "a", true, 0, 2},
        {"abcabc", "ca", false, 0, 2},
        {"abcabc", "bc", false, 2, 4},
        {"abc", "a", false, 4, -1},
        {"abc", "", false, 3, 3},
        {"x\x81\x61" "b", "ab", false, 0, -1},
        {"中文中文", "文", false, 3, 6},
    };
    for (const FindCase& c : cases) {
        CUIString s(c.text.c_str());
        int found = c.asChar ? s.Find(c.needle[0], c.start) : s.Find(c.needle.c_str(), c.start);
        EXPECT_EQ(c.expected, found) << "'" << c.needle << "' from " << c.start;
    }
    EXPECT_EQ(3, CUIString("a\\b\\c").ReverseFind('\\'));
    // The only backslash byte is a trail byte, so there is no match.
    EXPECT_EQ(-1, CUIString(kTrailBackslash).ReverseFind('\\'));
    EXPECT_EQ(0, CUIString((std::string("\\") + kTrailBackslash).c_str()).ReverseFind('\\'));
}

struct ReplaceCase {
    std::string text, from, to, expected;
    int count;
};

TEST(UIString, ReplaceNeverSplitsACharacterNorRescansTheReplacement) {
    // Replacing a with aa in aaa gives six a's and a count of 3, because scanning resumes after
    // each inserted text. An empty search text replaces nothing, and trail bytes equal to the
    // search text are left alone. The 70-byte case grows to 140 bytes, past the inline limit.
    const ReplaceCase cases[] = {
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"abcabc", "bc", "", "aa", 2},
        {"abc", "x", "y", "abc", 0},
        {"abc", "", "y", "abc", 0},
        {"\x81\x61" "a", "a", "b", "\x81\x61" "b", 1},
        {std::string("a\\") + kTrailBackslash, "\\", "/", std::string("a/") + kTrailBackslash, 1},
        {"中文中", "中", "x", "x文x", 2},
        {std::string(70, 'a'), "a", "bb", std::string(140, 'b'), 70},
    };
    for (const ReplaceCase& c : cases) {
        CUIString s(c.text.c_str());
        EXPECT_EQ(c.count, s.Replace(c.from.c_str(), c.to.c_str())) << c.text;
        EXPECT_EQ(c.expected, s.GetData()) << c.text;
    }
}

// Compare results carry meaning only through their sign, so they are reduced to -1, 0 or 1.
int Sign(int v) { return (v > 0) - (v < 0); }

struct CompareCase {
    const char* a;
    const char* b;
    int sign;
    int signNoCase;
};

TEST(UIString, CompareTakesDoubleByteCharactersAsUnits) {
    // 0x81 0x41 and 0x81 0x61 differ only in trail bytes that look like A and a, so even
    // CompareNoCase keeps them apart. A double-byte character sorts after Z, and a null argument
    // compares equal to an empty string.
    const CompareCase cases[] = {
        {"abc", "abd", -1, -1},
        {"ABC", "abc", -1, 0},
        {"abc", "ab", 1, 1},
        {"\x81\x41", "\x81\x61", -1, -1},  // trail bytes are not letters
        {"a", "a\x81\x40", -1, -1},
        {"中文", "中文", 0, 0},
        {"Z", "中", -1, -1},
        {"", nullptr, 0, 0},
    };
    for (const CompareCase& c : cases) {
        CUIString s(c.a);
        EXPECT_EQ(c.sign, Sign(s.Compare(c.b))) << c.a;
        EXPECT_EQ(c.signNoCase, Sign(s.CompareNoCase(c.b))) << c.a;
    }
    CUIString s("m");
    EXPECT_TRUE(s == "m");
    EXPECT_TRUE(s != "n");
    EXPECT_TRUE(s < "n" && s <= "m" && s > "l" && s >= "m");
}

TEST(UIString, CaseMappingLeavesTrailBytesAndTheTerminatorAlone) {
    CUIString s("a\x81\x61z");
    // Only the ASCII letters change; the 0x61 trail byte is left as it is.
    s.MakeUpper();
    EXPECT_STREQ("A\x81\x61Z", s);
    s.MakeLower();
    EXPECT_STREQ("a\x81\x61z", s);

    // A lead byte right before the terminator must not carry the walk past it.
    CUIString lone("xxxxxxxx");
    lone = "a\x81";
    lone.MakeUpper();
    EXPECT_STREQ("A\x81", lone);
    // Byte 3 is left over from the eight x's. It stays x only if upper-casing stopped at the
    // terminator in byte 2.
    EXPECT_EQ('x', lone.GetData()[3]);
}

TEST(UIString, FormatHasNoLimitAndSmallFormatCutsOnAWholeCharacter) {
    CUIString s;
    std::string longArg(300, 'q');
    // Format returns the new length: 300 + 1 + 4 = 305.
    EXPECT_EQ(305, s.Format("%s-%04d", longArg.c_str(), 7));
    EXPECT_EQ(longArg + "-0007", s.GetData());

    EXPECT_EQ(5, s.SmallFormat("%d/%s", 12, "ab"));
    EXPECT_STREQ("12/ab", s);
    s.SmallFormat("%s", std::string(100, 'z').c_str());
    // SmallFormat keeps at most 63 bytes and cuts longer output.
    EXPECT_EQ(std::string(63, 'z'), s.GetData());
    // 62 bytes and a two-byte character: only the character that fits whole is kept.
    s.SmallFormat("%s中", std::string(62, 'z').c_str());
    EXPECT_EQ(std::string(62, 'z'), s.GetData());
}

}  // namespace
