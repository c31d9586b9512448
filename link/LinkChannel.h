// A one-slot mailbox shared between processes: a named mapping holds one text, a named mutex
// serialises access, and one event per registered reader tells writers when nobody is copying.
#pragma once
#include <windows.h>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#pragma pack(push, 1)
// One registered reader in the shared memory (16 bytes, little-endian, no padding).
struct ReaderSlot {
    uint32_t ownerThread;  // 0 while free
    uint32_t ownerHigh;    // always 0
    int32_t readerNumber;  // slot index + 1 while taken; names the reader's event
    int32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(ReaderSlot) == 16, "the shared layout has 16-byte reader slots");

// Raised by Init with the open-now flag (and so by copying) when the channel cannot be opened.
class LinkChannelError : public std::runtime_error {
public:
    explicit LinkChannelError(int result) : std::runtime_error("link channel cannot be opened"), result_(result) {}
    int Result() const { return result_; }

private:
    int result_;
};

class LinkChannel {
public:
    static constexpr uint64_t kDefaultDataSize = 0x100000;
    static constexpr int64_t kDefaultSlotCount = 100;
    // No wait on a peer lasts longer: a peer that hangs makes one read or write fail, not the caller freeze.
    static constexpr DWORD kWaitLimitMs = 3000;

    LinkChannel() = default;
    ~LinkChannel();
    // A copy is a separate reader on the same name and sizes, with its own handles and slot.
    // Throws LinkChannelError when it cannot be opened.
    LinkChannel(const LinkChannel& other);
    LinkChannel& operator=(const LinkChannel&) = delete;

    // dataSize 0 selects 1 MiB, slotCount 0 selects 100. A null or empty base name changes nothing.
    void Init(const char* baseName, bool openNow, uint64_t dataSize, int64_t slotCount);
    int Open();  // 1 or -1
    void Close();

    char* BeginRead();  // null when not open or the lock cannot be had
    void EndRead();
    char* BeginWrite();  // null (lock not held) when the readers cannot be waited for
    void EndWrite();

    // Stores the text and its end zero; a text that does not fit with its zero is refused.
    bool WriteMessage(const std::string& text);
    // The same, but only when `wanted`, asked with the lock held and given the text stored now, says
    // so: nothing can change the channel between the decision and the write. False when not stored.
    using WriteCondition = std::function<bool(const std::string& current)>;
    bool WriteMessageIf(const std::string& text, const WriteCondition& wanted);
    // The text up to the first zero byte, never more than the data size; empty when unreadable.
    std::string ReadMessage();

    bool IsOpen() const { return view_ != nullptr && slotIndex_ >= 0; }
    int32_t ReaderNumber() const { return slotIndex_ >= 0 ? slotIndex_ + 1 : 0; }
    const std::string& BaseName() const { return baseName_; }
    uint64_t DataSize() const { return dataSize_; }
    int64_t SlotCount() const { return slotCount_; }
    // 1 + 16 * slots + data, or 0 when the sizes cannot describe a mapping of this process.
    uint64_t MappingSize() const;

private:
    bool Lock();
    void Unlock();
    ReaderSlot* Slots() const;
    char* DataArea() const;
    std::string ReaderEventName(int32_t readerNumber) const;
    bool TakeSlot();
    void ReleaseSlot();
    bool WaitForReaders();
    bool Store(const std::string& text, const WriteCondition* wanted);
    void CloseHandles();

    std::string baseName_;
    std::string lockName_;
    std::string memoryName_;
    std::string readerEventPrefix_;
    std::string writeEventName_;

    HANDLE writeEvent_ = nullptr;
    HANDLE lock_ = nullptr;
    HANDLE readerEvent_ = nullptr;
    HANDLE mapping_ = nullptr;
    uint64_t dataSize_ = kDefaultDataSize;
    int64_t slotCount_ = kDefaultSlotCount;
    unsigned char* view_ = nullptr;

    // The slot this object took and the owner id written into it: Close frees exactly that slot,
    // so two objects on one thread never free each other's.
    int32_t slotIndex_ = -1;
    uint32_t slotOwner_ = 0;
};
