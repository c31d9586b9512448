/*
 * Weighs an update's size plus a margin against the volume's free bytes, and words any shortfall
 * for the player.
 */
#include "DiskRoom.h"

#include <windows.h>
#include <cstdio>
#include "UpdateText.h"
#include "Utf8Path.h"

const char kDiskFullText[] = "磁盘空间不足，更新未能完成！请清理磁盘后重试！";

namespace {

const int64_t kFixedMargin = 4 * 1024 * 1024;  // the log alone may take 2 MiB

int64_t SaturatingAdd(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

}  // namespace

int64_t FreeBytesAt(const std::string& folder) {
    std::wstring wide;
    ULARGE_INTEGER available = {};
    if (!Utf8ToWidePath(folder, wide) || wide.empty() || !GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr))
        return -1;
    return available.QuadPart > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(available.QuadPart);
}

// A fixed 4 MiB plus one byte in 64 of the files: 64 MiB of files gives 4 + 1 = 5 MiB of margin,
// so 69 MiB are needed.
int64_t StagingMargin(int64_t files) { return SaturatingAdd(kFixedMargin, files / 64); }

std::string LackOfRoom(int64_t files, int64_t free) {
    const int64_t needed = SaturatingAdd(files, StagingMargin(files));
    // Unknown free room (-1) never blocks the update.
    if (free < 0 || needed <= free) return std::string();
    char text[256];
    snprintf(text, sizeof text, "磁盘空间不足！本次更新需要 %s，安装目录所在的磁盘只剩 %s。请清理磁盘后重试！",
             FormatByteSize(needed).c_str(), FormatByteSize(free).c_str());
    return text;
}
