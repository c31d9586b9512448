/*
 * Implements two growable arrays on malloc, realloc and free: one holds untyped pointers and the
 * other holds fixed-size values copied in byte by byte. Both arrays grow through GrowForOneMore,
 * which doubles the allocation (starting at 11) whenever an insertion would leave no spare slot,
 * so the allocation stays strictly above the count. A failed allocation makes Add or InsertAt
 * return false and leaves the existing contents untouched. The pointer array frees its storage on
 * Empty, while the value array keeps it for reuse.
 */
#include "UIArrays.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace SkinUI {

namespace {

// The byte count is computed in size_t; callers check it against SIZE_MAX first.
void* Reallocate(void* block, int count, int elementSize) {
    return realloc(block, static_cast<size_t>(count) * static_cast<size_t>(elementSize));
}

// Makes room before an insertion so that the allocation stays above the count: doubled, or 11
// to start with. On failure (allocation or overflow) the block and allocation stay as they were.
template <typename T>
bool GrowForOneMore(T*& block, int count, int& allocated, int elementSize) {
    // Example: with 11 slots and a count of 9, the check 10 < 11 passes and the add brings the
    // count to 10. At a count of 10, the check 11 < 11 fails and the block grows to 22.
    if (count + 1 < allocated) return true;
    // Doubling beyond this point would overflow int.
    if (allocated > INT_MAX / 2) return false;
    int next = allocated == 0 ? 11 : allocated * 2;
    // The byte size of the new block must also fit in size_t.
    if (static_cast<size_t>(next) > SIZE_MAX / static_cast<size_t>(elementSize)) return false;
    T* grown = static_cast<T*>(Reallocate(block, next, elementSize));
    if (!grown) return false;
    block = grown;
    allocated = next;
    return true;
}

}  // namespace

CStdPtrArray::CStdPtrArray(int preallocSize) : m_ppVoid(nullptr), m_nCount(0), m_nAllocated(0) {
    // A failed preallocation leaves an empty array with nothing allocated, and later adds grow it
    // as usual.
    if (preallocSize > 0 && static_cast<size_t>(preallocSize) <= SIZE_MAX / sizeof(LPVOID)) {
        m_ppVoid = static_cast<LPVOID*>(Reallocate(nullptr, preallocSize, sizeof(LPVOID)));
        if (m_ppVoid) m_nAllocated = preallocSize;
    }
}

CStdPtrArray::CStdPtrArray(const CStdPtrArray& src) : m_ppVoid(nullptr), m_nCount(0), m_nAllocated(0) {
    // Copies the pointer values only; the copy grows by the usual doubling rather than taking
    // src's allocation.
    for (int i = 0; i < src.GetSize(); ++i) Add(src.GetAt(i));
}

CStdPtrArray& CStdPtrArray::operator=(const CStdPtrArray& src) {
    if (this != &src) {
        // Storage is freed first, then refilled from src.
        Empty();
        for (int i = 0; i < src.GetSize(); ++i) Add(src.GetAt(i));
    }
    return *this;
}

CStdPtrArray::~CStdPtrArray() { free(m_ppVoid); }

void CStdPtrArray::Empty() {
    free(m_ppVoid);
    m_ppVoid = nullptr;
    m_nCount = m_nAllocated = 0;
}

void CStdPtrArray::Resize(int size) {
    Empty();
    if (size <= 0) return;
    // Unlike growth, this makes size entries live at once, all null.
    m_ppVoid = static_cast<LPVOID*>(calloc(static_cast<size_t>(size), sizeof(LPVOID)));
    if (m_ppVoid) m_nCount = m_nAllocated = size;
}

bool CStdPtrArray::IsEmpty() const { return m_nCount == 0; }

int CStdPtrArray::Find(LPVOID item) const {
    for (int i = 0; i < m_nCount; ++i) {
        if (m_ppVoid[i] == item) return i;
    }
    return -1;
}

bool CStdPtrArray::Add(LPVOID item) {
    if (!GrowForOneMore(m_ppVoid, m_nCount, m_nAllocated, sizeof(LPVOID))) return false;
    m_ppVoid[m_nCount++] = item;
    return true;
}

bool CStdPtrArray::InsertAt(int index, LPVOID item) {
    // An index equal to the count appends; any index past it is refused.
    if (index == m_nCount) return Add(item);
    if (index < 0 || index > m_nCount) return false;
    if (!GrowForOneMore(m_ppVoid, m_nCount, m_nAllocated, sizeof(LPVOID))) return false;
    // Moves the tail up by one slot after the growth check has made room.
    memmove(&m_ppVoid[index + 1], &m_ppVoid[index], (m_nCount - index) * sizeof(LPVOID));
    m_ppVoid[index] = item;
    ++m_nCount;
    return true;
}

bool CStdPtrArray::SetAt(int index, LPVOID item) {
    if (index < 0 || index >= m_nCount) return false;
    m_ppVoid[index] = item;
    return true;
}

bool CStdPtrArray::Remove(int index) {
    if (index < 0 || index >= m_nCount) return false;
    --m_nCount;
    // The count is lowered first, so the move covers exactly the items after index. Removing index
    // 1 of 5 moves 3 items.
    memmove(&m_ppVoid[index], &m_ppVoid[index + 1], (m_nCount - index) * sizeof(LPVOID));
    return true;
}

int CStdPtrArray::GetSize() const { return m_nCount; }

LPVOID* CStdPtrArray::GetData() { return m_ppVoid; }

LPVOID CStdPtrArray::GetAt(int index) const {
    if (index < 0 || index >= m_nCount) return nullptr;
    return m_ppVoid[index];
}

// Unchecked, unlike GetAt, which returns null for an index out of range.
LPVOID CStdPtrArray::operator[](int index) const { return m_ppVoid[index]; }

CStdValArray::CStdValArray(int elementSize, int preallocSize)
    : m_pVoid(nullptr), m_iElementSize(elementSize > 0 ? elementSize : 1), m_nCount(0), m_nAllocated(0) {
    if (preallocSize > 0 && static_cast<size_t>(preallocSize) <= SIZE_MAX / m_iElementSize) {
        m_pVoid = static_cast<LPBYTE>(Reallocate(nullptr, preallocSize, m_iElementSize));
        if (m_pVoid) m_nAllocated = preallocSize;
    }
}

CStdValArray::~CStdValArray() { free(m_pVoid); }

// Storage is kept for reuse; only the count is reset.
void CStdValArray::Empty() { m_nCount = 0; }

bool CStdValArray::IsEmpty() const { return m_nCount == 0; }

bool CStdValArray::Add(LPCVOID data) {
    if (!GrowForOneMore(m_pVoid, m_nCount, m_nAllocated, m_iElementSize)) return false;
    // Copies m_iElementSize bytes from data, so data must point to at least that many.
    memcpy(m_pVoid + static_cast<size_t>(m_nCount) * m_iElementSize, data, m_iElementSize);
    ++m_nCount;
    return true;
}

bool CStdValArray::Remove(int index) {
    if (index < 0 || index >= m_nCount) return false;
    --m_nCount;
    LPBYTE at = m_pVoid + static_cast<size_t>(index) * m_iElementSize;
    memmove(at, at + m_iElementSize, static_cast<size_t>(m_nCount - index) * m_iElementSize);
    return true;
}

int CStdValArray::GetSize() const { return m_nCount; }

LPVOID CStdValArray::GetData() { return m_pVoid; }

LPVOID CStdValArray::GetAt(int index) const {
    if (index < 0 || index >= m_nCount) return nullptr;
    return m_pVoid + static_cast<size_t>(index) * m_iElementSize;
}

// Unchecked pointer arithmetic, unlike GetAt.
LPVOID CStdValArray::operator[](int index) const { return m_pVoid + static_cast<size_t>(index) * m_iElementSize; }

}  // namespace SkinUI
