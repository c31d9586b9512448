/*
 * Brings a document into the parser's text buffer from memory, a file or a zip archive.
 * LoadFromFile reads the whole file or zip item into a malloc'ed block that MallocBlock frees when
 * the load ends, then hands it to LoadFromMem. LoadFromMem converts UTF-8 and UTF-16 through
 * UTF-16 into the ANSI code page, copies any other encoding byte for byte, and then lets _Parse
 * build the element table. Failures record a message through _Failed.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "CodePage.h"
#include "Markup.h"
#include "ResourceAccess.h"

namespace SkinUI {

namespace {

// Frees a malloc'ed block when the load step that owns it ends.
struct MallocBlock {
    BYTE* bytes = nullptr;
    ~MallocBlock() { free(bytes); }
};

}  // namespace

bool CMarkup::_WideToText(const WCHAR* wide, int count) {
    int length = 0;
    // m_pstrXML takes ownership of the malloc'ed result, which Release frees later.
    m_pstrXML = WideToCodePage(wide, count, CP_ACP, &length);
    return m_pstrXML ? true : _Failed("Could not convert document");
}

bool CMarkup::_ConvertUtf8(const BYTE* data, DWORD size) {
    // The limit keeps the int casts below in range and the UTF-16 buffer size small.
    if (size > INT_MAX / 2) return _Failed("File too large");
    // Empty input is still converted, so m_pstrXML becomes an empty string rather than null.
    if (size == 0) return _WideToText(L"", 0);
    const char* bytes = reinterpret_cast<const char*>(data);
    // The first call only measures the UTF-16 units; the second fills the buffer.
    int units = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), nullptr, 0);
    if (units <= 0) return _Failed("Could not convert document");
    WCHAR* wide = static_cast<WCHAR*>(malloc(static_cast<size_t>(units) * sizeof(WCHAR)));
    if (!wide) return _Failed("Out of memory");
    bool converted = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), wide, units) == units
                         ? _WideToText(wide, units)
                         : _Failed("Could not convert document");
    free(wide);
    return converted;
}

bool CMarkup::_ConvertUtf16(const BYTE* data, DWORD size) {
    // UTF-16 input must start with a byte-order mark, which decides the byte order.
    if (size < 2) return _Failed("Missing byte-order mark");
    bool bigEndian;
    if (data[0] == 0xFF && data[1] == 0xFE) {
        bigEndian = false;
    } else if (data[0] == 0xFE && data[1] == 0xFF) {
        bigEndian = true;
    } else {
        return _Failed("Missing byte-order mark");
    }
    // An odd last byte is no whole unit and is left out. The units are copied rather than
    // swapped in place: the caller's bytes may be a read-only resource.
    DWORD units = (size - 2) / 2;
    if (units > INT_MAX / 2) return _Failed("File too large");
    WCHAR* wide = static_cast<WCHAR*>(malloc((static_cast<size_t>(units) + 1) * sizeof(WCHAR)));
    if (!wide) return _Failed("Out of memory");
    const BYTE* unit = data + 2;
    for (DWORD i = 0; i < units; ++i, unit += 2) {
        // Units are assembled by hand: little-endian bytes 0x41 0x00 give 0x0041, big-endian 0x00
        // 0x41 give the same.
        wide[i] = bigEndian ? static_cast<WCHAR>(unit[0] << 8 | unit[1]) : static_cast<WCHAR>(unit[1] << 8 | unit[0]);
    }
    bool converted = _WideToText(wide, static_cast<int>(units));
    free(wide);
    return converted;
}

bool CMarkup::LoadFromMem(const BYTE* data, DWORD size, int encoding) {
    Release();
    m_szErrorMsg[0] = '\0';
    m_szErrorXML[0] = '\0';
    // Null data is treated as empty input.
    if (!data) size = 0;
    bool converted;
    if (encoding == XmlEncodingUtf8) {
        // A UTF-8 byte-order mark is skipped and not converted.
        if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
            data += 3;
            size -= 3;
        }
        converted = _ConvertUtf8(data, size);
    } else if (encoding == XmlEncodingUtf16) {
        converted = _ConvertUtf16(data, size);
    } else {
        m_pstrXML = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
        // _Failed runs only when the allocation failed, and it returns false.
        converted = m_pstrXML != nullptr || _Failed("Out of memory");
        if (converted) {
            if (size > 0) memcpy(m_pstrXML, data, size);
            m_pstrXML[size] = '\0';
        }
    }
    if (!converted) {
        Release();
        return false;
    }
    return _Parse();
}

bool CMarkup::LoadFromFile(const char* fileName, int encoding) {
    Release();
    if (!fileName) return _Failed("Error opening file");
    IResourceAccessUI* access = GetResourceAccess();
    MallocBlock block;
    DWORD size = 0;
    // When a resource zip is configured, the file is read from the archive; otherwise it is read
    // from disk under the resource path.
    if (access && !access->GetResourceZip().IsEmpty()) {
        if (!_LoadFromZip(fileName, access, &block.bytes, &size)) return false;
        // LoadFromMem converts or copies the bytes into its own buffer, so block can free them
        // when this returns.
        return LoadFromMem(block.bytes, size, encoding);
    }
    // Without resource access, the file name is used as it stands.
    CUIString path = access ? access->GetResourcePath() : CUIString();
    path += fileName;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return _Failed("Error opening file");
    LARGE_INTEGER fileSize;
    bool ok = GetFileSizeEx(file, &fileSize) != FALSE;
    if (!ok) {
        ok = _Failed("Could not read file");
    } else if (fileSize.QuadPart == 0) {
        ok = _Failed("File is empty");
    } else if (fileSize.QuadPart > MAX_FILE_SIZE) {
        ok = _Failed("File too large");
    } else {
        size = static_cast<DWORD>(fileSize.QuadPart);
        block.bytes = static_cast<BYTE*>(malloc(size));
        DWORD read = 0;
        // A short read counts as a failure, like a failed read.
        if (!block.bytes || !ReadFile(file, block.bytes, size, &read, nullptr) || read < size)
            ok = _Failed("Could not read file");
    }
    CloseHandle(file);
    // The handle is closed before parsing, whatever the outcome.
    return ok && LoadFromMem(block.bytes, size, encoding);
}

bool CMarkup::_LoadFromZip(const char* fileName, IResourceAccessUI* access, BYTE** data, DWORD* size) {
    bool cached = access->IsCachedResourceZip();
    // A cached archive handle is reused and left open; otherwise the archive is opened here and
    // closed again below.
    HANDLE zip = cached ? access->GetResourceZipHandle()
                        : access->OpenZip(access->GetResourcePath() + access->GetResourceZip());
    if (!zip) return _Failed("Error opening zip file");
    int index = -1;
    DWORD itemSize = 0;
    bool ok;
    if (!access->FindZipItem(zip, fileName, &index, &itemSize)) {
        ok = _Failed("Could not find ziped file");
    } else if (itemSize == 0) {
        ok = _Failed("File is empty");
    } else if (itemSize > MAX_FILE_SIZE) {
        ok = _Failed("File too large");
    } else {
        *data = static_cast<BYTE*>(malloc(itemSize));
        ok = (*data && access->UnzipItem(zip, index, *data, itemSize)) || _Failed("Could not unzip file");
        *size = itemSize;
    }
    if (!cached) access->CloseZip(zip);
    return ok;
}

}  // namespace SkinUI
