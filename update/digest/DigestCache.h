// Digests remembered between runs, so a launch with nothing changed does not read every game file.
// A digest is used again only while the file's size, last-write time and file id are exactly as
// when it was taken. Limit: a file whose content was changed with its size and time put back
// looks unchanged; a repair check (which ignores the cache) finds it.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include "FileStamp.h"

// In the installation folder.
constexpr char kDigestCacheName[] = "korvane-digests.dat";

class DigestCache {
public:
    explicit DigestCache(const std::string& path) : path_(path) {}

    // Reads the file; a missing, unreadable, damaged or foreign one leaves the cache empty.
    void Load();
    // The remembered digest of the file (a key of the caller's choosing) when the stamp is exactly
    // as recorded; else empty.
    std::string Find(const std::string& key, const FileStamp& stamp) const;
    // Keeps the digest for the next Save. Only what is kept is saved: entries of files no longer
    // asked about drop out. A file written within the last minute is not kept: a change in the
    // same clock tick would leave its time as recorded, and its bytes may not be on the disk yet.
    void Keep(const std::string& key, const FileStamp& stamp, const std::string& md5, uint64_t now);
    // Writes what was kept to a temporary file that then replaces the cache.
    bool Save() const;

    size_t LoadedCount() const { return loaded_.size(); }
    // How many Find calls were answered from the cache.
    size_t Hits() const { return hits_; }

private:
    struct Entry {
        FileStamp stamp;
        std::string md5;
    };
    std::string path_;
    std::unordered_map<std::string, Entry> loaded_, kept_;
    mutable size_t hits_ = 0;
};
