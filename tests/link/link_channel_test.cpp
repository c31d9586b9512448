// The shared-memory channel across real processes: slots, messages, readers holding writers, and
// peers that die or hang.
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "LinkChannel.h"
#include "link_test_support.h"

using namespace linktest;

namespace {

constexpr uint64_t kData = ProcessLink::kChannelDataSize;
constexpr int64_t kSlots = ProcessLink::kChannelSlots;

std::unique_ptr<LinkChannel> OpenLink(const std::string& base) {
    auto channel = std::make_unique<LinkChannel>();
    channel->Init(base.c_str(), false, kData, kSlots);
    EXPECT_EQ(1, channel->Open());
    return channel;
}

// A write on another thread, so the test can see whether it is held up.
class BackgroundWrite {
public:
    BackgroundWrite(LinkChannel& channel, std::string text)
        : thread_([this, &channel, text] {
              ok_ = channel.WriteMessage(text);
              SetEvent(done_);
          }) {}
    ~BackgroundWrite() {
        thread_.join();
        CloseHandle(done_);
    }
    bool Finished(DWORD ms) const { return WaitForSingleObject(done_, ms) == WAIT_OBJECT_0; }
    bool Ok() const { return ok_; }

private:
    HANDLE done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    bool ok_ = false;
    std::thread thread_;
};

}  // namespace

TEST(LinkChannel, SharedLayoutAndTwoProcessesTakeSlotsZeroAndOne) {
    const std::string base = UniqueTag();
    auto own = OpenLink(base);
    EXPECT_EQ("", own->ReadMessage());  // a fresh mapping is all zero bytes
    EXPECT_EQ(11841u, own->MappingSize());

    RawChannel raw(base);
    ASSERT_TRUE(raw.Ok());
    ReaderSlot first = raw.Slot(0);
    EXPECT_EQ(GetCurrentThreadId(), first.ownerThread);
    EXPECT_EQ(0u, first.ownerHigh);
    EXPECT_EQ(1, first.readerNumber);
    EXPECT_EQ(1, own->ReaderNumber());

    Signal ready, release;
    Peer peer({"open", base, ready.Name(), release.Name()});
    ASSERT_TRUE(ready.WaitFor());
    ReaderSlot second = raw.Slot(1);
    EXPECT_NE(0u, second.ownerThread);
    EXPECT_EQ(2, second.readerNumber);
    // The peer's reader event carries its number.
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, (base + "_evrn2").c_str());
    EXPECT_NE(nullptr, event);
    if (event) CloseHandle(event);
    release.Set();
    EXPECT_EQ(2, peer.Wait());
    EXPECT_EQ(0, raw.Slot(1).readerNumber);
    EXPECT_EQ(0u, raw.Slot(1).ownerThread);

    // The text sits at the data area's offset with its end zero.
    ASSERT_TRUE(own->WriteMessage("abc"));
    EXPECT_STREQ("abc", raw.Data());
}

TEST(LinkChannel, MessagesBetweenProcesses) {
    struct Step {
        std::string text;
        bool stored;
        std::string readBack;
    };
    const std::string longest(kData - 1, 'L');
    const std::vector<Step> steps = {
        {"", true, ""},
        {std::string(5000, 'x'), true, std::string(5000, 'x')},
        {"short", true, "short"},  // nothing of the longer text shows behind it
        {longest, true, longest},
        {std::string(kData, 'T'), false, longest},  // no room for the end zero: refused, old text kept
        {std::string(kData + 300, 'T'), false, longest},
        {u8"{\"pid\":1, \"k\":\"\u63d0\u793a\"}", true, u8"{\"pid\":1, \"k\":\"\u63d0\u793a\"}"},
        {"", true, ""},
    };
    const std::string base = UniqueTag();
    auto own = OpenLink(base);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text.substr(0, 40) + " (" + std::to_string(step.text.size()) + " bytes)");
        Peer writer({"write", base, ToHex(step.text)});
        EXPECT_EQ(step.stored ? 0 : 1, writer.Wait());
        EXPECT_EQ(step.readBack, own->ReadMessage());
    }
}

TEST(LinkChannel, ReadStopsAtDataSizeWithoutEndZero) {
    const std::string base = UniqueTag();
    auto own = OpenLink(base);
    RawChannel raw(base);
    ASSERT_TRUE(raw.Ok());
    std::memset(raw.Data(), 'z', kData);  // a stranger left no end zero
    EXPECT_EQ(std::string(kData, 'z'), own->ReadMessage());
}

// A reader between BeginRead and EndRead holds every writer, also one registered beyond the first 64.
TEST(LinkChannel, BusyReaderHoldsWriterUntilEndRead) {
    for (int extraReaders : {0, 70}) {
        SCOPED_TRACE(extraReaders);
        const std::string base = UniqueTag();
        auto writer = OpenLink(base);
        std::vector<std::unique_ptr<LinkChannel>> others;
        for (int i = 0; i < extraReaders; ++i) others.push_back(OpenLink(base));

        Signal ready, release, ending;
        Peer reader({"hold-read", base, ready.Name(), release.Name(), ending.Name()});
        ASSERT_TRUE(ready.WaitFor());
        {
            BackgroundWrite write(*writer, "after the read");
            EXPECT_FALSE(write.Finished(500));
            release.Set();
            ASSERT_TRUE(write.Finished(kBoundMs));
            EXPECT_TRUE(write.Ok());
            EXPECT_TRUE(ending.IsSet());  // the write went through only once the reader was ending its copy
        }
        EXPECT_EQ(0, reader.Wait());
        EXPECT_EQ("after the read", writer->ReadMessage());
    }
}

// A peer that hangs in a read or holding the lock makes a write fail after a bounded wait; a peer that
// dies in those places leaves a channel that works again.
TEST(LinkChannel, HungOrKilledPeer) {
    struct Case {
        const char* name;
        const char* command;
        bool kill;
    };
    const Case cases[] = {
        {"hung reader", "hold-read", false},
        {"killed reader", "hold-read", true},
        {"hung lock holder", "hold-write", false},
        {"killed lock holder", "hold-write", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = UniqueTag();
        auto own = OpenLink(base);
        ASSERT_TRUE(own->WriteMessage("before"));
        Signal ready, release, ending;
        std::vector<std::string> args = {c.command, base, ready.Name(), release.Name()};
        if (std::string(c.command) == "hold-read") args.push_back(ending.Name());
        Peer peer(args);
        ASSERT_TRUE(ready.WaitFor());
        if (c.kill) {
            peer.Kill();
            EXPECT_TRUE(own->WriteMessage("after"));
            EXPECT_EQ("after", own->ReadMessage());
            EXPECT_EQ(0, RawChannel(base).Slot(1).readerNumber);  // the dead peer's slot is free again
        } else {
            EXPECT_FALSE(own->WriteMessage("during"));
            const bool lockHeld = std::string(c.command) == "hold-write";
            EXPECT_EQ(lockHeld, own->BeginRead() == nullptr);
            if (!lockHeld) own->EndRead();
            release.Set();
            EXPECT_EQ(0, peer.Wait());
            EXPECT_EQ("before", own->ReadMessage());
            EXPECT_TRUE(own->WriteMessage("after"));
        }
    }
}

TEST(LinkChannel, GarbageSlotsOfAStrangerAreFreedByTheWriter) {
    const std::string base = UniqueTag();
    auto own = OpenLink(base);
    RawChannel raw(base);
    ASSERT_TRUE(raw.Ok());
    raw.SetSlot(5, {1234, 0, 7777, 0});
    raw.SetSlot(6, {0, 0, -3, 0});  // never considered: numbers below 1 name no reader
    EXPECT_TRUE(own->WriteMessage("x"));
    EXPECT_EQ(0, raw.Slot(5).readerNumber);
    EXPECT_EQ(0u, raw.Slot(5).ownerThread);
}

// A reader event can outlive a reader that died mid-copy while a writer still held it; whoever takes
// that reader number next starts idle, so writers are not held by the dead copy.
TEST(LinkChannel, LeftoverBusyReaderEventStartsIdle) {
    const std::string base = UniqueTag();
    HANDLE leftover = CreateEventA(nullptr, TRUE, FALSE, (base + "_evrn1").c_str());
    ASSERT_NE(nullptr, leftover);
    auto own = OpenLink(base);
    EXPECT_EQ(1, own->ReaderNumber());
    EXPECT_TRUE(own->WriteMessage("not held"));
    CloseHandle(leftover);
}

TEST(LinkChannel, AllSlotsTakenFailsCleanly) {
    const std::string base = UniqueTag();
    std::vector<std::unique_ptr<LinkChannel>> readers;
    for (int i = 0; i < kSlots; ++i) readers.push_back(OpenLink(base));
    EXPECT_EQ(100, readers.back()->ReaderNumber());
    ASSERT_TRUE(readers.front()->WriteMessage("full"));  // a hundred readers, waited for in groups

    LinkChannel extra;
    extra.Init(base.c_str(), false, kData, kSlots);
    EXPECT_EQ(-1, extra.Open());
    EXPECT_FALSE(extra.IsOpen());
    EXPECT_EQ(nullptr, extra.BeginRead());
    EXPECT_EQ(nullptr, extra.BeginWrite());
    EXPECT_EQ("", extra.ReadMessage());

    LinkChannel thrown;
    try {
        thrown.Init(base.c_str(), true, kData, kSlots);
        ADD_FAILURE() << "Init with the open-now flag did not raise";
    } catch (const LinkChannelError& e) {
        EXPECT_EQ(-1, e.Result());
    }
    EXPECT_THROW(LinkChannel copy(*readers.front()), LinkChannelError);

    readers[40].reset();
    LinkChannel copy(*readers.front());
    EXPECT_EQ(41, copy.ReaderNumber());  // the slot given back is the first free one
    EXPECT_EQ("full", copy.ReadMessage());
}

// Two objects on one thread free exactly the slots they took, whatever the order of closing.
TEST(LinkChannel, ObjectsOnOneThreadFreeTheirOwnSlots) {
    const std::string base = UniqueTag();
    auto a = OpenLink(base);
    auto b = OpenLink(base);
    RawChannel raw(base);
    ASSERT_TRUE(raw.Ok());
    b->Close();
    EXPECT_EQ(1, raw.Slot(0).readerNumber);
    EXPECT_EQ(0, raw.Slot(1).readerNumber);
    auto c = OpenLink(base);
    EXPECT_EQ(2, c->ReaderNumber());
    a->Close();
    EXPECT_EQ(0, raw.Slot(0).readerNumber);
    EXPECT_EQ(2, raw.Slot(1).readerNumber);
    EXPECT_TRUE(c->WriteMessage("c still works"));
}

TEST(LinkChannel, RefusesSmallerMappingOfAStranger) {
    const std::string base = UniqueTag();
    HANDLE stranger =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, (base + "_fmn").c_str());
    ASSERT_NE(nullptr, stranger);
    LinkChannel channel;
    channel.Init(base.c_str(), false, kData, kSlots);
    EXPECT_EQ(-1, channel.Open());
    EXPECT_EQ("", channel.ReadMessage());
    EXPECT_FALSE(channel.WriteMessage("x"));
    CloseHandle(stranger);
}

TEST(LinkChannel, InitSizesAndNames) {
    LinkChannel channel;
    channel.Init(nullptr, true, 0, 0);  // changes nothing, raises nothing
    channel.Init("", true, 0, 0);
    EXPECT_EQ("", channel.BaseName());
    EXPECT_EQ(-1, channel.Open());

    struct Sizes {
        uint64_t data;
        int64_t slots;
        uint64_t mapping;
    };
    const Sizes table[] = {
        {0, 0, 1 + 16 * 100 + 0x100000},
        {10240, 100, 11841},
        {1, 1, 18},
        {10, -1, 0},                   // no mapping can have a negative slot count
        {0xFFFFFFFFull, 1, 0},         // larger than this process can map
        {1, INT64_MAX, 0},             // 16 * slots would overflow
    };
    for (const Sizes& s : table) {
        LinkChannel sized;
        sized.Init("Global\\kvlinktest-sizes", false, s.data, s.slots);
        EXPECT_EQ(s.mapping, sized.MappingSize()) << s.data << " " << s.slots;
        if (s.mapping == 0) {
            EXPECT_EQ(-1, sized.Open());
        }
    }
}
