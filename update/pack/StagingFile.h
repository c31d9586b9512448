// A small file on its way into place, through one handle from creation to rename: written in one
// trip and renamed over its target without being opened again by name.
#pragma once
#include <windows.h>
#include <cstddef>
#include <string>

class StagingFile {
public:
    StagingFile() = default;
    ~StagingFile() { Abandon(); }
    StagingFile(const StagingFile&) = delete;
    StagingFile& operator=(const StagingFile&) = delete;

    // Emptied, or new; opened so that it can be renamed through the handle.
    bool Create(const std::string& path);
    // Gathered in memory up to a size, so a small file costs one write.
    bool Append(const char* data, size_t size);
    enum Placement {
        kPlaced,
        // Whole and on the disk, closed and left under its staging name: the rename was refused (a
        // target in use or read-only, or in another folder), so the caller puts it in place by name.
        kRenameRefused,
        kFailed,  // its bytes did not all reach the disk
    };
    // The file renamed over target (replacing it) and closed, unflushed: the rename is journalled, the
    // bytes follow within seconds. A power cut before they do leaves the target's name on zeros in
    // place of a copy that was to be replaced anyway; the next run digests it again (the digest cache
    // keeps nothing written within the last minute) and fetches it anew.
    Placement PlaceOver(const std::string& target);
    // Closes and deletes it.
    void Abandon();
    // Closes it, keeping whatever it holds.
    bool Close();

private:
    bool Drain();

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string path_;
    std::string gathered_;
    bool failed_ = false;
};
