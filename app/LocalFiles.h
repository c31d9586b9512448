// File operations on UTF-8 paths (the update engine's path form), through the wide system calls.
#pragma once
#include <cstdio>
#include <string>

// Clears read-only and deletes; a missing file is no error.
void RemoveFile(const std::string& path);
bool MakeDirectory(const std::string& path);
bool FolderExists(const std::string& path);
// _wfopen on the path; null when it cannot be converted or opened.
FILE* OpenFile(const std::string& path, const wchar_t* mode);
