// Where CMarkup::LoadFromFile finds skin files. The resource path and archive settings belong to
// the paint manager and the archive reader lives above it; both sit on top of this library, so
// the layer that owns them installs an implementation with SetResourceAccess. With none installed,
// files are read from the name as given and there is no archive.
#pragma once
#include <windows.h>
#include "UIString.h"

namespace SkinUI {

class IResourceAccessUI {
public:
    // Prefix for file names; empty or ending in a separator.
    virtual CUIString GetResourcePath() = 0;
    // Archive file name under the resource path; empty when skins are plain files.
    virtual CUIString GetResourceZip() = 0;
    virtual bool IsCachedResourceZip() = 0;
    // The archive kept open by the paint manager while IsCachedResourceZip is true.
    virtual HANDLE GetResourceZipHandle() = 0;

    // Archive reading: null on failure.
    virtual HANDLE OpenZip(const char* path) = 0;
    // Finds an item by name: its index and uncompressed size.
    virtual bool FindZipItem(HANDLE zip, const char* name, int* index, DWORD* size) = 0;
    // Unpacks item index into buffer, which holds exactly size bytes.
    virtual bool UnzipItem(HANDLE zip, int index, void* buffer, DWORD size) = 0;
    virtual void CloseZip(HANDLE zip) = 0;

protected:
    ~IResourceAccessUI() = default;
};

// Not owned; null restores plain file reading.
void SetResourceAccess(IResourceAccessUI* access);
IResourceAccessUI* GetResourceAccess();

}  // namespace SkinUI
