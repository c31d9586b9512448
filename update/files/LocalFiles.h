// File operations on UTF-8 paths (the update engine's path form), through the wide system calls.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Clears read-only and deletes; a missing file is no error.
void RemoveFile(const std::string& path);
bool MakeDirectory(const std::string& path);
// Creates the folders above path (one that is there already is no error); false when the path is
// too long to be a path at all.
bool CreateParentDirectories(const std::string& path);
bool FolderExists(const std::string& path);
// Whether anything, file or folder, stands under the name.
bool PathPresent(const std::string& path);
// The last-write time as the system keeps it (100 ns steps); 0 when it cannot be read.
uint64_t LastWriteTime(const std::string& path);
// Renames without replacing, and returns only once the new name is on the disk.
bool MoveDurably(const std::string& from, const std::string& to);
// Renames over whatever stands under to, and returns only once the new name is on the disk.
bool ReplaceDurably(const std::string& from, const std::string& to);
// Writes the file's cached bytes to the disk: before a file takes a name that other programs (or
// the digest cache) trust, so that a power cut cannot leave that name on zeros.
bool FlushToDisk(const std::string& path);
// _wfopen on the path; null when it cannot be converted or opened.
FILE* OpenFile(const std::string& path, const wchar_t* mode);
