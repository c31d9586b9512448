// Text key to untyped pointer (not owned), hashed into buckets of doubly linked chains.
// Enumeration order is observable: buckets from last to first, each chain from its front, and
// inserts and optimised lookups move items to the front of their chain.
#pragma once
#include <windows.h>
#include "UIString.h"

namespace SkinUI {

class CStdStringPtrMap {
public:
    explicit CStdStringPtrMap(int size = 83);
    CStdStringPtrMap(const CStdStringPtrMap&) = delete;
    CStdStringPtrMap& operator=(const CStdStringPtrMap&) = delete;
    ~CStdStringPtrMap();

    void Resize(int size = 83);
    LPVOID Find(const char* key, bool optimize = true) const;
    bool Insert(const char* key, LPVOID data);
    LPVOID Set(const char* key, LPVOID data);
    bool Remove(const char* key);
    void RemoveAll();
    int GetSize() const;
    const char* GetAt(int index) const;
    const char* operator[](int index) const;

    int GetBucketCount() const { return m_nBuckets; }
    static UINT HashKey(const char* key);

protected:
    struct TITEM {
        CUIString Key;
        LPVOID Data;
        TITEM* pPrev;
        TITEM* pNext;
    };
    TITEM* FindItem(const char* key, bool optimize) const;
    void FreeAll();

    TITEM** m_aT;
    int m_nBuckets;
    int m_nCount;
};

}  // namespace SkinUI
