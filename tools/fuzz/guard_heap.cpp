// A page-guard heap for the fuzzer: every block ends exactly where an inaccessible page begins,
// so reading or writing even one byte past a block faults at once instead of passing unseen.
// It replaces malloc, calloc, realloc and free for the whole program; blocks that the C runtime
// allocated itself are recognised by their missing header and handed back to it.
#include <windows.h>

#include <cstring>

namespace {

const DWORD kPage = 4096;
const DWORD kMagic = 0x6B47A7D5;

struct Header {
    size_t size;
    DWORD magic;
};

size_t DataPages(size_t size) { return (size + sizeof(Header) + kPage - 1) / kPage; }

Header* HeaderOf(void* block) { return reinterpret_cast<Header*>(static_cast<char*>(block) - sizeof(Header)); }

typedef void(__cdecl* FreeFn)(void*);
typedef size_t(__cdecl* SizeFn)(void*);

HMODULE Runtime() { return GetModuleHandleA("msvcrt.dll"); }

bool IsGuarded(void* block) {
    MEMORY_BASIC_INFORMATION info;
    // Only read a header that lies in committed memory the guard heap made.
    if (!VirtualQuery(HeaderOf(block), &info, sizeof(info)) || info.State != MEM_COMMIT || info.Type != MEM_PRIVATE)
        return false;
    return HeaderOf(block)->magic == kMagic;
}

}  // namespace

extern "C" {

void* __cdecl malloc(size_t size) {
    size_t pages = DataPages(size);
    if (pages > 0x7FFFF) return nullptr;
    char* base = static_cast<char*>(VirtualAlloc(nullptr, (pages + 1) * kPage, MEM_RESERVE, PAGE_NOACCESS));
    if (!base) return nullptr;
    if (!VirtualAlloc(base, pages * kPage, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    char* block = base + pages * kPage - size;
    Header* header = HeaderOf(block);
    header->size = size;
    header->magic = kMagic;
    return block;
}

void __cdecl free(void* block) {
    if (!block) return;
    if (!IsGuarded(block)) {
        reinterpret_cast<FreeFn>(reinterpret_cast<void*>(GetProcAddress(Runtime(), "free")))(block);
        return;
    }
    size_t pages = DataPages(HeaderOf(block)->size);
    char* base = static_cast<char*>(block) + HeaderOf(block)->size - pages * kPage;
    HeaderOf(block)->magic = 0;
    VirtualFree(base, 0, MEM_RELEASE);
}

void* __cdecl calloc(size_t count, size_t size) {
    if (size && count > static_cast<size_t>(-1) / size) return nullptr;
    void* block = malloc(count * size);
    if (block) memset(block, 0, count * size);
    return block;
}

void* __cdecl realloc(void* block, size_t size) {
    if (!block) return malloc(size);
    size_t old = IsGuarded(block) ? HeaderOf(block)->size
                                  : reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(Runtime(), "_msize")))(block);
    void* grown = malloc(size);
    if (!grown) return nullptr;
    memcpy(grown, block, old < size ? old : size);
    free(block);
    return grown;
}

}  // extern "C"
