/*
 * Checks the growth and bounds rules of CStdPtrArray, which stores pointer values, and
 * CStdValArray, which copies fixed-size records into its own block. Each test builds an array,
 * drives Add, InsertAt, Remove, SetAt and Resize, and reads the count, the allocated room and the
 * items back. Items turns a pointer array into plain ints so whole contents compare in one
 * expectation.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/UIArrays.h"

using SkinUI::CStdPtrArray;
using SkinUI::CStdValArray;

namespace {

LPVOID P(int n) { return reinterpret_cast<LPVOID>(static_cast<INT_PTR>(n)); }

std::vector<int> Items(const CStdPtrArray& a) {
    std::vector<int> out;
    for (int i = 0; i < a.GetSize(); ++i) out.push_back(static_cast<int>(reinterpret_cast<INT_PTR>(a.GetAt(i))));
    return out;
}

// Room is 0 until the first Add, which allocates 11; when an Add brings the count up to the room,
// the room doubles. So item 11 gives 22, item 22 gives 44, and item 44 gives 88.
TEST(PtrArray, AllocationStartsAtElevenAndDoublesWhenTheCountReachesIt) {
    struct Step {
        int itemsAfter;
        int allocated;
    };
    const Step steps[] = {{1, 11}, {10, 11}, {11, 22}, {21, 22}, {22, 44}, {44, 88}};
    CStdPtrArray a;
    EXPECT_EQ(0, a.GetAllocated());
    for (const Step& step : steps) {
        while (a.GetSize() < step.itemsAfter) ASSERT_TRUE(a.Add(P(a.GetSize() + 1)));
        EXPECT_EQ(step.allocated, a.GetAllocated()) << "after " << step.itemsAfter << " items";
    }
    EXPECT_EQ(44, static_cast<int>(reinterpret_cast<INT_PTR>(a[43])));

    // A reserved room of 5 follows the same rule: the fifth Add reaches it and doubles it to 10.
    CStdPtrArray preallocated(5);
    for (int i = 0; i < 4; ++i) preallocated.Add(P(i));
    EXPECT_EQ(5, preallocated.GetAllocated());
    preallocated.Add(P(4));
    EXPECT_EQ(10, preallocated.GetAllocated());

    // A block whose byte size would wrap is never allocated, so the room stays what was reserved.
    CStdPtrArray oversized(0x40000001);
    // The oversized reservation is refused, so the room is 0, and the first Add then takes the
    // default 11.
    EXPECT_EQ(0, oversized.GetAllocated());
    EXPECT_TRUE(oversized.Add(P(1)));
    EXPECT_EQ(11, oversized.GetAllocated());

    // InsertAt grows the array the same way Add does: the eleventh insert doubles the room to 22.
    CStdPtrArray viaInsert;
    for (int i = 0; i < 11; ++i) viaInsert.InsertAt(0, P(i));
    EXPECT_EQ(22, viaInsert.GetAllocated());
}

TEST(PtrArray, IndexedOperationsCheckTheirBounds) {
    CStdPtrArray a;
    a.Add(P(1));
    a.Add(P(3));
    EXPECT_TRUE(a.InsertAt(1, P(2)));
    // An index equal to the count is accepted and appends; an index past the count or a negative
    // one is refused and leaves the array unchanged.
    EXPECT_TRUE(a.InsertAt(3, P(4)));  // at the count: appends
    EXPECT_TRUE(a.InsertAt(0, P(0)));
    EXPECT_FALSE(a.InsertAt(6, P(9)));
    EXPECT_FALSE(a.InsertAt(-1, P(9)));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), Items(a));

    EXPECT_TRUE(a.Remove(0));
    EXPECT_TRUE(a.Remove(3));
    // Two removals leave three items, so index 3 is now out of range.
    EXPECT_FALSE(a.Remove(3));
    EXPECT_FALSE(a.Remove(-1));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Items(a));

    EXPECT_TRUE(a.SetAt(2, P(7)));
    EXPECT_FALSE(a.SetAt(3, P(8)));
    // A read out of range returns nullptr rather than failing.
    EXPECT_EQ(nullptr, a.GetAt(3));
    EXPECT_EQ(nullptr, a.GetAt(-1));
    EXPECT_EQ(2, a.Find(P(7)));
    EXPECT_EQ(-1, a.Find(P(8)));

    CStdPtrArray copy(a);
    CStdPtrArray assigned;
    assigned.Add(P(99));
    assigned = a;
    EXPECT_EQ(Items(a), Items(copy));
    EXPECT_EQ(Items(a), Items(assigned));

    // Resize sets both the count and the room to exactly 3 and leaves the entries as null, which
    // Items reads as 0; the next Add then doubles the room to 6.
    a.Resize(3);
    EXPECT_EQ(3, a.GetSize());
    EXPECT_EQ(3, a.GetAllocated());
    EXPECT_EQ((std::vector<int>{0, 0, 0}), Items(a));
    a.Add(P(5));
    EXPECT_EQ(6, a.GetAllocated());
    // Empty frees the block of a pointer array, so the room drops to 0 and GetData returns null.
    a.Empty();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(0, a.GetAllocated());
    EXPECT_EQ(nullptr, a.GetData());
}

struct Record {
    int id;
    char tag[6];
};

// The array copies sizeof(Record) bytes per item. Twelve adds pass the room of 11, so it becomes
// 22, and item 11's tag reads "r" followed by 'a'+11, which is "rl".
TEST(ValArray, CopiesValuesInAndKeepsItsBlockWhenEmptied) {
    CStdValArray a(sizeof(Record));
    for (int i = 0; i < 12; ++i) {
        Record r = {i, "r"};
        r.tag[1] = static_cast<char>('a' + i);
        ASSERT_TRUE(a.Add(&r));
    }
    EXPECT_EQ(22, a.GetAllocated());
    EXPECT_EQ(11, static_cast<Record*>(a.GetAt(11))->id);
    EXPECT_STREQ("rl", static_cast<Record*>(a[11])->tag);
    EXPECT_EQ(nullptr, a.GetAt(12));
    EXPECT_EQ(nullptr, a.GetAt(-1));

    EXPECT_TRUE(a.Remove(0));
    // After one removal 11 items remain, so index 11 is out of range.
    EXPECT_FALSE(a.Remove(11));
    EXPECT_EQ(1, static_cast<Record*>(a.GetAt(0))->id);
    EXPECT_EQ(11, a.GetSize());

    LPVOID block = a.GetData();
    // Unlike the pointer array, emptying keeps the same block and its room of 22.
    a.Empty();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(block, a.GetData());
    EXPECT_EQ(22, a.GetAllocated());
}

}  // namespace
