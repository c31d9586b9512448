// File operations on UTF-8 paths (the update engine's path form), through the wide system calls.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Clears read-only and deletes; a missing file is no error.
void RemoveFile(const std::string& path);
bool MakeDirectory(const std::string& path);
bool FolderExists(const std::string& path);
// Whether anything, file or folder, stands under the name.
bool PathPresent(const std::string& path);
// The last-write time as the system keeps it (100 ns steps); 0 when it cannot be read.
uint64_t LastWriteTime(const std::string& path);
// Renames without replacing, and returns only once the new name is on the disk.
bool MoveDurably(const std::string& from, const std::string& to);
// Writes the file's cached bytes to the disk: before a file takes a name that other programs (or
// the digest cache) trust, so that a power cut cannot leave that name on zeros.
bool FlushToDisk(const std::string& path);
// Replaces path's content with text in one step: written and flushed beside it under its staging
// name, then renamed over it, so a cut-off write leaves the old content or the new, never a part.
bool WriteFileAtomically(const std::string& path, const std::string& text);
// _wfopen on the path; null when it cannot be converted or opened.
FILE* OpenFile(const std::string& path, const wchar_t* mode);
