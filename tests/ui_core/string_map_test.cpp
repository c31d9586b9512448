/*
 * Tests CStdStringPtrMap, a hash map from text keys to pointer values. It covers the hash, the
 * bucket count, and the order in which GetAt enumerates items. It also covers how Insert, Set,
 * Find, Remove, RemoveAll and Resize treat present, missing and null entries. Values are small
 * integers cast to pointers by P, so they are compared but never dereferenced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/StringPtrMap.h"

using SkinUI::CStdStringPtrMap;

namespace {

LPVOID P(int n) { return reinterpret_cast<LPVOID>(static_cast<INT_PTR>(n)); }

// Collects the keys in GetAt order, which is the enumeration order the tests check.
std::vector<std::string> Keys(const CStdStringPtrMap& map) {
    std::vector<std::string> keys;
    for (int i = 0; i < map.GetSize(); ++i) keys.push_back(map.GetAt(i));
    return keys;
}

TEST(StringPtrMap, HashWalksBytesBackwardsAsSignedValues) {
    // Walking "ab" from the end: 'b' gives 98, then 98*33 + 97 = 3331.
    EXPECT_EQ(3331u, CStdStringPtrMap::HashKey("ab"));
    EXPECT_EQ(0u, CStdStringPtrMap::HashKey(""));
    // The byte 0x80 is read as signed -128, which becomes 0xFFFFFF80 as an unsigned value.
    EXPECT_EQ(0xFFFFFF80u, CStdStringPtrMap::HashKey("\x80"));
    EXPECT_EQ(static_cast<UINT>(-128 * 33 + 97), CStdStringPtrMap::HashKey("a\x80"));
    // Passing 5 to the constructor gives 16 buckets, while Resize(5) below keeps exactly 5.
    EXPECT_EQ(83, CStdStringPtrMap().GetBucketCount());
    EXPECT_EQ(16, CStdStringPtrMap(5).GetBucketCount());
}

TEST(StringPtrMap, EnumeratesBucketsFromTheLastAndHitsMoveToTheFront) {
    // 16 buckets: "a" (97) and "q" (113) share bucket 1, "b" (98) is in bucket 2; "\x80"
    // hashes to 0xFFFFFF80, bucket 0.
    CStdStringPtrMap map(16);
    ASSERT_TRUE(map.Insert("a", P(1)));
    ASSERT_TRUE(map.Insert("b", P(2)));
    ASSERT_TRUE(map.Insert("q", P(3)));
    ASSERT_TRUE(map.Insert("\x80", P(4)));
    // Bucket 2 comes first, then bucket 1 with the later-inserted q ahead of a, then bucket 0.
    EXPECT_EQ((std::vector<std::string>{"b", "q", "a", "\x80"}), Keys(map));

    // Passing false looks up without moving the item. The default call moves a hit to the front of
    // its chain.
    EXPECT_EQ(P(1), map.Find("a", false));
    EXPECT_EQ((std::vector<std::string>{"b", "q", "a", "\x80"}), Keys(map));
    EXPECT_EQ(P(1), map.Find("a"));
    EXPECT_EQ((std::vector<std::string>{"b", "a", "q", "\x80"}), Keys(map));
    EXPECT_STREQ("a", map[1]);
    // Indexes outside 0 to size-1 give null.
    EXPECT_EQ(nullptr, map.GetAt(4));
    EXPECT_EQ(nullptr, map.GetAt(-1));

    EXPECT_TRUE(map.Remove("a"));
    EXPECT_FALSE(map.Remove("a"));
    EXPECT_EQ((std::vector<std::string>{"b", "q", "\x80"}), Keys(map));
    EXPECT_EQ(nullptr, map.Find("a"));
    EXPECT_EQ(P(3), map.Find("q"));
    EXPECT_EQ(3, map.GetSize());

    // Set finds its key without moving it: only Insert and optimised lookups reorder a chain.
    ASSERT_TRUE(map.Insert("a", P(1)));
    EXPECT_EQ((std::vector<std::string>{"b", "a", "q", "\x80"}), Keys(map));
    EXPECT_EQ(P(3), map.Set("q", P(5)));
    EXPECT_EQ((std::vector<std::string>{"b", "a", "q", "\x80"}), Keys(map));
}

TEST(StringPtrMap, InsertKeepsExistingDataAndSetReplacesIt) {
    CStdStringPtrMap map;
    EXPECT_TRUE(map.Insert("font", P(1)));
    EXPECT_FALSE(map.Insert("font", P(2)));
    EXPECT_EQ(P(1), map.Find("font"));
    EXPECT_EQ(nullptr, map.Find("Font"));  // keys are case-sensitive

    EXPECT_EQ(nullptr, map.Set("image", P(5)));
    EXPECT_EQ(P(5), map.Set("image", P(6)));
    EXPECT_EQ(P(6), map.Find("image"));

    // A key stored with null data is not seen as present: a second item is added.
    EXPECT_TRUE(map.Insert("empty", nullptr));
    EXPECT_TRUE(map.Insert("empty", P(7)));
    EXPECT_EQ(4, map.GetSize());
}

TEST(StringPtrMap, ResizeDropsEveryItemAndNoBucketsStoreNothing) {
    CStdStringPtrMap map(16);
    map.Insert("x", P(1));
    map.Insert("y", P(2));
    map.RemoveAll();
    EXPECT_EQ(0, map.GetSize());
    EXPECT_EQ(16, map.GetBucketCount());
    EXPECT_EQ(nullptr, map.Find("x"));

    map.Insert("x", P(1));
    map.Resize(0);
    EXPECT_EQ(0, map.GetBucketCount());
    // With no buckets nothing can be stored: Insert fails, and Set returns the data it was given
    // rather than an earlier value.
    EXPECT_FALSE(map.Insert("x", P(1)));
    EXPECT_EQ(P(9), map.Set("x", P(9)));
    EXPECT_EQ(nullptr, map.Find("x"));
    EXPECT_EQ(0, map.GetSize());

    // Resizing back to a nonzero count makes the map usable again.
    map.Resize(5);
    EXPECT_EQ(5, map.GetBucketCount());
    EXPECT_TRUE(map.Insert("x", P(1)));
}

TEST(StringPtrMap, ManyKeysStayReachableAfterRemovals) {
    CStdStringPtrMap map(16);
    // 500 keys in 16 buckets make chains averaging over 31 items, so removals are checked inside
    // long chains.
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(map.Insert(("key" + std::to_string(i)).c_str(), P(i + 1)));
    for (int i = 0; i < 500; i += 2) ASSERT_TRUE(map.Remove(("key" + std::to_string(i)).c_str()));
    EXPECT_EQ(250, map.GetSize());
    for (int i = 0; i < 500; ++i) {
        // Even-numbered keys were removed and must miss. Odd ones keep their value i+1.
        LPVOID expected = i % 2 ? P(i + 1) : nullptr;
        ASSERT_EQ(expected, map.Find(("key" + std::to_string(i)).c_str())) << i;
    }
    EXPECT_EQ(250u, Keys(map).size());
}

}  // namespace
