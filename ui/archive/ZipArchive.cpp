#include "archive/ZipArchive.h"

#include <windows.h>
#include <zlib.h>

#include <cstring>

namespace SkinUI {
namespace {

const unsigned kEndOfDirectorySig = 0x06054b50;
const unsigned kDirectoryEntrySig = 0x02014b50;
const unsigned kLocalHeaderSig = 0x04034b50;
const unsigned kEndOfDirectorySize = 22;
const unsigned kDirectoryEntrySize = 46;
const unsigned kLocalHeaderSize = 30;
const unsigned kMaxCommentSize = 0xFFFF;
const unsigned kFlagEncrypted = 0x1;
const unsigned kFlagUtf8Name = 0x800;
const unsigned kMethodStored = 0;
const unsigned kMethodDeflated = 8;

unsigned Read16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned Read32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned>(p[3]) << 24);
}

// Whether [offset, offset + length) lies inside a block of `size` bytes, without overflow.
bool Fits(unsigned offset, unsigned length, size_t size) {
    return offset <= size && length <= size - offset;
}

// Item names are compared with "/" as the only separator. A trail byte of a double-byte
// character may equal "\", so the walk steps over whole characters.
std::string NormalizeName(const char* name, size_t length) {
    std::string out(name, length);
    for (size_t i = 0; i < out.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
            ++i;
        } else if (out[i] == '\\') {
            out[i] = '/';
        }
    }
    return out;
}

std::string Utf8ToAnsi(const char* text, int length) {
    if (length <= 0) return std::string();
    int wide = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    if (wide <= 0) return std::string();
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, length, &w[0], wide);
    int narrow = WideCharToMultiByte(CP_ACP, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    if (narrow <= 0) return std::string();
    std::string out(static_cast<size_t>(narrow), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), wide, &out[0], narrow, nullptr, nullptr);
    return out;
}

bool EqualsNoCaseAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool CZipArchive::Open(const char* path) {
    Close();
    if (path == nullptr || *path == '\0') return false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxArchiveSize;
    if (ok) {
        bytes_.resize(static_cast<size_t>(size.QuadPart));
        DWORD done = 0;
        ok = ReadFile(file, bytes_.data(), static_cast<DWORD>(bytes_.size()), &done, nullptr) &&
             done == bytes_.size();
    }
    CloseHandle(file);
    if (!ok || !_ReadDirectory()) {
        Close();
        return false;
    }
    open_ = true;
    return true;
}

bool CZipArchive::OpenFromMemory(const void* data, unsigned size) {
    Close();
    if (data == nullptr || size == 0 || size > kMaxArchiveSize) return false;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    bytes_.assign(p, p + size);
    if (!_ReadDirectory()) {
        Close();
        return false;
    }
    open_ = true;
    return true;
}

void CZipArchive::Close() {
    std::vector<unsigned char>().swap(bytes_);
    items_.clear();
    open_ = false;
}

namespace {

// Where the directory that an end record describes lies, once its fields are checked.
struct Directory {
    unsigned count = 0;
    unsigned offset = 0;
    unsigned size = 0;
};

// The size of the directory entry at p, or 0 when no whole entry starts there.
size_t EntrySize(const unsigned char* p, const unsigned char* dirEnd) {
    if (static_cast<size_t>(dirEnd - p) < kDirectoryEntrySize || Read32(p) != kDirectoryEntrySig) return 0;
    const size_t size = size_t(kDirectoryEntrySize) + Read16(p + 28) + Read16(p + 30) + Read16(p + 32);
    return static_cast<size_t>(dirEnd - p) < size ? 0 : size;
}

// Whether the end record at `at` describes a directory of whole entries before it. Each entry walked
// costs one unit of budget, so a comment full of decoy records costs a bounded amount of work.
bool DescribesDirectory(const unsigned char* base, size_t at, unsigned& budget, Directory& dir) {
    const unsigned char* end = base + at;
    // Split and zip64 archives are not used for skins.
    if (Read16(end + 4) != 0 || Read16(end + 6) != 0) return false;
    dir.count = Read16(end + 10);
    dir.size = Read32(end + 12);
    dir.offset = Read32(end + 16);
    if (dir.count != Read16(end + 8) || dir.count == 0xFFFF || dir.offset == 0xFFFFFFFFu) return false;
    if (!Fits(dir.offset, dir.size, at)) return false;
    const unsigned char* p = base + dir.offset;
    const unsigned char* dirEnd = p + dir.size;
    for (unsigned i = 0; i < dir.count; ++i) {
        if (budget == 0) return false;
        --budget;
        const size_t size = EntrySize(p, dirEnd);
        if (size == 0) return false;
        p += size;
    }
    return true;
}

}  // namespace

bool CZipArchive::_ReadDirectory() {
    const size_t total = bytes_.size();
    if (total < kEndOfDirectorySize) return false;
    const unsigned char* base = bytes_.data();

    // The end record sits at the very end, behind a comment of at most 64 KiB. The comment may hold
    // something that looks like an end record (a zip packed into the comment, say): the last record
    // whose directory holds together is the archive's.
    const unsigned kMaxEntriesWalked = 4 * 0xFFFF;
    unsigned budget = kMaxEntriesWalked;
    size_t last = total - kEndOfDirectorySize;
    size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
    Directory dir;
    bool found = false;
    for (size_t at = last + 1; !found && at-- > first;) {
        found = Read32(base + at) == kEndOfDirectorySig && Read16(base + at + 20) <= total - at - kEndOfDirectorySize &&
                DescribesDirectory(base, at, budget, dir);
    }
    if (!found) return false;

    const unsigned char* p = base + dir.offset;
    const unsigned char* dirEnd = p + dir.size;
    items_.reserve(dir.count);
    for (unsigned i = 0; i < dir.count; ++i) {
        const size_t entrySize = EntrySize(p, dirEnd);
        const unsigned nameLength = Read16(p + 28);
        Item item;
        item.flags = Read16(p + 8);
        item.method = Read16(p + 10);
        item.crc = Read32(p + 16);
        item.packedSize = Read32(p + 20);
        item.size = Read32(p + 24);
        item.localHeader = Read32(p + 42);
        const char* name = reinterpret_cast<const char*>(p + kDirectoryEntrySize);
        std::string ansi = (item.flags & kFlagUtf8Name) ? Utf8ToAnsi(name, static_cast<int>(nameLength))
                                                        : std::string(name, nameLength);
        item.name = NormalizeName(ansi.data(), ansi.size());
        if (_IsPlausible(item, total)) items_.push_back(item);
        p += entrySize;
    }
    return true;
}

// Sizes that no intact archive of this length can hold are damage; such items are left out, so
// callers never size a buffer from them. Items with zip64 sizes fail here too.
bool CZipArchive::_IsPlausible(const Item& item, size_t archiveSize) {
    // Deflate cannot pack better than 1032 to 1.
    const unsigned long long kMaxRatio = 1032;
    if (item.name.empty() || item.packedSize > archiveSize || item.size > kMaxItemSize) return false;
    if (item.method == kMethodStored) return item.packedSize == item.size;
    return item.size <= item.packedSize * kMaxRatio + 64;
}

int CZipArchive::FindItem(const char* name, unsigned* uncompressedSize) const {
    if (!open_ || name == nullptr) return -1;
    std::string wanted = NormalizeName(name, std::strlen(name));
    int found = -1;
    for (size_t i = 0; i < items_.size() && found < 0; ++i) {
        if (items_[i].name == wanted) found = static_cast<int>(i);
    }
    // Skins written on Windows name their files without regard to case.
    for (size_t i = 0; i < items_.size() && found < 0; ++i) {
        if (EqualsNoCaseAscii(items_[i].name, wanted)) found = static_cast<int>(i);
    }
    if (found >= 0 && uncompressedSize != nullptr) *uncompressedSize = items_[found].size;
    return found;
}

bool CZipArchive::UnzipItem(int index, void* buffer, unsigned bufferSize) const {
    if (!open_ || index < 0 || index >= GetItemCount()) return false;
    const Item& item = items_[static_cast<size_t>(index)];
    if ((item.flags & kFlagEncrypted) || item.size > kMaxItemSize || bufferSize < item.size) return false;
    if (buffer == nullptr && item.size > 0) return false;

    const size_t total = bytes_.size();
    if (!Fits(item.localHeader, kLocalHeaderSize, total)) return false;
    const unsigned char* local = bytes_.data() + item.localHeader;
    if (Read32(local) != kLocalHeaderSig) return false;
    size_t dataOffset = size_t(item.localHeader) + kLocalHeaderSize + Read16(local + 26) + Read16(local + 28);
    if (dataOffset > total || item.packedSize > total - dataOffset) return false;
    const unsigned char* packed = bytes_.data() + dataOffset;

    unsigned char* out = static_cast<unsigned char*>(buffer);
    if (item.method == kMethodStored) {
        if (item.packedSize != item.size) return false;
        if (item.size > 0) std::memcpy(out, packed, item.size);
    } else if (item.method == kMethodDeflated) {
        if (!_Inflate(packed, item.packedSize, out, item.size)) return false;
    } else {
        return false;
    }
    return crc32(0L, item.size > 0 ? out : Z_NULL, item.size) == item.crc;
}

bool CZipArchive::_Inflate(const unsigned char* packed, unsigned packedSize, unsigned char* out,
                           unsigned size) const {
    unsigned char spare = 0;
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    // Negative window bits: zip items are raw deflate data without a zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(packed);
    stream.avail_in = packedSize;
    stream.next_out = size > 0 ? out : &spare;
    stream.avail_out = size;
    int result = inflate(&stream, Z_FINISH);
    bool ok = result == Z_STREAM_END && stream.total_out == size;
    inflateEnd(&stream);
    return ok;
}

}  // namespace SkinUI
