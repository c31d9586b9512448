/*
 * A hash map with separate chaining: each TITEM holds its own CUIString copy of the key text and
 * an untyped data pointer that the map does not own. The bucket count is fixed by Resize and never
 * changes as items are added, so long chains simply get longer. Resize and RemoveAll delete every
 * item.
 */
#include "StringPtrMap.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace SkinUI {

// Walks the key from its last byte to its first, computing hash*33 plus the signed byte value. For
// "ab": 98, then 98*33+97 = 3331. Bytes of 0x80 and above add negative amounts, which wrap around.
UINT CStdStringPtrMap::HashKey(const char* key) {
    UINT hash = 0;
    for (size_t i = strlen(key); i > 0; --i) {
        hash = hash * 33 + static_cast<UINT>(static_cast<int>(static_cast<signed char>(key[i - 1])));
    }
    return hash;
}

CStdStringPtrMap::CStdStringPtrMap(int size) : m_aT(nullptr), m_nBuckets(0), m_nCount(0) {
    // At least 16 buckets, so the default request yields 83.
    Resize(size < 16 ? 16 : size);
}

CStdStringPtrMap::~CStdStringPtrMap() { FreeAll(); }

void CStdStringPtrMap::FreeAll() {
    for (int i = 0; i < m_nBuckets; ++i) {
        TITEM* item = m_aT[i];
        while (item) {
            TITEM* next = item->pNext;
            delete item;
            item = next;
        }
    }
    delete[] m_aT;
    m_aT = nullptr;
    m_nBuckets = 0;
    m_nCount = 0;
}

void CStdStringPtrMap::Resize(int size) {
    FreeAll();
    if (size <= 0) return;
    // If allocation fails, the map keeps zero buckets, and Find, Insert and Set then refuse every
    // key.
    m_aT = new (std::nothrow) TITEM*[size]();
    if (m_aT) m_nBuckets = size;
}

CStdStringPtrMap::TITEM* CStdStringPtrMap::FindItem(const char* key, bool optimize) const {
    if (m_nBuckets == 0 || !key || m_nCount == 0) return nullptr;
    UINT slot = HashKey(key) % static_cast<UINT>(m_nBuckets);
    for (TITEM* item = m_aT[slot]; item; item = item->pNext) {
        // Keys are compared through CUIString::Compare without ignoring case.
        if (item->Key != key) continue;
        // This happens even through the const Find, so a lookup can change the order that GetAt
        // reports.
        if (optimize && item != m_aT[slot]) {
            // Move the hit to the front so repeated lookups stay short.
            item->pPrev->pNext = item->pNext;
            if (item->pNext) item->pNext->pPrev = item->pPrev;
            item->pPrev = nullptr;
            item->pNext = m_aT[slot];
            m_aT[slot]->pPrev = item;
            m_aT[slot] = item;
        }
        return item;
    }
    return nullptr;
}

LPVOID CStdStringPtrMap::Find(const char* key, bool optimize) const {
    TITEM* item = FindItem(key, optimize);
    return item ? item->Data : nullptr;
}

bool CStdStringPtrMap::Insert(const char* key, LPVOID data) {
    if (m_nBuckets == 0 || !key) return false;
    // Duplicate keys are refused; this Find also moves the existing item to the front of its
    // chain.
    if (Find(key)) return false;
    TITEM* item = new (std::nothrow) TITEM;
    if (!item) return false;
    UINT slot = HashKey(key) % static_cast<UINT>(m_nBuckets);
    item->Key = key;
    item->Data = data;
    item->pPrev = nullptr;
    item->pNext = m_aT[slot];
    if (item->pNext) item->pNext->pPrev = item;
    m_aT[slot] = item;
    ++m_nCount;
    return true;
}

LPVOID CStdStringPtrMap::Set(const char* key, LPVOID data) {
    // With no buckets, the caller's own data is handed back, signalling that nothing was stored.
    if (m_nBuckets == 0) return data;
    // Replacing data leaves the item where it is in its chain.
    TITEM* item = FindItem(key, false);
    if (item) {
        LPVOID old = item->Data;
        item->Data = data;
        return old;
    }
    Insert(key, data);
    return nullptr;
}

bool CStdStringPtrMap::Remove(const char* key) {
    TITEM* item = FindItem(key, false);
    if (!item) return false;
    // The slot is recomputed only to update the chain head when the removed item is first.
    UINT slot = HashKey(key) % static_cast<UINT>(m_nBuckets);
    if (item->pPrev) {
        item->pPrev->pNext = item->pNext;
    } else {
        m_aT[slot] = item->pNext;
    }
    if (item->pNext) item->pNext->pPrev = item->pPrev;
    delete item;
    --m_nCount;
    return true;
}

// Drops every item but keeps the same bucket count.
void CStdStringPtrMap::RemoveAll() { Resize(m_nBuckets); }

int CStdStringPtrMap::GetSize() const { return m_nCount; }

const char* CStdStringPtrMap::GetAt(int index) const {
    if (index < 0 || index >= m_nCount) return nullptr;
    int pos = 0;
    // Each call walks from the last bucket, so enumerating all items by index costs quadratic
    // time.
    for (int slot = m_nBuckets - 1; slot >= 0; --slot) {
        for (TITEM* item = m_aT[slot]; item; item = item->pNext) {
            if (pos++ == index) return item->Key;
        }
    }
    return nullptr;
}

const char* CStdStringPtrMap::operator[](int index) const { return GetAt(index); }

}  // namespace SkinUI
