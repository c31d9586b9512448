// What identifies a file's state without reading it: the key under which a digest is remembered.
#pragma once
#include <cstdint>
#include <string>

struct FileStamp {
    int64_t size = 0;
    uint64_t writeTime = 0;  // FILETIME, 100 ns since 1601
    uint32_t volume = 0;     // volume serial and file index: 0 where the system gives none
    uint64_t index = 0;
    bool operator==(const FileStamp& o) const {
        return size == o.size && writeTime == o.writeTime && volume == o.volume && index == o.index;
    }
};

// The stamp from the file itself. False for a missing file, a folder or one whose attributes cannot
// be read; missing (when given) then tells whether the system said there is no such file.
bool ReadFileStamp(const std::string& path, FileStamp& stamp, bool* missing = nullptr);

// A stamp's write time as seconds since 1970.
int64_t UnixSeconds(uint64_t writeTime);

// The current time in the units of FileStamp::writeTime.
uint64_t FileTimeNow();
