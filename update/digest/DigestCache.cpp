#include "DigestCache.h"

#include <windows.h>
#include <charconv>
#include <cstdio>
#include <vector>
#include "DebugTrace.h"
#include "OwnedHandle.h"
#include "ReadOnlyFile.h"
#include "Utf8Path.h"

namespace {

// A cache of another layout is ignored, never misread.
const char kHeader[] = "korvane digest cache 1\n";
// 200,000 entries of a long path fit; anything bigger is not ours.
const int64_t kMaxCacheBytes = 96 * 1024 * 1024;
// A file written this recently may change again within the same tick of its file system's clock
// (two seconds on the coarsest) without its time moving, and its bytes may not have reached the
// disk yet (small files are put in place unflushed; the system writes them out within seconds): a
// power cut could still leave its name on zeros. So its digest is not kept.
const uint64_t kSettleTime = 60ull * 10000000ull;

uint64_t Fnv1a(const char* data, size_t size) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool IsDigest(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool IsKey(const std::string& key) { return !key.empty() && key.find_first_of("\r\n") == std::string::npos; }

// One field up to the next blank; false when it is missing or not a whole number of the type.
template <typename Number>
bool NumberField(const char*& at, const char* end, Number& value, int base = 10) {
    const char* stop = static_cast<const char*>(memchr(at, ' ', static_cast<size_t>(end - at)));
    if (!stop || stop == at) return false;
    std::from_chars_result r = std::from_chars(at, stop, value, base);
    if (r.ec != std::errc() || r.ptr != stop) return false;
    at = stop + 1;
    return true;
}

std::string ReadWhole(const std::string& path) {
    ReadOnlyFile file(path);
    const int64_t size = file.Size();
    if (!file.IsOpen() || size <= 0 || size > kMaxCacheBytes) return std::string();
    std::string text(static_cast<size_t>(size), '\0');
    size_t have = 0;
    while (have < text.size()) {
        DWORD got = 0;
        if (!file.Read(&text[have], static_cast<DWORD>(text.size() - have), got) || got == 0) return std::string();
        have += got;
    }
    return text;
}

}  // namespace

void DigestCache::Load() {
    loaded_.clear();
    const std::string text = ReadWhole(path_);
    if (text.compare(0, sizeof kHeader - 1, kHeader) != 0) {
        if (!text.empty()) DebugTrace("DigestCache %s is not ours, ignored\n", path_.c_str());
        return;
    }
    // The last line seals the others: their count and checksum. A cut or altered file fails it.
    const size_t trailer = text.rfind("\nend ", text.size() - 1);
    if (trailer == std::string::npos || text.back() != '\n') {
        DebugTrace("DigestCache %s is incomplete, ignored\n", path_.c_str());
        return;
    }
    const size_t bodyEnd = trailer + 1;
    const char* at = text.data() + bodyEnd + 4;
    const char* end = text.data() + text.size() - 1;
    size_t count = 0;
    uint64_t sum = 0;
    if (!NumberField(at, end, count) || std::from_chars(at, end, sum, 16).ptr != end ||
        sum != Fnv1a(text.data(), bodyEnd)) {
        DebugTrace("DigestCache %s is damaged, ignored\n", path_.c_str());
        return;
    }

    std::unordered_map<std::string, Entry> entries;
    size_t line = sizeof kHeader - 1;
    while (line < bodyEnd) {
        const size_t lineEnd = text.find('\n', line);
        const char* p = text.data() + line;
        const char* stop = text.data() + lineEnd;
        Entry entry;
        entry.md5.assign(p, std::min<size_t>(32, static_cast<size_t>(stop - p)));
        p += entry.md5.size();
        const bool ok = IsDigest(entry.md5) && p < stop && *p++ == ' ' && NumberField(p, stop, entry.stamp.size) &&
                        NumberField(p, stop, entry.stamp.writeTime) && NumberField(p, stop, entry.stamp.volume, 16) &&
                        NumberField(p, stop, entry.stamp.index, 16) && p < stop;
        if (!ok || entry.stamp.size < 0) {
            DebugTrace("DigestCache %s is damaged, ignored\n", path_.c_str());
            return;
        }
        entries[std::string(p, stop)] = entry;
        line = lineEnd + 1;
    }
    if (entries.size() != count) {
        DebugTrace("DigestCache %s is damaged, ignored\n", path_.c_str());
        return;
    }
    loaded_.swap(entries);
}

std::string DigestCache::Find(const std::string& key, const FileStamp& stamp) const {
    auto it = loaded_.find(key);
    if (it == loaded_.end() || !(it->second.stamp == stamp)) return std::string();
    ++hits_;
    return it->second.md5;
}

void DigestCache::Keep(const std::string& key, const FileStamp& stamp, const std::string& md5, uint64_t now) {
    if (!IsKey(key) || !IsDigest(md5)) return;
    if (stamp.writeTime + kSettleTime > now) return;
    kept_[key] = Entry{stamp, md5};
}

bool DigestCache::Save() const {
    std::string text = kHeader;
    text.reserve(text.size() + kept_.size() * 128);
    char line[128];
    for (const auto& item : kept_) {
        const Entry& e = item.second;
        snprintf(line, sizeof line, "%s %lld %llu %lx %llx ", e.md5.c_str(), static_cast<long long>(e.stamp.size),
                 static_cast<unsigned long long>(e.stamp.writeTime), static_cast<unsigned long>(e.stamp.volume),
                 static_cast<unsigned long long>(e.stamp.index));
        text.append(line).append(item.first).append("\n");
    }
    snprintf(line, sizeof line, "end %u %llx\n", static_cast<unsigned>(kept_.size()),
             static_cast<unsigned long long>(Fnv1a(text.data(), text.size())));
    text.append(line);

    // A run that ends half way through leaves the old cache or the new one, never a mixture.
    const std::string temporary = path_ + ".korvane-new";
    std::wstring wideTemp, wideFinal;
    if (!Utf8ToWidePath(temporary, wideTemp) || !Utf8ToWidePath(path_, wideFinal) || wideTemp.empty()) return false;
    OwnedHandle file(CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok =
        WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    file.reset();  // closed before the rename, which an open handle without delete sharing would refuse
    ok = ok && MoveFileExW(wideTemp.c_str(), wideFinal.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!ok) {
        DeleteFileW(wideTemp.c_str());
        DebugTrace("DigestCache %s could not be written (%lu)\n", path_.c_str(), static_cast<unsigned long>(GetLastError()));
    }
    return ok;
}
