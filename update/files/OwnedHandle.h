// Owners of the system's handles, so that every way out of a function closes what it opened.
#pragma once
#include <windows.h>

#include <memory>

struct CloseKernelHandle {
    void operator()(HANDLE handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
// A file or folder handle from CreateFileW (INVALID_HANDLE_VALUE when it failed).
typedef std::unique_ptr<void, CloseKernelHandle> OwnedHandle;

struct CloseFileSearch {
    void operator()(HANDLE search) const {
        if (search && search != INVALID_HANDLE_VALUE) FindClose(search);
    }
};
// A search from FindFirstFileW (INVALID_HANDLE_VALUE when it failed).
typedef std::unique_ptr<void, CloseFileSearch> OwnedSearch;
