#include "LinkChannel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>
#include "DebugTrace.h"

namespace {

// A lock whose owner died is handed over with WAIT_ABANDONED; the slot table it guarded is only ever
// changed field by field, so it stays usable and the lock is simply ours now.
bool TakeLock(HANDLE lock, DWORD timeoutMs) {
    DWORD r = WaitForSingleObject(lock, timeoutMs);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

std::string FormatName(const char* format, const std::string& base) {
    char name[1000];
    int n = std::snprintf(name, sizeof name, format, base.c_str());
    if (n < 0 || n >= static_cast<int>(sizeof name)) return std::string();
    return name;
}

// Slot words are stored one at a time in a fixed order, so a process that ends between two stores
// leaves a slot that the others can still make sense of. The fence keeps the compiler from merging
// or swapping the stores; other processes only look at slots under the lock.
void OrderedStores() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// The reverse order of taking: whichever store is the last one made, the slot reads as free.
void FreeSlot(ReaderSlot& slot) {
    slot.ownerThread = 0;
    OrderedStores();
    slot.ownerHigh = 0;
    OrderedStores();
    slot.readerNumber = 0;
    OrderedStores();
}

// No owner, or an owner without a reader number: a slot in use carries its number whenever the lock
// is free, so the latter is a reader that ended halfway through taking it (other programs of the
// link store the owner first). Nobody else would ever free it.
bool IsSlotFree(const ReaderSlot& slot) {
    return (slot.ownerThread == 0 && slot.ownerHigh == 0) || slot.readerNumber == 0;
}

DWORD Remaining(ULONGLONG deadline) {
    ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

}  // namespace

LinkChannel::~LinkChannel() { Close(); }

LinkChannel::LinkChannel(const LinkChannel& other) {
    Init(other.baseName_.c_str(), true, other.dataSize_, other.slotCount_);
}

void LinkChannel::Init(const char* baseName, bool openNow, uint64_t dataSize, int64_t slotCount) {
    if (baseName == nullptr || *baseName == '\0') return;
    baseName_ = baseName;
    lockName_ = FormatName("%s_cwmn", baseName_);
    memoryName_ = FormatName("%s_fmn", baseName_);
    readerEventPrefix_ = FormatName("%s_evrn", baseName_);
    writeEventName_ = FormatName("%s_evwn", baseName_);
    dataSize_ = dataSize == 0 ? kDefaultDataSize : dataSize;
    slotCount_ = slotCount == 0 ? kDefaultSlotCount : slotCount;
    if (openNow) {
        int result = Open();
        if (result != 1) {
            Close();
            throw LinkChannelError(result);
        }
    }
}

uint64_t LinkChannel::MappingSize() const {
    // The view must fit this process's address space; anything larger is no channel we can serve.
    const uint64_t limit = SIZE_MAX;
    if (slotCount_ <= 0 || dataSize_ == 0) return 0;
    const uint64_t slots = static_cast<uint64_t>(slotCount_);
    if (slots > (limit - 1) / sizeof(ReaderSlot)) return 0;
    const uint64_t head = 1 + sizeof(ReaderSlot) * slots;
    if (dataSize_ > limit - head) return 0;
    return head + dataSize_;
}

ReaderSlot* LinkChannel::Slots() const { return reinterpret_cast<ReaderSlot*>(view_ + 1); }

char* LinkChannel::DataArea() const {
    return reinterpret_cast<char*>(view_ + 1 + sizeof(ReaderSlot) * static_cast<size_t>(slotCount_));
}

std::string LinkChannel::ReaderEventName(int32_t readerNumber) const {
    char name[1000];
    int n = std::snprintf(name, sizeof name, "%s%i", readerEventPrefix_.c_str(), readerNumber);
    if (n < 0 || n >= static_cast<int>(sizeof name)) return std::string();
    return name;
}

bool LinkChannel::Lock() { return lock_ != nullptr && TakeLock(lock_, kWaitLimitMs); }

void LinkChannel::Unlock() { ReleaseMutex(lock_); }

int LinkChannel::Open() {
    Close();
    const uint64_t size = MappingSize();
    if (baseName_.empty() || size == 0 || lockName_.empty() || memoryName_.empty() || writeEventName_.empty() ||
        ReaderEventName(static_cast<int32_t>(std::min<int64_t>(slotCount_, INT32_MAX))).empty())
        return -1;

    lock_ = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, lockName_.c_str());
    if (!lock_) lock_ = CreateMutexA(nullptr, FALSE, lockName_.c_str());
    if (!lock_) return -1;

    mapping_ = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, memoryName_.c_str());
    if (!mapping_)
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                      static_cast<DWORD>(size), memoryName_.c_str());
    if (!mapping_) return -1;

    writeEvent_ = CreateEventA(nullptr, FALSE, FALSE, writeEventName_.c_str());
    if (!writeEvent_) return -1;

    // Mapping exactly our size fails on a smaller mapping that a stranger made under the same name;
    // the region check below catches a system that maps it anyway.
    view_ = static_cast<unsigned char*>(
        MapViewOfFile(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size)));
    if (!view_) return -1;
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(view_, &region, sizeof region) != sizeof region || region.RegionSize < size) {
        DebugTrace("link channel %s: shared memory is smaller than %llu bytes\n", baseName_.c_str(),
                   static_cast<unsigned long long>(size));
        UnmapViewOfFile(view_);
        view_ = nullptr;
        return -1;
    }

    if (!Lock()) return -1;
    bool taken = TakeSlot();
    Unlock();
    return taken ? 1 : -1;
}

bool LinkChannel::TakeSlot() {
    ReaderSlot* slots = Slots();
    for (int64_t k = 0; k < slotCount_; ++k) {
        if (!IsSlotFree(slots[k])) continue;
        const int32_t number = static_cast<int32_t>(k + 1);
        // The event may outlive a reader that died in the middle of a copy (a writer still held it):
        // it is made idle, or every writer would wait for a copy that never ends.
        readerEvent_ = CreateEventA(nullptr, TRUE, TRUE, ReaderEventName(number).c_str());
        if (!readerEvent_) return false;
        SetEvent(readerEvent_);
        slotOwner_ = GetCurrentThreadId();
        // The reader number goes in before the owner: a process that ends between the two stores
        // leaves a slot that is still free by its owner words, and whose number names an event
        // that is gone, which writers free as stale.
        OrderedStores();
        slots[k].readerNumber = number;
        OrderedStores();
        slots[k].ownerHigh = 0;
        OrderedStores();
        slots[k].ownerThread = slotOwner_;
        OrderedStores();
        slotIndex_ = number - 1;
        return true;
    }
    return false;
}

void LinkChannel::ReleaseSlot() {
    ReaderSlot& slot = Slots()[slotIndex_];
    // A writer may have taken the slot back as stale; then it may belong to somebody else by now.
    if (slot.ownerThread == slotOwner_ && slot.ownerHigh == 0 && slot.readerNumber == slotIndex_ + 1) FreeSlot(slot);
}

void LinkChannel::Close() {
    if (view_) {
        // Without the lock the slot stays taken; once our reader event is gone a writer frees it as stale.
        if (slotIndex_ >= 0 && Lock()) {
            ReleaseSlot();
            Unlock();
        }
        UnmapViewOfFile(view_);
        view_ = nullptr;
    }
    slotIndex_ = -1;
    slotOwner_ = 0;
    CloseHandles();
}

void LinkChannel::CloseHandles() {
    for (HANDLE* h : {&writeEvent_, &mapping_, &readerEvent_, &lock_}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
}

char* LinkChannel::BeginRead() {
    if (!IsOpen() || !Lock()) return nullptr;
    ResetEvent(readerEvent_);
    Unlock();
    return DataArea();
}

void LinkChannel::EndRead() {
    if (readerEvent_) SetEvent(readerEvent_);
}

bool LinkChannel::WaitForReaders() {
    // Called with the lock held: no reader can start a copy meanwhile, so readers seen idle stay idle
    // and the events can be waited for in groups of the platform's 64-handle limit.
    ReaderSlot* slots = Slots();
    std::vector<HANDLE> events;
    bool ok = true;
    for (int64_t k = 0; k < slotCount_; ++k) {
        const int32_t number = slots[k].readerNumber;
        if (number <= 0) continue;
        HANDLE e = OpenEventA(SYNCHRONIZE, FALSE, ReaderEventName(number).c_str());
        if (e) {
            events.push_back(e);
            continue;
        }
        if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            ok = false;
            break;
        }
        // Its reader ended without closing: nobody can be copying through a slot without an event.
        DebugTrace("link channel %s: freeing stale reader slot %d\n", baseName_.c_str(), static_cast<int>(k));
        FreeSlot(slots[k]);
    }
    const ULONGLONG deadline = GetTickCount64() + kWaitLimitMs;
    for (size_t first = 0; ok && first < events.size(); first += MAXIMUM_WAIT_OBJECTS) {
        const DWORD count = static_cast<DWORD>(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, events.size() - first));
        const DWORD r = WaitForMultipleObjects(count, events.data() + first, TRUE, Remaining(deadline));
        ok = r < WAIT_OBJECT_0 + count;
    }
    for (HANDLE e : events) CloseHandle(e);
    return ok;
}

char* LinkChannel::BeginWrite() {
    if (!IsOpen() || !Lock()) return nullptr;
    if (!WaitForReaders()) {
        Unlock();
        return nullptr;
    }
    ResetEvent(writeEvent_);
    return DataArea();
}

void LinkChannel::EndWrite() {
    Unlock();
    SetEvent(writeEvent_);
}

bool LinkChannel::WriteMessage(const std::string& text) { return Store(text, nullptr); }

bool LinkChannel::WriteMessageIf(const std::string& text, const WriteCondition& wanted) { return Store(text, &wanted); }

bool LinkChannel::Store(const std::string& text, const WriteCondition* wanted) {
    if (text.size() >= dataSize_) return false;
    char* data = BeginWrite();
    if (!data) return false;
    const bool write = !wanted || (*wanted)(std::string(data, std::find(data, data + dataSize_, '\0')));
    if (write) {
        std::memcpy(data, text.data(), text.size());
        data[text.size()] = '\0';
    }
    EndWrite();
    return write;
}

std::string LinkChannel::ReadMessage() {
    std::vector<char> copy(static_cast<size_t>(dataSize_));
    const char* data = BeginRead();
    if (!data) return std::string();
    std::memcpy(copy.data(), data, copy.size());
    EndRead();
    const auto end = std::find(copy.begin(), copy.end(), '\0');
    return std::string(copy.begin(), end);
}
