// Manifest paths come from the server and decide where files are read and written.
#pragma once
#include <string>

// True for a plain relative path that stays inside the folder it is appended to: not empty, no drive
// letter or other ':', no leading separator (absolute or UNC), no ".." component, no device name
// (CON, NUL, COM1, ...), no zero byte.
bool IsSafeRelativePath(const std::string& path);
