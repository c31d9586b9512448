// Growable arrays of the engine: untyped pointers (not owned) and fixed-size values copied in by bytes.
#pragma once
#include <windows.h>

namespace SkinUI {

class CStdPtrArray {
public:
    explicit CStdPtrArray(int preallocSize = 0);
    CStdPtrArray(const CStdPtrArray& src);
    CStdPtrArray& operator=(const CStdPtrArray& src);
    ~CStdPtrArray();

    void Empty();
    void Resize(int size);
    bool IsEmpty() const;
    int Find(LPVOID item) const;
    bool Add(LPVOID item);
    bool SetAt(int index, LPVOID item);
    bool InsertAt(int index, LPVOID item);
    bool Remove(int index);
    int GetSize() const;
    LPVOID* GetData();

    LPVOID GetAt(int index) const;
    LPVOID operator[](int index) const;

    // Room for items: kept above the count after every insertion.
    int GetAllocated() const { return m_nAllocated; }

protected:
    LPVOID* m_ppVoid;
    int m_nCount;
    int m_nAllocated;
};

class CStdValArray {
public:
    explicit CStdValArray(int elementSize, int preallocSize = 0);
    CStdValArray(const CStdValArray&) = delete;
    CStdValArray& operator=(const CStdValArray&) = delete;
    ~CStdValArray();

    void Empty();
    bool IsEmpty() const;
    bool Add(LPCVOID data);
    bool Remove(int index);
    int GetSize() const;
    LPVOID GetData();

    LPVOID GetAt(int index) const;
    LPVOID operator[](int index) const;

    int GetAllocated() const { return m_nAllocated; }

protected:
    LPBYTE m_pVoid;
    int m_iElementSize;
    int m_nCount;
    int m_nAllocated;
};

}  // namespace SkinUI
