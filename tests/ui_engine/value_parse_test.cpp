/*
 * Table-driven checks of three text readers: ReadIntList fills a fixed count of integers from
 * separated text, ReadColor reads hex after an optional '#', and IsTrueText accepts one exact
 * spelling. Each failing row prints its input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/ValueParse.h"

using namespace SkinUI;

TEST(ValueParse, IntegerListsReadOneSeparatorAndStopAtTheEnd) {
    struct Case {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"22,250,0,0", {22, 250, 0, 0}},
        {"565;298", {565, 298, 0, 0}},
        {"1,,3", {1, 0, 3, 0}},  // two commas: the skipped one ends the second number at 0
        {"-30,5,-10,25", {-30, 5, -10, 25}},
        {"7", {7, 0, 0, 0}},  // missing numbers read as 0 without stepping past the terminator
        {"", {0, 0, 0, 0}},
        {"abc", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Slots start at -1, so any slot ReadIntList leaves unwritten fails the comparison; every
        // expected entry is either a parsed number or 0.
        int values[4] = {-1, -1, -1, -1};
        ReadIntList(c.text, values, 4);
        EXPECT_EQ(c.expected, std::vector<int>(values, values + 4)) << c.text;
    }
}

TEST(ValueParse, ColoursAreHexAfterAnOptionalHashAndSaturate) {
    struct Case {
        const char* text;
        bool skipBlanks;
        DWORD expected;
    } cases[] = {
        {"#FF000000", false, 0xFF000000}, {"FF00FF", false, 0x00FF00FF},   {" \t#FFA7A6AA", true, 0xFFA7A6AA},
        {" #FFA7A6AA", false, 0},         {"#00FFFFFF", false, 0x00FFFFFF}, {"#FFFFFFFFFFFF", false, 0xFFFFFFFF},
        {"#zz", false, 0},                {"", false, 0},                   {"#", true, 0},
    };
    // Blanks are skipped only when asked: " #FFA7A6AA" without skipping reads 0, and twelve hex
    // digits saturate to 0xFFFFFFFF instead of wrapping.
    for (const Case& c : cases) EXPECT_EQ(c.expected, ReadColor(c.text, c.skipBlanks)) << '"' << c.text << '"';
    EXPECT_EQ(0u, ReadColor(nullptr));
}

TEST(ValueParse, OnlyTheExactTextTrueIsTrue) {
    EXPECT_TRUE(IsTrueText("true"));
    for (const char* text : {"True", "TRUE", "1", "true ", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(IsTrueText(text)) << (text ? text : "(null)");
}
