// Reader for packed skins: ordinary zip files whose items are stored or deflated.
// The whole archive is held in memory (skins are small), which keeps every read a bounds-checked
// copy and lets an archive opened from a program resource outlive the resource.
#pragma once
#include <string>
#include <vector>

namespace SkinUI {

class CZipArchive {
public:
    // Archives and items above this size are refused rather than read.
    static constexpr unsigned kMaxArchiveSize = 64u * 1024u * 1024u;
    static constexpr unsigned kMaxItemSize = 64u * 1024u * 1024u;

    CZipArchive() = default;
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // The path is in the ANSI code page. False leaves the archive closed.
    bool Open(const char* path);
    // The bytes are copied, so the caller may free them afterwards.
    bool OpenFromMemory(const void* data, unsigned size);
    void Close();
    bool IsOpen() const { return open_; }

    int GetItemCount() const { return static_cast<int>(items_.size()); }
    // Index of the item called `name` ("\" and "/" count as the same separator), or -1.
    // `uncompressedSize` receives the unpacked size when the item is found.
    int FindItem(const char* name, unsigned* uncompressedSize) const;
    // Unpacks item `index` into `buffer`, which must hold at least its unpacked size.
    // False for a damaged, encrypted or unsupported item; the buffer's contents are then undefined.
    bool UnzipItem(int index, void* buffer, unsigned bufferSize) const;

private:
    struct Item {
        std::string name;  // ANSI code page, "/" separators
        unsigned method = 0;
        unsigned flags = 0;
        unsigned crc = 0;
        unsigned packedSize = 0;
        unsigned size = 0;
        unsigned localHeader = 0;
    };
    bool _ReadDirectory();
    static bool _IsPlausible(const Item& item, size_t archiveSize);
    bool _Inflate(const unsigned char* packed, unsigned packedSize, unsigned char* out, unsigned size) const;

    std::vector<unsigned char> bytes_;
    std::vector<Item> items_;
    bool open_ = false;
};

}  // namespace SkinUI
