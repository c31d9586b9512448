// Reader slots left half-taken by a reader that ended between its stores into the shared layout.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "LinkChannel.h"
#include "link_test_support.h"

using namespace linktest;

namespace {

bool IsFree(const ReaderSlot& slot) {
    return slot.ownerThread == 0 && slot.ownerHigh == 0 && slot.readerNumber == 0;
}

}  // namespace

// Either store may be the one that was made: the slot must be taken again by the next reader and must
// not hold writers, or a channel would lose a slot for good with every such reader.
TEST(ReaderSlot, HalfTakenSlotIsReclaimed) {
    struct Case {
        const char* name;
        ReaderSlot half;  // written into slot 1, whose reader number is 2
    };
    const Case cases[] = {
        {"owner stored, reader number not yet", {4242, 0, 0, 0}},
        {"reader number stored, owner not yet", {0, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = UniqueTag();
        LinkChannel own;
        own.Init(base.c_str(), false, ProcessLink::kChannelDataSize, ProcessLink::kChannelSlots);
        ASSERT_EQ(1, own.Open());
        RawChannel raw(base);
        ASSERT_TRUE(raw.Ok());
        raw.SetSlot(1, c.half);

        LinkChannel next;
        next.Init(base.c_str(), false, ProcessLink::kChannelDataSize, ProcessLink::kChannelSlots);
        ASSERT_EQ(1, next.Open());
        EXPECT_EQ(2, next.ReaderNumber());
        EXPECT_EQ(GetCurrentThreadId(), raw.Slot(1).ownerThread);
        EXPECT_TRUE(own.WriteMessage("not held"));
        EXPECT_EQ("not held", next.ReadMessage());
        next.Close();
        EXPECT_TRUE(IsFree(raw.Slot(1)));
        EXPECT_TRUE(IsFree(raw.Slot(2)));
    }
}
